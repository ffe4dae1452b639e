/*
 * Turns a stream of output samples into a smoothed, decaying spectrum curve. On each timer tick
 * while visible, new samples go into a ring, a full block is windowed and transformed, and the bin
 * levels move towards the result. Painting only reads those levels and maps them through
 * frequencyToX and dbToY, which the grid uses as well, so the curve and its lines agree.
 */
#include "gui/components/SpectrumAnalyzer.h"

#include "DravoProcessor.h"
#include "gui/DravoLookAndFeel.h"

#include <cmath>

SpectrumAnalyzer::SpectrumAnalyzer (DravoProcessor& p)
    : processor (p)
{
    spectrum.fill (minDB);
    readPosition = processor.getSpectrumWritePosition();
    startTimerHz (30);
}

SpectrumAnalyzer::~SpectrumAnalyzer()
{
    stopTimer();
}

// Each decade takes a third of the width: at width 300, 20 Hz is at 0, 200 Hz at 100 and 20 kHz at
// 300. The frequency must be above zero for the logarithm.
float SpectrumAnalyzer::frequencyToX (float frequency, float width) noexcept
{
    return width * (std::log10 (frequency) - std::log10 (20.0f)) / (std::log10 (20000.0f) - std::log10 (20.0f));
}

// 0 dB is at the top and minDB at the bottom: at height 160, -20 dB gives 40. Levels outside the
// range are not clamped here; drawSpectrum does that.
float SpectrumAnalyzer::dbToY (float db, float height) noexcept
{
    return height * (1.0f - (db - minDB) / -minDB);
}

void SpectrumAnalyzer::timerCallback()
{
    const bool showing = isShowing();
    if (! showing)
    {
        wasShowing = false;
        return;
    }
    if (! wasShowing)
    {
        // Whatever arrived while hidden is old: start from the newest samples.
        readPosition = processor.getSpectrumWritePosition();
        wasShowing = true;
    }
    analyse();
    repaint();
}

void SpectrumAnalyzer::analyse()
{
    const int n = processor.readSpectrumSamples (incoming.data(), static_cast<int> (incoming.size()), readPosition);
    for (int i = 0; i < n; ++i)
    {
        fifo[static_cast<size_t> (fifoIndex)] = incoming[static_cast<size_t> (i)];
        if (++fifoIndex == fftSize)
        {
            fifoIndex = 0;
            // The flag outlives the loop, which may go on past the wrap. With the index at 2040
            // and 20 new samples, the block fills after 8 and the index ends at 12, where the
            // oldest sample now lies.
            blockReady = true;
        }
    }

    // A tick that fills no block lowers every bin by 1 dB, so the curve sinks to the floor when
    // samples stop.
    if (! blockReady)
    {
        for (auto& level : spectrum)
            level = juce::jmax (level - 1.0f, minDB);
        return;
    }

    blockReady = false;
    // The FIFO is a ring: its oldest sample sits at the write index, so the
    // block is unrolled from there to window one contiguous stretch of sound.
    for (int i = 0; i < fftSize; ++i)
        fftData[static_cast<size_t> (i)] = fifo[static_cast<size_t> ((fifoIndex + i) % fftSize)];
    // The transform works in place and needs twice fftSize, so the upper half is cleared of the
    // last result.
    std::fill (fftData.begin() + fftSize, fftData.end(), 0.0f);
    window.multiplyWithWindowingTable (fftData.data(), static_cast<size_t> (fftSize));
    fft.performFrequencyOnlyForwardTransform (fftData.data());

    for (int k = 0; k < numBins; ++k)
    {
        // Dividing by fftSize scales the magnitude with the block length, and the minDB floor
        // keeps silence finite.
        const float level = juce::Decibels::gainToDecibels (fftData[static_cast<size_t> (k)] / static_cast<float> (fftSize), minDB);
        auto& s = spectrum[static_cast<size_t> (k)];
        // Rises are fast and falls slow: from -60 towards -20 one step reaches -32, while from -20
        // towards -60 it reaches only -26.
        s += (level - s) * (level > s ? 0.7f : 0.15f);
    }
}

