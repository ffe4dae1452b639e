// The audio thread takes no lock for a program change: the preset's values
// reach the engines through atomics and the host hears of them from the
// message thread.
//
// This file interposes pthread_mutex_lock for the dravo_tests program (every
// JUCE critical section and std::mutex goes through it): it counts the locks a
// thread takes while that thread is armed and otherwise forwards to the C
// library.
#include "ProcessorTestSupport.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <set>
#include <dlfcn.h>
#include <pthread.h>

namespace
{
thread_local bool countingLocks = false;
std::atomic<long> locksWhileCounting { 0 };
// Which mutexes were taken, in a fixed table (recording must not allocate).
std::array<std::atomic<pthread_mutex_t*>, 1024> lockedMutexes {};

using LockFunction = int (*) (pthread_mutex_t*);
LockFunction realLock()
{
    static const auto real = reinterpret_cast<LockFunction> (dlsym (RTLD_NEXT, "pthread_mutex_lock"));
    return real;
}

struct CountLocks
{
    CountLocks()
    {
        locksWhileCounting = 0;
        countingLocks = true;
    }
    ~CountLocks() { stop(); }
    void stop() { countingLocks = false; }
    long count() const { return locksWhileCounting.load(); }
    std::set<pthread_mutex_t*> mutexes() const
    {
        std::set<pthread_mutex_t*> result;
        for (long i = 0; i < std::min (count(), long (lockedMutexes.size())); ++i)
            result.insert (lockedMutexes[size_t (i)].load());
        return result;
    }
};

int presetIndexOf (DravoProcessor& p, const juce::String& id)
{
    const auto& catalogue = p.getPresetManager().getPresetCatalog();
    for (size_t i = 0; i < catalogue.size(); ++i)
        if (catalogue[i].id == id)
            return int (i);
    return -1;
}
} // namespace

extern "C" int pthread_mutex_lock (pthread_mutex_t* mutex)
{
    if (countingLocks)
    {
        const auto n = locksWhileCounting.fetch_add (1, std::memory_order_relaxed);
        if (n >= 0 && n < long (lockedMutexes.size()))
            lockedMutexes[size_t (n)].store (mutex, std::memory_order_relaxed);
    }
    return realLock() (mutex);
}

TEST (ProgramChangeOnTheAudioThread, TakesNoLockAndIsAnnouncedFromTheMessageThread)
{
    using namespace dravotest;
    auto p = makeProcessor();
    renderBlocks (*p, 2);

    // The lock a block takes anyway: JUCE's synthesiser guards its voice list
    // (uncontended, since only the audio thread plays the engines).
    std::set<pthread_mutex_t*> everyBlock;
    {
        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;
        CountLocks locks;
        p->processBlock (buffer, midi);
        everyBlock = locks.mutexes();
    }
    ASSERT_LE (everyBlock.size(), 1u);

    // A program change to another synth preset, as the host sends it: the
    // parameter is written off the audio thread, the block applies it.
    const int fmBell = presetIndexOf (*p, "fm_bell");
    ASSERT_GE (fmBell, 0);
    auto& programParameter = param (*p, "preset_index");
    programParameter.setValueNotifyingHost (programParameter.convertTo0to1 (float (fmBell)));

    struct HostListener : juce::AudioProcessorListener
    {
        std::vector<int> changed;
        void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float) override { changed.push_back (index); }
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    } host;
    p->addListener (&host);

    {
        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;
        CountLocks locks;
        p->processBlock (buffer, midi);
        const auto taken = locks.mutexes();
        locks.stop();
        // No other lock: not the parameters' listener locks, not a message queue's.
        for (auto* m : taken)
            EXPECT_TRUE (everyBlock.count (m) == 1) << m;
    }
    // The engines already play the preset...
    EXPECT_EQ (p->getPresetManager().getCurrentPresetId(), "fm_bell");
    EXPECT_EQ (p->getCurrentProgram(), fmBell);
    const auto& preset = p->getPresetManager().getPresetCatalog()[size_t (fmBell)];
    for (const auto& [id, v] : preset.parameters)
    {
        auto& parameter = param (*p, id);
        EXPECT_NEAR (value (*p, id), parameter.convertFrom0to1 (parameter.convertTo0to1 (v)), 1e-4) << id;
        EXPECT_NEAR (parameter.getValue(), parameter.convertTo0to1 (v), 1e-6) << id;
    }
    // ...and the host has not heard of it on the audio thread.
    EXPECT_TRUE (host.changed.empty());

    // The message thread tells the host about every value of the preset.
    p->announcePendingProgram();
    EXPECT_GE (host.changed.size(), preset.parameters.size());
    p->removeListener (&host);

    // The saved state holds the values the engines play.
    juce::MemoryBlock saved;
    p->getStateInformation (saved);
    auto restored = makeProcessor();
    restored->setStateInformation (saved.getData(), int (saved.getSize()));
    for (const auto& [id, v] : preset.parameters)
        EXPECT_NEAR (value (*restored, id), value (*p, id), 1e-4) << id;
}

TEST (ProgramChangeOnTheAudioThread, AnAnnouncementThatComesLateLeavesTheNewerPresetInPlace)
{
    using namespace dravotest;
    auto p = makeProcessor();
    renderBlocks (*p, 2);
    const auto& catalogue = p->getPresetManager().getPresetCatalog();
    const int first = presetIndexOf (*p, "fm_bell");
    ASSERT_GE (first, 0);
    int second = -1;
    for (size_t i = 0; i < catalogue.size() && second < 0; ++i)
        if (catalogue[i].engine != catalogue[size_t (first)].engine)
            second = int (i);
    ASSERT_GE (second, 0) << "a preset of another engine";

    // The host changes the program twice before the message thread comes
    // round; when it does, it holds the first one, handed over earlier.
    auto& programParameter = param (*p, "preset_index");
    for (int index : { first, second })
    {
        programParameter.setValueNotifyingHost (programParameter.convertTo0to1 (float (index)));
        renderBlocks (*p, 1);
    }
    p->getPresetManager().announcePreset (first);
    renderBlocks (*p, 2);

    EXPECT_EQ (p->getCurrentProgram(), second);
    EXPECT_EQ (p->getActiveEngineType(), int (catalogue[size_t (second)].engine)) << "not the first preset's engine again";
    for (const auto& [id, v] : catalogue[size_t (second)].parameters)
    {
        auto& parameter = param (*p, id);
        EXPECT_NEAR (parameter.getValue(), parameter.convertTo0to1 (v), 1e-6) << id;
    }
}
