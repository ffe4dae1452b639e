/*
 * Builds the custom editor windows for the built-in effects and maps a plugin object to its
 * matching editor. Each editor ties its sliders and buttons to plugin parameters through
 * attachment objects, lays them out in resized(), and cuts those ties in detachAll(). The animated
 * parts run on timers: a tick reads the plugin and eases the values towards it, and paint() draws
 * the result. Code that may run after the plugin is gone checks pluginAlive or alive before it
 * touches the plugin. The equaliser editor also takes the plugin's output through a tap, which has
 * to be removed while the plugin still exists.
 */
#include "core/BuiltInEditors.h"

#include "core/DelayReverbEditors.h"
#include "core/SamplerEditor.h"

#include <cmath>

namespace zorvi::editors
{
namespace
{
// ARGB values. They are shared constants because the chorus and compressor displays paint with the
// same accent their editors pass to the base class.
constexpr juce::uint32 chorusAccent = 0xff00ffa0, compressorAccent = 0xffffb700;

} // namespace

//==============================================================================
PhaserEditor::PhaserEditor (daw::PhaserPlugin& p)
    : BuiltInEditor (p, juce::Colour (0xffff00e5)),
      depthAttachment (p.depth, depth.slider),
      rateAttachment (p.rate, rate.slider),
      feedbackAttachment (p.feedbackGain, feedback.slider)
{
    setSize (400, 280);
    for (auto* k : { &depth, &rate, &feedback })
        addAndMakeVisible (*k);
    watchPlugin();
}

// The last knob takes whatever is left instead of a third, so the pixels lost by integer division
// don't leave a gap: a width of 370 gives 123, 123 and 124.
void PhaserEditor::resized()
{
    auto a = innerArea (*this);
    const int w = a.getWidth() / 3;
    depth.setBounds (a.removeFromLeft (w));
    rate.setBounds (a.removeFromLeft (w));
    feedback.setBounds (a);
}

void PhaserEditor::detachAll()
{
    depthAttachment.detach();
    rateAttachment.detach();
    feedbackAttachment.detach();
}

//==============================================================================
ChorusLfoDisplay::ChorusLfoDisplay (daw::ChorusPlugin& p) : plugin (p)
{
    setOpaque (false);
    // The rate must agree with the 30.0 in timerCallback(), which turns the speed in Hz into a
    // phase step per tick.
    startTimerHz (30);
}

ChorusLfoDisplay::~ChorusLfoDisplay() { stopTimer(); }

// Moves the eased copies of the four parameters and the running phase one tick on. paint() draws
// from these copies alone and never reads the plugin, so it can still run once alive is false.
void ChorusLfoDisplay::timerCallback()
{
    if (! alive)
        return;
    // Each tick covers 15 percent of the remaining distance: from 0 towards 10 the value goes 1.5,
    // then 2.775. A parameter jump therefore glides over several frames.
    auto ease = [] (float& s, float target) { s += 0.15f * (target - s); };
    ease (smoothedDepth, plugin.depthMs.get());
    ease (smoothedSpeed, plugin.speedHz.get());
    ease (smoothedWidth, plugin.width.get());
    ease (smoothedMix, plugin.mixProportion.get());
    // At 1 Hz, 30 ticks add up to one full turn.
    phase += juce::MathConstants<double>::twoPi * smoothedSpeed / 30.0;
    // Wraps after 1000 turns. The remainder of a whole turn has the same sine, so the picture
    // doesn't jump, and the phase stays small enough for paint() to cast it to float without
    // losing precision.
    if (phase > 2000.0 * juce::MathConstants<double>::pi)
        phase = std::fmod (phase, juce::MathConstants<double>::twoPi);
    repaint();
}

// Draws two sine waves around a centre line, left and right, with the area between them tinted.
void ChorusLfoDisplay::paint (juce::Graphics& g)
{
    const juce::Colour accent (chorusAccent);
    const auto p = reducedNonNegative (getLocalBounds(), 2);
    panel (g, p, 4.0f, accent);
    const float L = p.getX() + 8, PW = juce::jmax (0.0f, p.getWidth() - 16), PH = juce::jmax (0.0f, p.getHeight() - 12);
    const float cy = p.getY() + 6 + PH / 2;
    g.setColour (juce::Colour (palette::muted).withAlpha (0.2f));
    g.drawHorizontalLine ((int) cy, L, L + PW);
    // The swing grows with the depth: a depth of 10 in a height of 100 gives 100 * 0.5 * 0.4 = 20
    // pixels to either side of the centre line.
    const float A = PH * (smoothedDepth / 20.0f) * 0.4f;
    // Scales the opacity of everything drawn for the waves. It runs from 0.3 at no mix to 1.0 at
    // full mix, so the waves stay visible when the effect is mixed out.
    const float k = 0.3f + 0.7f * smoothedMix;
    const float phi = (float) phase;
    juce::Path left, right, band;
    for (int i = 0; i < 200; ++i)
    {
        const float t = (float) i / 199.0f;
        const float x = L + t * PW;
        // The plot shows two and a half cycles, and the phase shifts them sideways from tick to
        // tick.
        const float angle = phi + t * 2.5f * juce::MathConstants<float>::twoPi;
        // The width sets the offset of the right wave: at 0 both waves coincide, at 1 they are
        // half a cycle apart and mirror each other.
        const float yl = cy - A * std::sin (angle), yr = cy - A * std::sin (angle + smoothedWidth * juce::MathConstants<float>::pi);
        if (i == 0)
        {
            left.startNewSubPath (x, yl);
            right.startNewSubPath (x, yr);
        }
        else
        {
            left.lineTo (x, yl);
            right.lineTo (x, yr);
        }
    }
    // With a swing of half a pixel or less there is no visible area between the waves, so the fill
    // is skipped.
    if (A > 0.5f)
    {
        band = left;
        // Continues from the right end of the left wave and walks the right wave backwards. Going
        // forwards here would make the outline cross itself from one end to the other.
        for (int i = 199; i >= 0; --i)
        {
            const float t = (float) i / 199.0f;
            const float angle = phi + t * 2.5f * juce::MathConstants<float>::twoPi + smoothedWidth * juce::MathConstants<float>::pi;
            band.lineTo (L + t * PW, cy - A * std::sin (angle));
        }
        band.closeSubPath();
        g.setColour (accent.withAlpha (k * 0.06f));
        g.fillPath (band);
    }
    // A wide faint line under a thin strong one gives the glow.
    auto stroke = [&] (const juce::Path& path, float wide, float thin) {
        g.setColour (accent.withAlpha (k * wide));
        g.strokePath (path, juce::PathStrokeType (5.0f));
        g.setColour (accent.withAlpha (k * thin));
        g.strokePath (path, juce::PathStrokeType (1.5f));
    };
    stroke (left, 0.12f, 0.8f);
    stroke (right, 0.1f, 0.55f);
    if (A > 0.0f)
    {
        g.setFont (11.0f);
        // The wave heights at the left edge, where t is 0, so the letters ride up and down with
        // their waves.
        const float yl0 = cy - A * std::sin (phi), yr0 = cy - A * std::sin (phi + smoothedWidth * juce::MathConstants<float>::pi);
        g.setColour (accent.withAlpha (k * 0.8f));
        g.drawText ("L", (int) (L + 2), (int) (yl0 - 14), 14, 14, juce::Justification::centredLeft);
        g.setColour (accent.withAlpha (k * 0.55f));
        g.drawText ("R", (int) (L + 2), (int) (yr0 + 2), 14, 14, juce::Justification::centredLeft);
    }
}

ChorusEditor::ChorusEditor (daw::ChorusPlugin& p)
    : BuiltInEditor (p, juce::Colour (chorusAccent)),
      display (p),
      depthAttachment (p.depthMs, depth.slider),
      speedAttachment (p.speedHz, speed.slider),
      widthAttachment (p.width, width.slider),
      mixAttachment (p.mixProportion, mix.slider)
{
    setSize (450, 420);
    addAndMakeVisible (display);
    for (auto* k : { &depth, &speed, &width, &mix })
        addAndMakeVisible (*k);
    watchPlugin();
}

// The display takes up to 140 pixels from the top, and the four knobs share the rest in a row. The
// mix knob gets the rounding remainder.
void ChorusEditor::resized()
{
    auto a = innerArea (*this);
    display.setBounds (a.removeFromTop (juce::jmin (140, a.getHeight())));
    a.removeFromTop (juce::jmin (8, a.getHeight()));
    const int w = a.getWidth() / 4;
    depth.setBounds (a.removeFromLeft (w));
    speed.setBounds (a.removeFromLeft (w));
    width.setBounds (a.removeFromLeft (w));
    mix.setBounds (a);
}

void ChorusEditor::detachAll()
{
    // The display reads the plugin from its own timer, apart from the attachments, so it has to be
    // stopped separately.
    display.freeze();
    for (auto* a : { &depthAttachment, &speedAttachment, &widthAttachment, &mixAttachment })
        a->detach();
}

//==============================================================================
LowPassEditor::LowPassEditor (daw::LowPassPlugin& p)
    : BuiltInEditor (p, juce::Colour (0xffff6b35)),
      lowPass (p),
      frequencyAttachment (p.frequency, frequency.slider),
      modeAttachment (p.mode, highPass.button, "highpass", "lowpass")
{
    setSize (400, 300);
    // Puts 1000 Hz at the middle of the slider's travel, which spreads out the low frequencies.
    frequency.slider.setSkewFactorFromMidPoint (1000.0);
    // A slider has one onValueChange slot. The attachment was built in the initialiser list,
    // before this line, so any handler already in the slot is captured and called first. Plain
    // assignment would drop it.
    frequency.slider.onValueChange = [this, previous = frequency.slider.onValueChange] {
        if (previous)
            previous();
        repaint();
    };
    // The curve is drawn from the mode: a switch changes the picture at once.
    modeAttachment.onChange = [this] { repaint(); };
    addAndMakeVisible (highPass);
    addAndMakeVisible (frequency);
    watchPlugin();
}

void LowPassEditor::resized()
{
    auto a = innerArea (*this);
    const int W = a.getWidth();
    auto top = a.removeFromTop (juce::jmin (30, a.getHeight()));
    highPass.setBounds (top.reduced (W / 4, 0));
    a.removeFromTop (juce::jmin (8, a.getHeight()));
    frequency.setBounds (a);
}

// Draws a stylised filter shape behind the controls: a pass level, a stop level and a bend placed
// at the cutoff. It shows the kind of filter and its position, not a computed response.
void LowPassEditor::paint (juce::Graphics& g)
{
    SciFiEditorBase::paint (g);
    if (! pluginAlive)
        return;
    const auto accent = lookAndFeel.accentColour;
    // Any mode text other than "highpass" is drawn as a low-pass.
    const bool isHighPass = lowPass.mode.get() == "highpass";
    const double f = frequency.slider.getValue();
    const auto inner = innerArea (*this);
    const float x0 = (float) getLocalBounds().getX() + 32;
    const float PW = (float) juce::jmax (0, inner.getWidth() - 40), PH = (float) juce::jmax (0, inner.getHeight() - 80);
    const float top = (float) getLocalBounds().getY() + 48, yc = top + PH / 2;
    // Screen y grows downwards, so the pass level lies above the centre and the stop level below
    // it.
    const float pass = yc - 0.3f * PH, stop = yc + 0.3f * PH;
    // Logarithmic position of the cutoff, from 0 at 10 Hz to 1 at 22000 Hz; 1000 Hz gives 4.605 /
    // 7.696, about 0.60. The inner jmax keeps the logarithm away from zero and negative input, and
    // the outer limit holds the bend inside the plot.
    const float pos = (float) juce::jlimit (0.0, 1.0, std::log (juce::jmax (1.0e-6, f) / 10.0) / 7.696213);
    const float c = x0 + pos * PW;
    juce::Path path;
    if (isHighPass)
    {
        // The slope ends at the cutoff for a high-pass and begins there for a low-pass, so the
        // cutoff always touches the pass level. The slope is a tenth of the plot wide in both
        // cases.
        path.startNewSubPath (x0, stop);
        path.lineTo (c - 0.1f * PW, stop);
        path.quadraticTo (c - 0.05f * PW, yc, c, pass);
        path.lineTo (x0 + PW, pass);
    }
    else
    {
        path.startNewSubPath (x0, pass);
        path.lineTo (c, pass);
        path.quadraticTo (c + 0.05f * PW, yc, c + 0.1f * PW, stop);
        path.lineTo (x0 + PW, stop);
    }
    g.setColour (accent.withAlpha (0.1f));
    g.strokePath (path, juce::PathStrokeType (6.0f));
    g.setColour (accent.withAlpha (0.25f));
    g.strokePath (path, juce::PathStrokeType (2.0f));
}

void LowPassEditor::detachAll()
{
    frequencyAttachment.detach();
    modeAttachment.detach();
}

//==============================================================================
PitchShiftEditor::PitchShiftEditor (daw::PitchShiftPlugin& p)
    : BuiltInEditor (p, juce::Colour (0xff39ff14)),
      semitonesAttachment (p.semitones, semitones.slider)
{
    setSize (400, 300);
    addAndMakeVisible (semitones);
    watchPlugin();
}

void PitchShiftEditor::resized() { semitones.setBounds (innerArea (*this)); }
void PitchShiftEditor::detachAll() { semitonesAttachment.detach(); }

//==============================================================================
CompressorCurve::CompressorCurve (daw::CompressorPlugin& p) : plugin (p)
{
    setOpaque (false);
    startTimerHz (30);
}

CompressorCurve::~CompressorCurve() { stopTimer(); }

// Fetches threshold, ratio and gain reduction, and repaints if the picture would change. The last
// painted threshold and ratio are kept as members, so slow changes add up until they pass the
// limit, and paint() needs no access to the plugin.
void CompressorCurve::timerCallback()
{
    if (! alive)
        return;
    const float t = plugin.threshold->getCurrentValue(), r = plugin.ratio->getCurrentValue(), g = plugin.getGainReductionDb();
    smoothedReduction += 0.3f * (g - smoothedReduction);
    // The last test compares the target with the eased value, so repainting goes on until the dot
    // has settled and then stops.
    if (std::abs (t - lastThreshold) > 0.0001f || std::abs (r - lastRatio) > 0.0001f || std::abs (g - smoothedReduction) > 0.01f)
    {
        lastThreshold = t;
        lastRatio = r;
        repaint();
    }
}

// Plots output level against input level, both from -60 to 0 dB, with the current working point as
// a dot.
void CompressorCurve::paint (juce::Graphics& g)
{
    const juce::Colour accent (compressorAccent), muted (palette::muted);
    const auto p = reducedNonNegative (getLocalBounds(), 2);
    panel (g, p, 4.0f, accent);
    // X and Y map decibels to pixels: -60 is the left or bottom edge, 0 the right or top edge, and
    // -30 the middle.
    auto X = [&] (float d) { return p.getX() + p.getWidth() * (d + 60.0f) / 60.0f; };
    auto Y = [&] (float d) { return p.getY() - p.getHeight() * d / 60.0f; };
    g.setFont (9.0f);
    for (int d = -50; d <= -10; d += 10)
    {
        g.setColour (muted.withAlpha (0.15f));
        g.drawVerticalLine ((int) X ((float) d), p.getY(), p.getBottom());
        g.drawHorizontalLine ((int) Y ((float) d), p.getX(), p.getRight());
        g.setColour (muted.withAlpha (0.5f));
        g.drawText (juce::String (d), (int) (X ((float) d) + 2), (int) (p.getBottom() - 12), 24, 10, juce::Justification::centredLeft);
    }
    // The threshold parameter is a linear gain: 0.5 becomes about -6 dB. Zero and negative values
    // have no logarithm and count as -60, the left edge of the plot.
    const float T = lastThreshold > 0.0f ? juce::jmax (-60.0f, 20.0f * std::log10 (lastThreshold)) : -60.0f;
    const float s = lastRatio;
    // The ratio is stored as the slope above the threshold, so 0.25 means 4:1. With T at -20, an
    // input of -8 is 12 dB over and comes out at -20 + 12 * 0.25 = -17.
    auto out = [&] (float d) { return d <= T ? d : T + (d - T) * s; };
    g.setColour (muted.withAlpha (0.25f));
    g.drawLine (X (-60), Y (-60), X (0), Y (0), 1.0f);
    juce::Path curvePath;
    curvePath.startNewSubPath (X (-60), Y (out (-60)));
    // Half steps are exact in binary floating point, so the loop does reach 0 and the curve ends
    // at the right edge.
    for (float d = -59.5f; d <= 0.0f; d += 0.5f)
        curvePath.lineTo (X (d), Y (out (d)));
    // Closes the curve along the unity line, from the top right corner back to the threshold, so
    // the fill covers the level the compressor takes away.
    juce::Path wedge (curvePath);
    wedge.lineTo (X (0), Y (0));
    wedge.lineTo (X (T), Y (T));
    wedge.closeSubPath();
    g.setColour (accent.withAlpha (0.08f));
    g.fillPath (wedge);
    g.setColour (accent.withAlpha (0.25f));
    g.strokePath (curvePath, juce::PathStrokeType (4.0f));
    g.setColour (accent);
    g.strokePath (curvePath, juce::PathStrokeType (2.0f));
    g.setColour (accent.withAlpha (0.4f));
    // Dashes of 4 pixels with gaps of 4 mark the threshold.
    for (float y = p.getY(); y < p.getBottom(); y += 8.0f)
        g.drawVerticalLine ((int) X (T), y, juce::jmin (y + 4.0f, p.getBottom()));
    if (smoothedReduction < -0.1f)
    {
        // Works back from the reduction to the input that causes it, as reduction = (i - T) * (s -
        // 1). With T at -20, s at 0.25 and a reduction of -9, i is -20 + -9 / -0.75 = -8 and the
        // output is -17. A slope close to 1 would divide by almost zero, so the dot then stays at
        // the threshold.
        const float i = juce::jlimit (-60.0f, 0.0f, s < 0.999f ? T + smoothedReduction / (s - 1.0f) : T);
        const float o = juce::jlimit (-60.0f, 0.0f, T + (i - T) * s);
        const float cx = X (i), cy = Y (o);
        g.setColour (accent.withAlpha (0.3f));
        g.fillEllipse (cx - 6, cy - 6, 12, 12);
        g.setColour (accent);
        g.fillEllipse (cx - 3.5f, cy - 3.5f, 7, 7);
        g.setColour (juce::Colour (palette::bright));
        g.fillEllipse (cx - 1.5f, cy - 1.5f, 3, 3);
    }
}

GainReductionMeter::GainReductionMeter (daw::CompressorPlugin& p) : plugin (p)
{
    setOpaque (false);
    startTimerHz (30);
}

GainReductionMeter::~GainReductionMeter() { stopTimer(); }

// Eases its own copy of the reduction, separate from the curve's. It repaints when a tick moved
// the value by more than 0.05 dB, so a resting meter isn't redrawn.
void GainReductionMeter::timerCallback()
{
    if (! alive)
        return;
    const float before = smoothedReduction;
    smoothedReduction += 0.3f * (plugin.getGainReductionDb() - smoothedReduction);
    if (std::abs (smoothedReduction - before) > 0.05f)
        repaint();
}

void GainReductionMeter::paint (juce::Graphics& g)
{
    const juce::Colour accent (compressorAccent), muted (palette::muted);
    const auto p = reducedNonNegative (getLocalBounds(), 1);
    panel (g, p, 3.0f, accent);
    const float ml = p.getX() + 3, mt = p.getY() + 3, mw = juce::jmax (0.0f, p.getWidth() - 6), mh = juce::jmax (0.0f, p.getHeight() - 6);
    g.setFont (8.0f);
    for (int mark : { 0, -6, -12, -18, -24, -30 })
    {
        // The scale runs downwards from 0 at the top to -30 at the bottom, so -12 sits at 0.4 of
        // the height.
        const int y = (int) (mt + mh * ((float) mark / -30.0f));
        g.setColour (muted.withAlpha (0.3f));
        g.drawHorizontalLine (y, ml, ml + 3);
        g.setColour (muted.withAlpha (0.5f));
        g.drawText (juce::String (mark), juce::Rectangle<float> (ml, (float) y - 5, mw, 10), juce::Justification::centred);
    }
    // The bar hangs from the top and grows with the reduction on the same scale as the marks. It
    // is full at -30 dB and stays full beyond that.
    const float b = mh * juce::jlimit (0.0f, 1.0f, smoothedReduction / -30.0f);
    if (b > 0.5f)
    {
        g.setColour (accent.withAlpha (0.15f));
        g.fillRoundedRectangle (ml - 2, mt, mw + 4, b, 2);
        g.setColour (accent.withAlpha (0.7f));
        g.fillRoundedRectangle (ml, mt, mw, b, 2);
        g.setColour (accent);
        // A bright edge at the lower end of the bar, at most 2 pixels high and never taller than
        // the bar itself.
        g.fillRect (ml, mt + b - juce::jmin (b, 2.0f), mw, juce::jmin (b, 2.0f));
    }
    g.setColour (muted.withAlpha (0.6f));
    g.setFont (9.0f);
    const float gh = juce::jmin (mh, 12.0f);
    g.drawText ("GR", juce::Rectangle<float> (ml, mt + mh - gh, mw, gh), juce::Justification::centred);
}

// Turns the linear threshold into decibels for the slider text: 0.5 reads "-6.0 dB". Zero,
// negative and tiny values all read "-100.0 dB", since the logarithm would run to minus infinity.
juce::String CompressorEditor::thresholdText (double v)
{
    const double dB = v <= 0.0 ? -100.0 : juce::jmax (20.0 * std::log10 (v), -100.0);
    return juce::String (dB, 1) + " dB";
}

// The parameter holds the inverse of the ratio shown: 0.25 reads "4.0:1". From 0.001 down the
// division would give huge numbers, so the text becomes "Inf:1".
juce::String CompressorEditor::ratioText (double x) { return x > 0.001 ? juce::String (1.0 / x, 1) + ":1" : juce::String ("Inf:1"); }

// The trigger switch is tied to a property in the plugin's state rather than to an automatable
// parameter. Its attachment refers to sidechainTriggerValue, so that value has to be constructed
// first. The sidechainGain knob drives the plugin's inputDb.
CompressorEditor::CompressorEditor (daw::CompressorPlugin& p)
    : BuiltInEditor (p, juce::Colour (compressorAccent)),
      curve (p),
      meter (p),
      sidechainTriggerValue (p.state, "sidechainTrigger", p.getUndoManager(), false),
      thresholdAttachment (p.threshold, threshold.slider),
      ratioAttachment (p.ratio, ratio.slider),
      attackAttachment (p.attack, attack.slider),
      releaseAttachment (p.release, release.slider),
      outputAttachment (p.outputDb, output.slider),
      sidechainAttachment (p.inputDb, sidechainGain.slider),
      sidechainTriggerAttachment (sidechainTriggerValue, sidechainTrigger.button)
{
    setSize (720, 360);
    threshold.slider.textFromValueFunction = thresholdText;
    ratio.slider.textFromValueFunction = ratioText;
    // The attachments were built before the text functions were set, so the text boxes are
    // refreshed here to show the new format without waiting for a value change.
    threshold.slider.updateText();
    ratio.slider.updateText();
    addAndMakeVisible (curve);
    addAndMakeVisible (meter);
    for (auto* k : { &threshold, &ratio, &attack, &release, &output, &sidechainGain })
        addAndMakeVisible (*k);
    addAndMakeVisible (sidechainTrigger);
    watchPlugin();
}

// The left column, at most 280 wide, holds the curve, a 4 pixel gap and the 32 pixel meter, which
// leaves 244 for the curve. On the right, the upper half has four knobs, and the lower half has
// two knobs and the trigger switch in thirds.
void CompressorEditor::resized()
{
    auto a = innerArea (*this);
    auto column = a.removeFromLeft (juce::jmin (a.getWidth(), 280));
    meter.setBounds (column.removeFromRight (juce::jmin (column.getWidth(), 32)));
    column.removeFromRight (juce::jmin (4, column.getWidth()));
    curve.setBounds (column);
    a.removeFromLeft (juce::jmin (12, a.getWidth()));
    const int RW = a.getWidth();
    auto top = a.removeFromTop (a.getHeight() / 2);
    for (auto* k : { &threshold, &ratio, &attack })
        k->setBounds (top.removeFromLeft (RW / 4));
    release.setBounds (top);
    a.removeFromTop (juce::jmin (4, a.getHeight()));
    output.setBounds (a.removeFromLeft (RW / 3));
    sidechainGain.setBounds (a.removeFromLeft (RW / 3));
    auto rest = a.reduced (4, 0);
    sidechainTrigger.setBounds (rest.withSizeKeepingCentre (rest.getWidth(), juce::jmin (28, rest.getHeight())));
}

void CompressorEditor::detachAll()
{
    // Curve and meter poll the plugin from their own timers, so they are frozen along with the
    // attachments.
    curve.freeze();
    meter.freeze();
    for (auto* a : { &thresholdAttachment, &ratioAttachment, &attackAttachment, &releaseAttachment, &outputAttachment, &sidechainAttachment })
        a->detach();
    sidechainTriggerAttachment.detach();
}

//==============================================================================
namespace
{
constexpr juce::uint32 bandColours[4] = { 0xff00e5ff, 0xffff00e5, 0xff00ffa0, 0xffffb700 };
// One row per band in the order gain, frequency, Q, the same order in which the constructor fills
// knobs.
constexpr double knobDefaults[4][3] = { { 0, 80, 0.71 }, { 0, 3000, 1.0 }, { 0, 5000, 1.0 }, { 0, 17000, 0.71 } };
// Logarithmic frequency axis over three decades: 20 Hz is the left edge, 200 Hz a third of the
// way, 20 kHz the right edge. The frequency must be above zero. setBandFromPosition() and freqAt
// in paintResponseCurve() hold the inverse, so the constants have to change together.
float xForFrequency (juce::Rectangle<float> plot, double f) { return plot.getX() + plot.getWidth() * (float) ((std::log10 (f) - 1.30103) / 3.0); }
// -20 dB is the bottom edge, 0 the middle, +20 the top. The result isn't clamped, so values beyond
// that range land outside the plot.
float yForGain (juce::Rectangle<float> plot, double dB) { return plot.getBottom() - plot.getHeight() * (float) ((dB + 20.0) / 40.0); }
} // namespace

EqualiserEditor::EqualiserEditor (daw::EqualiserPlugin& p) : BuiltInEditor (p, juce::Colour (palette::defaultAccent)),
                                                             eq (p)
{
    for (int b = 0; b < 4; ++b)
    {
        // The knobs lie in one flat array at band * 3 + k, with k 0 for gain, 1 for frequency and
        // 2 for Q.
        knobs[(size_t) b * 3] = std::make_unique<SciFiKnob> ("Gain", " dB", -20.0, 20.0, 0.1);
        knobs[(size_t) b * 3 + 1] = std::make_unique<SciFiKnob> ("Freq", " Hz", 20.0, 20000.0, 1.0);
        knobs[(size_t) b * 3 + 2] = std::make_unique<SciFiKnob> ("Q", juce::String(), 0.1, 18.0, 0.01);
        const auto& band = eq.bands[(size_t) b];
        attachments.push_back (std::make_unique<AutoParamAttachment> (band.gain, knob (b, 0).slider));
        attachments.push_back (std::make_unique<AutoParamAttachment> (band.freq, knob (b, 1).slider));
        attachments.push_back (std::make_unique<AutoParamAttachment> (band.q, knob (b, 2).slider));
    }
    phaseAttachment = std::make_unique<CachedBoolAttachment> (eq.phaseInvert, phaseToggle.button);
    for (int b = 0; b < 4; ++b)
    {
        bandLookAndFeels[(size_t) b].accentColour = juce::Colour (bandColours[b]);
        knob (b, 1).slider.setSkewFactorFromMidPoint (1000.0);
        for (int k = 0; k < 3; ++k)
        {
            auto& kn = knob (b, k);
            // The knobs keep a pointer to the look-and-feel of their band, which the editor owns.
            // The destructor clears these pointers again.
            kn.setLookAndFeel (&bandLookAndFeels[(size_t) b]);
            kn.defaultValue = knobDefaults[b][k];
            kn.hasDefaultValue = true;
            // Added hidden, because the knobs of all four bands share the same place. The loop
            // below shows those of the selected band, and selectBand() swaps them later.
            addChildComponent (kn);
        }
    }
    for (int k = 0; k < 3; ++k)
        knob (selectedBand, k).setVisible (true);
    addAndMakeVisible (phaseToggle);
    setSize (700, 520); // once the knobs it lays out are there
    // The capture gets its sample rate before the tap is connected and audio can arrive.
    capture.setSampleRate ((float) rate());
    eq.setOutputTap (&capture);
    // Remembers that the plugin holds a pointer to capture, so that detachAll() and the destructor
    // together remove it once.
    tapped = true;
    watchPlugin();
    startTimerHz (60);
}

EqualiserEditor::~EqualiserEditor()
{
    stopTimer();
    // After detachAll() the tap is already gone and tapped is false. Otherwise it has to go now,
    // as the plugin would keep a pointer to a member of a destroyed editor.
    if (pluginAlive && tapped)
        eq.setOutputTap (nullptr);
    // JUCE requires that no component still uses a look-and-feel when it is destroyed, so the link
    // is cut before the members go.
    for (auto& k : knobs)
        k->setLookAndFeel (nullptr);
}

void EqualiserEditor::detachAll()
{
    stopTimer();
    if (tapped)
        eq.setOutputTap (nullptr);
    tapped = false;
    for (auto& a : attachments)
        a->detach();
    phaseAttachment->detach();
}

// A plugin that hasn't been prepared may report a rate of 0. The filter maths divides by the rate,
// so 44100 stands in.
double EqualiserEditor::rate() const
{
    const double r = plugin.sampleRate;
    return r > 0.0 ? r : 44100.0;
}

void EqualiserEditor::resized()
{
    auto b = getLocalBounds();
    phaseToggle.setBounds (b.getRight() - 130, b.getY() + 4, 120, 24);
    b.removeFromBottom (juce::jmin (10, b.getHeight()));
    auto row = b.removeFromBottom (juce::jmin (80, b.getHeight()));
    const int w = row.getWidth() / 3;
    // Only the selected band's knobs get bounds, which is why selectBand() has to call resized().
    for (int k = 0; k < 3; ++k)
        knob (selectedBand, k).setBounds (row.removeFromLeft (w));
    // What is left above the knob row. At the initial 700 by 520 this is 700 by 430, and
    // getPlotArea() insets it to 640 by 410 to make room for the axis labels.
    analyserArea = b.toFloat();
}

juce::Rectangle<float> EqualiserEditor::getPlotArea() const noexcept
{
    return { analyserArea.getX() + 30, analyserArea.getY() + 10, juce::jmax (0.0f, analyserArea.getWidth() - 60),
             juce::jmax (0.0f, analyserArea.getHeight() - 20) };
}

std::array<double, 4> EqualiserEditor::bandValues (int band) const
{
    const auto& b = eq.bands[(size_t) band];
    // The order is frequency, gain, Q, unlike the knobs, which start with gain. The fourth element
    // is unused padding.
    return { b.freq->getCurrentValue(), b.gain->getCurrentValue(), b.q->getCurrentValue(), 0.0 };
}

juce::IIRCoefficients EqualiserEditor::coefficientsFor (int band, double r) const
{
    const auto v = bandValues (band);
    // Held as the equaliser holds them, so the curve is the one it sounds.
    const double f = juce::jlimit (20.0, 0.45 * r, v[0]), q = juce::jlimit (0.1, 18.0, v[2]);
    const float gain = juce::Decibels::decibelsToGain (juce::jlimit (-20.0f, 20.0f, (float) v[1]));
    // The outer bands are shelves, the two in between are peaks.
    if (band == 0)
        return juce::IIRCoefficients::makeLowShelf (r, f, q, gain);
    if (band == 3)
        return juce::IIRCoefficients::makeHighShelf (r, f, q, gain);
    return juce::IIRCoefficients::makePeakFilter (r, f, q, gain);
}

// Level of one filter at frequency f, found by evaluating its transfer function on the unit
// circle. JUCE stores the five coefficients already divided by a0, hence the plain 1 in the
// denominator. The sign of the sine terms doesn't matter because they are squared.
double EqualiserEditor::bandDb (const juce::IIRCoefficients& c, double f, double r)
{
    const double w = juce::MathConstants<double>::twoPi * f / r;
    const double b0 = c.coefficients[0], b1 = c.coefficients[1], b2 = c.coefficients[2], a1 = c.coefficients[3], a2 = c.coefficients[4];
    const double nr = b0 + b1 * std::cos (w) + b2 * std::cos (2 * w), ni = b1 * std::sin (w) + b2 * std::sin (2 * w);
    const double dr = 1 + a1 * std::cos (w) + a2 * std::cos (2 * w), di = a1 * std::sin (w) + a2 * std::sin (2 * w);
    // The two floors of 1e-12 prevent a division by zero and a logarithm of zero, so a complete
    // notch reads -120 dB. As h2 is a squared magnitude, the factor is 10 rather than 20.
    const double h2 = (nr * nr + ni * ni) / juce::jmax (dr * dr + di * di, 1.0e-12);
    return 10.0 * std::log10 (juce::jmax (h2, 1.0e-12));
}

// Adding decibels multiplies the gains, which matches filters running one after the other.
double EqualiserEditor::computeCombinedDB (double f) const
{
    const double r = rate();
    double sum = 0.0;
    for (int b = 0; b < 4; ++b)
        sum += bandDb (coefficientsFor (b, r), f, r);
    return sum;
}

// The handle sits on the combined curve at the band's frequency, not at the band's own gain, so
// neighbouring bands can move it up or down. Without a live plugin the centre is returned and no
// parameter is read.
juce::Point<float> EqualiserEditor::getBandPosition (int band) const
{
    const auto plot = getPlotArea();
    if (! pluginAlive)
        return plot.getCentre();
    const double f = juce::jlimit (20.0, 20000.0, bandValues (band)[0]);
    const float x = juce::jlimit (plot.getX(), plot.getRight(), xForFrequency (plot, f));
    const float y = juce::jlimit (plot.getY(), plot.getBottom(), yForGain (plot, computeCombinedDB (f)));
    return { x, y };
}

int EqualiserEditor::hitTestBand (juce::Point<float> p) const
{
    // Runs from the last band to the first because paintResponseCurve() draws them in rising
    // order: where handles overlap, the one on top wins.
    for (int b = 3; b >= 0; --b)
        if (getBandPosition (b).getDistanceFrom (p) <= 12.0f)
            return b;
    return -1;
}

void EqualiserEditor::selectBand (int band)
{
    selectedBand = band;
    for (int b = 0; b < 4; ++b)
        for (int k = 0; k < 3; ++k)
            knob (b, k).setVisible (b == band);
    resized();
    repaint();
}

// Turns a point in the plot into frequency and gain and sends both to the plugin. Halfway across
// is 10^(1.30103 + 1.5), about 632 Hz, and halfway down is 0 dB. An empty plot is refused, since
// its size is a divisor. Callers wrap this in a change gesture.
void EqualiserEditor::setBandFromPosition (int band, juce::Point<float> p)
{
    const auto plot = getPlotArea();
    if (plot.getWidth() <= 0 || plot.getHeight() <= 0)
        return;
    const double t = juce::jlimit (0.0, 1.0, (double) ((p.x - plot.getX()) / plot.getWidth()));
    const double f = juce::jlimit (20.0, 20000.0, std::pow (10.0, 1.30103 + 3.0 * t));
    eq.bands[(size_t) band].freq->setParameter ((float) f, juce::sendNotification);
    const double g = juce::jlimit (-20.0, 20.0, (1.0 - (p.y - plot.getY()) / plot.getHeight()) * 40.0 - 20.0);
    eq.bands[(size_t) band].gain->setParameter ((float) g, juce::sendNotification);
}

void EqualiserEditor::mouseMove (const juce::MouseEvent& e)
{
    if (! pluginAlive)
        return;
    // No repaint is needed here, as the 60 Hz timer picks up the new hover state.
    hoverBand = hitTestBand (e.position);
    setMouseCursor (hoverBand >= 0 ? juce::MouseCursor::DraggingHandCursor : juce::MouseCursor::NormalCursor);
}

void EqualiserEditor::mouseDown (const juce::MouseEvent& e)
{
    if (! pluginAlive)
        return;
    draggingBand = hitTestBand (e.position);
    if (draggingBand < 0)
        return;
    if (draggingBand != selectedBand)
        selectBand (draggingBand);
    mouseDownPosition = e.position;
    // Kept with the mouse position so that a fine drag can be measured from where the handle was,
    // not from where it was grabbed.
    dragStartHandle = getBandPosition (draggingBand);
    // Frequency and gain each open a gesture here, so that the whole drag counts as one change.
    // mouseUp() has to close both for the same band.
    eq.bands[(size_t) draggingBand].freq->parameterChangeGestureBegin();
    eq.bands[(size_t) draggingBand].gain->parameterChangeGestureBegin();
}

void EqualiserEditor::mouseDrag (const juce::MouseEvent& e)
{
    if (! pluginAlive || draggingBand < 0)
        return;
    // With shift held the handle moves a quarter of the mouse distance: 40 pixels of travel move
    // it by 10.
    auto target = e.mods.isShiftDown() ? dragStartHandle + (e.position - mouseDownPosition) * 0.25f : e.position;
    const auto plot = getPlotArea();
    target = { juce::jlimit (plot.getX(), plot.getRight(), target.x), juce::jlimit (plot.getY(), plot.getBottom(), target.y) };
    setBandFromPosition (draggingBand, target);
}

void EqualiserEditor::mouseUp (const juce::MouseEvent&)
{
    if (! pluginAlive || draggingBand < 0)
        return;
    eq.bands[(size_t) draggingBand].freq->parameterChangeGestureEnd();
    eq.bands[(size_t) draggingBand].gain->parameterChangeGestureEnd();
    // Reset last, since the two calls above still need the band. Hover and wheel handling go back
    // to hit testing from here on.
    draggingBand = -1;
}

void EqualiserEditor::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    // A band being dragged keeps the wheel even if the pointer has left its handle. With no band,
    // the event goes to the base class, which passes it on to the parent.
    const int band = ! pluginAlive ? -1 : (draggingBand >= 0 ? draggingBand : hitTestBand (e.position));
    if (band < 0)
        return Component::mouseWheelMove (e, wheel);
    auto& q = *eq.bands[(size_t) band].q;
    // The wheel changes Q: a deltaY of 0.5 adds 0.15, or a quarter of that with shift. Each wheel
    // event is a complete gesture of its own.
    const float next = juce::jlimit (0.1f, 18.0f, q.getCurrentValue() + wheel.deltaY * 0.3f * (e.mods.isShiftDown() ? 0.25f : 1.0f));
    q.parameterChangeGestureBegin();
    q.setParameter (next, juce::sendNotification);
    q.parameterChangeGestureEnd();
}