void SpectrumAnalyzer::paint (juce::Graphics& g)
{
    const auto bounds = getLocalBounds().toFloat();
    g.setColour (juce::Colour (0xff1e1e1e));
    g.fillRoundedRectangle (bounds, 4.0f);
    g.setColour (juce::Colour (0xff3a3a3a));
    g.drawRoundedRectangle (bounds.reduced (0.5f), 4.0f, 1.0f);

    const auto area = bounds.reduced (6.0f);
    drawGrid (g, area);
    drawSpectrum (g, area);
}

void SpectrumAnalyzer::drawGrid (juce::Graphics& g, juce::Rectangle<float> area)
{
    const float x = area.getX(), y = area.getY(), w = area.getWidth(), h = area.getHeight();
    const float bottom = y + h;

    g.setColour (juce::Colour (0xff3a3a3a));
    for (float f : { 50.0f, 100.0f, 200.0f, 500.0f, 1000.0f, 2000.0f, 5000.0f, 10000.0f })
        g.drawVerticalLine (static_cast<int> (x + frequencyToX (f, w)), y, bottom);
    for (float db : { -60.0f, -40.0f, -20.0f, 0.0f })
        g.drawHorizontalLine (static_cast<int> (y + dbToY (db, h)), x, x + w);

    g.setColour (juce::Colour (0xff555555));
    g.setFont (DravoLookAndFeel::font (9.0f));
    const std::pair<float, const char*> freqLabels[] = { { 100.0f, "100" }, { 1000.0f, "1k" }, { 10000.0f, "10k" } };
    for (const auto& [f, text] : freqLabels)
        g.drawText (text, static_cast<int> (x + frequencyToX (f, w)) - 12, static_cast<int> (bottom) - 13, 24, 12,
                    juce::Justification::centred, false);
    const std::pair<float, const char*> dbLabels[] = { { -60.0f, "-60" }, { -40.0f, "-40" }, { -20.0f, "-20" }, { 0.0f, "0" } };
    for (const auto& [db, text] : dbLabels)
        g.drawText (text, static_cast<int> (x) + 2, static_cast<int> (y + dbToY (db, h)) - 6, 24, 12,
                    juce::Justification::centredLeft, false);
}

void SpectrumAnalyzer::drawSpectrum (juce::Graphics& g, juce::Rectangle<float> area)
{
    const float x = area.getX(), y = area.getY(), w = area.getWidth(), h = area.getHeight();
    const float bottom = y + h;
    float rate = static_cast<float> (processor.getSampleRate());
    // A rate of zero would put all bins at 0 Hz and leave no curve, so a fallback rate is used.
    if (! (rate > 0.0f))
        rate = 44100.0f;
    const float binWidth = rate / static_cast<float> (fftSize);

    juce::Path curve;
    bool started = false;
    // Bin 0 is 0 Hz, which has no place on a log axis. At 44100 Hz bins are about 21.5 Hz apart,
    // so bins 1 to 928 are drawn.
    for (int i = 1; i < numBins; ++i)
    {
        const float f = static_cast<float> (i) * binWidth;
        if (f < 20.0f || f > 20000.0f)
            continue;
        const float px = x + frequencyToX (f, w);
        const float py = juce::jlimit (y, bottom, y + dbToY (spectrum[static_cast<size_t> (i)], h));
        if (! started)
        {
            curve.startNewSubPath (px, py);
            started = true;
        }
        else
        {
            curve.lineTo (px, py);
        }
    }
    if (! started)
        return;

    // The fill is a closed copy; the curve itself stays open so that its stroke does not run along
    // the bottom edge.
    juce::Path fill (curve);
    fill.lineTo (x + w, bottom);
    fill.lineTo (x, bottom);
    fill.closeSubPath();
    const auto accent = DravoLookAndFeel::getAccentColour();
    g.setGradientFill (juce::ColourGradient (accent.withAlpha (0.4f), 0.0f, y, accent.withAlpha (0.05f), 0.0f, bottom, false));
    g.fillPath (fill);
    g.setColour (accent);
    g.strokePath (curve, juce::PathStrokeType (1.5f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
}
