#pragma once

#include <cstddef>

namespace korimbale::listen
{

/** One real-input FFT of a fixed size, through FFTW: the frame to fill, the
    transform, the power of each bin. Setting up and releasing take the one
    lock FFTW's planner needs (it is not safe from several threads at once);
    running the transform takes none. */
class RealFFT
{
public:
    explicit RealFFT (int size);
    ~RealFFT();
    RealFFT (const RealFFT&) = delete;
    RealFFT& operator= (const RealFFT&) = delete;

    /** Whether the transform could be set up; nothing else may be used when not. */
    bool isReady() const noexcept { return plan != nullptr; }
    int size() const noexcept { return length; }
    /** The frame of `size()` samples the next run transforms. */
    float* input() noexcept { return in; }
    void run() noexcept;
    /** |X[k]|^2 of the last run, for k from 0 to size() / 2. */
    double power (int bin) const noexcept;

private:
    int length;
    float* in = nullptr;
    void* out = nullptr;
    void* plan = nullptr;
};

/** The zeroth modified Bessel function of the first kind (for Kaiser windows), by its series. */
double besselI0 (double x);

} // namespace korimbale::listen
