/*
 * Gathers mono samples in a FIFO, transforms each full frame and publishes its magnitudes for
 * readers on other threads. initialise sizes the buffers and has to come before the first block;
 * until then blocks are dropped. One thread writes, raising the sequence count before and after
 * each frame, and copyLatestSpectrum uses that count to tell a whole frame from a mixed one.
 */
#include "daw/plugins/dsp/SpectrumEngine.h"
#include "daw/plugins/dsp/DspMath.h"

#include <cmath>

namespace daw::dsp
{
using namespace detail;

//==============================================================================
FFTEngine::FFTEngine (int o) : order (o),
                               size (1 << o),
                               fft (o),
                               published (new std::atomic<float>[(size_t) (1 << o) / 2])
{
    for (int i = 0; i < size / 2; ++i)
        published[(size_t) i].store (0.0f);
}

void FFTEngine::initialise (double rate, int blockSize)
{
    sampleRate.store (rate);
    maxBlock = juce::jmax (1, blockSize);
    fifo.assign ((size_t) (maxBlock + 2 * size), 0.0f);
    // The transform works in place and needs twice the frame's length, though only the first half
    // is input.
    frame.assign ((size_t) (2 * size), 0.0f);
    mono.assign ((size_t) maxBlock, 0.0f);
    fifoCount = 0;
}

void FFTEngine::processBlock (const float* left, const float* right, int n) noexcept
{
    if (left == nullptr || n > (int) mono.size())
        return;
    for (int i = 0; i < n; ++i)
        mono[(size_t) i] = (left[i] + (right != nullptr ? right[i] : left[i])) * 0.5f;
    processBlock (mono.data(), n);
}

void FFTEngine::processBlock (const float* data, int n) noexcept
{
    if (data == nullptr || n <= 0 || n > (int) frame.size() || fifoCount + n > (int) fifo.size())
        return; // before initialise, or a block that does not fit: skipped
    std::copy (data, data + n, fifo.begin() + fifoCount);
    fifoCount += n;
    int used = 0;
    // With a size of 1024, 700 samples waiting and 512 arriving make 1212: one frame is used and
    // the 188 left over move to the front.
    while (fifoCount - used >= size)
    {
        std::copy (fifo.begin() + used, fifo.begin() + used + size, frame.begin());
        used += size;
        fft.performFrequencyOnlyForwardTransform (frame.data());
        sequence.fetch_add (1, std::memory_order_acq_rel); // odd: being written
        for (int i = 0; i < size / 2; ++i)
            published[(size_t) i].store (frame[(size_t) i], std::memory_order_relaxed);
        sequence.fetch_add (1, std::memory_order_release);
        frames.fetch_add (1, std::memory_order_release);
    }
    if (used > 0)
    {
        std::copy (fifo.begin() + used, fifo.begin() + fifoCount, fifo.begin());
        fifoCount -= used;
    }
}

bool FFTEngine::copyLatestSpectrum (std::vector<float>& dest) const
{
    if (frames.load (std::memory_order_acquire) == 0)
        return false;
    dest.resize ((size_t) size / 2);
    for (;;)
    {
        const auto before = sequence.load (std::memory_order_acquire);
        if ((before & 1u) != 0)
            continue;
        for (int i = 0; i < size / 2; ++i)
            dest[(size_t) i] = published[(size_t) i].load (std::memory_order_relaxed);
        // Keeps the relaxed reads above from sinking below the second look at the count; an even,
        // unchanged count means no frame was written meanwhile.
        std::atomic_thread_fence (std::memory_order_acquire);
        if (sequence.load (std::memory_order_relaxed) == before)
            return true;
    }
}
} // namespace daw::dsp
