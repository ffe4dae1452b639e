#pragma once
// Frames cut and shared out over threads. An analysis whose frames stand
// alone (each frame's spectrum and what follows from it) computes ranges of
// them on threads of their own; the frames are cut as the frame cutter cuts
// its centred frames, so the values are the same however they are shared.
#include "Algorithm.h"

#include <algorithm>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace mir::detail
{
/** How many centred frames of `size` every `hop` samples the frame cutter
    gives for n samples: they go on while the previous centre lay inside. */
inline size_t centredFrameCount (size_t n, int size, int hop)
{
    size_t frames = 0;
    if (n > 0)
        while ((long long) frames * hop - (size + 1) / 2 < (long long) n && (frames == 0 || ((long long) frames - 1) * hop < (long long) n))
            ++frames;
    return frames;
}

/** Centred frame k (its centre at k * hop), zeros beyond the signal. */
inline void centredFrame (const std::vector<Real>& signal, size_t k, int size, int hop, std::vector<Real>& frame)
{
    const auto n = (long long) signal.size();
    const long long start = (long long) k * hop - (size + 1) / 2;
    const long long first = std::clamp (-start, 0LL, (long long) size), last = std::clamp (n - start, first, (long long) size);
    frame.resize ((size_t) size);
    std::fill (frame.begin(), frame.begin() + first, 0.0f);
    if (last > first)
        std::copy (signal.begin() + (start + first), signal.begin() + (start + last), frame.begin() + first);
    std::fill (frame.begin() + last, frame.end(), 0.0f);
}

/** The threads an analysis of `count` frames may use: the processor's
    cores, at most 16, and no thread with fewer than `leastPerWorker`. */
inline unsigned workersFor (size_t count, size_t leastPerWorker)
{
    const size_t cores = std::max (1u, std::thread::hardware_concurrency());
    return (unsigned) std::clamp<size_t> (std::min (cores, count / std::max<size_t> (1, leastPerWorker)), 1, 16);
}

/** Calls work (first, last) for `workers` consecutive ranges of [0, count)
    at once, the first on the calling thread; rethrows a range's failure
    after every range ended. */
template <typename Work>
void inRanges (size_t count, unsigned workers, Work&& work)
{
    workers = std::max (1u, workers);
    const size_t share = (count + workers - 1) / workers;
    std::exception_ptr failure;
    std::mutex failureLock;
    auto run = [&] (size_t first) {
        try
        {
            if (first < count)
                work (first, std::min (count, first + share));
        }
        catch (...)
        {
            std::lock_guard<std::mutex> l (failureLock);
            failure = std::current_exception();
        }
    };
    std::vector<std::thread> helpers;
    for (unsigned w = 1; w < workers; ++w)
        helpers.emplace_back (run, (size_t) w * share);
    run (0);
    for (auto& h : helpers)
        h.join();
    if (failure)
        std::rethrow_exception (failure);
}
} // namespace mir::detail
