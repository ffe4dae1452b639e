// The host parameter list is an external interface: index, identifier, name,
// class, range, skew and default of every parameter.
#include "ProcessorTestSupport.h"

#include <set>

using namespace dravotest;

namespace
{
// One expected parameter, written out by hand and not derived from the processor, so that a change
// of the layout fails here. Hosts keep automation and sessions against these values; edit a row
// only when the interface is meant to change.
struct Row
{
    // Position in getParameters(). Rows carry it themselves, so their order in the list does not
    // matter.
    int index;
    std::string id;
    std::string name;
    // Chooses the expected class, AudioParameterInt or AudioParameterFloat, and whether skew and
    // interval are compared.
    bool isInt;
    // Range and default in plain units, not normalised. A skew of 1 is linear; one below 1 gives
    // the lower part of the range more of the control's travel.
    float start, end, skew, defaultValue;
};

// clang-format off
const Row namedRows[] = {
    { 0, "master_volume", "Master Volume", false, 0, 1, 1, 0.8f },
    { 1, "engine_select", "Engine", true, 0, 2, 1, 2 },
    { 2, "preset_index", "Preset", true, 0, 511, 1, 0 },
    { 3, "synth_osc1_wave", "Osc1 Wave", true, 0, 4, 1, 2 },
    { 4, "synth_osc2_wave", "Osc2 Wave", true, 0, 4, 1, 2 },
    { 5, "synth_osc1_level", "Osc1 Level", false, 0, 1, 1, 1 },
    { 6, "synth_osc2_level", "Osc2 Level", false, 0, 1, 1, 0 },
    { 7, "synth_osc2_detune", "Osc2 Detune", false, -24, 24, 1, 0 },
    { 8, "synth_osc_mix", "Osc Mix", false, 0, 1, 1, 0.5f },
    { 9, "synth_filter_type", "Filter Type", true, 0, 2, 1, 0 },
    { 10, "synth_filter_cutoff", "Filter Cutoff", false, 20, 20000, 0.3f, 5000 },
    { 11, "synth_filter_reso", "Filter Resonance", false, 0, 1, 1, 0.1f },
    { 12, "synth_filter_env_amt", "Filter Env Amt", false, -1, 1, 1, 0 },
    { 13, "synth_filter_drive", "Filter Drive", false, 0, 1, 1, 0 },
    { 14, "synth_shaper_type", "Shaper Type", true, 0, 4, 1, 0 },
    { 15, "synth_shaper_drive", "Shaper Drive", false, 0, 1, 1, 0 },
    { 16, "synth_osc_mode", "Osc Mode", true, 0, 3, 1, 0 },
    { 17, "synth_osc1_wt_table", "Osc1 WT Table", true, 0, 63, 1, 0 },
    { 18, "synth_osc1_wt_pos", "Osc1 WT Pos", false, 0, 1, 1, 0 },
    { 19, "synth_osc2_wt_table", "Osc2 WT Table", true, 0, 63, 1, 0 },
    { 20, "synth_osc2_wt_pos", "Osc2 WT Pos", false, 0, 1, 1, 0 },
    { 21, "synth_amp_attack", "Amp Attack", false, 0.001f, 5, 0.4f, 0.01f },
    { 22, "synth_amp_decay", "Amp Decay", false, 0.001f, 5, 0.4f, 0.1f },
    { 23, "synth_amp_sustain", "Amp Sustain", false, 0, 1, 1, 0.8f },
    { 24, "synth_amp_release", "Amp Release", false, 0.001f, 10, 0.4f, 0.3f },
    { 25, "synth_filt_attack", "Filter Attack", false, 0.001f, 5, 0.4f, 0.01f },
    { 26, "synth_filt_decay", "Filter Decay", false, 0.001f, 5, 0.4f, 0.3f },
    { 27, "synth_filt_sustain", "Filter Sustain", false, 0, 1, 1, 0.2f },
    { 28, "synth_filt_release", "Filter Release", false, 0.001f, 10, 0.4f, 0.5f },
    { 29, "synth_lfo_rate", "LFO Rate", false, 0.1f, 20, 0.5f, 2 },
    { 30, "synth_lfo_shape", "LFO Shape", true, 0, 5, 1, 0 },
    { 31, "synth_lfo_depth", "LFO Depth", false, 0, 1, 1, 0 },
    { 32, "synth_lfo_dest", "LFO Dest", true, 0, 5, 1, 1 },
    { 33, "synth_lfo2_rate", "LFO2 Rate", false, 0.1f, 20, 0.5f, 2 },
    { 34, "synth_lfo2_shape", "LFO2 Shape", true, 0, 5, 1, 0 },
    { 35, "synth_lfo2_depth", "LFO2 Depth", false, 0, 1, 1, 0 },
    { 36, "synth_lfo2_dest", "LFO2 Dest", true, 0, 5, 1, 1 },
    { 37, "synth_unison_voices", "Unison Voices", true, 1, 8, 1, 1 },
    { 38, "synth_unison_detune", "Unison Detune", false, 0, 100, 1, 20 },
    { 39, "synth_unison_spread", "Unison Spread", false, 0, 1, 1, 0.5f },
    { 40, "synth_sub_level", "Sub Level", false, 0, 1, 1, 0 },
    { 41, "synth_sub_octave", "Sub Octave", true, 0, 1, 1, 0 },
    { 42, "synth_noise_level", "Noise Level", false, 0, 1, 1, 0 },
    { 43, "synth_glide_on", "Glide On", true, 0, 1, 1, 0 },
    { 44, "synth_glide_time", "Glide Time", false, 1, 5000, 0.3f, 200 },
    { 45, "synth_glide_legato", "Glide Legato", true, 0, 1, 1, 0 },
    { 46, "synth_chorus_on", "Chorus On", true, 0, 1, 1, 0 },
    { 47, "synth_chorus_rate", "Chorus Rate", false, 0.1f, 5, 1, 1 },
    { 48, "synth_chorus_depth", "Chorus Depth", false, 0, 1, 1, 0.5f },
    { 49, "synth_chorus_mix", "Chorus Mix", false, 0, 1, 1, 0.5f },
    { 50, "synth_delay_on", "Delay On", true, 0, 1, 1, 0 },
    { 51, "synth_delay_time", "Delay Time", false, 10, 1000, 1, 300 },
    { 52, "synth_delay_feedback", "Delay Feedback", false, 0, 0.95f, 1, 0.4f },
    { 53, "synth_delay_mix", "Delay Mix", false, 0, 1, 1, 0.3f },
    { 54, "synth_reverb_on", "Reverb On", true, 0, 1, 1, 0 },
    { 55, "synth_reverb_size", "Reverb Size", false, 0, 1, 1, 0.5f },
    { 56, "synth_reverb_damping", "Reverb Damping", false, 0, 1, 1, 0.5f },
    { 57, "synth_reverb_mix", "Reverb Mix", false, 0, 1, 1, 0.3f },
    { 58, "drum_kit", "Drum Kit", true, 0, 49, 1, 0 },
    { 107, "sampler_program", "Sampler Program", true, 0, 127, 1, 0 },
    { 108, "sampler_bank", "Sampler Bank", true, 0, 127, 1, 0 },
    { 109, "sampler_volume", "Sampler Volume", false, 0, 1, 1, 0.8f },
    { 110, "sampler_reverb", "Sampler Reverb", false, 0, 1, 1, 0.3f },
};
// clang-format on

std::vector<Row> allRows()
{
    // The 63 rows of the table leave out indices 59 to 106, which the loop fills with three rows
    // for each of 16 pads: 63 + 48 = 111.
    std::vector<Row> rows (std::begin (namedRows), std::end (namedRows));
    for (int pad = 0; pad < 16; ++pad)
    {
        const std::string n = std::to_string (pad);
        const char* ids[3] = { "drum_vol_", "drum_pan_", "drum_pitch_" };
        const char* names[3] = { "Drum Vol ", "Drum Pan ", "Drum Pitch " };
        // Indexed by k like the names above: volume 0 to 1 from 0.8, pan -1 to 1 and pitch -12 to
        // 12, both from 0.
        const float lo[3] = { 0, -1, -12 }, hi[3] = { 1, 1, 12 }, def[3] = { 0.8f, 0, 0 };
        for (int k = 0; k < 3; ++k)
        {
            // The three parameters of a pad lie side by side. The pan of pad 2 has index 59 + 6 +
            // 1 = 66, and the pitch of pad 15 has 59 + 45 + 2 = 106, just before "sampler_program"
            // at 107.
            rows.push_back ({ 59 + 3 * pad + k, ids[k] + n, names[k] + n, false, lo[k], hi[k], 1, def[k] });
        }
    }
    return rows;
}
} // namespace

