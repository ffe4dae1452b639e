#pragma once
// The file side of offline rendering: WAV at 16 or 24 bit integer, through
// juce::AudioFormatWriter, or 32 bit float (of one or two channels through
// FloatWavWriter). The samples go to a temporary file beside the
// destination, which takes the destination's name only once it is complete,
// so a failed or cancelled render never leaves half a file under the name
// the user asked for.
//
// The samples are written on a thread of the writer's own, a few blocks
// behind: the render goes on with the next block meanwhile (and so do the
// threads helping it), rendering it straight into the block of the writer's
// next free slot. A failed write fails the next nextBlock(), queue() or
// finish().
//
// Threads: the render job opens the writer on the message thread (while it
// sets up, with the model); from then on the render thread calls every
// member but offer(), which the thread that finished the samples calls (the
// render thread or one of the workers helping it, one at a time); the
// writer's own thread only writes. The render thread destroys it, or the
// message thread when the render never ran.
#include "daw/render/FloatWavWriter.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace daw
{

class RenderFileWriter
{
public:
    // Message thread. bitDepth: 16, 24 or 32 (32 is floating point). Fails
    // with a message. expectedFrames, where known, is how long the file will
    // be (its room is taken ahead where that helps, see FloatWavWriter); the
    // file holds what is written, however many frames that is.
    static std::unique_ptr<RenderFileWriter> open (const juce::File& destination, double sampleRate, int numChannels,
                                                   int bitDepth, juce::String& error, juce::int64 expectedFrames = 0);
    ~RenderFileWriter(); // an unfinished file is removed; the render thread (or the message thread)

    // Render thread. The block of the next free slot, at least numSamples long, for the
    // caller to render into (so the samples are not copied on their way),
    // waiting while every slot is queued; null once a write has failed. It
    // is the caller's until it is queued. With `ahead`, the block that many
    // slots after it (to be queued after the ones before it), waiting for
    // that slot; null for one past the slots.
    juce::AudioBuffer<float>* nextBlock (int numSamples, int ahead = 0);
    static constexpr int kSlots = 8;
    // Render thread. Queues the block nextBlock() gave, its first numSamples; false once a write has failed.
    bool queue (int numSamples);
    // The thread that finished the samples (the render thread or a helper,
    // one at a time). The first numSamples of block k (the k-th queued since the file was
    // opened, counting from 0) are final, though the block is not queued yet:
    // they may be written now, so little is left to write once it is. An
    // offer of a block already queued or not yet given by nextBlock(), or of
    // fewer frames than before, changes nothing. Offered frames are the
    // file's: the block must be queued with at least as many.
    void offer (juce::int64 block, int numSamples);

    // Render thread. Writes what is queued, flushes, closes and moves the file into place.
    bool finish (juce::String& error);

    // Any thread (fixed once opened).
    const juce::File& getDestination() const noexcept { return destination; }
    const juce::File& getTemporaryFile() const noexcept { return temporary; }

private:
    RenderFileWriter() = default;
    bool openLibraryWriter (double sampleRate, int bitDepth, juce::String& error);
    void writeQueued();
    void stopWriting();

    bool isOpen() const noexcept { return writer != nullptr || floatFile != nullptr; }

    juce::File destination, temporary;
    std::unique_ptr<juce::AudioFormatWriter> writer;
    std::unique_ptr<FloatWavWriter> floatFile;
    int channels = 0;
    bool finished = false;

    // Blocks handed to the writing thread: slots [head, head + queued) (mod the count).
    struct Slot
    {
        juce::AudioBuffer<float> samples;
        int numSamples = 0;
        int offered = 0, written = 0; // frames final before it is queued, and written of it
    };
    std::vector<Slot> slots = std::vector<Slot> (kSlots);
    std::mutex lock;
    std::condition_variable changed;
    int head = 0, queued = 0;
    juce::int64 queuedBlocks = 0; // queue() calls since opened
    juce::int64 lentBlocks = 0;   // one past the last block nextBlock() gave
    bool failed = false, stopping = false;
    std::thread thread;
};

} // namespace daw