void EqualiserEditor::timerCallback()
{
    // Repaints the analyser area alone, so the knob row isn't redrawn 60 times a second.
    if (pluginAlive)
        repaint (analyserArea.getSmallestIntegerContainer());
}

void EqualiserEditor::paint (juce::Graphics& g)
{
    SciFiEditorBase::paint (g);
    if (! pluginAlive)
        return;
    const juce::Colour muted (palette::muted);
    g.setColour (juce::Colour (palette::background).withAlpha (0.5f));
    g.fillRoundedRectangle (analyserArea, 4.0f);
    const auto plot = getPlotArea();
    g.setFont (9.0f);
    for (int dB : { -20, -10, 0, 10, 20 })
    {
        const int y = (int) yForGain (plot, dB);
        g.setColour (muted.withAlpha (dB == 0 ? 0.2f : 0.08f));
        g.drawHorizontalLine (y, plot.getX(), plot.getRight());
        g.setColour (muted.withAlpha (0.5f));
        g.drawText ((dB > 0 ? "+" : "") + juce::String (dB), (int) analyserArea.getX() + 2, y - 6, 25, 12, juce::Justification::centredLeft, true);
    }
    const std::pair<double, const char*> freqs[] = { { 50, "50" }, { 100, "100" }, { 200, "200" }, { 500, "500" }, { 1000, "1k" }, { 2000, "2k" }, { 5000, "5k" }, { 10000, "10k" }, { 20000, "20k" } };
    for (const auto& [f, label] : freqs)
    {
        const int x = (int) xForFrequency (plot, f);
        g.setColour (muted.withAlpha (0.08f));
        g.drawVerticalLine (x, plot.getY(), plot.getBottom());
        g.setColour (muted.withAlpha (0.4f));
        g.drawText (label, x - 15, (int) plot.getBottom() + 1, 30, 12, juce::Justification::centred, true);
    }
    // The spectrum comes first, so the response curve and the handles lie on top of it.
    paintSpectrum (g, plot);
    paintResponseCurve (g, plot);
}

