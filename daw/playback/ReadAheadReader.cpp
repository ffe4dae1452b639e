#include "daw/playback/ReadAheadReader.h"

#include "daw/playback/SamplePasses.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace daw
{

namespace
{
constexpr int kFillChunk = ReadAheadReader::kReadBlockFrames;
// An offline block starts a little before the frame that needed it: an
// interpolating reader steps back a few frames at the start of each read.
constexpr int kStepBackFrames = 16;

// A file stream that buffers a format reader's small reads (its header, a
// decoder's packets) and hands reads of a block of samples or more straight
// to the file, so those bytes are copied once, into the reader's block.
class ReadThroughStream final : public juce::InputStream
{
public:
    ReadThroughStream (std::unique_ptr<juce::FileInputStream> s, int bufferBytes)
        : source (std::move (s)),
          length (source->getTotalLength()),
          buffer ((size_t) bufferBytes)
    {
    }

    juce::int64 getTotalLength() override { return length; }
    juce::int64 getPosition() override { return position; }
    bool isExhausted() override { return position >= length; }

    bool setPosition (juce::int64 p) override
    {
        position = std::max<juce::int64> (0, p);
        return true;
    }

    int read (void* dest, int numBytes) override
    {
        auto* out = static_cast<char*> (dest);
        int done = takeBuffered (out, numBytes);
        if (done < numBytes && numBytes - done >= kReadThroughBytes)
        {
            // The source reads at its own position: only a jump moves it.
            source->setPosition (position);
            const int got = std::max (0, source->read (out + done, numBytes - done));
            position += got;
            return done + got;
        }
        if (done < numBytes)
        {
            source->setPosition (position);
            bufferStart = position;
            bufferBytesHeld = std::max (0, source->read (buffer.data(), (int) buffer.size()));
            done += takeBuffered (out + done, numBytes - done);
        }
        return done;
    }

private:
    // A libsndfile PCM read asks for 8 KB at a time.
    static constexpr int kReadThroughBytes = 8192;

    int takeBuffered (char* out, int numBytes)
    {
        if (position < bufferStart || position >= bufferStart + bufferBytesHeld)
            return 0;
        const int n = (int) std::min<juce::int64> (numBytes, bufferStart + bufferBytesHeld - position);
        std::memcpy (out, buffer.data() + (position - bufferStart), (size_t) n);
        position += n;
        return n;
    }

    std::unique_ptr<juce::FileInputStream> source;
    const juce::int64 length;
    std::vector<char> buffer;
    juce::int64 bufferStart = 0, position = 0;
    int bufferBytesHeld = 0;
};
} // namespace

std::unique_ptr<juce::AudioFormatReader> ReadAheadReader::openBuffered (juce::AudioFormatManager& formats,
                                                                        const juce::File& file)
{
    // The format the file's extension names, as the manager picks it for a
    // file; a format that fails to open it deletes the stream it was given.
    for (int i = 0; i < formats.getNumKnownFormats(); ++i)
        if (auto* format = formats.getKnownFormat (i); format->canHandleFile (file))
            if (auto stream = file.createInputStream(); stream != nullptr && stream->openedOk())
                if (auto* reader = format->createReaderFor (new ReadThroughStream (std::move (stream), kFileBufferBytes), true))
                    return std::unique_ptr<juce::AudioFormatReader> (reader);
    return nullptr;
}

ReadAheadReader::ReadAheadReader (std::unique_ptr<juce::AudioFormatReader> r, ReadAheadThread* t,
                                  double secondsAhead)
    : reader (std::move (r)),
      thread (t)
{
    jassert (reader != nullptr);
    numChannels = std::clamp ((int) reader->numChannels, 1, 2);
    sampleRate = reader->sampleRate;
    lengthInFrames = reader->lengthInSamples;
    scratch.setSize ((int) reader->numChannels, thread != nullptr ? kFillChunk : kOfflineBlockFrames);
    if (auto* p = dynamic_cast<Pcm16Source*> (reader.get()); p != nullptr && p->holdsPcm16())
    {
        pcm = p;
        rawChannels = (int) reader->numChannels;
        raw.assign ((size_t) (thread != nullptr ? kFillChunk : kOfflinePcmBlockFrames) * (size_t) rawChannels, 0);
    }

    if (thread != nullptr)
    {
        ringSize = std::max (kFillChunk * 2, (int) (secondsAhead * std::max (8000.0, sampleRate)));
        // In huge pages: the audio thread reads a little of every ring each
        // block, and hundreds of rings in small pages cost it a page walk
        // for nearly each.
        ring.setSize (numChannels, ringSize, true);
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

ReadAheadReader::ReadAheadReader (std::unique_ptr<MappedPcm16File> file) : mapped (std::move (file))
{
    jassert (mapped != nullptr && mapped->getNumChannels() <= MappedPcm16File::kMostChannels);
    rawChannels = mapped->getNumChannels();
    numChannels = std::clamp (rawChannels, 1, 2);
    sampleRate = mapped->getSampleRate();
    lengthInFrames = mapped->getNumFrames();
}

ReadAheadReader::~ReadAheadReader()
{
    if (thread != nullptr)
        thread->removeTimeSliceClient (this);
}

void ReadAheadReader::closeFile() noexcept
{
    if (isRealtime())
        return;
    pcm = nullptr;
    pcmFrames = nullptr;
    // Without a file every read is the 16-bit silence of a mapping's ends,
    // in frames of the channels the reader gives.
    rawChannels = numChannels;
    scratchStart = 0;
    scratchFrames = 0;
    lengthInFrames = 0;
    mapped.reset();
    reader.reset();
}

bool ReadAheadReader::readMapped (const juce::File& file)
{
    if (thread != nullptr || pcm == nullptr || lengthInFrames <= 0)
        return false;
    auto m = MappedPcm16File::open (file, rawChannels, lengthInFrames);
    if (m == nullptr)
        return false;
    // The reader's frames and the mapping's must be the same at both ends
    // (the header read right, the same file).
    const int n = (int) std::min<juce::int64> (256, lengthInFrames);
    const auto sameAs = [&] (juce::int64 first) {
        pcm->readPcm16 (first, n, raw.data());
        return std::equal (raw.begin(), raw.begin() + (std::ptrdiff_t) n * rawChannels,
                           m->getFrames() + first * rawChannels);
    };
    const bool same = sameAs (0) && sameAs (lengthInFrames - n);
    // The block read for the check is not one forEachOfflineSpan knows.
    scratchFrames = 0;
    if (! same)
        return false;
    mapped = std::move (m);
    return true;
}

void ReadAheadReader::primeAt (juce::int64 frame)
{
    if (thread == nullptr || decoded != nullptr)
        return;
    // Keep the reader thread off the ring while it is refilled here.
    thread->removeTimeSliceClient (this);
    // The reader thread starts on the ring once the reader is made: what it
    // holds from this frame on is kept, not read again.
    frame = std::max<juce::int64> (0, frame);
    const auto front = frontFrame.load (std::memory_order_relaxed);
    if (! resetPending.load (std::memory_order_acquire) && frame >= front && frame < front + ring.getNumReady())
    {
        ring.discard ((int) (frame - front));
        frontFrame.store (frame, std::memory_order_relaxed);
    }
    else
        resetTo (frame);
    // A short start is enough: the reader thread tops the ring up from there,
    // and a graph of many clips is ready sooner.
    const auto enough = std::min<juce::int64> (ringSize / 2, (juce::int64) (0.3 * std::max (8000.0, sampleRate)));
    while (ring.getNumReady() < enough && fillSome (kFillChunk) > 0)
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
        forEachOfflineSpan (start, numFrames, [this, dest] (int offset, int at, int n) {
            float* to[2] = { dest[0] + at, dest[std::min (1, numChannels - 1)] + at };
            if (readsPcm16())
                return convertPcm16 (pcmFrames + (size_t) offset * (size_t) rawChannels, rawChannels, n, to, numChannels);
            for (int ch = 0; ch < numChannels; ++ch)
                std::copy_n (scratch.getReadPointer (std::min (ch, scratch.getNumChannels() - 1), offset), n, to[ch]);
        });
        return true;
    }

    return forEachReadyPiece (start, numFrames, [this, dest] (const float* const* src, int at, int n) {
        for (int ch = 0; ch < numChannels; ++ch)
            std::copy_n (src[ch], n, dest[ch] + at);
    });
}

template <typename Use>
bool ReadAheadReader::forEachReadyPiece (juce::int64 start, int numFrames, Use&& use) noexcept
{
    // While the reader thread moves the ring, it is not ours to look at.
    const bool moving = resetPending.load (std::memory_order_acquire);
    const auto front = frontFrame.load (std::memory_order_relaxed);
    const auto end = moving ? front : front + ring.getNumReady();

    if (! moving && start >= front && start + numFrames <= end)
    {
        ring.peekInPlace ((int) (start - front), numFrames, use);
        // Frames before this block are done with; the block itself stays, so
        // the same frames can be read again.
        ring.discard ((int) (start - front));
        frontFrame.store (start, std::memory_order_relaxed);
        noteNextFrames (numFrames, numFrames);
        return true;
    }

    // Frames just ahead of the ring are on their way: wait rather than restart.
    const bool comingSoon = ! moving && start >= front && start < end + ringSize / 4;
    if (headFrames > 0 && start >= headStart && start + numFrames <= headStart + headFrames)
    {
        const float* src[2] = { head.getReadPointer (0, (int) (start - headStart)),
                                head.getReadPointer (std::min (1, head.getNumChannels() - 1), (int) (start - headStart)) };
        use (static_cast<const float* const*> (src), 0, numFrames);
        if (! comingSoon)
            requestMoveTo (start + numFrames);
        return true;
    }
    misses.fetch_add (1, std::memory_order_relaxed);
    if (! comingSoon)
        requestMoveTo (start);
    return false;
}

ReadAheadReader::PartInFile ReadAheadReader::partInFile (juce::int64 start, int numFrames) const noexcept
{
    const auto from = std::max<juce::int64> (start, 0), to = std::min<juce::int64> (start + numFrames, lengthInFrames);
    return { from, (int) std::clamp<juce::int64> (from - start, 0, numFrames), from < to ? (int) (to - from) : 0 };
}

bool ReadAheadReader::mixFrames (juce::int64 start, int numFrames, float* const* dest, float gain, const MixStage& stage,
                                 bool replace) noexcept
{
    if (numFrames <= 0)
        return true;
    if (decoded != nullptr)
    {
        // Frames outside the file are silence in the track, so in the mix.
        const auto [from, before, inside] = partInFile (start, numFrames);
        float* head[2] = { dest[0], dest[1] };
        mixSilence (head, before, stage, replace);
        if (inside > 0)
        {
            const float* src[2] = { decoded->frames.getReadPointer (0, (int) from),
                                    decoded->frames.getReadPointer (std::min (1, numChannels - 1), (int) from) };
            float* to2[2] = { dest[0] + before, dest[1] + before };
            mixFloat (src, inside, to2, gain, stage, replace);
        }
        float* tail[2] = { dest[0] + before + inside, dest[1] + before + inside };
        mixSilence (tail, numFrames - before - inside, stage, replace);
        return true;
    }
    if (thread != nullptr)
        return forEachReadyPiece (start, numFrames, [&] (const float* const* src, int at, int n) {
            const float* from[2] = { src[0], src[std::min (1, numChannels - 1)] };
            float* to[2] = { dest[0] + at, dest[1] + at };
            mixFloat (from, n, to, gain, stage, replace);
        });
    forEachOfflineSpan (start, numFrames, [&] (int offset, int at, int n) {
        float* to[2] = { dest[0] + at, dest[1] + at };
        if (readsPcm16())
            return mixPcm16 (pcmFrames + (size_t) offset * (size_t) rawChannels, rawChannels, n, to, gain, stage, replace);
        const float* from[2] = { scratch.getReadPointer (0, offset), scratch.getReadPointer (std::min (1, numChannels - 1), offset) };
        mixFloat (from, n, to, gain, stage, replace);
    });
    return true;
}

void ReadAheadReader::mixMappedFrames (juce::int64 start, int numFrames, float* const* dest, float gain,
                                       const MixStage& stage, bool replace) const noexcept
{
    jassert (holdsMapped (start, numFrames));
    mixPcm16 (mapped->getFrames() + start * rawChannels, rawChannels, numFrames, dest, gain, stage, replace);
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
            if (mapped != nullptr && frame >= 0 && frame < lengthInFrames)
            {
                // The rest of the file is one block.
                scratchStart = frame;
                scratchFrames = (int) std::min<juce::int64> (lengthInFrames - frame, std::numeric_limits<int>::max());
                pcmFrames = mapped->getFrames() + frame * rawChannels;
            }
            else if (reader == nullptr)
            {
                // A mapping alone: outside the file is silence, up to where the file starts.
                static const std::int16_t silence[(size_t) kOfflinePcmBlockFrames * MappedPcm16File::kMostChannels] {};
                pcmFrames = silence;
                scratchStart = frame;
                scratchFrames = frame < 0 ? (int) std::min<juce::int64> (-frame, kOfflinePcmBlockFrames) : kOfflinePcmBlockFrames;
            }
            else
            {
                pcmFrames = raw.data();
                scratchStart = frame >= kStepBackFrames ? frame - kStepBackFrames : std::min<juce::int64> (frame, 0);
                scratchFrames = pcm != nullptr ? kOfflinePcmBlockFrames : scratch.getNumSamples();
                if (pcm != nullptr)
                    pcm->readPcm16 (scratchStart, scratchFrames, raw.data());
                else
                    reader->read (&scratch, 0, scratchFrames, scratchStart, true, scratch.getNumChannels() > 1);
            }
        }
        const int offset = (int) (frame - scratchStart);
        const int n = std::min (numFrames - done, scratchFrames - offset);
        use (offset, done, n);
        done += n;
    }
}

