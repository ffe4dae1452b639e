#include "daw/playback/SamplePasses.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cmath>
#include <type_traits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define DAW_STEREO_PASS_AVX2 1
#endif

namespace daw
{

namespace
{
// x / 32768 is x times a power of two: exact, and a gain times it rounds
// once, as the gain times the float x / 32768 does.
constexpr float kPcm16Scale = 1.0f / 32768.0f;

#if defined(__SSE2__)
// How far ahead of a stereo 16-bit pass its source is asked into the cache,
// one line at a time: a block of 512 frames further on. An offline mix reads
// each of a sum's files a block at a time in turn, and the processor's own
// prefetching stops at every 4 KB page, so each page's first lines came from
// memory while the pass waited. (A prefetch never faults: past the end of
// what is mapped it does nothing.) The figures: bench/RESULTS.md.
constexpr int kPrefetchBytes = 2048;
#endif

template <bool add>
inline void put (float* d, float v) noexcept
{
    if constexpr (add)
        *d += v;
    else
        *d = v;
}

#if defined(__SSE2__)
// Four 16-bit samples (the low or high half of a load) as floats.
inline __m128 low4 (__m128i x) noexcept { return _mm_cvtepi32_ps (_mm_srai_epi32 (_mm_unpacklo_epi16 (x, x), 16)); }
inline __m128 high4 (__m128i x) noexcept { return _mm_cvtepi32_ps (_mm_srai_epi32 (_mm_unpackhi_epi16 (x, x), 16)); }

template <bool add>
inline void store4 (float* d, __m128 v) noexcept
{
    if constexpr (add)
        v = _mm_add_ps (_mm_loadu_ps (d), v);
    _mm_storeu_ps (d, v);
}
#endif

template <bool add>
void convert (const std::int16_t* src, int srcChannels, int n, float* const* dest, int numDest, float scale) noexcept
{
    if (n <= 0 || numDest <= 0 || srcChannels <= 0)
        return;
    int i = 0;
#if defined(__SSE2__)
    const __m128 k = _mm_set1_ps (scale);
    if (srcChannels == 2 && numDest == 2)
    {
        float* l = dest[0];
        float* r = dest[1];
        for (; i + 4 <= n; i += 4)
        {
            const __m128i x = _mm_loadu_si128 (reinterpret_cast<const __m128i*> (src + 2 * i)); // L0 R0 .. L3 R3
            const __m128 a = low4 (x), b = high4 (x);
            store4<add> (l + i, _mm_mul_ps (_mm_shuffle_ps (a, b, _MM_SHUFFLE (2, 0, 2, 0)), k));
            store4<add> (r + i, _mm_mul_ps (_mm_shuffle_ps (a, b, _MM_SHUFFLE (3, 1, 3, 1)), k));
        }
    }
    else if (srcChannels == 1)
    {
        for (; i + 8 <= n; i += 8)
        {
            const __m128i x = _mm_loadu_si128 (reinterpret_cast<const __m128i*> (src + i));
            const __m128 a = _mm_mul_ps (low4 (x), k), b = _mm_mul_ps (high4 (x), k);
            for (int c = 0; c < numDest; ++c)
            {
                store4<add> (dest[c] + i, a);
                store4<add> (dest[c] + i + 4, b);
            }
        }
    }
#endif
    // The rest (and other layouts) one sample at a time, with the same
    // multiply, then add.
    for (int c = 0; c < numDest; ++c)
    {
        const std::int16_t* s = src + (c < srcChannels ? c : srcChannels - 1);
        float* d = dest[c];
        for (int j = i; j < n; ++j)
            put<add> (d + j, (float) s[(long) j * srcChannels] * scale);
    }
}
template <bool add>
float mixPeak (float* dest, const float* src, float gain, int n) noexcept
{
    int i = 0;
    float peak = 0.0f;
#if defined(__SSE2__)
    const __m128 g = _mm_set1_ps (gain);
    const __m128 magnitude = _mm_castsi128_ps (_mm_set1_epi32 (0x7fffffff));
    __m128 most = _mm_setzero_ps();
    for (; i + 4 <= n; i += 4)
    {
        const __m128 x = _mm_loadu_ps (src + i);
        most = _mm_max_ps (most, _mm_and_ps (x, magnitude));
        store4<add> (dest + i, _mm_mul_ps (x, g));
    }
    alignas (16) float four[4];
    _mm_store_ps (four, most);
    peak = std::max (std::max (four[0], four[1]), std::max (four[2], four[3]));
#endif
    for (; i < n; ++i)
    {
        peak = std::max (peak, std::abs (src[i]));
        put<add> (dest + i, src[i] * gain);
    }
    return peak;
}
// One track sample v of channel c on its way into the destination.
template <bool add, bool multiply, bool peak>
struct Stage
{
    float g[2];
    float most[2] { 0.0f, 0.0f };
    inline void scalar (float* d, int c, float v) noexcept
    {
        if constexpr (peak)
            most[c] = std::max (most[c], std::abs (v));
        put<add> (d, multiply ? v * g[c] : v);
    }
#if defined(__SSE2__)
    __m128 gv[2], mostv[2] { _mm_setzero_ps(), _mm_setzero_ps() };
    void start() noexcept
    {
        gv[0] = _mm_set1_ps (g[0]);
        gv[1] = _mm_set1_ps (g[1]);
    }
    inline void four (float* d, int c, __m128 v) noexcept
    {
        if constexpr (peak)
            mostv[c] = _mm_max_ps (mostv[c], _mm_and_ps (v, _mm_castsi128_ps (_mm_set1_epi32 (0x7fffffff))));
        store4<add> (d, multiply ? _mm_mul_ps (v, gv[c]) : v);
    }
    void finish() noexcept
    {
        for (int c = 0; c < 2; ++c)
        {
            alignas (16) float lanes[4];
            _mm_store_ps (lanes, mostv[c]);
            most[c] = std::max ({ most[c], lanes[0], lanes[1], lanes[2], lanes[3] });
        }
    }
#else
    void start() noexcept
    {}
    void finish() noexcept {}
#endif
};

#if DAW_STEREO_PASS_AVX2
// The stereo 16-bit pass eight frames at a time where the processor has
// AVX2. A render of many stems spends about half its processor time in
// this pass, which waits on its arithmetic as much as on the memory it
// reads (bench/RESULTS.md). Each sample goes through the same multiplies and the add as four at a time (no fused
// multiply-add: the target leaves FMA out), so the mix is the same to the
// byte on any processor. n is a multiple of 8. With `peak` it raises
// peaks[0] and peaks[1] to the largest magnitudes it saw (before the gains).
// With `once`, each sample takes one multiply by the scale times the gain:
// the same product to the bit when the scale is a power of two (the clip
// at 0 dB) and that product is a normal number, as scaling by a power of
// two is exact (see scalesExactly). The peaks are found on the samples
// themselves, two channels in one operation.
template <bool add, bool multiply, bool peak, bool once = false>
__attribute__ ((target ("avx2"))) void mixStereoEights (const std::int16_t* src, int n, float* l, float* r,
                                                        float scale, const float* g, float* peaks) noexcept
{
    const __m256 k = _mm256_set1_ps (scale);
    // Without gains the stage's are never set: not read.
    const __m256 gl = _mm256_set1_ps (multiply ? (once ? scale * g[0] : g[0]) : 1.0f),
                 gr = _mm256_set1_ps (multiply ? (once ? scale * g[1] : g[1]) : 1.0f);
    // In each half of the load, its four lefts then its four rights.
    const __m256i apart = _mm256_setr_epi8 (0, 1, 4, 5, 8, 9, 12, 13, 2, 3, 6, 7, 10, 11, 14, 15, //
                                            0, 1, 4, 5, 8, 9, 12, 13, 2, 3, 6, 7, 10, 11, 14, 15);
    // The largest magnitudes of the samples themselves, lefts then rights
    // (unsigned: the magnitude of -32768 is 0x8000). Each scaled sample is
    // rounded once and rounding keeps the order, so the largest times the
    // scale is the largest scaled sample, to the bit.
    __m256i most = _mm256_setzero_si256();
    for (int i = 0; i + 8 <= n; i += 8)
    {
        if ((i & 15) == 0)
            _mm_prefetch (reinterpret_cast<const char*> (src + 2 * i) + kPrefetchBytes, _MM_HINT_T0);
        const __m256i x = _mm256_loadu_si256 (reinterpret_cast<const __m256i*> (src + 2 * i));
        // L0-3 R0-3 L4-7 R4-7, then L0-7 R0-7.
        const __m256i sides = _mm256_permute4x64_epi64 (_mm256_shuffle_epi8 (x, apart), _MM_SHUFFLE (3, 1, 2, 0));
        const __m256 xl = _mm256_cvtepi32_ps (_mm256_cvtepi16_epi32 (_mm256_castsi256_si128 (sides)));
        const __m256 xr = _mm256_cvtepi32_ps (_mm256_cvtepi16_epi32 (_mm256_extracti128_si256 (sides, 1)));
        const __m256 vl = once ? xl : _mm256_mul_ps (xl, k);
        const __m256 vr = once ? xr : _mm256_mul_ps (xr, k);
        if constexpr (peak)
            most = _mm256_max_epu16 (most, _mm256_abs_epi16 (sides));
        __m256 outL = multiply ? _mm256_mul_ps (vl, gl) : vl;
        __m256 outR = multiply ? _mm256_mul_ps (vr, gr) : vr;
        if constexpr (add)
        {
            outL = _mm256_add_ps (_mm256_loadu_ps (l + i), outL);
            outR = _mm256_add_ps (_mm256_loadu_ps (r + i), outR);
        }
        _mm256_storeu_ps (l + i, outL);
        _mm256_storeu_ps (r + i, outR);
    }
    if constexpr (peak)
    {
        // The largest of each side's eight lanes, in registers.
        __m128i m[2] { _mm256_castsi256_si128 (most), _mm256_extracti128_si256 (most, 1) };
        for (int c = 0; c < 2; ++c)
        {
            m[c] = _mm_max_epu16 (m[c], _mm_srli_si128 (m[c], 8));
            m[c] = _mm_max_epu16 (m[c], _mm_srli_si128 (m[c], 4));
            m[c] = _mm_max_epu16 (m[c], _mm_srli_si128 (m[c], 2));
            const auto largest = (float) (_mm_cvtsi128_si32 (m[c]) & 0xffff);
            peaks[c] = std::max (peaks[c], largest * std::abs (scale));
        }
    }
}

// Whether x * scale * g[c] (rounded after each multiply) is x * (scale * g[c])
// for every 16-bit x: the scale a power of two, and the products normal or zero.
bool scalesExactly (float scale, const float* g) noexcept
{
    // A positive normal power of two: no bits of the fraction, an exponent
    // neither 0 nor all ones. (Asked for every block of every track, so by
    // its bits rather than through the library's frexp.)
    const auto bits = std::bit_cast<std::uint32_t> (scale);
    const auto exponentBits = bits >> 23;
    if ((bits & 0x7fffffu) != 0 || exponentBits == 0 || exponentBits >= 0xffu)
        return false;
    return std::all_of (g, g + 2, [scale] (float gain) {
        const float p = scale * gain;
        return p == 0.0f || std::fpclassify (p) == FP_NORMAL;
    });
}

// The stereo frames of whole eights straight to the eight-frame pass,
// with none of the general pass's stage to set up and take apart again
// once a block (its copies through memory, its peaks stored and read back
// four lanes at a time).
template <bool add>
void mixStereoBlock (const std::int16_t* src, int n, float* const* dest, float scale, const MixStage& ms) noexcept
{
    const bool once = ms.gains != nullptr && scalesExactly (scale, ms.gains);
    if (ms.gains == nullptr)
        mixStereoEights<add, false, false> (src, n, dest[0], dest[1], scale, nullptr, nullptr);
    else if (ms.peaks == nullptr)
        once ? mixStereoEights<add, true, false, true> (src, n, dest[0], dest[1], scale, ms.gains, nullptr)
             : mixStereoEights<add, true, false> (src, n, dest[0], dest[1], scale, ms.gains, nullptr);
    else
        once ? mixStereoEights<add, true, true, true> (src, n, dest[0], dest[1], scale, ms.gains, ms.peaks)
             : mixStereoEights<add, true, true> (src, n, dest[0], dest[1], scale, ms.gains, ms.peaks);
}

// Asked once, before any thread mixes (a function's own static would take
// a lock on its first call, perhaps on the audio thread).
const bool kHasAvx2 = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports ("avx2") != 0;
}();
#endif

template <typename S>
void mixPcm (const std::int16_t* src, int srcChannels, int n, float* const* dest, float scale, S& stage) noexcept
{
    int i = 0;
    // The stage and the destinations held here: a vector store may alias
    // anything, so through the references each would be read again after
    // every store.
    S st = stage;
    float* const to[2] { dest[0], dest[1] };
    st.start();
#if defined(__SSE2__)
    const __m128 k = _mm_set1_ps (scale);
    if (srcChannels == 2)
        for (; i + 4 <= n; i += 4)
        {
            if ((i & 15) == 0)
                _mm_prefetch (reinterpret_cast<const char*> (src + 2 * i) + kPrefetchBytes, _MM_HINT_T0);
            const __m128i x = _mm_loadu_si128 (reinterpret_cast<const __m128i*> (src + 2 * i));
            const __m128 a = low4 (x), b = high4 (x);
            st.four (to[0] + i, 0, _mm_mul_ps (_mm_shuffle_ps (a, b, _MM_SHUFFLE (2, 0, 2, 0)), k));
            st.four (to[1] + i, 1, _mm_mul_ps (_mm_shuffle_ps (a, b, _MM_SHUFFLE (3, 1, 3, 1)), k));
        }
    else if (srcChannels == 1)
        for (; i + 8 <= n; i += 8)
        {
            const __m128i x = _mm_loadu_si128 (reinterpret_cast<const __m128i*> (src + i));
            const __m128 a = _mm_mul_ps (low4 (x), k), b = _mm_mul_ps (high4 (x), k);
            for (int c = 0; c < 2; ++c)
            {
                st.four (to[c] + i, c, a);
                st.four (to[c] + i + 4, c, b);
            }
        }
#endif
    st.finish();
    stage = st;
    for (int c = 0; c < 2; ++c)
    {
        const std::int16_t* s = src + (c < srcChannels ? c : srcChannels - 1);
        for (int j = i; j < n; ++j)
            stage.scalar (to[c] + j, c, (float) s[(long) j * srcChannels] * scale);
    }
}

template <typename S>
void mixFloats (const float* const* src, int n, float* const* dest, float gain, S& st) noexcept
{
    int i = 0;
    st.start();
#if defined(__SSE2__)
    const __m128 k = _mm_set1_ps (gain);
    for (; i + 4 <= n; i += 4)
        for (int c = 0; c < 2; ++c)
            st.four (dest[c] + i, c, _mm_mul_ps (_mm_loadu_ps (src[c] + i), k));
#endif
    st.finish();
    for (int c = 0; c < 2; ++c)
        for (int j = i; j < n; ++j)
            st.scalar (dest[c] + j, c, src[c][j] * gain);
}

// Calls pass (stage) with the Stage of these settings, then keeps its peaks.
template <typename Pass>
void withStage (const MixStage& ms, bool replace, Pass&& pass) noexcept
{
    auto run = [&] (auto st) {
        if (ms.gains != nullptr)
            st.g[0] = ms.gains[0], st.g[1] = ms.gains[1];
        pass (st);
        if (ms.peaks != nullptr)
            for (int c = 0; c < 2; ++c)
                ms.peaks[c] = std::max (ms.peaks[c], st.most[c]);
    };
    // A meter leaves its peaks only with gains pending.
    const bool multiply = ms.gains != nullptr, peak = ms.peaks != nullptr && multiply;
    auto choose = [&] (auto add) {
        if (peak)
            run (Stage<add, true, true> {});
        else if (multiply)
            run (Stage<add, true, false> {});
        else
            run (Stage<add, false, false> {});
    };
    replace ? choose (std::false_type {}) : choose (std::true_type {});
}
} // namespace

