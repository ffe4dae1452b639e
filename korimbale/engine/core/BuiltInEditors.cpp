#include "core/BuiltInEditors.h"

#include <cmath>

namespace zorvi::editors
{
namespace
{
constexpr juce::uint32 chorusAccent = 0xff00ffa0, compressorAccent = 0xffffb700;

/** The inner area every editor lays out: 12 px in at the sides, 8 at top and bottom. */
juce::Rectangle<int> innerArea (const juce::Component& c)
{
    auto b = c.getLocalBounds();
    return { b.getX() + 12, b.getY() + 8, juce::jmax (0, b.getWidth() - 24), juce::jmax (0, b.getHeight() - 16) };
}

void panel (juce::Graphics& g, juce::Rectangle<float> r, float radius, juce::Colour accent)
{
    g.setColour (juce::Colour (palette::surface));
    g.fillRoundedRectangle (r, radius);
    g.setColour (accent.withAlpha (0.15f));
    g.drawRoundedRectangle (r, radius, 1.0f);
}

juce::Rectangle<float> reducedNonNegative (juce::Rectangle<int> b, int by)
{
    return { (float) b.getX() + by, (float) b.getY() + by, (float) juce::jmax (0, b.getWidth() - 2 * by),
             (float) juce::jmax (0, b.getHeight() - 2 * by) };
}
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
    startTimerHz (30);
}

ChorusLfoDisplay::~ChorusLfoDisplay() { stopTimer(); }

void ChorusLfoDisplay::timerCallback()
{
    if (! alive)
        return;
    auto ease = [] (float& s, float target) { s += 0.15f * (target - s); };
    ease (smoothedDepth, plugin.depthMs.get());
    ease (smoothedSpeed, plugin.speedHz.get());
    ease (smoothedWidth, plugin.width.get());
    ease (smoothedMix, plugin.mixProportion.get());
    phase += juce::MathConstants<double>::twoPi * smoothedSpeed / 30.0;
    if (phase > 2000.0 * juce::MathConstants<double>::pi)
        phase = std::fmod (phase, juce::MathConstants<double>::twoPi);
    repaint();
}

void ChorusLfoDisplay::paint (juce::Graphics& g)
{
    const juce::Colour accent (chorusAccent);
    const auto p = reducedNonNegative (getLocalBounds(), 2);
    panel (g, p, 4.0f, accent);
    const float L = p.getX() + 8, PW = juce::jmax (0.0f, p.getWidth() - 16), PH = juce::jmax (0.0f, p.getHeight() - 12);
    const float cy = p.getY() + 6 + PH / 2;
    g.setColour (juce::Colour (palette::muted).withAlpha (0.2f));
    g.drawHorizontalLine ((int) cy, L, L + PW);
    const float A = PH * (smoothedDepth / 20.0f) * 0.4f;
    const float k = 0.3f + 0.7f * smoothedMix;
    const float phi = (float) phase;
    juce::Path left, right, band;
    for (int i = 0; i < 200; ++i)
    {
        const float t = (float) i / 199.0f;
        const float x = L + t * PW;
        const float angle = phi + t * 2.5f * juce::MathConstants<float>::twoPi;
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
    if (A > 0.5f)
    {
        band = left;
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
    frequency.slider.setSkewFactorFromMidPoint (1000.0);
    frequency.slider.onValueChange = [this, previous = frequency.slider.onValueChange] {
        if (previous)
            previous();
        repaint();
    };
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

void LowPassEditor::paint (juce::Graphics& g)
{
    SciFiEditorBase::paint (g);
    if (! pluginAlive)
        return;
    const auto accent = lookAndFeel.accentColour;
    const bool isHighPass = lowPass.mode.get() == "highpass";
    const double f = frequency.slider.getValue();
    const auto inner = innerArea (*this);
    const float x0 = (float) getLocalBounds().getX() + 32;
    const float PW = (float) juce::jmax (0, inner.getWidth() - 40), PH = (float) juce::jmax (0, inner.getHeight() - 80);
    const float top = (float) getLocalBounds().getY() + 48, yc = top + PH / 2;
    const float pass = yc - 0.3f * PH, stop = yc + 0.3f * PH;
    const float pos = (float) juce::jlimit (0.0, 1.0, std::log (juce::jmax (1.0e-6, f) / 10.0) / 7.696213);
    const float c = x0 + pos * PW;
    juce::Path path;
    if (isHighPass)
    {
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

void CompressorCurve::timerCallback()
{
    if (! alive)
        return;
    const float t = plugin.threshold->getCurrentValue(), r = plugin.ratio->getCurrentValue(), g = plugin.getGainReductionDb();
    smoothedReduction += 0.3f * (g - smoothedReduction);
    if (std::abs (t - lastThreshold) > 0.0001f || std::abs (r - lastRatio) > 0.0001f || std::abs (g - smoothedReduction) > 0.01f)
    {
        lastThreshold = t;
        lastRatio = r;
        repaint();
    }
}

void CompressorCurve::paint (juce::Graphics& g)
{
    const juce::Colour accent (compressorAccent), muted (palette::muted);
    const auto p = reducedNonNegative (getLocalBounds(), 2);
    panel (g, p, 4.0f, accent);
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
    const float T = lastThreshold > 0.0f ? juce::jmax (-60.0f, 20.0f * std::log10 (lastThreshold)) : -60.0f;
    const float s = lastRatio;
    auto out = [&] (float d) { return d <= T ? d : T + (d - T) * s; };
    g.setColour (muted.withAlpha (0.25f));
    g.drawLine (X (-60), Y (-60), X (0), Y (0), 1.0f);
    juce::Path curvePath;
    curvePath.startNewSubPath (X (-60), Y (out (-60)));
    for (float d = -59.5f; d <= 0.0f; d += 0.5f)
        curvePath.lineTo (X (d), Y (out (d)));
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
    for (float y = p.getY(); y < p.getBottom(); y += 8.0f)
        g.drawVerticalLine ((int) X (T), y, juce::jmin (y + 4.0f, p.getBottom()));
    if (smoothedReduction < -0.1f)
    {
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
        const int y = (int) (mt + mh * ((float) mark / -30.0f));
        g.setColour (muted.withAlpha (0.3f));
        g.drawHorizontalLine (y, ml, ml + 3);
        g.setColour (muted.withAlpha (0.5f));
        g.drawText (juce::String (mark), juce::Rectangle<float> (ml, (float) y - 5, mw, 10), juce::Justification::centred);
    }
    const float b = mh * juce::jlimit (0.0f, 1.0f, smoothedReduction / -30.0f);
    if (b > 0.5f)
    {
        g.setColour (accent.withAlpha (0.15f));
        g.fillRoundedRectangle (ml - 2, mt, mw + 4, b, 2);
        g.setColour (accent.withAlpha (0.7f));
        g.fillRoundedRectangle (ml, mt, mw, b, 2);
        g.setColour (accent);
        g.fillRect (ml, mt + b - juce::jmin (b, 2.0f), mw, juce::jmin (b, 2.0f));
    }
    g.setColour (muted.withAlpha (0.6f));
    g.setFont (9.0f);
    const float gh = juce::jmin (mh, 12.0f);
    g.drawText ("GR", juce::Rectangle<float> (ml, mt + mh - gh, mw, gh), juce::Justification::centred);
}

juce::String CompressorEditor::thresholdText (double v)
{
    const double dB = v <= 0.0 ? -100.0 : juce::jmax (20.0 * std::log10 (v), -100.0);
    return juce::String (dB, 1) + " dB";
}

juce::String CompressorEditor::ratioText (double x) { return x > 0.001 ? juce::String (1.0 / x, 1) + ":1" : juce::String ("Inf:1"); }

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
    threshold.slider.updateText();
    ratio.slider.updateText();
    addAndMakeVisible (curve);
    addAndMakeVisible (meter);
    for (auto* k : { &threshold, &ratio, &attack, &release, &output, &sidechainGain })
        addAndMakeVisible (*k);
    addAndMakeVisible (sidechainTrigger);
    watchPlugin();
}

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
    curve.freeze();
    meter.freeze();
    for (auto* a : { &thresholdAttachment, &ratioAttachment, &attackAttachment, &releaseAttachment, &outputAttachment, &sidechainAttachment })
        a->detach();
    sidechainTriggerAttachment.detach();
}

//==============================================================================
std::unique_ptr<juce::Component> BuiltInPluginEditorFactory::createEditorFor (daw::Plugin& p)
{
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
    return {};
}
} // namespace zorvi::editors
