/*
 * Records a take by passing audio from push() through a ring to a writer thread, which stores it
 * in a WAV file and works out waveform peaks. Both sides count frames the same way, dropped ones
 * included: pushed on the audio side, consumed on the writer side. A dropped stretch travels as a
 * position and a length through a second ring, and drain() writes silence once consumed reaches
 * that position. start() prepares everything before it launches the thread. finish() needs push()
 * to have stopped, because it empties the rings on the caller's thread.
 */
#include "daw/playback/AudioTakeRecorder.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace daw
{

namespace
{
// Silence for channels the device does not deliver in a block.
constexpr int silenceFrames = 4096;
const std::array<float, silenceFrames> silence {};

// Claims a new file in the folder: "base.wav", else "base 2.wav" ... A name
// is taken by creating the file exclusively, so two takes (or another
// program) never end up in one file and nothing is replaced.
juce::File claimNewFile (const juce::File& folder, const juce::String& base, juce::String& error)
{
    for (int n = 1; n < 100000; ++n)
    {
        const auto name = (n == 1 ? base : base + " " + juce::String (n)) + ".wav";
        const auto f = folder.getChildFile (name);
        const int fd = ::open (f.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd >= 0)
        {
            ::close (fd);
            return f;
        }
        // Only a name already taken is worth another try; any other error, such as a missing
        // permission, ends the search with its reason.
        if (errno != EEXIST)
        {
            error = "Cannot write to " + folder.getFullPathName() + ": " + juce::String (std::strerror (errno));
            return {};
        }
    }
    error = "No free file name for " + base + " in " + folder.getFullPathName();
    return {};
}
} // namespace

class AudioTakeRecorder::Writer final : public juce::Thread
{
public:
    explicit Writer (AudioTakeRecorder& t) : juce::Thread ("Take writer"),
                                             take (t) {}

    void run() override
    {
        // Leaves without a last drain: frames that arrive after the final round are picked up by
        // finish(), once this thread has stopped.
        while (! threadShouldExit())
        {
            const bool wrote = take.drain();
            if (juce::Time::getMillisecondCounterHiRes() - take.lastFlushMs >= take.options.flushIntervalMs)
                take.flushFile();
            if (! wrote)
                wait (5);
        }
    }

private:
    AudioTakeRecorder& take;
};

AudioTakeRecorder::AudioTakeRecorder (const Options& o) : options (o) {}

std::unique_ptr<AudioTakeRecorder> AudioTakeRecorder::start (const Options& o, juce::String& error)
{
    if (o.deviceChannels.empty() || o.sampleRate <= 0.0)
    {
        error = "The input has no channels to record";
        return nullptr;
    }
    if (auto made = o.folder.createDirectory(); made.failed())
    {
        error = "Cannot make the folder " + o.folder.getFullPathName() + ": " + made.getErrorMessage();
        return nullptr;
    }
    std::unique_ptr<AudioTakeRecorder> take (new AudioTakeRecorder (o));
    // These limits matter to the loops that use them: with framesPerPeak at 0, writeFrames() would
    // step forward by 0 frames and never end.
    take->options.flushIntervalMs = std::clamp (o.flushIntervalMs, 1, 1000);
    take->options.framesPerPeak = std::max (16, o.framesPerPeak);
    take->file = claimNewFile (o.folder, o.baseName, error);
    if (take->file == juce::File())
        return nullptr;

    auto stream = std::make_unique<juce::FileOutputStream> (take->file);
    if (! stream->openedOk())
    {
        error = "Cannot write to " + take->file.getFullPathName() + ": " + stream->getStatus().getErrorMessage();
        stream.reset();
        take->file.deleteFile();
        return nullptr;
    }
    const int channels = (int) o.deviceChannels.size();
    take->stream = stream.get();
    juce::WavAudioFormat wav;
    // JUCE takes over the stream only when it returns a writer. The unique_ptr therefore holds it
    // until success is certain, so it is deleted exactly once on either path.
    take->writer.reset (wav.createWriterFor (stream.get(), o.sampleRate, (unsigned int) channels, 32, {}, 0));
    if (take->writer == nullptr)
    {
        error = "Cannot write a WAV file to " + take->file.getFullPathName();
        stream.reset();
        take->file.deleteFile();
        return nullptr;
    }
    stream.release(); // the writer owns it now

    // At least a quarter of a second, whatever the options ask for. 4 seconds at 44100 Hz gives
    // 176400 frames per channel.
    const int capacity = (int) std::ceil (std::max (0.25, o.ringSeconds) * o.sampleRate);
    take->ring.setSize (channels, capacity);
    take->gaps.setSize (2, 256);
    take->channelPointers.resize ((size_t) channels);
    take->scratch.setSize (channels, 8192);
    take->peakNow.assign ((size_t) channels, 0.0f);
    take->peaks.assign ((size_t) channels, {});
    take->flushFile(); // a valid, empty file from the start
    // Launched last, since run() drains at once and uses the writer, the rings and the buffers set
    // up above.
    take->thread = std::make_unique<Writer> (*take);
    take->thread->startThread (juce::Thread::Priority::high);
    return take;
}

AudioTakeRecorder::~AudioTakeRecorder()
{
    if (thread != nullptr)
        finish();
}

void AudioTakeRecorder::push (const float* const* inputs, int numInputs, int start, int numFrames,
                              SamplePosition first) noexcept
{
    if (numFrames <= 0)
        return;
    // Set even if this block is dropped below, because its silence still takes the first frames of
    // the file.
    if (firstSample.load (std::memory_order_relaxed) < 0)
        firstSample.store (first, std::memory_order_release);

    // A gap is handed over before any later audio enters the ring. If the gap ring is full it
    // stays pending, and the blocks that follow are dropped into it even when the audio ring has
    // room, which keeps the order intact.
    if (pendingGap > 0)
    {
        const double gap[2] = { (double) pendingGapAt, (double) pendingGap };
        const double* gapChannels[2] = { &gap[0], &gap[1] };
        if (gaps.write (gapChannels, 2, 1) == 1)
            pendingGap = 0;
    }
    // A block goes in whole or not at all, so a gap begins and ends on block boundaries.
    if (pendingGap == 0 && ring.getFreeSpace() >= numFrames)
    {
        for (int done = 0; done < numFrames;)
        {
            int n = numFrames - done;
            bool anyMissing = false;
            for (size_t c = 0; c < channelPointers.size(); ++c)
            {
                const int ch = options.deviceChannels[c];
                const bool present = ch >= 0 && ch < numInputs && inputs != nullptr && inputs[ch] != nullptr;
                anyMissing = anyMissing || ! present;
                channelPointers[c] = present ? inputs[ch] + start + done : silence.data();
            }
            // The silent buffer is only silenceFrames long, so a block with a missing channel is
            // written in pieces: 6000 frames go in as 4096 and then 1904.
            if (anyMissing)
                n = std::min (n, silenceFrames);
            ring.write (channelPointers.data(), (int) channelPointers.size(), n);
            done += n;
        }
        pushed += numFrames;
        return;
    }
    if (pendingGap == 0)
        pendingGapAt = pushed;
    pendingGap += numFrames;
    pushed += numFrames;
    dropped.fetch_add (numFrames, std::memory_order_relaxed);
}

bool AudioTakeRecorder::drain()
{
    bool wrote = false;
    for (;;)
    {
        // Read before the gaps are looked at. Since push() publishes a gap ahead of the audio
        // after it, frames counted here can't lie beyond a gap that the peek misses; in the other
        // order, later audio could be written before its silence.
        const int ready = ring.getNumReady();
        double gap[2] = { -1.0, 0.0 };
        double* gapChannels[2] = { &gap[0], &gap[1] };
        const bool hasGap = gaps.peek (0, 1, gapChannels, 2);
        // With a gap at 1000 of length 512 and consumed at 600, the code below first takes at most
        // 400 frames from the ring. Once consumed is 1000, this branch writes 512 silent frames
        // and consumed becomes 1512.
        if (hasGap && (juce::int64) gap[0] <= consumed)
        {
            const auto len = (juce::int64) gap[1];
            scratch.clear();
            for (juce::int64 left = len; left > 0;)
            {
                const int n = (int) std::min<juce::int64> (left, scratch.getNumSamples());
                writeFrames (scratch.getArrayOfReadPointers(), n);
                left -= n;
            }
            gaps.discard (1);
            wrote = true;
            continue;
        }
        juce::int64 n = ready;
        if (hasGap)
            n = std::min<juce::int64> (n, (juce::int64) gap[0] - consumed);
        if (n <= 0)
            return wrote;
        while (n > 0)
        {
            const int chunk = (int) std::min<juce::int64> (n, scratch.getNumSamples());
            ring.peek (0, chunk, scratch.getArrayOfWritePointers(), scratch.getNumChannels());
            ring.discard (chunk);
            writeFrames (scratch.getArrayOfReadPointers(), chunk);
            n -= chunk;
        }
        wrote = true;
    }
}

void AudioTakeRecorder::writeFrames (const float* const* data, int numFrames)
{
    // Advances even after a write has failed, so gap positions still match and the ring keeps
    // emptying. The failure is permanent for the take: no more samples go to the writer.
    consumed += numFrames;
    if (! writeFailed.load() && ! writer->writeFromFloatArrays (data, writer->getNumChannels(), numFrames))
        writeFailed.store (true);
    framesWritten.fetch_add (numFrames);

    const int channels = (int) peakNow.size();
    std::lock_guard<std::mutex> hold (peakLock);
    for (int i = 0; i < numFrames;)
    {
        // peakFill carries over between calls, so peaks don't depend on chunk sizes. At 1024
        // frames per peak, a first chunk of 1500 completes one peak and leaves 476 frames towards
        // the next.
        const int n = std::min (numFrames - i, options.framesPerPeak - peakFill);
        for (int c = 0; c < channels; ++c)
        {
            const auto range = juce::FloatVectorOperations::findMinAndMax (data[c] + i, n);
            peakNow[(size_t) c] = std::max ({ peakNow[(size_t) c], std::abs (range.getStart()), std::abs (range.getEnd()) });
        }
        peakFill += n;
        i += n;
        if (peakFill == options.framesPerPeak)
        {
            for (int c = 0; c < channels; ++c)
            {
                peaks[(size_t) c].push_back (std::min (1.0f, peakNow[(size_t) c]));
                peakNow[(size_t) c] = 0.0f;
            }
            peakFill = 0;
        }
    }
}

void AudioTakeRecorder::flushFile()
{
    lastFlushMs = juce::Time::getMillisecondCounterHiRes();
    if (writer == nullptr || stream == nullptr)
        return;
    // The header first (it then tells the length written so far), then the
    // stream, whose flush syncs the file to the disk.
    writer->flush();
    stream->flush();
    if (stream->getStatus().failed())
        writeFailed.store (true);
}

juce::Result AudioTakeRecorder::finish()
{
    // A null thread marks a take that is already finished, so a second call only reports the
    // result again.
    if (thread == nullptr)
        return writeFailed.load() ? juce::Result::fail ("Writing " + file.getFullPathName() + " failed")
                                  : juce::Result::ok();
    thread->stopThread (10000);
    thread.reset();
    drain();
    // This gap comes after everything drain() has just written, because no audio enters the ring
    // while a gap is pending. Reading the audio thread's field is sound only because push() is no
    // longer called.
    if (pendingGap > 0)
    {
        // Dropped at the very end: silence in place, as anywhere else.
        scratch.clear();
        for (auto left = pendingGap; left > 0;)
        {
            const int n = (int) std::min<juce::int64> (left, scratch.getNumSamples());
            writeFrames (scratch.getArrayOfReadPointers(), n);
            left -= n;
        }
        pendingGap = 0;
    }
    {
        std::lock_guard<std::mutex> hold (peakLock);
        // The last peak may cover fewer than framesPerPeak frames; without it the waveform would
        // stop short of the end.
        if (peakFill > 0)
            for (size_t c = 0; c < peakNow.size(); ++c)
                peaks[c].push_back (std::min (1.0f, peakNow[c]));
        peakFill = 0;
    }
    flushFile();
    writer.reset(); // writes the final header and closes the file
    // The stream was deleted along with the writer, so the plain pointer must not outlive it.
    stream = nullptr;
    if (writeFailed.load())
        return juce::Result::fail ("Writing " + file.getFullPathName() + " failed");
    return juce::Result::ok();
}

std::vector<std::vector<float>> AudioTakeRecorder::getPeaks (size_t from) const
{
    std::lock_guard<std::mutex> hold (peakLock);
    std::vector<std::vector<float>> r;
    // One list per channel, empty when from is at or past the end. A caller can pass the number of
    // peaks it already has to get just the new ones.
    for (const auto& p : peaks)
        r.emplace_back (p.begin() + (std::ptrdiff_t) std::min (from, p.size()), p.end());
    return r;
}

} // namespace daw
