/*
 * Holds one FFTW plan with the two buffers it is bound to, and sums a Bessel series.
 */
#include "RealFFT.h"

#include <fftw3.h>

#include <mutex>

namespace korimbale::listen
{
namespace
{
std::mutex& plannerMutex()
{
    static std::mutex m;
    return m;
}
} // namespace

RealFFT::RealFFT (int size) : length (size)
{
    // Held to the end of the constructor, so both allocations and the planning happen under the
    // lock.
    std::lock_guard<std::mutex> lock (plannerMutex());
    in = fftwf_alloc_real ((std::size_t) size);
    // A real frame of n samples gives n / 2 + 1 distinct bins: 8 samples give 5, numbered 0 to 4.
    auto* spectrum = fftwf_alloc_complex ((std::size_t) size / 2 + 1);
    out = spectrum;
    if (in != nullptr && spectrum != nullptr)
        plan = fftwf_plan_dft_r2c_1d (size, in, spectrum, FFTW_ESTIMATE);
}

RealFFT::~RealFFT()
{
    std::lock_guard<std::mutex> lock (plannerMutex());
    if (plan != nullptr)
        fftwf_destroy_plan ((fftwf_plan) plan);
    fftwf_free (in);
    fftwf_free (out);
}

void RealFFT::run() noexcept { fftwf_execute ((fftwf_plan) plan); }

double RealFFT::power (int bin) const noexcept
{
    const auto& x = static_cast<const fftwf_complex*> (out)[bin];
    return (double) x[0] * x[0] + (double) x[1] * x[1];
}

double besselI0 (double x)
{
    double sum = 1.0, term = 1.0;
    for (int k = 1; k < 64; ++k)
    {
        // Each term comes from the one before, with no factorials: for x = 2 the terms are 1, 1,
        // 0.25, 0.0278.
        term *= (x / (2.0 * k)) * (x / (2.0 * k));
        sum += term;
        if (term < sum * 1e-17)
            break;
    }
    return sum;
}

} // namespace korimbale::listen
