/*
 * Carries blocks of master output from the audio thread through lock-free FIFOs to one worker
 * thread, which fills a 16 kHz mono ring and a stereo ring at the device's rate. Two running
 * counts keep the order: push raises pushed for a block it accepts, drain raises drained for a
 * block it takes out. A task is stamped with pushed when it is posted, and the worker drains up to
 * that stamp before running it. The rings, the resampler and drained have no lock and belong to
 * the worker, so readers and resets reach them through onWorker; queueMutex guards only the task
 * queue and the stopping flag.
 */
#include "MasterOutputCapture.h"

#include "../Utils/Log.h"

#include <samplerate.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <future>
#include <limits>

namespace korimbale
{
namespace
{
const TypeLog log ("ZorviAutoMixService: ");

// Scales by 32768 and clamps to 16 bits: 0.5 gives 16384, 1.0 would give 32768 and is held at
// 32767, and -1.0 gives exactly -32768.
std::int16_t toSample (float value) noexcept
{
    const float scaled = std::nearbyint (value * 32768.0f);
    // Negated so that NaN, which fails every comparison, also lands here and becomes 0 before it
    // can reach the integer cast.
    if (! (scaled < 32767.0f))
        return std::isnan (scaled) ? 0 : 32767;
    if (scaled < -32768.0f)
        return -32768;
    return (std::int16_t) scaled;
}

// Lowest byte first: 16000 is 0x3e80, so with 4 bytes it is written as 80 3e 00 00.
void putLittleEndian (std::vector<std::uint8_t>& out, std::uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.push_back ((std::uint8_t) ((value >> (8 * i)) & 0xff));
}

void putText (std::vector<std::uint8_t>& out, const char* text)
{
    out.insert (out.end(), text, text + std::strlen (text));
}
} // namespace

/** What the audio thread touches: the flag and the two FIFOs, made once. */
struct MasterOutputCapture::Input
{
    struct BlockInfo
    {
        std::uint32_t frames = 0;
        double sampleRate = 0.0;
    };

    std::atomic<bool> taking { false };
    std::atomic<long> dropped { 0 };
    /** Blocks handed over so far: a task for the worker runs after these. */
    std::atomic<std::uint64_t> pushed { 0 };
    juce::AbstractFifo frameFifo { fifoFrames };
    /** Both channels under the one index: the left feeds the 16 kHz copy,
        the pair the master's own figures. */
    std::vector<float> frames = std::vector<float> ((std::size_t) fifoFrames);
    std::vector<float> rightFrames = std::vector<float> ((std::size_t) fifoFrames);
    juce::AbstractFifo blockFifo { fifoBlocks };
    std::vector<BlockInfo> blocks = std::vector<BlockInfo> ((std::size_t) fifoBlocks);

    // Expects one caller at a time, as AbstractFifo allows a single writer; the engine's closure
    // and pushBlock both end here.
    void push (const float* left, const float* right, std::uint32_t count, double rate) noexcept
    {
        if (! taking.load (std::memory_order_acquire) || left == nullptr || count == 0 || ! (rate > 0.0))
            return;
        // Room in both FIFOs is checked before either is written. Frames without their record
        // would shift every later block, since the worker finds frames only by adding up the
        // recorded counts.
        if (count > (std::uint32_t) frameFifo.getFreeSpace() || blockFifo.getFreeSpace() < 1)
        {
            dropped.fetch_add (1, std::memory_order_relaxed);
            return;
        }
        {
            // The range may wrap: 480 frames starting at index 262000 of 262144 go as 144 at the
            // end and 336 from index 0. The write is published when w leaves the inner scope,
            // after both channels are copied.
            const auto w = frameFifo.write ((int) count);
            if (w.blockSize1 > 0)
                std::memcpy (frames.data() + w.startIndex1, left, sizeof (float) * (std::size_t) w.blockSize1);
            if (w.blockSize2 > 0)
                std::memcpy (frames.data() + w.startIndex2, left + w.blockSize1, sizeof (float) * (std::size_t) w.blockSize2);
            // A mono master plays its one channel on both sides.
            const float* r = right != nullptr ? right : left;
            if (w.blockSize1 > 0)
                std::memcpy (rightFrames.data() + w.startIndex1, r, sizeof (float) * (std::size_t) w.blockSize1);
            if (w.blockSize2 > 0)
                std::memcpy (rightFrames.data() + w.startIndex2, r + w.blockSize1, sizeof (float) * (std::size_t) w.blockSize2);
        }
        // The block's record goes after its frames: the worker that sees it
        // finds them there.
        {
            const auto w = blockFifo.write (1);
            blocks[(std::size_t) (w.blockSize1 > 0 ? w.startIndex1 : w.startIndex2)] = { count, rate };
        }
        // Counted only once frames and record are both published, so a task that reads this count
        // can rely on those blocks being there. A dropped block is never counted, which keeps
        // pushed and drained in step.
        pushed.fetch_add (1, std::memory_order_release);
    }
};

/** One resampler from one input rate to 16 kHz. */
struct MasterOutputCapture::Converter
{
    // One channel, since only the left side is resampled. A failed src_new leaves state null,
    // which convert checks before using the object.
    explicit Converter (double rate) : inputRate (rate)
    {
        int error = 0;
        state = src_new (SRC_SINC_MEDIUM_QUALITY, 1, &error);
    }
    ~Converter()
    {
        if (state != nullptr)
            src_delete (state);
    }
    // The object owns the raw resampler state; a copy would delete it twice.
    Converter (const Converter&) = delete;
    Converter& operator= (const Converter&) = delete;