TEST (ProcessorParameterLayout, EveryParameterHasItsIndexIdNameClassRangeAndDefault)
{
    DravoProcessor p;
    const auto& params = p.getParameters();
    // Stops the test here when the count is off, as the rows below index the list directly.
    ASSERT_EQ (params.size(), 111);

    const auto rows = allRows();
    ASSERT_EQ (rows.size(), 111u);
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.id);
        const juce::String id (row.id);
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (params[row.index]);
        ASSERT_NE (ranged, nullptr);
        EXPECT_EQ (ranged->getParameterID(), id);
        // The argument is the longest name allowed; 100 is ample, so no name is shortened before
        // the comparison.
        EXPECT_EQ (ranged->getName (100), juce::String (row.name));
        // JUCE orders Audio Unit parameters with the help of this hint, so changing it can
        // renumber them for existing sessions.
        EXPECT_EQ (ranged->getVersionHint(), 1);

        if (row.isInt)
            EXPECT_NE (dynamic_cast<juce::AudioParameterInt*> (ranged), nullptr);
        else
            EXPECT_NE (dynamic_cast<juce::AudioParameterFloat*> (ranged), nullptr);

        const auto& range = ranged->getNormalisableRange();
        EXPECT_FLOAT_EQ (range.start, row.start);
        EXPECT_FLOAT_EQ (range.end, row.end);
        // Interval 0 means that a float parameter is continuous and does not snap to steps.
        if (! row.isInt)
        {
            EXPECT_FLOAT_EQ (range.skew, row.skew);
            EXPECT_FLOAT_EQ (range.interval, 0.0f);
        }
        // getDefaultValue() is normalised, so it is converted back to plain units first. Near 5000
        // neighbouring floats lie about 0.0005 apart, so for the cutoff this tolerance asks for
        // the exact value.
        EXPECT_NEAR (ranged->convertFrom0to1 (ranged->getDefaultValue()), row.defaultValue, 1e-5);
        EXPECT_NEAR (value (p, id), row.defaultValue, 1e-5) << "a new processor starts at the default";
    }
}

