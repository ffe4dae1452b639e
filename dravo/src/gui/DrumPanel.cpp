/*
 * Shows one drum pad at a time beside the pad grid and turns hits on the grid into MIDI notes for
 * the processor. Choosing a pad stores its number, then points the three knobs at that pad's
 * parameters and the waveform view at its sample. updatePadActivity is the polling entry: it
 * copies the processor's pad activity and playback progress into the views and refetches the
 * sample when the kit or the loaded state has changed. A hit queues a note-on and counts a
 * note-off, which follows 200 ms later or when the panel is destroyed.
 */
#include "gui/DrumPanel.h"

#include "DravoProcessor.h"
#include "ParameterIDs.h"
#include "gui/DravoLookAndFeel.h"

// Keeps the pointer without copying or owning the buffer, so the buffer must outlive its use here;
// null brings back the "No sample" text.
void SampleWaveformDisplay::setBuffer (const juce::AudioBuffer<float>* b)
{
    buffer = b;
    repaint();
}

// Polling can repeat a position, and the early return then saves a repaint. A value outside 0 to
// 1, such as the initial -1, hides the playhead.
void SampleWaveformDisplay::setPlayheadPosition (float position)
{
    if (position == playheadPosition)
        return;
    playheadPosition = position;
    repaint();
}

void SampleWaveformDisplay::paint (juce::Graphics& g)
{
    const auto b = getLocalBounds().toFloat();
    g.setColour (juce::Colour (0xff222222));
    g.fillRect (b);
    g.setColour (juce::Colour (0xff3a3a3a));
    g.drawRect (b, 1.0f);

    if (buffer == nullptr || buffer->getNumSamples() == 0 || buffer->getNumChannels() == 0)
    {
        g.setColour (DravoLookAndFeel::getTextColour().withAlpha (0.3f));
        g.setFont (DravoLookAndFeel::font (10.0f));
        g.drawText ("No sample", b, juce::Justification::centred, true);
        return;
    }

    const auto a = b.reduced (4.0f);
    const float cy = a.getCentreY();
    const float half = a.getHeight() * 0.45f;
    const float* data = buffer->getReadPointer (0);
    const int n = buffer->getNumSamples();
    const int w = static_cast<int> (a.getWidth());
    if (w <= 0)
        return;

    // The loudest sample of channel 0 is made to reach `half`, so quiet and loud samples fill the
    // same height: peak 0.5 with half 30 gives scale 60. A nearly silent buffer divides by 1
    // instead, which avoids a division by zero and draws a flat line.
    float peak = 0.0f;
    for (int i = 0; i < n; ++i)
        peak = juce::jmax (peak, std::abs (data[i]));
    if (peak < 0.0001f)
        peak = 1.0f;
    const float scale = half / peak;

    // Half-open sample range of one pixel column: with n = 1024 and w = 256, column 3 gives 12 and
    // 16, so samples 12 to 15. The jmin keeps the end inside the buffer if float rounding of a
    // long sample overshoots.
    auto columnRange = [n, w] (int c) {
        const int s0 = static_cast<int> (static_cast<float> (c) / static_cast<float> (w) * static_cast<float> (n));
        const int s1 = juce::jmin (static_cast<int> (static_cast<float> (c + 1) / static_cast<float> (w) * static_cast<float> (n)), n);
        return std::pair<int, int> (s0, s1);
    };
    // Starting from 0 keeps the upper edge on or above the centre line; `bottom` mirrors this
    // below it, so the two edges cannot cross.
    auto top = [&] (int c) {
        const auto [s0, s1] = columnRange (c);
        float v = 0.0f;
        for (int i = s0; i < s1; ++i)
            v = juce::jmax (v, data[i]);
        return v;
    };
    auto bottom = [&] (int c) {
        const auto [s0, s1] = columnRange (c);
        float v = 0.0f;
        for (int i = s0; i < s1; ++i)
            v = juce::jmin (v, data[i]);
        return v;
    };

    // The path runs left to right along the column maxima, then back right to left along the
    // minima, to enclose the waveform.
    juce::Path outline;
    for (int c = 0; c < w; ++c)
    {
        const float px = a.getX() + static_cast<float> (c);
        const float py = cy - top (c) * scale;
        if (c == 0)
            outline.startNewSubPath (px, py);
        else
            outline.lineTo (px, py);
    }
    for (int c = w - 1; c >= 0; --c)
        outline.lineTo (a.getX() + static_cast<float> (c), cy - bottom (c) * scale);

    // Closing a copy lets the fill cover the whole shape while the stroked outline stays open at
    // its left edge.
    juce::Path fill (outline);
    fill.closeSubPath();
    g.setColour (DravoLookAndFeel::getAccentColour().withAlpha (0.3f));
    g.fillPath (fill);
    g.setColour (DravoLookAndFeel::getAccentColour());
    g.strokePath (outline, juce::PathStrokeType (1.0f));

    g.setColour (DravoLookAndFeel::getTextColour().withAlpha (0.15f));
    g.fillRect (juce::Rectangle<float> (a.getX(), static_cast<float> (static_cast<int> (cy)), a.getWidth(), 1.0f));

    if (playheadPosition >= 0.0f && playheadPosition <= 1.0f)
    {
        // The cast to int puts the one-pixel line on a whole pixel, so it stays sharp as it moves.
        g.setColour (juce::Colours::white);
        g.fillRect (juce::Rectangle<float> (static_cast<float> (static_cast<int> (a.getX() + playheadPosition * a.getWidth())),
                                            a.getY(), 1.0f, a.getHeight()));
    }
}