void mixPcm16 (const std::int16_t* src, int srcChannels, int numFrames, float* const* dest, float gain,
               const MixStage& ms, bool replace) noexcept
{
    if (numFrames <= 0 || srcChannels <= 0)
        return;
#if DAW_STEREO_PASS_AVX2
    // Stereo frames eight at a time; what is left over (fewer than eight) the general way.
    if (srcChannels == 2 && kHasAvx2)
    {
        const int eights = numFrames & ~7;
        if (eights > 0)
            replace ? mixStereoBlock<false> (src, eights, dest, gain * kPcm16Scale, ms)
                    : mixStereoBlock<true> (src, eights, dest, gain * kPcm16Scale, ms);
        if (eights == numFrames)
            return;
        src += 2 * eights;
        numFrames -= eights;
        float* const rest[] { dest[0] + eights, dest[1] + eights };
        withStage (ms, replace, [&] (auto& st) { mixPcm (src, 2, numFrames, rest, gain * kPcm16Scale, st); });
        return;
    }
#endif
    withStage (ms, replace, [&] (auto& st) { mixPcm (src, srcChannels, numFrames, dest, gain * kPcm16Scale, st); });
}

void mixFloat (const float* const* src, int numFrames, float* const* dest, float gain, const MixStage& ms,
               bool replace) noexcept
{
    if (numFrames <= 0)
        return;
    withStage (ms, replace, [&] (auto& st) { mixFloats (src, numFrames, dest, gain, st); });
}

void mixSilence (float* const* dest, int numFrames, const MixStage& ms, bool replace) noexcept
{
    for (int c = 0; c < 2 && numFrames > 0; ++c)
    {
        // What a silent track's zeros become on the way: 0 times the gain.
        const float z = ms.gains != nullptr ? 0.0f * ms.gains[c] : 0.0f;
        if (replace)
            std::fill_n (dest[c], numFrames, z);
        else
            for (int i = 0; i < numFrames; ++i)
                dest[c][i] += z;
    }
}

float mixWithPeak (float* dest, const float* src, float gain, int numSamples, bool replace) noexcept
{
    return replace ? mixPeak<false> (dest, src, gain, numSamples) : mixPeak<true> (dest, src, gain, numSamples);
}

void convertPcm16 (const std::int16_t* src, int srcChannels, int numFrames, float* const* dest, int numDest,
                   float gain) noexcept
{
    convert<false> (src, srcChannels, numFrames, dest, numDest, gain * kPcm16Scale);
}

void addPcm16 (const std::int16_t* src, int srcChannels, int numFrames, float* const* dest, int numDest,
               float gain) noexcept
{
    convert<true> (src, srcChannels, numFrames, dest, numDest, gain * kPcm16Scale);
}

} // namespace daw