void EqualiserEditor::paintSpectrum (juce::Graphics& g, juce::Rectangle<float> plot)
{
    std::array<float, 1024> bins;
    capture.getSpectrumData (bins.data(), 1024, rate());
    for (size_t i = 0; i < bins.size(); ++i)
    {
        auto& s = smoothedSpectrum[i];
        // Rises quickly and falls slowly, so short peaks stay readable. The step is taken per
        // paint, so extra repaints speed it up.
        s += (bins[i] - s) * (bins[i] > s ? 0.6f : 0.12f);
    }
    // One point per pixel column. At least 2, because P - 1 is a divisor here and in
    // paintResponseCurve().
    const int P = juce::jmax (2, (int) plot.getWidth());
    juce::Path path;
    for (int j = 0; j < P; ++j)
    {
        const float q = (float) j / (float) (P - 1) * 1023.0f;
        // Stops at 1022 so that index + 1 stays within the 1024 bins. In the last column frac
        // becomes 1 and the last bin is taken whole.
        const int index = juce::jlimit (0, 1022, (int) q);
        const float frac = q - (float) index;
        const float value = smoothedSpectrum[(size_t) index] * (1.0f - frac) + frac * smoothedSpectrum[(size_t) index + 1];
        // Maps -80 to the bottom of the plot and 0 to the top, so -20 reaches three quarters of
        // the height.
        const float level = juce::jlimit (0.0f, 1.0f, (value + 80.0f) / 80.0f);
        const juce::Point<float> pt (plot.getX() + (float) j, plot.getBottom() - level * plot.getHeight());
        if (j == 0)
            path.startNewSubPath (pt);
        else
            path.lineTo (pt);
    }
    juce::Path fill (path);
    fill.lineTo (plot.getRight(), plot.getBottom());
    fill.lineTo (plot.getX(), plot.getBottom());
    fill.closeSubPath();
    g.setGradientFill (juce::ColourGradient (juce::Colours::white.withAlpha (0.14f), 0, plot.getY(), juce::Colours::white.withAlpha (0.0f), 0,
                                             plot.getBottom(), false));
    g.fillPath (fill);
    g.setColour (juce::Colours::white.withAlpha (0.08f));
    g.strokePath (path, juce::PathStrokeType (4.0f));
    g.setColour (juce::Colours::white.withAlpha (0.35f));
    g.strokePath (path, juce::PathStrokeType (1.5f));
}

