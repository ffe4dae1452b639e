#include "daw/playback/ReadAheadReader.h"

#include <algorithm>

namespace daw
{

namespace
{
constexpr int kFillChunk = ReadAheadReader::kReadBlockFrames;
// An offline block starts a little before the frame that needed it: an
// interpolating reader steps back a few frames at the start of each read.
constexpr int kStepBackFrames = 16;
} // namespace

std::unique_ptr<juce::AudioFormatReader> ReadAheadReader::openBuffered (juce::AudioFormatManager& formats,
                                                                        const juce::File& file)
{
    // The format the file's extension names, as the manager picks it for a
    // file; a format that fails to open it deletes the stream it was given.
    for (int i = 0; i < formats.getNumKnownFormats(); ++i)
        if (auto* format = formats.getKnownFormat (i); format->canHandleFile (file))
            if (auto stream = file.createInputStream())
                if (auto* reader = format->createReaderFor (
                        new juce::BufferedInputStream (stream.release(), kFileBufferBytes, true), true))
                    return std::unique_ptr<juce::AudioFormatReader> (reader);
    return nullptr;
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
    scratch.setSize ((int) reader->numChannels, thread != nullptr ? kFillChunk : kOfflineBlockFrames);

    if (thread != nullptr)
    {
        ringSize = std::max (kFillChunk * 2, (int) (secondsAhead * std::max (8000.0, sampleRate)));
        ring.setSize (numChannels, ringSize);
        thread->addTimeSliceClient (this);
    }
}

ReadAheadReader::ReadAheadReader (std::shared_ptr<const DecodedSource> source) : decoded (std::move (source))
{
    jassert (decoded != nullptr);
    numChannels = decoded->frames.getNumChannels();
    sampleRate = decoded->sampleRate;
    lengthInFrames = decoded->frames.getNumSamples();
}

ReadAheadReader::~ReadAheadReader()
{
    if (thread != nullptr)
        thread->removeTimeSliceClient (this);
}

void ReadAheadReader::primeAt (juce::int64 frame)
{
    if (thread == nullptr || decoded != nullptr)
        return;
    // Keep the reader thread off the ring while it is refilled here.
    thread->removeTimeSliceClient (this);
    resetTo (std::max<juce::int64> (0, frame));
    // A short start is enough: the reader thread tops the ring up from there,
    // and a graph of many clips is ready sooner.
    const auto enough = std::min<juce::int64> (ringSize / 2, (juce::int64) (0.3 * std::max (8000.0, sampleRate)));
    while (fillSome (kFillChunk) > 0 && ring.getNumReady() < enough)
    {
    }
    thread->addTimeSliceClient (this);
}

void ReadAheadReader::keepHeadAt (juce::int64 frame, int numFrames)
{
    if (thread == nullptr || decoded != nullptr || numFrames <= 0)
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

    if (decoded != nullptr)
    {
        // Frames outside the file read as silence.
        const auto from = std::max<juce::int64> (start, 0), to = std::min<juce::int64> (start + numFrames, lengthInFrames);
        for (int ch = 0; ch < numChannels; ++ch)
        {
            if (from >= to)
            {
                std::fill_n (dest[ch], numFrames, 0.0f);
                continue;
            }
            const auto before = (int) (from - start), inside = (int) (to - from);
            std::fill_n (dest[ch], before, 0.0f);
            std::copy_n (decoded->frames.getReadPointer (ch, (int) from), inside, dest[ch] + before);
            std::fill_n (dest[ch] + before + inside, numFrames - before - inside, 0.0f);
        }
        return true;
    }

    if (thread == nullptr)
    {
        forEachOfflineSpan (start, numFrames, [this, dest] (const float* const* src, int at, int n) {
            for (int ch = 0; ch < numChannels; ++ch)
                std::copy_n (src[ch], n, dest[ch] + at);
        });
        return true;
    }

    // While the reader thread moves the ring, it is not ours to look at.
    const bool moving = resetPending.load (std::memory_order_acquire);
    const auto front = frontFrame.load (std::memory_order_relaxed);
    const auto end = moving ? front : front + ring.getNumReady();

    if (! moving && start >= front && start + numFrames <= end)
    {
        ring.peek ((int) (start - front), numFrames, dest, numChannels);
        // Frames before this block are done with; the block itself stays, so
        // the same frames can be read again.
        ring.discard ((int) (start - front));
        frontFrame.store (start, std::memory_order_relaxed);
        return true;
    }

    // Frames just ahead of the ring are on their way: wait rather than restart.
    const bool comingSoon = ! moving && start >= front && start < end + ringSize / 4;
    if (headFrames > 0 && start >= headStart && start + numFrames <= headStart + headFrames)
    {
        for (int ch = 0; ch < numChannels; ++ch)
            std::copy_n (head.getReadPointer (std::min (ch, head.getNumChannels() - 1), (int) (start - headStart)),
                         numFrames, dest[ch]);
        if (! comingSoon)
            requestMoveTo (start + numFrames);
        return true;
    }
    misses.fetch_add (1, std::memory_order_relaxed);
    if (! comingSoon)
        requestMoveTo (start);
    return false;
}

template <typename Use>
void ReadAheadReader::forEachOfflineSpan (juce::int64 start, int numFrames, Use&& use) noexcept
{
    // Served from the block last read; a frame outside it reads the block
    // that starts (just before) there.
    int done = 0;
    while (done < numFrames)
    {
        const auto frame = start + done;
        if (frame < scratchStart || frame >= scratchStart + scratchFrames)
        {
            scratchStart = frame >= kStepBackFrames ? frame - kStepBackFrames : std::min<juce::int64> (frame, 0);
            scratchFrames = scratch.getNumSamples();
            reader->read (&scratch, 0, scratchFrames, scratchStart, true, scratch.getNumChannels() > 1);
        }
        const int offset = (int) (frame - scratchStart);
        const int n = std::min (numFrames - done, scratchFrames - offset);
        const float* src[2] = { scratch.getReadPointer (0, offset),
                                scratch.getReadPointer (std::min (1, scratch.getNumChannels() - 1), offset) };
        use (src, done, n);
        done += n;
    }
}

void ReadAheadReader::addOffline (juce::int64 start, int numFrames, float* const* dest, int numDest, float gain) noexcept
{
    jassert (thread == nullptr);
    forEachOfflineSpan (start, numFrames, [this, dest, numDest, gain] (const float* const* src, int at, int n) {
        for (int ch = 0; ch < numDest; ++ch)
            juce::FloatVectorOperations::addWithMultiply (dest[ch] + at, src[std::min (ch, numChannels - 1)], gain, n);
    });
}

void ReadAheadReader::requestMoveTo (juce::int64 frame) noexcept
{
    // A later request while one is pending replaces it: the newest place wins.
    requested.store (frame, std::memory_order_relaxed);
    resetPending.store (true, std::memory_order_release);
}

void ReadAheadReader::resetTo (juce::int64 frame)
{
    // Only while the audio thread keeps away (resetPending raised, or the
    // reader not handed over yet).
    ring.reset();
    frontFrame.store (frame, std::memory_order_relaxed);
    nextFrame = frame;
    resetPending.store (false, std::memory_order_release);
}

int ReadAheadReader::fillSome (int maxFrames)
{
    const int n = std::min ({ ring.getFreeSpace(), maxFrames, kFillChunk });
    if (n <= 0)
        return 0;

    reader->read (&scratch, 0, n, nextFrame, true, scratch.getNumChannels() > 1);
    ring.write (scratch.getArrayOfReadPointers(), scratch.getNumChannels(), n);
    nextFrame += n;
    return n;
}

int ReadAheadReader::useTimeSlice()
{
    if (resetPending.load (std::memory_order_acquire))
        resetTo (std::max<juce::int64> (0, requested.load (std::memory_order_relaxed)));
    return fillSome (kFillChunk) > 0 ? 0 : 5;
}

} // namespace daw
