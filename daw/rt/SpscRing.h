#pragma once
// A fixed-size single-producer, single-consumer ring of frames of one or more
// channels (samples of an audio file, for instance).
//
// The producer writes frames behind the ones it has published, then publishes
// them with a release store of its write count; the consumer acquires that
// count before it reads them, and frees frames with a release store of its
// read count, which the producer acquires before it writes over them. So a
// frame is only ever touched by one side at a time, and everything a side
// wrote before publishing is visible to the other: no data race, no lock, no
// allocation after setSize().
//
// The frames may be kept in the LargePageArena (setSize's `largePages`): a
// ring that the audio thread reads a little of every block, among hundreds
// of others, is then a handful of huge pages rather than a hundred small ones.
#include "daw/rt/LargePageArena.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <type_traits>
#include <vector>

namespace daw
{

template <typename Sample>
class SpscRing
{
public:
    SpscRing() = default;
    SpscRing (int numChannels, int capacity) { setSize (numChannels, capacity); }

    SpscRing (const SpscRing&) = delete;
    SpscRing& operator= (const SpscRing&) = delete;

    // Neither side may use the ring meanwhile. Empties it. With
    // `largePages`, the frames are kept in the shared LargePageArena.
    void setSize (int newNumChannels, int newCapacity, bool largePages = false)
    {
        channels = std::max (1, newNumChannels);
        size = std::max (1, newCapacity);
        const auto n = (size_t) channels * (size_t) size;
        if constexpr (std::is_trivially_copyable_v<Sample> && std::is_trivially_default_constructible_v<Sample>)
            if (largePages)
            {
                // The arena's blocks come zeroed: Sample {} for numbers.
                std::vector<Sample>().swap (data);
                arenaBlock = LargePageArena::shared().allocate (n * sizeof (Sample));
                frames = static_cast<Sample*> (arenaBlock.data());
                reset();
                return;
            }
        arenaBlock.release();
        data.assign (n, Sample {});
        frames = data.data();
        reset();
    }

    // Whether the frames are in a chunk of the LargePageArena.
    bool isInLargePages() const noexcept { return arenaBlock.inChunk(); }

    int getNumChannels() const noexcept { return channels; }
    int getCapacity() const noexcept { return size; }

    //==============================================================================
    // Producer.

    // Frames that can be written now.
    int getFreeSpace() const noexcept
    {
        return size - (int) (written.load (std::memory_order_relaxed) - read.load (std::memory_order_acquire));
    }

    // Appends up to numFrames frames (src[ch][i]; channels beyond the source's
    // repeat its last one) and publishes them. Answers how many it wrote.
    int write (const Sample* const* src, int numSrcChannels, int numFrames) noexcept
    {
        const auto w = written.load (std::memory_order_relaxed);
        const int n = std::min (numFrames, size - (int) (w - read.load (std::memory_order_acquire)));
        if (n <= 0 || numSrcChannels <= 0)
            return 0;
        for (int ch = 0; ch < channels; ++ch)
            copyIn (ch, (int) (w % (std::uint64_t) size), src[std::min (ch, numSrcChannels - 1)], n);
        written.store (w + (std::uint64_t) n, std::memory_order_release);
        return n;
    }

    //==============================================================================
    // Consumer.

    // Frames published and not yet freed.
    int getNumReady() const noexcept
    {
        return (int) (written.load (std::memory_order_acquire) - read.load (std::memory_order_relaxed));
    }

    // Copies numFrames frames, starting `offset` frames after the oldest one,
    // into dest[0..numDestChannels) (a destination channel beyond the ring's
    // repeats its last one). Frees nothing. False (dest untouched) when those
    // frames are not all ready.
    bool peek (int offset, int numFrames, Sample* const* dest, int numDestChannels) const noexcept
    {
        if (offset < 0 || numFrames < 0 || offset + numFrames > getNumReady())
            return false;
        const auto start = (read.load (std::memory_order_relaxed) + (std::uint64_t) offset) % (std::uint64_t) size;
        for (int ch = 0; ch < numDestChannels; ++ch)
            copyOut (std::min (ch, channels - 1), (int) start, dest[ch], numFrames);
        return true;
    }

    // Calls use (channels, offset into the request, frames) for each stretch
    // of the numFrames frames from `offset` on that lies in one piece in the
    // ring (one or two), channels[ch] pointing at the stretch's frames of
    // channel ch (numChannels of them). Frees nothing. False (use not called)
    // when those frames are not all ready.
    template <typename Use>
    bool peekInPlace (int offset, int numFrames, Use&& use) const noexcept
    {
        if (offset < 0 || numFrames < 0 || offset + numFrames > getNumReady())
            return false;
        const auto start = (int) ((read.load (std::memory_order_relaxed) + (std::uint64_t) offset) % (std::uint64_t) size);
        const int first = std::min (numFrames, size - start);
        const Sample* at[maxInPlaceChannels];
        auto pieceAt = [&] (int index, int done, int n) {
            if (n <= 0)
                return;
            for (int ch = 0; ch < std::min (channels, maxInPlaceChannels); ++ch)
                at[ch] = frames + (size_t) ch * (size_t) size + (size_t) index;
            use (static_cast<const Sample* const*> (at), done, n);
        };
        pieceAt (start, 0, first);
        pieceAt (0, first, numFrames - first);
        return true;
    }
    static constexpr int maxInPlaceChannels = 8;

    // Where the frame `offset` frames after the oldest one is kept in a
    // channel, and how many frames follow it there in one piece (whether or
    // not they are ready): for a consumer to fetch what it reads next into
    // the processor's cache ahead of time.
    const Sample* placeOf (int channel, int offset, int& framesInOnePiece) const noexcept
    {
        const auto index = (int) ((read.load (std::memory_order_relaxed) + (std::uint64_t) std::max (0, offset)) % (std::uint64_t) size);
        framesInOnePiece = size - index;
        return frames + (size_t) std::clamp (channel, 0, channels - 1) * (size_t) size + (size_t) index;
    }

    // Frees the oldest numFrames frames (at most those ready) for the producer.
    void discard (int numFrames) noexcept
    {
        const int n = std::clamp (numFrames, 0, getNumReady());
        read.store (read.load (std::memory_order_relaxed) + (std::uint64_t) n, std::memory_order_release);
    }

    //==============================================================================
    // Either side, while the other one is known to keep away from the ring
    // (for example while it waits for a flag this side sets afterwards with
    // release order): empties it.
    void reset() noexcept
    {
        read.store (written.load (std::memory_order_acquire), std::memory_order_release);
    }

private:
    void copyIn (int ch, int index, const Sample* src, int n) noexcept
    {
        Sample* base = frames + (size_t) ch * (size_t) size;
        const int first = std::min (n, size - index);
        std::copy_n (src, first, base + index);
        std::copy_n (src + first, n - first, base);
    }

    void copyOut (int ch, int index, Sample* dest, int n) const noexcept
    {
        const Sample* base = frames + (size_t) ch * (size_t) size;
        const int first = std::min (n, size - index);
        std::copy_n (base + index, first, dest);
        std::copy_n (base, n - first, dest + first);
    }

    int channels = 1, size = 1;
    std::vector<Sample> data = std::vector<Sample> (1);
    LargePageArena::Block arenaBlock; // holds the frames instead of data when asked
    Sample* frames = data.data();
    // Counts of frames ever written and ever freed; 64 bits never wrap.
    std::atomic<std::uint64_t> written { 0 }, read { 0 };
};

} // namespace daw