    double inputRate;
    SRC_STATE* state = nullptr;
};

MasterOutputCapture::MasterOutputCapture() : input (std::make_shared<Input>()),
                                             ring (keptSamples)
{
    // Started in the constructor body, when every member the loop uses has been built.
    worker = std::thread ([this] { workerLoop(); });
}

MasterOutputCapture::~MasterOutputCapture()
{
    // The engine may still hold the closure, so blocks are refused from here on; a push already
    // under way finishes in the shared Input, which the closure keeps alive.
    input->taking = false;
    {
        // Set under the mutex, so the change cannot slip in between the worker's check of its wait
        // condition and its going to sleep.
        std::lock_guard<std::mutex> lock (queueMutex);
        stopping = true;
    }
    wake.notify_all();
    worker.join();
}

ZorviEngineBindings::MasterAudioOutputCallback MasterOutputCapture::audioCallback() const
{
    // Captures the shared Input and not this, which is what lets the closure outlive the capture.
    return [in = input] (const float* left, const float* right, std::uint32_t frames, double rate) { in->push (left, right, frames, rate); };
}

// Turning this off stops new blocks only; those already in the FIFO are still converted and kept.
void MasterOutputCapture::setTaking (bool taking) noexcept { input->taking.store (taking, std::memory_order_release); }

bool MasterOutputCapture::isTaking() const noexcept { return input->taking.load (std::memory_order_acquire); }

void MasterOutputCapture::pushBlock (const float* left, const float* right, std::uint32_t frames, double sampleRate) noexcept
{
    input->push (left, right, frames, sampleRate);
}

long MasterOutputCapture::droppedBlocks() const noexcept { return input->dropped.load(); }

//==============================================================================
void MasterOutputCapture::onWorker (std::function<void()> work, bool wait)
{
    if (! wait)
    {
        {
            std::lock_guard<std::mutex> lock (queueMutex);
            // The count is read under the lock, so the stamps in the queue never decrease from
            // front to back and the front task has the lowest one.
            queue.push_back ({ input->pushed.load (std::memory_order_acquire), std::move (work) });
        }
        wake.notify_all();
        return;
    }
    std::promise<void> done;
    auto finished = done.get_future();
    // The posted closure refers to locals of this call, which stay alive because the caller blocks
    // below until the promise is set. On the worker itself that wait would never end.
    onWorker (
        [&work, &done] {
            work();
            done.set_value();
        },
        false);
    finished.wait();
}

void MasterOutputCapture::workerLoop()
{
    for (;;)
    {
        std::deque<Queued> tasks;
        bool ending = false;
        {
            std::unique_lock<std::mutex> lock (queueMutex);
            // The audio thread never signals (that would take a lock): the
            // worker looks at the FIFO every 10 ms, and at once for a task.
            wake.wait_for (lock, std::chrono::milliseconds (10), [this] { return stopping || ! queue.empty(); });
            // Tasks are taken out in one swap and run without the lock, so posting does not wait
            // for them. Reading stopping under the same lock means that tasks posted before the
            // destructor set it still run before the loop returns.
            tasks.swap (queue);
            ending = stopping;
        }
        // Each task sees the blocks handed over before it was posted, and
        // none of those handed over after.
        for (auto& task : tasks)
        {
            drain (task.after);
            task.work();
        }
        drainUpToNextTask();
        if (ending)
            return;
    }
}

void MasterOutputCapture::drainUpToNextTask()
{
    // A task posted while this runs was posted after the blocks it may see
    // and before those it must not: each block is taken only if no waiting
    // task was posted before it (a clear posted, then a block, then a read:
    // the block must reach the read, not go with the clear).
    for (;;)
    {
        // Read before the queue is looked at. In the other order, a task could be posted and a
        // block pushed between the two reads, and that block would be drained ahead of the task.
        auto limit = input->pushed.load (std::memory_order_acquire);
        {
            std::lock_guard<std::mutex> lock (queueMutex);
            // The front task's stamp is the lowest, so it alone sets the limit. With 7 blocks
            // pushed and a task stamped 5, draining stops at 5.
            if (! queue.empty())
                limit = std::min (limit, queue.front().after);
        }
        if (drained >= limit || input->blockFifo.getNumReady() == 0)
            return;
        drain (drained + 1);
    }
}

void MasterOutputCapture::drain (std::uint64_t upTo)
{
    auto& in = *input;
    // upTo is a running total since construction, not a number of blocks to take: with drained at
    // 5, an upTo of 7 takes two.
    while (drained < upTo && in.blockFifo.getNumReady() > 0)
    {
        ++drained;
        Input::BlockInfo info;
        {
            // The record is copied out before r leaves the scope, which hands the slot back to the
            // audio thread.
            const auto r = in.blockFifo.read (1);
            info = in.blocks[(std::size_t) (r.blockSize1 > 0 ? r.startIndex1 : r.startIndex2)];
        }
        const int count = (int) info.frames;
        block.resize ((std::size_t) count);
        rightBlock.resize ((std::size_t) count);
        {
            // Takes exactly the frames of this record. Both channels are copied before the scope
            // ends, because the audio thread may overwrite the range after that.
            const auto r = in.frameFifo.read (count);
            if (r.blockSize1 > 0)
            {
                std::memcpy (block.data(), in.frames.data() + r.startIndex1, sizeof (float) * (std::size_t) r.blockSize1);
                std::memcpy (rightBlock.data(), in.rightFrames.data() + r.startIndex1, sizeof (float) * (std::size_t) r.blockSize1);
            }
            if (r.blockSize2 > 0)
            {
                std::memcpy (block.data() + r.blockSize1, in.frames.data() + r.startIndex2, sizeof (float) * (std::size_t) r.blockSize2);
                std::memcpy (rightBlock.data() + r.blockSize1, in.rightFrames.data() + r.startIndex2, sizeof (float) * (std::size_t) r.blockSize2);
            }
        }
        // Both rings are fed from the worker's own copies, the stereo one first, so it gets the
        // block even if the resampler cannot be made.
        keepNative (block.data(), rightBlock.data(), (std::size_t) count, info.sampleRate);
        convert (block.data(), count, info.sampleRate);
    }
}

void MasterOutputCapture::convert (const float* frames, int count, double rate)
{
    // A ratio belongs to one input rate, so a change of rate starts a fresh resampler without the
    // old filter state.
    if (converter == nullptr || converter->inputRate != rate)
    {
        converter = std::make_unique<Converter> (rate);
        if (converter->state == nullptr)
        {
            // Reset to null so that the next block tries again; this block is missing from the 16
            // kHz ring.
            converter.reset();
            log ("Failed to create audio converter");
            return;
        }
        log ("Created audio converter for sample rate: " + utf8 (juce::String (rate, 1).toStdString()));
    }
    const double ratio = targetSampleRate / rate;
    // Room for the expected output and some spare: 480 frames at 48 kHz make 160, so the buffer
    // holds 224.
    converted.resize ((std::size_t) std::ceil (count * ratio) + 64);
    SRC_DATA data {};
    data.data_in = frames;
    data.input_frames = count;
    data.src_ratio = ratio;
    // More blocks follow, so the filter keeps its tail for the next call and the joins between
    // blocks stay smooth.
    data.end_of_input = 0;
    // One call may use only part of the input, so the rest is offered again. An error gives up the
    // remainder of the block, and a call that neither reads nor writes ends the loop.
    while (data.input_frames > 0)
    {
        data.data_out = converted.data();
        data.output_frames = (long) converted.size();
        if (src_process (converter->state, &data) != 0)
            return;
        keep (converted.data(), (std::size_t) data.output_frames_gen);
        data.data_in += data.input_frames_used;
        data.input_frames -= data.input_frames_used;
        if (data.input_frames_used == 0 && data.output_frames_gen == 0)
            break;
    }
}

void MasterOutputCapture::keep (const float* samples, std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i)
    {
        // When the ring is full this index equals ringStart, so the oldest sample is overwritten
        // and the start moves on by one.
        ring[(ringStart + ringCount) % keptSamples] = toSample (samples[i]);
        if (ringCount < keptSamples)
            ++ringCount;
        else
            ringStart = (ringStart + 1) % keptSamples;
    }
}