bool ReadAheadReader::addFrames (juce::int64 start, int numFrames, float* const* dest, int numDest, float gain,
                                 bool replace) noexcept
{
    jassert (numDest <= 2);
    if (numFrames <= 0)
        return true;
    if (decoded != nullptr)
    {
        // Frames outside the file add nothing (with `replace`, silence).
        const auto [from, before, inside] = partInFile (start, numFrames);
        for (int ch = 0; ch < numDest; ++ch)
        {
            if (replace)
            {
                juce::FloatVectorOperations::clear (dest[ch], before);
                juce::FloatVectorOperations::clear (dest[ch] + before + inside, numFrames - before - inside);
            }
            if (inside == 0)
                continue;
            const float* src = decoded->frames.getReadPointer (std::min (ch, numChannels - 1), (int) from);
            if (replace)
                juce::FloatVectorOperations::copyWithMultiply (dest[ch] + before, src, gain, inside);
            else
                juce::FloatVectorOperations::addWithMultiply (dest[ch] + before, src, gain, inside);
        }
        return true;
    }
    if (thread != nullptr)
        return forEachReadyPiece (start, numFrames, [this, dest, numDest, gain, replace] (const float* const* src, int at, int n) {
            for (int ch = 0; ch < numDest; ++ch)
            {
                const float* from = src[std::min (ch, numChannels - 1)];
                if (replace)
                    juce::FloatVectorOperations::copyWithMultiply (dest[ch] + at, from, gain, n);
                else
                    juce::FloatVectorOperations::addWithMultiply (dest[ch] + at, from, gain, n);
            }
        });
    forEachOfflineSpan (start, numFrames, [this, dest, numDest, gain, replace] (int offset, int at, int n) {
        float* to[2] = { dest[0] + at, dest[std::min (1, numDest - 1)] + at };
        if (readsPcm16())
        {
            const auto* frames = pcmFrames + (size_t) offset * (size_t) rawChannels;
            if (replace)
                return convertPcm16 (frames, rawChannels, n, to, std::min (numDest, 2), gain);
            return addPcm16 (frames, rawChannels, n, to, std::min (numDest, 2), gain);
        }
        for (int ch = 0; ch < numDest; ++ch)
        {
            const float* from = scratch.getReadPointer (std::min (ch, numChannels - 1), offset);
            if (replace)
                juce::FloatVectorOperations::copyWithMultiply (to[ch], from, gain, n);
            else
                juce::FloatVectorOperations::addWithMultiply (to[ch], from, gain, n);
        }
    });
    return true;
}

