// links: korimbale_app_core korimbale_app_engine korimbale_bridge korimbale_engine bench_juce_main
//
// What a dropped MIDI file costs the session once it is placed: a Standard
// MIDI File of N notes (on 8 keys, a note every 10 ms) dropped through the
// program's own path (EditViewModel::handleDroppedFiles: read off the message
// thread, a new MIDI track, the notes handed to the engine, the timeline read
// back) into an empty session of the real engine on its null device. Each
// round starts a new session and measures the resident memory before the
// drop (after malloc_trim) and once the queue has run out; "held_MB" is the
// growth, "bytes_per_note" the growth per note placed, "placed" the notes
// the session holds (0 when the file was refused).
//
// On the shared 15-core development machine (RelWithDebInfo, load 8 to 11),
// one round each:
//   notes      placed     held     per note   round
//   10,000     10,000     16 MB    1.7 KB     1.2 s
//   100,000    100,000    129 MB   1.35 KB    2.5 s
//   1,000,000  0          15 MB    -          2.1 s  (refused: more than one
//                                                   import takes)
// Before one import was limited to 100,000 notes, the last row placed all
// 1,000,000 notes and held 939 MB (985 bytes a note, 14.6 s; the process's
// peak 1.4 GB); in the program, with its window and the piano roll's store,
// the same file held 1.57 GB. A note costs what it did; one import now
// brings at most about 130 MB of them.
#include "EngineBindings.h"
#include "EngineBenchOptions.h"
#include "Managers/MidiDataManager.h"
#include "Platform/Analytics.h"
#include "Platform/PlatformPaths.h"
#include "Platform/SettingsStore.h"
#include "ViewModels/EditViewModel.h"
#include "support/JuceBenchMain.h"
#include "support/MessageLoopTiming.h"

#include <benchmark/benchmark.h>
#include <juce_audio_basics/juce_audio_basics.h>

#include <malloc.h>
#include <unistd.h>

#include <cstdio>
#include <memory>

namespace
{
using namespace korimbale;

struct NoAnalytics final : Analytics
{
    void track (const std::string&, const json::OrderedJson&) override {}
};

double residentMB()
{
    long pages = 0, resident = 0;
    if (auto* f = std::fopen ("/proc/self/statm", "r"))
    {
        if (std::fscanf (f, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose (f);
    }
    return (double) resident * (double) ::sysconf (_SC_PAGESIZE) / (1024.0 * 1024.0);
}

juce::File midiFileOf (const juce::File& folder, int notes)
{
    juce::MidiMessageSequence sequence;
    // 480 ticks a quarter note at 120 bpm: a tick is 1/960 s, so ten ticks about 10 ms.
    for (int i = 0; i < notes; ++i)
    {
        const int key = 48 + (i % 8) * 3;
        sequence.addEvent (juce::MidiMessage::noteOn (1, key, (juce::uint8) (40 + i % 80)), i * 10.0);
        sequence.addEvent (juce::MidiMessage::noteOff (1, key), i * 10.0 + 8.0);
    }
    juce::MidiFile midi;
    midi.setTicksPerQuarterNote (480);
    midi.addTrack (sequence);
    auto file = folder.getChildFile ("notes-" + juce::String (notes) + ".mid");
    file.deleteFile();
    juce::FileOutputStream out (file);
    midi.writeTo (out, 1);
    return file;
}

struct Session
{
    juce::File folder = juce::File::createTempFile ("import-midi-memory");
    NotificationCenter centre;
    InMemorySettingsStore store;
    EnvUserDefaults settings { store, "bench.importmidi" };
    NoAnalytics analytics;
    std::unique_ptr<RootedPlatformPaths> paths;
    std::unique_ptr<ZorviEngineManager> manager;
    std::unique_ptr<MidiDataManager> midi;
    std::unique_ptr<EditViewModel> vm;

    Session()
    {
        folder.createDirectory();
        paths = std::make_unique<RootedPlatformPaths> (folder.getChildFile ("user"));
        auto entry = EngineEntryPoints::withBindings ([dir = folder] { return zorvi::bridge::makeEngineBindings (bench::nullDeviceEngineOptions (dir)); });
        manager = std::make_unique<ZorviEngineManager> (
            entry, ZorviEngineManager::Services { Scheduler::shared(), Clock::shared(), centre, settings, analytics, *paths, {} });
        midi = std::make_unique<MidiDataManager> (Scheduler::shared());
        midi->setEngineManager (*manager);
        vm = std::make_unique<EditViewModel> (
            EditViewModel::Services { Scheduler::shared(), Clock::shared(), centre, settings, analytics, *midi, {}, [] { return 7u; } });
        vm->setEngineManager (*manager);
    }

    ~Session()
    {
        vm.reset();
        midi.reset();
        manager.reset();
        bench::pumpFor (50);
        folder.deleteRecursively();
    }
};

Session& session()
{
    static auto* s = [] {
        auto* made = new Session();
        bench::releaseBeforeJuceShutdown ([made] { delete made; });
        return made;
    }();
    return *s;
}

void DropAMidiFile (benchmark::State& state)
{
    auto& s = session();
    const auto notes = (int) state.range (0);
    const auto file = midiFileOf (s.folder, notes);
    double held = 0.0;
    std::size_t placed = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        s.manager->newSession();
        bench::pumpFor (300);
        ::malloc_trim (0);
        const auto before = residentMB();
        state.ResumeTiming();

        bool done = false;
        s.vm->handleDroppedFiles ({ file }, 0.0, std::nullopt, [&done] (bool) { done = true; });
        bench::pumpUntil ([&done] { return done; }, 600000);
        // The placing's delayed timeline refreshes.
        bench::pumpFor (1000);

        state.PauseTiming();
        held = residentMB() - before;
        // Counted in the engine, after the memory is read.
        placed = 0;
        if (auto bridge = s.manager->getEngineInstance())
            for (const auto& track : s.vm->tracks.get())
                if (track.type == TrackType::midi)
                    if (const auto notes = bridge->getMidiNotesForTrack (std::to_string (track.engineTrackId)))
                        placed += notes->notes.size();
        s.vm->dismissImportNotice();
        state.ResumeTiming();
    }
    state.counters["placed"] = (double) placed;
    state.counters["held_MB"] = held;
    state.counters["bytes_per_note"] = placed > 0 ? held * 1024.0 * 1024.0 / (double) placed : 0.0;
    file.deleteFile();
}
BENCHMARK (DropAMidiFile)->Arg (10000)->Arg (100000)->Arg (1000000)->Iterations (1)->Unit (benchmark::kMillisecond);
} // namespace