void MasterOutputCapture::keepNative (const float* left, const float* right, std::size_t count, double rate)
{
    // The window holds one rate: a device that changed rate starts it anew.
    if (native.rate != rate)
    {
        // The first block comes through here too, since the rate starts at 0 and push admits only
        // positive ones. That gives capacity its size, 192000 frames at 48 kHz, before it is used
        // as a divisor below.
        native.rate = rate;
        native.capacity = (std::size_t) std::ceil (keptNativeSeconds * rate);
        native.left.assign (native.capacity, 0.0f);
        native.right.assign (native.capacity, 0.0f);
        native.start = native.count = 0;
    }
    for (std::size_t i = 0; i < count; ++i)
    {
        const auto at = (native.start + native.count) % native.capacity;
        native.left[at] = left[i];
        native.right[at] = right[i];
        if (native.count < native.capacity)
            ++native.count;
        else
            native.start = (native.start + 1) % native.capacity;
    }
}

//==============================================================================
std::optional<listen::StereoWindow> MasterOutputCapture::recentMasterFrames (double seconds)
{
    // Negated so that NaN also becomes the full four seconds.
    if (! (seconds < keptNativeSeconds))
        seconds = keptNativeSeconds;
    if (seconds <= 0.0)
        return std::nullopt;
    listen::StereoWindow window;
    onWorker (
        [this, seconds, &window] {
            // No block has arrived yet; the window keeps its rate of 0 and the check after the
            // task turns that into no result.
            if (native.capacity == 0)
                return;
            const auto n = std::min ((std::size_t) (seconds * native.rate), native.count);
            window.sampleRate = native.rate;
            window.left.resize (n);
            window.right.resize (n);
            for (std::size_t i = 0; i < n; ++i)
            {
                // Counts back from the newest frame: with start 0, 192000 frames held and 24000
                // wanted, reading begins at 168000. n never exceeds the count, so the subtraction
                // cannot go below zero.
                const auto at = (native.start + native.count - n + i) % native.capacity;
                window.left[i] = native.left[at];
                window.right[i] = native.right[at];
            }
        },
        true);
    // 0.4 s is one loudness block. The window was already cut to the request, so asking for less
    // than that also gives none, however much is kept.
    if (! (window.sampleRate > 0.0) || window.seconds() < 0.4)
        return std::nullopt;
    return window;
}