DrumPanel::DrumPanel (DravoProcessor& p)
    : processor (p),
      padGrid ([this] (int pad) { onPadSelected (pad); }, [this] (int pad, float velocity) { triggerPad (pad, velocity); })
{
    addAndMakeVisible (padGrid);
    addAndMakeVisible (waveformDisplay);
    setupSlider (volKnob, {});
    setupSlider (panKnob, {});
    setupSlider (pitchKnob, {});

    padNameLabel.setFont (DravoLookAndFeel::font (14.0f, true));
    padNameLabel.setColour (juce::Label::textColourId, DravoLookAndFeel::getTextColour());
    padNameLabel.setJustificationType (juce::Justification::centred);
    addAndMakeVisible (padNameLabel);

    for (auto* label : { &volLabel, &panLabel, &pitchLabel })
    {
        label->setFont (DravoLookAndFeel::font (10.0f));
        label->setJustificationType (juce::Justification::centred);
        addAndMakeVisible (*label);
    }

    rebindPadControls();
    updateWaveform();
}

DrumPanel::~DrumPanel()
{
    // Note-offs still waiting for their delay would find no panel: send them
    // now, so no pad stays held after the window closes.
    for (int pad = 0; pad < 16; ++pad)
        while (pendingNoteOffs[static_cast<size_t> (pad)] > 0)
            sendNoteOff (pad);
}

void DrumPanel::setupSlider (juce::Slider& slider, const juce::String& name)
{
    slider.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    slider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    slider.setName (name);
    addAndMakeVisible (slider);
}

// The number is stored first because rebindPadControls and updateWaveform both read selectedPad.
void DrumPanel::onPadSelected (int pad)
{
    selectedPad = pad;
    padNameLabel.setText ("Pad " + juce::String (pad + 1), juce::dontSendNotification);
    padGrid.setSelectedPad (pad);
    rebindPadControls();
    updateWaveform();
}

// The old attachments must go before new ones are made. A new attachment sets its knob to the new
// pad's value, and an old one still listening would write that value into the previous pad's
// parameter.
void DrumPanel::rebindPadControls()
{
    volAttachment.reset();
    panAttachment.reset();
    pitchAttachment.reset();
    using Attachment = juce::AudioProcessorValueTreeState::SliderAttachment;
    auto& tree = processor.getAPVTS();
    volAttachment = std::make_unique<Attachment> (tree, ParameterIDs::drumVol (selectedPad), volKnob);
    panAttachment = std::make_unique<Attachment> (tree, ParameterIDs::drumPan (selectedPad), panKnob);
    pitchAttachment = std::make_unique<Attachment> (tree, ParameterIDs::drumPitch (selectedPad), pitchKnob);
}