void ReadAheadReader::noteNextFrames (int offsetInRing, int numFrames) noexcept
{
    if (nextFrames == nullptr)
        return;
    int inOnePiece = 0;
    for (int ch = 0; ch < 2; ++ch)
        nextFrames->channel[ch].store (ring.placeOf (std::min (ch, numChannels - 1), offsetInRing, inOnePiece),
                                       std::memory_order_relaxed);
    nextFrames->bytes.store ((int) sizeof (float) * std::min (numFrames, inOnePiece), std::memory_order_relaxed);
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

    if (pcm != nullptr)
    {
        pcm->readPcm16 (nextFrame, n, raw.data());
        float* to[2] = { scratch.getWritePointer (0), scratch.getWritePointer (std::min (1, numChannels - 1)) };
        convertPcm16 (raw.data(), rawChannels, n, to, numChannels);
        ring.write (scratch.getArrayOfReadPointers(), numChannels, n);
    }
    else
    {
        reader->read (&scratch, 0, n, nextFrame, true, scratch.getNumChannels() > 1);
        ring.write (scratch.getArrayOfReadPointers(), scratch.getNumChannels(), n);
    }
    nextFrame += n;
    return n;
}

int ReadAheadReader::useTimeSlice()
{
    if (resetPending.load (std::memory_order_acquire))
        resetTo (std::max<juce::int64> (0, requested.load (std::memory_order_relaxed)));
    // Whole blocks only: topping the ring up by each block the audio thread
    // took made a read call per track per block. The ring then holds at
    // least its length less one block (at least two blocks long).
    if (ring.getFreeSpace() < kFillChunk)
        return 5;
    return fillSome (kFillChunk) > 0 ? 0 : 5;
}

} // namespace daw
