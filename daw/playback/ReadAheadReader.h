#pragma once
// Read-ahead for one audio file: a background thread keeps a ring of upcoming
// frames filled; the audio thread copies from the ring without waiting. When
// the audio thread asks for frames the ring does not hold (a jump of the
// playhead, a loop wrap) it gets silence for that block and the reader moves
// there. Offline readers skip the ring and read the file directly.
//
// The ring is an SpscRing: the reader thread produces, the audio thread
// consumes. To move the reader, the audio thread raises resetPending and keeps
// away from the ring; the reader thread empties it, starts it at the requested
// frame and lowers the flag.
//
// Files are read through a 64 KB buffer, so the format reader's small reads
// do not each reach the file system (reads of a block of samples go to the
// file directly, copied once), and decoded once into float: by the
// read-ahead thread in blocks of kReadBlockFrames; offline in blocks of
// kOfflineBlockFrames, each read served from the last block, small enough
// that the blocks of many tracks stay in the processor's cache between the
// decode and the mix. A 16-bit file (a reader that is a Pcm16Source) is read
// as its integers, and each sample becomes a float in the pass that uses it
// (offline, the pass that scales and adds it into the track). A short file
// played in real time plays from its one decoded copy (DecodedSources).
#include "daw/model/SndfileAudioFormat.h"
#include "daw/playback/DecodedSources.h"
#include "daw/playback/MappedPcm16File.h"
#include "daw/playback/ReadAheadThread.h"
#include "daw/playback/SamplePasses.h"
#include "daw/rt/LargePageArena.h"
#include "daw/rt/SpscRing.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <atomic>
#include <memory>

