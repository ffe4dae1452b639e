/*
 * Writes rendered blocks to a WAV file on a thread of its own, through a ring of slots. The caller
 * borrows a slot with nextBlock, fills it, may offer its finished beginning early, and hands it
 * over with queue, in order. The lock guards the ring's counters, while samples are filled and
 * written outside it. Everything goes to a temporary file, which takes the destination's name only
 * when finish succeeds and is deleted otherwise.
 */
#include "daw/render/RenderFileWriter.h"

namespace daw
{

std::unique_ptr<RenderFileWriter> RenderFileWriter::open (const juce::File& destination, double sampleRate,
                                                          int numChannels, int bitDepth, juce::String& error,
                                                          juce::int64 expectedFrames)
{
    if (bitDepth != 16 && bitDepth != 24 && bitDepth != 32)
    {
        error = "Unsupported bit depth: " + juce::String (bitDepth);
        return nullptr;
    }
    if (numChannels < 1 || sampleRate <= 0)
    {
        error = "Invalid render format";
        return nullptr;
    }
    const auto folder = destination.getParentDirectory();
    if (! folder.isDirectory())
    {
        error = "Output folder does not exist: " + folder.getFullPathName();
        return nullptr;
    }

    std::unique_ptr<RenderFileWriter> w (new RenderFileWriter());
    w->destination = destination;
    // For "mix.wav" this is ".mix.wav.partial", with a number added if that name is taken. Being
    // in the same folder, it can be moved into place by a rename.
    w->temporary = folder.getNonexistentChildFile ("." + destination.getFileName() + ".partial", "", false);

    w->channels = numChannels;
    // Only 32-bit files of one or two channels use the float writer; 24-bit stereo or 32-bit with
    // six channels goes to the library's. A negative expectedFrames counts as 0, which reserves no
    // room.
    const bool opened = bitDepth == 32 && numChannels <= 2
                            ? (w->floatFile = FloatWavWriter::create (w->temporary, sampleRate, numChannels, error,
                                                                      (std::uint64_t) std::max<juce::int64> (0, expectedFrames)))
                                  != nullptr
                            : w->openLibraryWriter (sampleRate, bitDepth, error);
    if (! opened)
        return nullptr; // the writer removes what it made of the file
    // Started last, since the thread uses the writer at once; the raw pointer holds because the
    // destructor joins the thread.
    w->thread = std::thread ([raw = w.get()] { raw->writeQueued(); });
    return w;
}

bool RenderFileWriter::openLibraryWriter (double sampleRate, int bitDepth, juce::String& error)
{
    auto stream = temporary.createOutputStream();
    if (stream == nullptr || stream->failedToOpen())
    {
        error = "Cannot write to " + temporary.getFullPathName();
        return false;
    }
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::OutputStream> out (stream.release());
    // The library takes the stream over only on success, so out keeps owning it until the result
    // is known.
    writer.reset (wav.createWriterFor (out.get(), sampleRate, (unsigned int) channels, bitDepth, {}, 0));
    if (writer == nullptr)
    {
        error = "The WAV writer refused the format";
        return false;
    }
    out.release(); // the writer owns the stream now
    return true;
}

// The thread is joined before the writers it uses go, and they close the file before it is
// deleted.
RenderFileWriter::~RenderFileWriter()
{
    stopWriting();
    writer.reset();
    floatFile.reset();
    if (! finished)
        temporary.deleteFile();
}

// Lends the slot of a block still to be queued: ahead 0 is the next one, 1 the one after. Waits
// while the ring is full, and returns null after a failure. The slot may be longer than asked for
// and still hold old samples.
juce::AudioBuffer<float>* RenderFileWriter::nextBlock (int numSamples, int ahead)
{
    if (ahead < 0 || ahead >= kSlots)
        return nullptr;
    std::unique_lock<std::mutex> l (lock);
    changed.wait (l, [this, ahead] { return queued + ahead < kSlots || failed; });
    if (failed || ! isOpen())
        return nullptr;
    // The slot is the caller's until it is queued: the writing thread only
    // touches queued slots (and the one after them stays where it is while
    // that thread takes them off the queue).
    auto& slot = slots[(size_t) ((head + queued + ahead) % kSlots)];
    l.unlock();
    if (slot.samples.getNumChannels() != channels || slot.samples.getNumSamples() < numSamples)
        slot.samples.setSize (channels, numSamples, false, false, true);
    l.lock();
    // Counts blocks from the start of the render, so offer can turn down a block whose slot has
    // not been lent yet.
    lentBlocks = std::max (lentBlocks, queuedBlocks + ahead + 1);
    return &slot.samples;
}

bool RenderFileWriter::queue (int numSamples)
{
    const std::lock_guard<std::mutex> l (lock);
    if (failed || ! isOpen())
        return false;
    slots[(size_t) ((head + queued) % kSlots)].numSamples = numSamples;
    ++queued;
    ++queuedBlocks;
    changed.notify_all();
    return true;
}

// Says that the first numSamples of a lent block are final. They may reach the file before the
// block is queued, so they must not change afterwards, nor exceed the length queued later. With 5
// blocks queued so far, block 6 is one ahead; blocks already queued are ignored.
void RenderFileWriter::offer (juce::int64 block, int numSamples)
{
    const std::lock_guard<std::mutex> l (lock);
    const auto ahead = block - queuedBlocks;
    if (failed || ahead < 0 || block >= lentBlocks || queued + ahead >= kSlots)
        return;
    auto& slot = slots[(size_t) ((head + queued + ahead) % kSlots)];
    // Offers only grow, so a late, smaller one changes nothing.
    if (numSamples <= slot.offered)
        return;
    slot.offered = std::min (numSamples, slot.samples.getNumSamples());
    // Only the oldest block is written from.
    if (queued == 0 && ahead == 0)
        changed.notify_all();
}

void RenderFileWriter::writeQueued()
{
    std::unique_lock<std::mutex> l (lock);
    for (;;)
    {
        auto& slot = slots[(size_t) head];
        // The oldest block: all of it once queued, else what is final of it.
        auto upTo = [&] { return queued > 0 ? slot.numSamples : slot.offered; };
        // A queued block wakes the thread even if all of it was already written, as it still has
        // to leave the ring.
        changed.wait (l, [&] { return upTo() > slot.written || queued > 0 || stopping; });
        if (upTo() <= slot.written && queued == 0)
            return;
        // Read under the lock, as offer and queue may change them during the write. A block of 512
        // with 200 offered is written as 0 to 200, then 200 to 512 once queued.
        const int from = slot.written, to = upTo();
        l.unlock();
        const bool ok = failed || to <= from
                        || (floatFile != nullptr ? floatFile->write (slot.samples.getArrayOfReadPointers(), from, to - from)
                                                 : writer->writeFromAudioSampleBuffer (slot.samples, from, to - from));
        l.lock();
        failed = failed || ! ok;
        // Moves on after a failure too: later blocks are dropped unwritten but still leave the
        // ring, which frees a caller waiting in nextBlock.
        slot.written = to;
        if (queued > 0 && to >= slot.numSamples)
        {
            slot.offered = slot.written = 0;
            head = (head + 1) % kSlots;
            --queued;
            changed.notify_all();
        }
    }
}

void RenderFileWriter::stopWriting()
{
    {
        const std::lock_guard<std::mutex> l (lock);
        stopping = true;
    }
    changed.notify_all();
    if (thread.joinable())
        thread.join(); // after writing what was queued
}

bool RenderFileWriter::finish (juce::String& error)
{
    if (! isOpen())
    {
        error = "Nothing was written";
        return false;
    }
    // Joining first leaves the writer and the failed flag to this thread alone.
    stopWriting();
    if (failed)
    {
        error = "Writing the audio file failed";
        writer.reset();
        floatFile.reset();
        temporary.deleteFile();
        return false;
    }
    const bool flushed = floatFile != nullptr ? floatFile->finish() : writer->flush();
    writer.reset(); // closes the stream and completes the header
    // The float file is closed; its block goes with this writer, once the
    // render is reported (giving its memory back is nothing the caller waits for).
    if (! flushed)
    {
        error = "Writing the audio file failed";
        temporary.deleteFile();
        return false;
    }
    // The destination is touched only here, so a render that fails earlier leaves a file already
    // there as it was.
    if (! temporary.moveFileTo (destination))
    {
        error = "Cannot move the rendered file to " + destination.getFullPathName();
        temporary.deleteFile();
        return false;
    }
    finished = true;
    return true;
}

} // namespace daw