void DrumPanel::updateWaveform()
{
    const int kit = static_cast<int> (processor.getAPVTS().getRawParameterValue (ParameterIDs::drumKit)->load());
    // Read before the sample is fetched: if loading ends between the two calls, the flag still
    // says false and the next updatePadActivity fetches again.
    samplesWereLoaded = processor.getSampleManager().isLoaded();
    waveformDisplay.setBuffer (processor.getSampleManager().getDrumSample (kit, selectedPad));
}

void DrumPanel::updatePadActivity()
{
    padGrid.setTriggeredPads (static_cast<unsigned short> (processor.getDrumPadActivity() & 0xffff));
    waveformDisplay.setPlayheadPosition (processor.getDrumEngine().getPadPlaybackProgress (selectedPad));
    const int kit = static_cast<int> (processor.getAPVTS().getRawParameterValue (ParameterIDs::drumKit)->load());
    // lastKit starts at -1, so the first poll with a real kit number refetches too.
    if (kit != lastKit || samplesWereLoaded != processor.getSampleManager().isLoaded())
    {
        lastKit = kit;
        updateWaveform();
    }
}

// Pads 0 to 15 map to notes 36 to 51 on channel 1, and sendNoteOff must use the same mapping. The
// count lets hits overlap: two hits within 200 ms leave two note-offs pending, and both are sent.
void DrumPanel::triggerPad (int pad, float velocity)
{
    const int note = 36 + pad;
    processor.addGuiMidiMessage (juce::MidiMessage::noteOn (1, note, velocity));
    ++pendingNoteOffs[static_cast<size_t> (pad)];
    juce::Component::SafePointer<DrumPanel> safe (this);
    juce::Timer::callAfterDelay (200, [safe, pad] {
        if (safe != nullptr && safe->pendingNoteOffs[static_cast<size_t> (pad)] > 0)
            safe->sendNoteOff (pad);
    });
}

void DrumPanel::sendNoteOff (int pad)
{
    // Counting down here serves both callers, the delayed callback and the destructor, whose loop
    // ends only because of it.
    --pendingNoteOffs[static_cast<size_t> (pad)];
    processor.addGuiMidiMessage (juce::MidiMessage::noteOff (1, 36 + pad, static_cast<juce::uint8> (0)));
}

void DrumPanel::paint (juce::Graphics& g)
{
    g.fillAll (DravoLookAndFeel::getBackgroundColour());
    g.setColour (juce::Colour (0xff3a3a3a));
    // The frame repeats the side area worked out in resized, so the 10 and 200 must change in both
    // places.
    g.drawRect (getLocalBounds().reduced (10).removeFromRight (200).toFloat(), 1.0f);
}

void DrumPanel::resized()
{
    auto area = getLocalBounds().reduced (10);
    auto side = area.removeFromRight (200);
    auto inner = side.reduced (10);
    inner.removeFromTop (10);
    padNameLabel.setBounds (inner.removeFromTop (24));
    inner.removeFromTop (6);
    waveformDisplay.setBounds (inner.removeFromTop (80));
    inner.removeFromTop (10);
    // 71 is a 55-pixel knob with 16 pixels of label below. The third column takes what is left, so
    // a width of 181 splits into 60, 60 and 61.
    auto row = inner.removeFromTop (71);
    const int third = row.getWidth() / 3;
    auto c1 = row.removeFromLeft (third);
    auto c2 = row.removeFromLeft (row.getWidth() / 2);
    auto c3 = row;
    const std::pair<juce::Slider*, juce::Label*> columns[] = { { &volKnob, &volLabel }, { &panKnob, &panLabel }, { &pitchKnob, &pitchLabel } };
    juce::Rectangle<int> cells[] = { c1, c2, c3 };
    for (int i = 0; i < 3; ++i)
    {
        auto cell = cells[i];
        columns[i].first->setBounds (cell.removeFromTop (55).reduced (2));
        columns[i].second->setBounds (cell);
    }
    area.removeFromRight (10);
    padGrid.setBounds (area);
}