namespace daw
{

class ReadAheadReader : private juce::TimeSliceClient,
                        public InLargePages
{
public:
    // Frames the read-ahead thread reads at a time (64 KB of 16-bit stereo),
    // and frames an offline reader decodes at a time.
    static constexpr int kReadBlockFrames = 16384;
    static constexpr int kOfflineBlockFrames = 2048;
    // A 16-bit file's offline block: as many bytes as 4096 frames of float
    // (half a span of an offline render).
    static constexpr int kOfflinePcmBlockFrames = 8192;

    // The file buffer of openBuffered, in bytes.
    static constexpr int kFileBufferBytes = 65536;
    static std::unique_ptr<juce::AudioFormatReader> openBuffered (juce::AudioFormatManager&, const juce::File&);

    // Takes the reader. With a null thread, reads go straight to the file
    // (for offline rendering, where waiting for the disk is fine).
    ReadAheadReader (std::unique_ptr<juce::AudioFormatReader> reader, ReadAheadThread* thread,
                     double secondsAhead = 2.0);
    // Reads a file held decoded (DecodedSources): nothing to read ahead, so
    // no ring, thread or file; every frame is there at once.
    explicit ReadAheadReader (std::shared_ptr<const DecodedSource> source);
    // Offline: a 16-bit WAV file mapped whole with its header read
    // (MappedPcm16File::openWav), with no format reader: the same frames as
    // a reader through it that readMapped maps, without opening one (which
    // was most of a render's start with hundreds of stems).
    explicit ReadAheadReader (std::unique_ptr<MappedPcm16File> file);
    ~ReadAheadReader() override;

    int getNumChannels() const noexcept { return numChannels; }
    double getSampleRate() const noexcept { return sampleRate; }
    juce::int64 getLengthInFrames() const noexcept { return lengthInFrames; }
    bool isRealtime() const noexcept { return thread != nullptr || decoded != nullptr; }

    // Offline 16-bit readers, before the first read: the frames of `file`
    // (the reader's own) are taken where the page cache holds them
    // (MappedPcm16File) rather than copied into a block by read calls, when
    // the mapping holds what the reader reads (checked at both ends). Answers
    // whether they are; nothing changes when not.
    bool readMapped (const juce::File& file);
    // Whether the mapped file was cut short by another program while mapped
    // (from the cut on it reads as silence, as a short read call gives it).
    bool wasCut() const noexcept { return mapped != nullptr && mapped->wasCut(); }
    // The mapping readMapped (or the constructor) made, or null.
    const MappedPcm16File* getMappedFile() const noexcept { return mapped.get(); }
    // Offline readers, by the thread that read through them, once nothing
    // will be read again: the file goes now (its mapping, descriptor and
    // decoder) rather than with the reader, wherever that goes. Giving a
    // mapped file's pages back is the costly part of an offline reader's
    // end. Reads after it are silence; a real-time reader keeps its file.
    void closeFile() noexcept;

    // Message thread, before the audio thread sees this reader: fill the ring
    // from the given frame so playback there starts without a gap.
    void primeAt (juce::int64 frame);

    // Message thread, before the audio thread sees this reader: keep a copy of
    // the frames from `frame` on, served when the playhead jumps there (a loop
    // going round) while the ring moves over.
    void keepHeadAt (juce::int64 frame, int numFrames);

    // Copy numFrames frames from file frame `start` into dest[0..numChannels).
    // Frames outside the file read as 0. Returns false (dest untouched) when a
    // real-time ring does not hold them yet. Audio thread or render thread.
    bool read (juce::int64 start, int numFrames, float* const* dest) noexcept;

    // Adds gain times frames [start, start + numFrames) into dest[0..numDest)
    // (at most two), or with `replace` writes them there, straight from the
    // offline block or the ring, in one pass (a one-channel file feeds every
    // destination). The same sums as read() and then adding. False (dest
    // untouched) where read() would answer false.
    bool addFrames (juce::int64 start, int numFrames, float* const* dest, int numDest, float gain,
                    bool replace = false) noexcept;

    // Frames [start, start + numFrames) times gain, as addFrames would
    // write them into a track of their own, mixed straight into the two
    // channels of dest with what the track's fader and meter left to that
    // mix (mixPcm16, mixFloat): from the offline block, the decoded copy or
    // the ring. False (dest untouched) where read() would answer false.
    bool mixFrames (juce::int64 start, int numFrames, float* const* dest, float gain, const MixStage&,
                    bool replace) noexcept;

    // Offline readers mapped (readMapped): whether the mapping holds frames
    // [start, start + numFrames), so mixMappedFrames can mix them.
    bool holdsMapped (juce::int64 start, int numFrames) const noexcept
    {
        return mapped != nullptr && start >= 0 && numFrames >= 0 && start + numFrames <= lengthInFrames;
    }
    // mixFrames for frames the mapping holds (holdsMapped), the same sums,
    // read from the mapping alone and touching no state of the reader: so
    // several threads may mix different frames of one file at once.
    void mixMappedFrames (juce::int64 start, int numFrames, float* const* dest, float gain, const MixStage&,
                          bool replace) const noexcept;

    // Real-time readers: after each read, where the frames that follow it are
    // in the ring goes to this slot (the audio thread's; null for none), so
    // whoever runs the clip next can fetch them into the cache first. Another
    // thread may read the slot while the clip's thread writes it (a hint:
    // any value will do), so its fields are atomic, used relaxed.
    struct NextFrames
    {
        std::atomic<const float*> channel[2] { nullptr, nullptr };
        std::atomic<int> bytes { 0 };
    };
    void setNextFramesSlot (NextFrames* slot) noexcept { nextFrames = slot; }

    // Asks the processor's cache for this reader's own state that a read
    // touches (not the frames: see NextFrames). Only addresses are taken,
    // so any thread may ask.
    void fetchState() const noexcept
    {
        __builtin_prefetch (this);
        __builtin_prefetch (&ring);
        __builtin_prefetch (&frontFrame);
        __builtin_prefetch (&nextFrames);
    }

    // Counts blocks the ring could not serve (for tests and diagnostics).
    int getNumMisses() const noexcept { return misses.load (std::memory_order_relaxed); }

private:
    int useTimeSlice() override;
    // Of frames [start, start + numFrames): the first inside the file, how
    // many come before it, and how many are inside.
    struct PartInFile
    {
        juce::int64 from;
        int before, inside;
    };
    PartInFile partInFile (juce::int64 start, int numFrames) const noexcept;
    void resetTo (juce::int64 frame);
    void requestMoveTo (juce::int64 frame) noexcept;
    int fillSome (int maxFrames);
    // Calls use (offset into the block, offset into the request, frames) for
    // each piece of [start, start + numFrames) as the offline block holds it.
    template <typename Use>
    void forEachOfflineSpan (juce::int64 start, int numFrames, Use&& use) noexcept;
    // Offline: whether its blocks are 16-bit frames (a Pcm16Source's, or a mapping with no format reader).
    bool readsPcm16() const noexcept { return pcm != nullptr || reader == nullptr; }
    // Real-time readers: calls use (channels, offset into the request,
    // frames) for each piece of [start, start + numFrames) where the ring (or
    // the kept head) holds it in one piece; false when they are not there.
    template <typename Use>
    bool forEachReadyPiece (juce::int64 start, int numFrames, Use&& use) noexcept;

    std::unique_ptr<juce::AudioFormatReader> reader;
    std::shared_ptr<const DecodedSource> decoded;
    ReadAheadThread* thread = nullptr;
    int numChannels = 0;
    double sampleRate = 0;
    juce::int64 lengthInFrames = 0;

    SpscRing<float> ring;             // reader thread -> audio thread
    juce::AudioBuffer<float> scratch; // reader thread; offline, the block last read
    juce::int64 scratchStart = 0;     // offline: the file frame scratch starts at
    int scratchFrames = 0;            // offline: how many frames of it are valid
    // A 16-bit file's reader, and the frames read from it (interleaved, the
    // file's channels): offline the block last read instead of scratch.
    Pcm16Source* pcm = nullptr;
    std::vector<std::int16_t> raw;
    int rawChannels = 0;
    // Offline: the 16-bit frames the block last read starts at (in raw, or in
    // the mapped file, which is then the whole file's one block).
    const std::int16_t* pcmFrames = nullptr;
    std::unique_ptr<MappedPcm16File> mapped;
    juce::AudioBuffer<float> head; // fixed once the audio thread has the reader
    juce::int64 headStart = 0;
    int headFrames = 0;
    int ringSize = 0;

    // The file frame of the ring's oldest frame: the audio thread's, but the
    // reader thread's while resetPending is raised.
    std::atomic<juce::int64> frontFrame { 0 };
    juce::int64 nextFrame = 0; // the file frame the reader thread reads next
    std::atomic<bool> resetPending { false };
    std::atomic<juce::int64> requested { -1 };
    std::atomic<int> misses { 0 };
    NextFrames* nextFrames = nullptr;
    void noteNextFrames (int offsetInRing, int numFrames) noexcept;
};

} // namespace daw