TEST (ProcessorParameterLayout, IdentifiersAreUniqueAndPadIdsHaveNoLeadingZero)
{
    DravoProcessor p;
    std::set<juce::String> ids;
    for (auto* parameter : p.getParameters())
        ids.insert (dynamic_cast<juce::RangedAudioParameter*> (parameter)->getParameterID());
    // A set drops duplicates, so its size reaches the number of parameters only if no identifier
    // occurs twice.
    EXPECT_EQ (ids.size(), 111u);

    // The helpers must build the same text as the layout, "7" and not "07", since parameters are
    // looked up by it.
    EXPECT_EQ (ParameterIDs::drumVol (7), "drum_vol_7");
    EXPECT_EQ (ParameterIDs::drumPan (12), "drum_pan_12");
    EXPECT_EQ (ParameterIDs::drumPitch (0), "drum_pitch_0");
}

// Pins the curve between plain and normalised values. Automation is stored normalised, so another
// skew would move recorded curves even with the same range ends.
TEST (ProcessorParameterLayout, SkewedRangesMapAsHostsSeeThem)
{
    DravoProcessor p;
    struct Case
    {
        const char* id;
        // In the parameter's own unit, such as Hz for the cutoff.
        float plain;
        float normalised;
        // Wider where the plain value in the table is rounded more coarsely, as with the glide
        // time.
        float tolerance;
    };
    // The normalised value is ((plain - start) / (end - start)) ^ skew. For a cutoff of 5000 that
    // is (4980 / 19980) ^ 0.3 = 0.6592. Backwards, the middle of the LFO rate is 0.1 + 19.9 * 0.5
    // ^ (1 / 0.5) = 5.075; with skew 1 it is the plain mean, as 505 for the delay time.
    const Case cases[] = {
        { "synth_filter_cutoff", 5000.0f, 0.6592f, 1e-4f },
        { "synth_filter_cutoff", 2002.3f, 0.5f, 1e-4f },
        { "synth_glide_time", 497.0f, 0.5f, 2e-3f },
        { "synth_lfo_rate", 5.075f, 0.5f, 1e-5f },
        { "synth_chorus_rate", 2.55f, 0.5f, 1e-6f },
        { "synth_delay_time", 505.0f, 0.5f, 1e-6f },
        { "preset_index", 227.0f, 227.0f / 511.0f, 1e-6f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::string (c.id) + " " + std::to_string (c.plain));
        EXPECT_NEAR (param (p, c.id).convertTo0to1 (c.plain), c.normalised, c.tolerance);
    }
    // The other direction, which a host uses when it plays back automation: 20 + 19980 * 0.5 ^ (1
    // / 0.3) = 2002.3.
    EXPECT_NEAR (param (p, "synth_filter_cutoff").convertFrom0to1 (0.5f), 2002.3f, 0.1f);
}

// On/off parameters are integers from 0 to 1, not AudioParameterBool, so a host sees two steps and
// the texts "0" and "1".
TEST (ProcessorParameterLayout, SwitchesAreTwoStepIntegerParameters)
{
    DravoProcessor p;
    auto& glide = param (p, "synth_glide_on");
    EXPECT_EQ (glide.getNumSteps(), 2);
    EXPECT_EQ (glide.getText (1.0f, 10), "1");
    EXPECT_EQ (glide.getText (0.0f, 10), "0");
    // A normalised value maps back to the nearest whole number.
    set (p, "synth_unison_voices", 4.4f);
    // In the range 1 to 8, 4.4 is 3.4 / 7 = 0.4857 normalised; back in plain units it is rounded
    // down to 4.
    EXPECT_EQ (value (p, "synth_unison_voices"), 4.0f);
}