std::optional<std::vector<std::int16_t>> MasterOutputCapture::recentSamples (double seconds)
{
    if (! (seconds < 4.0))
        seconds = 4.0;
    if (seconds <= 0.0)
        return std::nullopt;
    // At most 64000, which fits in the ring of 80000.
    const auto wanted = (std::size_t) (seconds * targetSampleRate);
    if (wanted < 1)
        return std::nullopt;
    std::vector<std::int16_t> copy;
    onWorker (
        [this, wanted, &copy] {
            const auto n = std::min (wanted, ringCount);
            copy.resize (n);
            for (std::size_t i = 0; i < n; ++i)
                copy[i] = ring[(ringStart + ringCount - n + i) % keptSamples];
        },
        true);
    // That is 6400 samples, so a request under 0.4 s gives none as well.
    if ((double) copy.size() < targetSampleRate * 0.4)
        return std::nullopt;
    return copy;
}

void MasterOutputCapture::clear()
{
    // Returns at once, yet a later read still sees the emptied buffers because tasks run in order.
    // The native rate and its storage stay, so the next block at that rate allocates nothing anew.
    onWorker (
        [this] {
            ringStart = 0;
            ringCount = 0;
            native.start = native.count = 0;
        },
        false);
}

void MasterOutputCapture::dropConverter()
{
    onWorker ([this] { converter.reset(); }, false);
}

void MasterOutputCapture::flush()
{
    // The task is empty; waiting for it is what counts, as the worker drains up to its stamp
    // first.
    onWorker ([] {}, true);
}

std::size_t MasterOutputCapture::keptSampleCount()
{
    std::size_t n = 0;
    onWorker ([this, &n] { n = ringCount; }, true);
    return n;
}

std::vector<std::uint8_t> MasterOutputCapture::createWAVData (const std::vector<std::int16_t>& samples)
{
    const auto rate = (std::uint32_t) targetSampleRate;
    const auto dataSize = (std::uint32_t) (samples.size() * 2);
    std::vector<std::uint8_t> out;
    out.reserve (44 + dataSize);
    putText (out, "RIFF");
    // The size after the first 8 bytes of the file: 6400 samples are 12800 bytes of data, so 12836
    // here and 12844 in all.
    putLittleEndian (out, dataSize + 36, 4);
    putText (out, "WAVE");
    putText (out, "fmt ");
    putLittleEndian (out, 16, 4);
    putLittleEndian (out, 1, 2);
    putLittleEndian (out, 1, 2);
    putLittleEndian (out, rate, 4);
    // Bytes per second, 32000, followed by the 2 bytes of one mono frame.
    putLittleEndian (out, rate * 2, 4);
    putLittleEndian (out, 2, 2);
    putLittleEndian (out, 16, 2);
    putText (out, "data");
    putLittleEndian (out, dataSize, 4);
    for (const auto s : samples)
        putLittleEndian (out, (std::uint32_t) (std::uint16_t) s, 2);
    return out;
}

} // namespace korimbale
