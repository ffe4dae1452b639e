/*
 * Computes every drum sample from its name alone and can pack the result as a WAV file. synthesize
 * removes the extension, checks the name against the list and passes it to one recipe per
 * instrument family. A recipe creates a Builder, adds layers such as membrane, hiss and metal to
 * its buffers, and ends with finish, which fades and scales the sum. The name also seeds the
 * noise, which supplies both the hiss and the small differences between samples of a family.
 * encodeWav24 takes the finished audio to bytes.
 */
#include "samples/DrumSynthesis.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace DrumSynthesis
{
namespace
{
// The position in this list is the sample index used by the drum kits, so entries must not be
// moved. Spelling matters as well: the text picks the recipe, may carry the pitch, and seeds the
// noise, so a renamed sample sounds different.
constexpr const char* names[numSamples] = {
    // kicks 0..23
    "dub_kick_03_fs",
    "dub_kick_10_d",
    "dub_kick_15_fs",
    "dub_kick_19_g",
    "zud_kick_a_01",
    "zud_kick_a_10",
    "zud_kick_as_05",
    "zud_kick_c_03",
    "zud_kick_cs_03",
    "zud_kick_d_12",
    "zud_kick_ds_05",
    "zud_kick_e_04",
    "zud_kick_e_22",
    "zud_kick_f_12",
    "zud_kick_f_26",
    "zud_kick_fs_02",
    "zud_kick_fs_23",
    "zud_kick_g_07",
    "zud_kick_gs_02",
    "psy_kick_03_g",
    "psy_kick_18_a",
    "psy_kick_26_fs",
    "tech_kick_02_a",
    "tech_kick_27_g",
    // snares 24..43
    "dub_snare_04_fs",
    "dub_snare_14_g",
    "dub_snare_18_a",
    "zud_snare_hard_a_01",
    "zud_snare_hard_d_04",
    "zud_snare_layered_a_03",
    "zud_snare_layered_b_01",
    "zud_snare_layered_cs_03",
    "zud_snare_layered_e_04",
    "zud_snare_layered_f_02",
    "zud_snare_pitched_b_04",
    "zud_snare_pitched_e_04",
    "zud_snare_pitched_f_03",
    "zud_snare_pitched_g_05",
    "zud_snare_preshifted_g_01",
    "zud_snare_tight_a_27",
    "zud_snare_tight_cs_02",
    "zud_snare_tight_f_02",
    "psy_snare_02_cs",
    "tech_snare_03_d",
    // claps 44..66
    "dub_clap_01",
    "dub_clap_14",
    "zud_clap_foley_01",
    "zud_clap_mixed_03",
    "zud_clap_natural_002",
    "zud_clap_natural_024",
    "zud_clap_natural_042",
    "zud_clap_natural_102",
    "zud_clap_processed_05",
    "zud_clap_processed_14",
    "zud_clap_snare_layer_02",
    "zud_clap_tonal_natural_b_1",
    "zud_clap_tonal_natural_e_3",
    "zud_foley_clap_01",
    "zud_foley_clap_05",
    "zud_foley_clap_08",
    "zud_preshifted_clap_mixed_mixed",
    "zud_preshifted_clap_mixed_natural_4",
    "zud_preshifted_clap_natural_5",
    "psy_clap_05",
    "psy_clap_17",
    "tech_clap_02",
    "tech_clap_03",
    // hi-hats 67..72
    "dub_hihat_open_03",
    "dub_hihat_open_17",
    "psy_hihat_closed_05",
    "psy_hihat_open_04",
    "tech_hihat_05",
    "tech_hihat_16",
    // crashes, rides 73..76
    "dub_crash_10",
    "psy_crash_01",
    "dub_ride_06",
    "psy_ride_03",
    // percussion 77..80
    "dub_percussion_09",
    "dub_percussion_17",
    "psy_percussion_02",
    "psy_percussion_08",
    // world 81..96
    "world_bamboostick_1",
    "world_bongoshigh_1",
    "world_bongoslow_1",
    "world_bongosmid_1",
    "world_darbukka_1",
    "world_dhad_1",
    "world_dholak_01",
    "world_dholak_02",
    "world_dholak_03",
    "world_dholakbass_1",
    "world_dukkitarang_01",
    "world_dukkitarang_02",
    "world_ghatam_1",
    "world_kanjira_1",
    "world_morsing_1",
    "world_mridangam_1",
    // foley 97..108
    "foley_crunch_05",
    "foley_crunch_10",
    "foley_glass_01",
    "foley_glass_03",
    "foley_gun_01",
    "foley_impact_01",
    "foley_impact_07",
    "foley_impact_19",
    "foley_scrape_01",
    "foley_shaker_02",
    "foley_shaker_07",
    "foley_shaker_11",
    // glitch 109..125
    "glitch_circuit_05",
    "glitch_circuit_16",
    "glitch_glitchtronik_002",
    "glitch_glitchtronik_048",
    "glitch_glitchtronik_101",
    "glitch_glitchtronik_111",
    "glitch_glitchtronik_144",
    "glitch_insect_01",
    "glitch_insect_07",
    "glitch_insect_13",
    "glitch_insect_17",
    "glitch_insect_33",
    "glitch_smashed_01",
    "glitch_smashed_14",
    "glitch_warped_01",
    "glitch_warped_05",
    "glitch_warped_12",
};

constexpr double twoPi = 6.283185307179586;

// The 32-bit FNV-1a hash: mix in a byte, then multiply, with unsigned overflow wrapping as
// intended. Unlike std::hash its result is fixed by the algorithm, so a name has the same seed
// under any standard library.
std::uint32_t hashOf (std::string_view s) noexcept
{
    std::uint32_t h = 2166136261u;
    for (unsigned char c : s)
    {
        h ^= c;
        h *= 16777619u;
    }
    return h;
}

// Small deterministic noise source; the same name always gives the same sample.
struct Noise
{
    // A state of zero would stay zero through the shifts and exclusive-ors in next, so a zero seed
    // is replaced.
    explicit Noise (std::uint32_t seed) noexcept : state (seed != 0 ? seed : 0x9E3779B9u) {}

    double next() noexcept // -1..1
    {
        // A 32-bit xorshift step. From a non-zero state it cannot reach zero.
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        // The state runs from 1 to 4294967295. Dividing by half of that top value gives up to 2,
        // and taking 1 away centres the range on zero.
        return static_cast<double> (state) / 2147483647.5 - 1.0;
    }

    double unit() noexcept { return 0.5 * (next() + 1.0); } // 0..1

    std::uint32_t state;
};

bool contains (std::string_view s, std::string_view part) noexcept
{
    return s.find (part) != std::string_view::npos;
}

// The pitch letter of names like "zud_kick_fs_02" or "psy_kick_03_g", as a
// semitone 0..11 above C; -1 when the name carries none.
int noteOf (std::string_view name) noexcept
{
    // Tokens are compared whole, so "c" does not match "clap" and the order of this table does not
    // matter.
    static constexpr struct
    {
        const char* token;
        int semitone;
    } letters[] = {
        { "cs", 1 },
        { "ds", 3 },
        { "fs", 6 },
        { "gs", 8 },
        { "as", 10 },
        { "c", 0 },
        { "d", 2 },
        { "e", 4 },
        { "f", 5 },
        { "g", 7 },
        { "a", 9 },
        { "b", 11 },
    };

    // Checks the parts between underscores from left to right and stops at the first pitch.
    // "zud_kick_fs_02" is tried as "zud", "kick" and then "fs", which gives 6.
    size_t start = 0;
    while (start <= name.size())
    {
        // After the last underscore find returns npos, and min turns that into the end of the
        // name. start then moves past the end and the loop stops.
        const auto end = std::min (name.find ('_', start), name.size());
        const auto token = name.substr (start, end - start);
        for (const auto& l : letters)
            if (token == l.token)
                return l.semitone;
        start = end + 1;
    }
    return -1;
}

// An octave doubles the frequency and a semitone is a twelfth of that on a log scale. F sharp in
// octave 1 is 16.35 * 2^1.5, about 46.2 Hz.
double noteFrequency (int semitone, int octave) noexcept
{
    // C0 = 16.3516 Hz
    return 16.351597831287414 * std::pow (2.0, octave + semitone / 12.0);
}

// The work buffer of a recipe. Layers are summed in double precision with no limit on their
// height, since finish sets the final level. The name is a view, so the text behind it must live
// as long as the builder.
struct Builder
{
    // The right channel's noise starts from a second seed made from the same hash, so the two
    // channels differ but both still depend on the name alone.
    Builder (std::string_view n, double seconds)
        : name (n),
          noise (hashOf (n)),
          noiseR (hashOf (n) * 2654435761u + 1u)
    {
        // Even a length of zero gives one frame, so the buffers are not empty.
        const auto frames = static_cast<size_t> (std::max (1.0, seconds * sampleRate));
        left.assign (frames, 0.0);
        right.assign (frames, 0.0);
    }

    size_t size() const noexcept { return left.size(); }
    static double time (size_t i) noexcept { return static_cast<double> (i) / sampleRate; }

    // Takes one draw from the same stream that feeds the left noise. Adding or removing a call
    // changes every draw after it, and with that the sound of all samples using the recipe.
    double variation (double lo, double hi) noexcept { return lo + (hi - lo) * noise.unit(); }

    void addMono (size_t i, double v) noexcept
    {
        left[i] += v;
        right[i] += v;
    }

    // Call it once, as the last step: it fades the work buffers in place, and a second call would
    // fade them again.
    Audio finish (double peak)
    {
        // Short fades at both ends, then a fixed peak so every sample is
        // loud and none clips.
        const size_t n = size();
        // The quarter limit keeps the two fades from meeting in a very short sample: 40 frames get
        // 10 and 10. Below 4 frames both lengths are 0 and the loops, with their divisions, do not
        // run.
        const size_t fadeIn = std::min<size_t> (n / 4, 22);
        const size_t fadeOut = std::min<size_t> (n / 4, 220);
        for (size_t i = 0; i < fadeIn; ++i)
        {
            const double g = static_cast<double> (i) / static_cast<double> (fadeIn);
            left[i] *= g;
            right[i] *= g;
        }
        for (size_t i = 0; i < fadeOut; ++i)
        {
            // Counts from the end, so the very last frame is multiplied by 0.
            const double g = static_cast<double> (i) / static_cast<double> (fadeOut);
            left[n - 1 - i] *= g;
            right[n - 1 - i] *= g;
        }

        // One maximum for both channels, so both get the same gain and the stereo balance is kept.
        double maxAbs = 0.0;
        for (size_t i = 0; i < n; ++i)
            maxAbs = std::max ({ maxAbs, std::abs (left[i]), std::abs (right[i]) });

        Audio a;
        a.left.resize (n);
        a.right.resize (n);
        // With a peak of 0.9 and a maximum of 1.8 the gain is 0.5. Silence gets gain 0 to avoid a
        // division by zero. As all sounds are rescaled here, layer levels in the recipes matter
        // only relative to each other.
        const double g = maxAbs > 0.0 ? peak / maxAbs : 0.0;
        for (size_t i = 0; i < n; ++i)
        {
            a.left[i] = static_cast<float> (left[i] * g);
            a.right[i] = static_cast<float> (right[i] * g);
        }
        return a;
    }

    std::string_view name;
    Noise noise, noiseR;
    std::vector<double> left, right;
};

// One-pole high-pass, for hiss-like material.
struct HighPass
{
    explicit HighPass (double cutoffHz) noexcept : a (std::exp (-twoPi * cutoffHz / sampleRate)) {}
    double process (double x) noexcept
    {
        // Passes on the change between inputs, so a constant input dies away to zero. The state
        // carries over from frame to frame, so each channel needs its own filter.
        const double y = a * (prevY + x - prevX);
        prevX = x;
        prevY = y;
        return y;
    }
    double a, prevX = 0.0, prevY = 0.0;
};

struct LowPass
{
    explicit LowPass (double cutoffHz) noexcept : a (std::exp (-twoPi * cutoffHz / sampleRate)) {}
    // Moves part of the way from the old output to the input. The weights add up to 1, so a
    // constant input keeps its level.
    double process (double x) noexcept { return y = (1.0 - a) * x + a * y; }
    double a, y = 0.0;
};

// A pitched membrane: a sine whose pitch falls from start to end, with an
// exponential decay and an optional noise click at the onset.
void membrane (Builder& b, double startHz, double endHz, double sweep, double decay, double click, double level = 1.0)
{
    double phase = 0.0;
    for (size_t i = 0; i < b.size(); ++i)
    {
        const double t = Builder::time (i);
        // The distance to endHz shrinks to about 37 percent after each sweep seconds. From 200 to
        // 50 Hz with a sweep of 0.03, the pitch is near 105 Hz after 30 ms.
        const double f = endHz + (startHz - endHz) * std::exp (-t / sweep);
        // Phase is added up in cycles because the pitch keeps moving; computing it as frequency
        // times time would give a wrong pitch during the fall.
        phase += f / sampleRate;
        double v = std::sin (twoPi * phase) * std::exp (-t / decay);
        // The click fades in a straight line to zero over the first 4 ms. Noise is drawn only in
        // that time, so the next layer goes on from there in the stream.
        if (t < 0.004)
            v += click * b.noise.next() * (1.0 - t / 0.004);
        b.addMono (i, level * v);
    }
}

// High-passed noise with an exponential decay. A width of 0 gives both channels the same noise and
// 1 makes the right one independent; 0.3 keeps 70 percent in common.
void hiss (Builder& b, double cutoff, double decay, double width, double level = 1.0, double delay = 0.0)
{
    HighPass hpL (cutoff), hpR (cutoff);
    for (size_t i = 0; i < b.size(); ++i)
    {
        const double t = Builder::time (i) - delay;
        // Noise and filters run during the delay as well, multiplied by a zero envelope, so the
        // filters have settled when the sound sets in.
        const double nl = b.noise.next();
        const double nr = nl * (1.0 - width) + b.noiseR.next() * width;
        const double env = t < 0.0 ? 0.0 : std::exp (-t / decay);
        b.left[i] += level * env * hpL.process (nl);
        b.right[i] += level * env * hpR.process (nr);
    }
}

// Six square waves whose ratios are not whole numbers, so they clash as struck metal does instead
// of forming one clear note. The division by 6 keeps their sum within -1..1 before level is
// applied.
void metal (Builder& b, double baseHz, double decay, double level)
{
    static constexpr double ratios[] = { 1.0, 1.342, 1.2312, 1.6532, 1.9523, 2.1523 };
    for (size_t i = 0; i < b.size(); ++i)
    {
        const double t = Builder::time (i);
        double v = 0.0;
        for (double r : ratios)
            v += std::sin (twoPi * baseHz * r * t) > 0.0 ? 1.0 : -1.0;
        b.addMono (i, level * v / 6.0 * std::exp (-t / decay));
    }
}

// A note in the name sets the final pitch in octave 1; otherwise it is drawn between 45 and 60 Hz.
// For "dub_kick_03_fs" the tone lands on about 46 Hz after starting 3.5 to 5 times higher.
Audio kick (std::string_view name)
{
    Builder b (name, 0.45);
    const int note = noteOf (name);
    const double f0 = note >= 0 ? noteFrequency (note, 1) : b.variation (45.0, 60.0);
    membrane (b, f0 * b.variation (3.5, 5.0), f0, b.variation (0.02, 0.04), b.variation (0.12, 0.25), 0.4);
    return b.finish (0.9);
}

// A short tuned drum body in octave 3 under a layer of noise for the wires. A name with "g" gives
// a body of about 196 Hz, and the noise decays more slowly than the body can.
Audio snare (std::string_view name)
{
    Builder b (name, 0.3);
    const int note = noteOf (name);
    const double f0 = note >= 0 ? noteFrequency (note, 3) : b.variation (160.0, 240.0);
    membrane (b, f0 * 1.6, f0, 0.01, b.variation (0.04, 0.08), 0.2, 0.7);
    hiss (b, b.variation (1500.0, 3000.0), b.variation (0.06, 0.12), 0.3, 0.8);
    return b.finish (0.85);
}

Audio clap (std::string_view name)
{
    Builder b (name, 0.35);
    // The left low-pass is drawn and the right one is fixed, which adds a small difference in tone
    // between the channels.
    LowPass lpL (b.variation (2500.0, 4500.0)), lpR (3500.0);
    HighPass hpL (700.0), hpR (700.0);
    const double spacing = b.variation (0.008, 0.013);
    const bool tonal = contains (name, "tonal");
    const int note = noteOf (name);
    // Without a note the frequency is 0 and the sine of it stays silent, so a "tonal" name needs a
    // pitch to be heard as such. An "e" gives about 330 Hz.
    const double toneHz = note >= 0 ? noteFrequency (note, 4) : 0.0;
    for (size_t i = 0; i < b.size(); ++i)
    {
        const double t = Builder::time (i);
        double env = 0.0;
        // Three quick bursts imitate several hands. With a spacing of 0.01 they start at 0, 10 and
        // 20 ms, and the longer tail takes over at 30 ms.
        for (int k = 0; k < 3; ++k)
        {
            const double tk = t - k * spacing;
            if (tk >= 0.0 && tk < spacing)
                env = std::max (env, std::exp (-tk / 0.003));
        }
        const double tail = t - 3 * spacing;
        if (tail >= 0.0)
            env = std::max (env, std::exp (-tail / b.variation (0.05, 0.06)));
        const double nl = b.noise.next();
        const double nr = 0.6 * nl + 0.4 * b.noiseR.next();
        double vl = hpL.process (lpL.process (nl)) * env;
        double vr = hpR.process (lpR.process (nr)) * env;
        if (tonal)
        {
            const double tone = 0.3 * std::sin (twoPi * toneHz * t) * std::exp (-t / 0.08);
            vl += tone;
            vr += tone;
        }
        b.left[i] += vl;
        b.right[i] += vr;
    }
    return b.finish (0.85);
}

Audio hihat (std::string_view name)
{
    // Names without "open", such as "tech_hihat_05", are treated as closed and get the short
    // buffer and decay.
    const bool open = contains (name, "open");
    Builder b (name, open ? 0.5 : 0.12);
    // Drawn once and used for both layers, so noise and metal die away together.
    const double decay = open ? b.variation (0.15, 0.22) : b.variation (0.02, 0.035);
    hiss (b, 7000.0, decay, 0.4, 1.0);
    metal (b, b.variation (380.0, 460.0), decay, 0.35);
    return b.finish (0.7);
}

Audio cymbal (std::string_view name)
{
    // Everything that is not a crash is built as a ride: shorter, with less noise and more metal,
    // plus the steady 2400 Hz ping added below.
    const bool crash = contains (name, "crash");
    Builder b (name, crash ? 1.5 : 1.0);
    hiss (b, crash ? 4000.0 : 6000.0, crash ? 0.45 : 0.3, 0.6, crash ? 1.0 : 0.5);
    metal (b, b.variation (300.0, 420.0), crash ? 0.5 : 0.45, crash ? 0.3 : 0.5);
    if (! crash)
        for (size_t i = 0; i < b.size(); ++i)
        {
            const double t = Builder::time (i);
            b.addMono (i, 0.3 * std::sin (twoPi * 2400.0 * t) * std::exp (-t / 0.35));
        }
    return b.finish (0.7);
}

// These names carry no pitch, so the frequency comes from the seed. The start is 1.5 times higher
// and falls fast, which gives the hit its knock.
Audio percussion (std::string_view name)
{
    Builder b (name, 0.3);
    const double f = b.variation (220.0, 640.0);
    membrane (b, f * 1.5, f, 0.015, b.variation (0.05, 0.1), 0.3);
    return b.finish (0.8);
}

Audio world (std::string_view name)
{
    Builder b (name, 0.5);
    // Both values are drawn even when the name replaces them below, so every name has used the
    // same two draws before its layers begin.
    double f = b.variation (180.0, 420.0);
    double decay = b.variation (0.08, 0.18);
    if (contains (name, "bass"))
    {
        f = 90.0;
        decay = 0.25;
    }
    else if (contains (name, "high"))
        f = 520.0;
    else if (contains (name, "low"))
        f = 260.0;
    else if (contains (name, "mid"))
        f = 380.0;

    // These two instruments bypass f and decay and use fixed values of their own; the remaining
    // names share the membrane in the last branch.
    if (contains (name, "bamboostick"))
    {
        membrane (b, 1800.0, 1500.0, 0.01, 0.02, 0.8);
    }
    else if (contains (name, "morsing"))
    {
        // a jaw harp: a buzzing tone with a slow wah
        for (size_t i = 0; i < b.size(); ++i)
        {
            const double t = Builder::time (i);
            const double buzz = std::sin (twoPi * 110.0 * t) > 0.0 ? 1.0 : -1.0;
            const double wah = 0.5 + 0.5 * std::sin (twoPi * 6.0 * t);
            // The wah swings the level between 0.3 and 1 six times a second, so it goes round
            // three times in this half second.
            b.addMono (i, buzz * (0.3 + 0.7 * wah) * std::exp (-t / 0.2) * 0.5);
        }
    }
    else
    {
        membrane (b, f * 1.3, f, 0.02, decay, 0.5);
        // Adds a brief, soft layer of bright noise to these two drums.
        if (contains (name, "kanjira") || contains (name, "ghatam"))
            hiss (b, 5000.0, 0.05, 0.3, 0.3);
    }
    return b.finish (0.8);
}

Audio foley (std::string_view name)
{
    Builder b (name, 0.3);
    if (contains (name, "glass"))
    {
        static constexpr double partials[] = { 1.0, 2.32, 4.25, 6.63 };
        const double base = b.variation (1800.0, 2600.0);
        for (size_t i = 0; i < b.size(); ++i)
        {
            const double t = Builder::time (i);
            double v = 0.0;
            // Higher partials are quieter and die sooner: the fourth has a quarter of the level
            // and decays in 0.0375 s against 0.15 s for the first.
            for (int k = 0; k < 4; ++k)
                v += std::sin (twoPi * base * partials[k] * t) * std::exp (-t / (0.15 / (k + 1))) / (k + 1);
            b.addMono (i, v);
        }
        hiss (b, 3000.0, 0.01, 0.5, 0.5);
    }
    else if (contains (name, "shaker"))
    {
        hiss (b, 5000.0, 0.03, 0.5, 1.0);
        // The same sound again, 0.12 s later and a little softer, so one sample holds two shakes.
        hiss (b, 5000.0, 0.04, 0.5, 0.8, 0.12);
    }
    else if (contains (name, "scrape"))
    {
        HighPass hp (1200.0);
        for (size_t i = 0; i < b.size(); ++i)
        {
            const double t = Builder::time (i);
            const double am = 0.5 + 0.5 * std::sin (twoPi * 23.0 * t);
            // The last factor is half a sine wave over 0.3 s, rising from silence and returning to
            // it. That 0.3 is the builder's length and has to follow it.
            b.addMono (i, hp.process (b.noise.next()) * am * std::sin (3.14159265 * t / 0.3));
        }
    }
    else if (contains (name, "crunch"))
    {
        // a crackle of short grains
        for (size_t i = 0; i < b.size(); ++i)
        {
            const double t = Builder::time (i);
            // About 2 percent of the frames start a grain of 40 frames, and grains may overlap.
            // The min cuts a grain off at the end of the buffer. Its level uses the start time t,
            // so it stays constant within a grain while later grains get weaker.
            if (b.noise.unit() < 0.02)
                for (size_t k = i; k < std::min (b.size(), i + 40); ++k)
                    b.addMono (k, b.noise.next() * std::exp (-t / 0.12));
        }
    }
    else // gun, impact: a low thump under a noise burst
    {
        // A gun falls from 180 to 60 Hz under strong, brighter noise; an impact starts and ends
        // lower, rings longer and has less noise.
        const bool gun = contains (name, "gun");
        membrane (b, gun ? 180.0 : 120.0, gun ? 60.0 : 45.0, 0.03, gun ? 0.08 : 0.15, 0.3);
        hiss (b, gun ? 800.0 : 300.0, gun ? 0.06 : 0.04, 0.4, gun ? 1.2 : 0.6);
    }
    return b.finish (0.85);
}

Audio glitch (std::string_view name)
{
    Builder b (name, 0.35);
    if (contains (name, "insect"))
    {
        const double f = b.variation (2500.0, 5000.0);
        const double am = b.variation (30.0, 90.0);
        for (size_t i = 0; i < b.size(); ++i)
        {
            const double t = Builder::time (i);
            // The sine is above 0.3 for about 40 percent of its cycle, so the tone is chopped into
            // chirps with slightly longer gaps.
            const double gate = std::sin (twoPi * am * t) > 0.3 ? 1.0 : 0.0;
            b.addMono (i, std::sin (twoPi * f * t) * gate * std::exp (-t / 0.2));
        }
    }
    else if (contains (name, "warped"))
    {
        double phase = 0.0;
        const double from = b.variation (80.0, 300.0), to = b.variation (800.0, 2000.0);
        for (size_t i = 0; i < b.size(); ++i)
        {
            const double t = Builder::time (i);
            // A straight glide over the 0.35 s of the buffer: from 100 to 1000 Hz it passes 550 Hz
            // halfway. Changing the length above means changing this number as well.
            phase += (from + (to - from) * t / 0.35) / sampleRate;
            // A second sine at half the pitch bends the phase by up to 2 radians, which roughens
            // the tone.
            b.addMono (i, std::sin (twoPi * phase + 2.0 * std::sin (twoPi * phase * 0.5)) * std::exp (-t / 0.25));
        }
    }
    else if (contains (name, "smashed"))
    {
        for (size_t i = 0; i < b.size(); ++i)
        {
            const double t = Builder::time (i);
            // Noise driven to four times its level and cut off at 1. Cutting can occur until 4 *
            // exp(-t / 0.08) drops below 1, at about 0.11 s; after that the noise just fades.
            const double v = std::clamp (4.0 * b.noise.next() * std::exp (-t / 0.08), -1.0, 1.0);
            b.left[i] += v;
            b.right[i] += std::clamp (4.0 * b.noiseR.next() * std::exp (-t / 0.08), -1.0, 1.0);
        }
    }
    else // circuit, glitchtronik: stepped square tones, bit-crushed
    {
        // How many frames each tone is held, from 20 to 50 ms. It is used as a divisor below, so
        // it must not become 0.
        const size_t step = static_cast<size_t> (b.variation (0.02, 0.05) * sampleRate);
        double f = 0.0, phase = 0.0;
        for (size_t i = 0; i < b.size(); ++i)
        {
            // Picks a whole number of semitones above 100 Hz, across four octaves. 24, for
            // example, gives 400 Hz.
            if (i % step == 0)
                f = 100.0 * std::pow (2.0, std::floor (b.noise.unit() * 48.0) / 12.0);
            phase += f / sampleRate;
            const double sq = std::fmod (phase, 1.0) < 0.5 ? 1.0 : -1.0;
            // Rounds to quarters: 0.6 * 4 is 2.4, which becomes 2 and then 0.5, so the wave
            // switches between 0.5 and -0.5.
            const double crushed = std::round (sq * 0.6 * 4.0) / 4.0;
            b.addMono (i, crushed * std::exp (-Builder::time (i) / 0.3));
        }
    }
    return b.finish (0.8);
}

// Accepts both the file form ".wav" and the embedded form "_wav", and removes one of them at most.
// A name that is nothing but the extension is returned unchanged.
std::string_view stripExtension (std::string_view n) noexcept
{
    for (std::string_view ext : { ".wav", "_wav" })
        if (n.size() > ext.size() && n.substr (n.size() - ext.size()) == ext)
            return n.substr (0, n.size() - ext.size());
    return n;
}

// Writes the lowest byte first, as WAV requires, and drops the bytes above the given count. For a
// 24-bit sample that loses only the repeated sign: -1 becomes FF FF FF.
void putLE (std::vector<unsigned char>& out, std::uint32_t v, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.push_back (static_cast<unsigned char> ((v >> (8 * i)) & 0xff));
}

std::int32_t toInt24 (float x) noexcept
{
    // Clamped first, so a value beyond full scale sticks at the limit instead of wrapping to the
    // opposite sign. 1 becomes 8388607 and -1 becomes -8388607.
    const double c = std::clamp (static_cast<double> (x), -1.0, 1.0);
    return static_cast<std::int32_t> (std::lround (c * 8388607.0));
}
} // namespace

const char* sampleName (int index) noexcept
{
    return index >= 0 && index < numSamples ? names[index] : nullptr;
}

// The order of the tests matters, as some names contain more than one family word.
Audio synthesize (std::string_view fullName)
{
    const auto name = stripExtension (fullName);
    // A name that is not in the list gives empty audio, even if it contains a word such as "kick".
    if (std::none_of (std::begin (names), std::end (names), [&] (const char* n) { return name == n; }))
        return {};

    // The first three families are matched at the start of the name only. "zud_foley_clap_01" is
    // therefore a clap, though it contains "foley_".
    if (name.substr (0, 6) == "world_")
        return world (name);
    if (name.substr (0, 6) == "foley_")
        return foley (name);
    if (name.substr (0, 7) == "glitch_")
        return glitch (name);
    if (contains (name, "kick"))
        return kick (name);
    // Comes before the snare test, so that "zud_clap_snare_layer_02" is built as a clap.
    if (contains (name, "clap"))
        return clap (name);
    if (contains (name, "snare"))
        return snare (name);
    if (contains (name, "hihat"))
        return hihat (name);
    if (contains (name, "crash") || contains (name, "ride"))
        return cymbal (name);
    return percussion (name);
}

// Gives the value that a sample would have after being written by encodeWav24 and read again. 1
// comes back slightly lower, as 8388607 / 8388608.
float quantise24 (float x) noexcept
{
    // A 24-bit reader scales the stored integer by 1 / 2^23.
    return static_cast<float> (static_cast<double> (toInt24 (x)) / 8388608.0);
}

// Writes the 44-byte header and then the frames, left before right. If the channels differ in
// length, the extra frames of the longer one are left out.
std::vector<unsigned char> encodeWav24 (const Audio& audio)
{
    const auto frames = static_cast<std::uint32_t> (std::min (audio.left.size(), audio.right.size()));
    // Two channels of three bytes make 6 bytes per frame. The total has to fit the 32-bit size
    // fields of the format.
    const std::uint32_t dataBytes = frames * 6;
    std::vector<unsigned char> out;
    out.reserve (44 + dataBytes);

    auto tag = [&out] (const char* t) { for (int i = 0; i < 4; ++i) out.push_back (static_cast<unsigned char> (t[i])); };
    tag ("RIFF");
    // This size leaves out the first 8 bytes of the file. 100 frames give 600 data bytes, 636 here
    // and a file of 644.
    putLE (out, 36 + dataBytes, 4);
    tag ("WAVE");
    tag ("fmt ");
    putLE (out, 16, 4);
    putLE (out, 1, 2); // PCM
    putLE (out, 2, 2); // channels
    putLE (out, static_cast<std::uint32_t> (audio.sampleRate), 4);
    // Bytes per second: the frame rate times the 6 bytes of a frame. It must agree with the block
    // align written next.
    putLE (out, static_cast<std::uint32_t> (audio.sampleRate) * 6, 4);
    putLE (out, 6, 2);  // block align
    putLE (out, 24, 2); // bits
    tag ("data");
    putLE (out, dataBytes, 4);

    for (std::uint32_t i = 0; i < frames; ++i)
    {
        // The cast to unsigned keeps the bit pattern of a negative value, and putLE then takes its
        // lower three bytes.
        putLE (out, static_cast<std::uint32_t> (toInt24 (audio.left[i])), 3);
        putLE (out, static_cast<std::uint32_t> (toInt24 (audio.right[i])), 3);
    }
    return out;
}
} // namespace DrumSynthesis