void EqualiserEditor::paintResponseCurve (juce::Graphics& g, juce::Rectangle<float> plot)
{
    const double r = rate();
    std::array<juce::IIRCoefficients, 4> c;
    std::array<std::array<double, 4>, 4> v;
    for (int b = 0; b < 4; ++b)
    {
        // Coefficients are worked out once per band and paint. The loops below evaluate them for
        // every pixel column, so calling computeCombinedDB() there would rebuild the filters each
        // time.
        c[(size_t) b] = coefficientsFor (b, r);
        v[(size_t) b] = bandValues (b);
    }
    const int P = juce::jmax (2, (int) plot.getWidth());
    const float y0 = plot.getBottom() - plot.getHeight() / 2;
    auto freqAt = [P] (int j) { return std::pow (10.0, 1.30103 + 3.0 * j / (P - 1)); };
    for (int b = 0; b < 4; ++b)
    {
        // A band with almost no gain lies on the 0 dB line, so its tinted area would be invisible.
        if (std::abs (v[(size_t) b][1]) < 0.1)
            continue;
        juce::Path fill;
        fill.startNewSubPath (plot.getX(), y0);
        for (int j = 0; j < P; ++j)
            fill.lineTo (plot.getX() + (float) j, yForGain (plot, bandDb (c[(size_t) b], freqAt (j), r)));
        fill.lineTo (plot.getRight(), y0);
        fill.closeSubPath();
        g.setColour (juce::Colour (bandColours[b]).withAlpha (0.12f));
        g.fillPath (fill);
    }
    juce::Path curve;
    for (int j = 0; j < P; ++j)
    {
        double sum = 0.0;
        for (int b = 0; b < 4; ++b)
            sum += bandDb (c[(size_t) b], freqAt (j), r);
        const juce::Point<float> pt (plot.getX() + (float) j, yForGain (plot, sum));
        if (j == 0)
            curve.startNewSubPath (pt);
        else
            curve.lineTo (pt);
    }
    // From wide and faint to thin and solid, so the sharp line ends up on top of its glow.
    for (auto [alpha, width] : { std::pair { 0.06f, 10.0f }, std::pair { 0.15f, 5.0f }, std::pair { 1.0f, 1.5f } })
    {
        g.setColour (accentColour.withAlpha (alpha));
        g.strokePath (curve, juce::PathStrokeType (width));
    }
    for (int b = 0; b < 4; ++b)
    {
        const auto pos = getBandPosition (b);
        const bool lit = b == draggingBand || b == hoverBand || b == selectedBand;
        const juce::Colour colour (bandColours[b]);
        for (auto [radius, alpha] : { std::pair { lit ? 10.0f : 7.0f, lit ? 0.3f : 0.15f }, std::pair { lit ? 7.0f : 4.5f, lit ? 0.55f : 0.3f },
                                      std::pair { lit ? 5.0f : 3.0f, 1.0f } })
        {
            g.setColour (colour.withAlpha (alpha));
            g.fillEllipse (pos.x - radius, pos.y - radius, 2 * radius, 2 * radius);
        }
    }
    // The dragged band comes before the hovered one, so the read-out doesn't switch while a handle
    // is pulled across another.
    const int shown = draggingBand >= 0 ? draggingBand : hoverBand;
    if (shown >= 0)
    {
        const auto& bv = v[(size_t) shown];
        // 2500 reads "2.5 kHz". Below 1000 the fraction is cut off, so 440.7 reads "440 Hz".
        const juce::String freqText = bv[0] >= 1000.0 ? juce::String (bv[0] / 1000.0, 1) + " kHz" : juce::String ((int) bv[0]) + " Hz";
        const juce::String text = freqText + "  " + (bv[1] >= 0 ? "+" : "") + juce::String (bv[1], 1) + " dB" + "  Q " + juce::String (bv[2], 2);
        const auto pos = getBandPosition (shown);
        // Centred on the handle and 26 pixels above it, but pushed back inside the plot at the
        // edges. The inner jmax keeps the upper limit from falling below the lower one when the
        // plot is narrower than the box.
        const juce::Rectangle<float> box (juce::jlimit (plot.getX(), juce::jmax (plot.getX(), plot.getRight() - 150), pos.x - 75),
                                          juce::jmax (pos.y - 26, plot.getY()), 150, 18);
        g.setColour (juce::Colour (palette::background).withAlpha (0.85f));
        g.fillRoundedRectangle (box, 4);
        g.setColour (juce::Colour (bandColours[shown]));
        g.setFont (10.0f);
        g.drawText (text, box, juce::Justification::centred, true);
    }
}

