#include "daw/playback/ReadAheadReader.h"

#include <algorithm>

namespace daw
{

namespace
{
constexpr int kFillChunk = 8192;
}

ReadAheadReader::ReadAheadReader (std::unique_ptr<juce::AudioFormatReader> r, juce::TimeSliceThread* t,
                                  double secondsAhead)
    : reader (std::move (r)),
      thread (t)
{
    jassert (reader != nullptr);
    numChannels = std::clamp ((int) reader->numChannels, 1, 2);
    sampleRate = reader->sampleRate;
    lengthInFrames = reader->lengthInSamples;
    scratch.setSize ((int) reader->numChannels, kFillChunk);

    if (thread != nullptr)
    {
        ringSize = std::max (kFillChunk * 2, (int) (secondsAhead * std::max (8000.0, sampleRate)));
        ring.setSize (numChannels, ringSize);
        ring.clear();
        thread->addTimeSliceClient (this);
    }
}

ReadAheadReader::~ReadAheadReader()
{
    if (thread != nullptr)
        thread->removeTimeSliceClient (this);
}

void ReadAheadReader::primeAt (juce::int64 frame)
{
    if (thread == nullptr)
        return;
    // Keep the reader thread off the ring while it is refilled here.
    thread->removeTimeSliceClient (this);
    requested.store (-1);
    resetTo (std::max<juce::int64> (0, frame));
    // A short start is enough: the reader thread tops the ring up from there,
    // and a graph of many clips is ready sooner.
    const auto enough = std::min<juce::int64> (ringSize / 2, (juce::int64) (0.3 * std::max (8000.0, sampleRate)));
    while (fillSome (kFillChunk) > 0 && validEnd.load() - validStart.load() < enough)
    {
    }
    thread->addTimeSliceClient (this);
}

void ReadAheadReader::keepHeadAt (juce::int64 frame, int numFrames)
{
    if (thread == nullptr || numFrames <= 0)
        return;
    headStart = std::max<juce::int64> (0, frame);
    headFrames = numFrames;
    head.setSize ((int) reader->numChannels, numFrames);
    // The reader thread must not use the format reader meanwhile.
    thread->removeTimeSliceClient (this);
    reader->read (&head, 0, numFrames, headStart, true, head.getNumChannels() > 1);
    thread->addTimeSliceClient (this);
}

bool ReadAheadReader::read (juce::int64 start, int numFrames, float* const* dest) noexcept
{
    if (numFrames <= 0)
        return true;

    if (thread == nullptr)
    {
        // Direct read; scratch holds at most one chunk, so read in pieces.
        int done = 0;
        while (done < numFrames)
        {
            const int n = std::min (kFillChunk, numFrames - done);
            reader->read (&scratch, 0, n, start + done, true, scratch.getNumChannels() > 1);
            for (int ch = 0; ch < numChannels; ++ch)
                std::copy_n (scratch.getReadPointer (std::min (ch, scratch.getNumChannels() - 1)), n, dest[ch] + done);
            done += n;
        }
        return true;
    }

    const auto gen = generation.load (std::memory_order_acquire);
    const auto s = validStart.load (std::memory_order_acquire);
    const auto e = validEnd.load (std::memory_order_acquire);

    if ((gen & 1u) == 0 && start >= s && start + numFrames <= e)
    {
        for (int ch = 0; ch < numChannels; ++ch)
        {
            const float* src = ring.getReadPointer (ch);
            auto idx = (int) (start % ringSize);
            int remaining = numFrames, out = 0;
            while (remaining > 0)
            {
                const int n = std::min (remaining, ringSize - idx);
                std::copy_n (src + idx, n, dest[ch] + out);
                out += n;
                remaining -= n;
                idx = 0;
            }
        }
        std::atomic_thread_fence (std::memory_order_acquire);
        // A refill may have moved on meanwhile; only an untouched range counts.
        if (generation.load (std::memory_order_relaxed) == gen && validStart.load (std::memory_order_relaxed) <= start)
        {
            consumedUpTo.store (start, std::memory_order_release);
            return true;
        }
        misses.fetch_add (1, std::memory_order_relaxed);
        return false;
    }

    // Frames just ahead of the ring are on their way: wait rather than restart.
    const bool comingSoon = start >= s && start < e + ringSize / 4;
    if (headFrames > 0 && start >= headStart && start + numFrames <= headStart + headFrames)
    {
        for (int ch = 0; ch < numChannels; ++ch)
            std::copy_n (head.getReadPointer (std::min (ch, head.getNumChannels() - 1), (int) (start - headStart)),
                         numFrames, dest[ch]);
        if (! comingSoon)
            requested.store (start + numFrames, std::memory_order_release);
        return true;
    }
    misses.fetch_add (1, std::memory_order_relaxed);
    if (! comingSoon)
        requested.store (start, std::memory_order_release);
    return false;
}

void ReadAheadReader::resetTo (juce::int64 frame)
{
    generation.fetch_add (1, std::memory_order_acq_rel);
    validStart.store (frame, std::memory_order_release);
    validEnd.store (frame, std::memory_order_release);
    consumedUpTo.store (frame, std::memory_order_release);
    generation.fetch_add (1, std::memory_order_acq_rel);
}

int ReadAheadReader::fillSome (int maxFrames)
{
    const auto s = validStart.load (std::memory_order_acquire);
    const auto e = validEnd.load (std::memory_order_acquire);
    const auto consumed = std::max (s, consumedUpTo.load (std::memory_order_acquire));
    const auto room = consumed + ringSize - e;
    const int n = (int) std::min<juce::int64> ({ room, (juce::int64) maxFrames, (juce::int64) kFillChunk });
    if (n <= 0)
        return 0;

    reader->read (&scratch, 0, n, e, true, scratch.getNumChannels() > 1);
    for (int ch = 0; ch < numChannels; ++ch)
    {
        const float* src = scratch.getReadPointer (std::min (ch, scratch.getNumChannels() - 1));
        float* dst = ring.getWritePointer (ch);
        auto idx = (int) (e % ringSize);
        int remaining = n, in = 0;
        while (remaining > 0)
        {
            const int m = std::min (remaining, ringSize - idx);
            std::copy_n (src + in, m, dst + idx);
            in += m;
            remaining -= m;
            idx = 0;
        }
    }
    // The ring now holds [max(s, e + n - ringSize), e + n).
    const auto newEnd = e + n;
    if (newEnd - ringSize > s)
        validStart.store (newEnd - ringSize, std::memory_order_release);
    validEnd.store (newEnd, std::memory_order_release);
    return n;
}

int ReadAheadReader::useTimeSlice()
{
    const auto req = requested.exchange (-1, std::memory_order_acq_rel);
    if (req >= 0)
        resetTo (req);
    return fillSome (kFillChunk) > 0 ? 0 : 5;
}

} // namespace daw