//==============================================================================
std::unique_ptr<juce::Component> BuiltInPluginEditorFactory::createEditorFor (daw::Plugin& p, std::shared_ptr<const SoundDoorSlot> soundDoor)
{
    // Tests the plugin's dynamic type against each supported class and builds the editor for the
    // first match. The editors hold references to the plugin, so they don't keep it alive.
    if (auto* reverb = dynamic_cast<daw::ReverbPlugin*> (&p))
        return std::make_unique<ReverbEditor> (*reverb);
    if (auto* delay = dynamic_cast<daw::DelayPlugin*> (&p))
        return std::make_unique<DelayEditor> (*delay);
    if (auto* chorus = dynamic_cast<daw::ChorusPlugin*> (&p))
        return std::make_unique<ChorusEditor> (*chorus);
    if (auto* phaser = dynamic_cast<daw::PhaserPlugin*> (&p))
        return std::make_unique<PhaserEditor> (*phaser);
    if (auto* compressor = dynamic_cast<daw::CompressorPlugin*> (&p))
        return std::make_unique<CompressorEditor> (*compressor);
    if (auto* pitch = dynamic_cast<daw::PitchShiftPlugin*> (&p))
        return std::make_unique<PitchShiftEditor> (*pitch);
    if (auto* lowPass = dynamic_cast<daw::LowPassPlugin*> (&p))
        return std::make_unique<LowPassEditor> (*lowPass);
    if (auto* eq = dynamic_cast<daw::EqualiserPlugin*> (&p))
        return std::make_unique<EqualiserEditor> (*eq);
    if (auto* sampler = dynamic_cast<daw::SamplerPlugin*> (&p))
        return std::make_unique<SamplerEditor> (*sampler, std::move (soundDoor));
    // An empty pointer means there is no built-in editor for this type, so the caller has to check
    // the result.
    return {};
}
} // namespace zorvi::editors
