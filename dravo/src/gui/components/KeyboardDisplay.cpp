#include "gui/components/KeyboardDisplay.h"

#include "DravoProcessor.h"
#include "gui/DravoLookAndFeel.h"

KeyboardDisplay::KeyboardDisplay (DravoProcessor& p)
    : processor (p) {}

bool KeyboardDisplay::isBlackKey (int note) noexcept
{
    switch (((note % 12) + 12) % 12)
    {
        case 1:
        case 3:
        case 6:
        case 8:
        case 10:
            return true;
        default:
            return false;
    }
}

int KeyboardDisplay::whiteKeysBelow (int note) noexcept
{
    int count = 0;
    for (int n = lowestNote; n < note && n <= highestNote; ++n)
        if (! isBlackKey (n))
            ++count;
    return count;
}

int KeyboardDisplay::totalWhiteKeys() noexcept
{
    return whiteKeysBelow (highestNote + 1);
}

KeyboardDisplay::Geometry KeyboardDisplay::geometry() const noexcept
{
    const float ww = static_cast<float> (getWidth()) / static_cast<float> (totalWhiteKeys());
    const float kh = static_cast<float> (getHeight()) - labelHeight;
    return { ww, kh, kh * 0.62f, ww * 0.6f };
}

int KeyboardDisplay::getNoteAtPosition (juce::Point<float> p) const
{
    const auto geo = geometry();
    if (p.y < 0.0f || p.y > geo.keyHeight || p.x < 0.0f || p.x > static_cast<float> (getWidth()))
        return -1;

    if (p.y < geo.blackHeight)
        for (int n = lowestNote; n <= highestNote; ++n)
            if (isBlackKey (n))
            {
                const float left = static_cast<float> (whiteKeysBelow (n)) * geo.whiteWidth - geo.blackWidth / 2.0f;
                if (left <= p.x && p.x < left + geo.blackWidth)
                    return n;
            }

    const int j = juce::jlimit (0, totalWhiteKeys() - 1, static_cast<int> (p.x / geo.whiteWidth));
    int white = 0;
    for (int n = lowestNote; n <= highestNote; ++n)
        if (! isBlackKey (n) && white++ == j)
            return n;
    return highestNote;
}

void KeyboardDisplay::send (const juce::MidiMessage& m)
{
    processor.addGuiMidiMessage (m);
}

void KeyboardDisplay::mouseDown (const juce::MouseEvent& e)
{
    const int n = getNoteAtPosition (e.position);
    if (n < 0)
        return;
    heldNote = n;
    send (juce::MidiMessage::noteOn (1, n, static_cast<juce::uint8> (100)));
    repaint();
}

void KeyboardDisplay::mouseDrag (const juce::MouseEvent& e)
{
    const int n = getNoteAtPosition (e.position);
    if (n == heldNote)
        return;
    if (heldNote >= 0)
        send (juce::MidiMessage::noteOff (1, heldNote, static_cast<juce::uint8> (0)));
    if (n >= 0)
        send (juce::MidiMessage::noteOn (1, n, static_cast<juce::uint8> (100)));
    heldNote = n;
    repaint();
}

void KeyboardDisplay::mouseUp (const juce::MouseEvent&)
{
    if (heldNote < 0)
        return;
    send (juce::MidiMessage::noteOff (1, heldNote, static_cast<juce::uint8> (0)));
    heldNote = -1;
    repaint();
}

void KeyboardDisplay::updateNoteStates()
{
    bool changed = false;
    for (int note = 0; note < 128; ++note)
    {
        const auto state = static_cast<std::uint8_t> (processor.getNoteState (note));
        if (state != noteStates[static_cast<size_t> (note)])
        {
            noteStates[static_cast<size_t> (note)] = state;
            changed = true;
        }
    }
    if (changed)
        repaint();
}

void KeyboardDisplay::paint (juce::Graphics& g)
{
    const auto geo = geometry();
    const auto accent = DravoLookAndFeel::getAccentColour();
    g.fillAll (juce::Colour (0xff080808));

    int j = 0;
    for (int n = lowestNote; n <= highestNote; ++n)
    {
        if (isBlackKey (n))
            continue;
        const float xj = static_cast<float> (j++) * geo.whiteWidth;
        const bool lit = noteStates[static_cast<size_t> (n)] > 0;
        const juce::Rectangle<float> key (xj + 0.5f, 0.0f, geo.whiteWidth - 1.0f, geo.keyHeight);
        g.setColour (juce::Colour (lit ? 0xffd0d0d0 : 0xffbababa));
        g.fillRoundedRectangle (key, 1.0f);
        if (lit)
        {
            g.setColour (accent.withAlpha (0.3f));
            g.fillRoundedRectangle (key, 1.0f);
        }
        g.setColour (juce::Colour (0xff1a1a1a));
        g.fillRect (juce::Rectangle<float> (xj + geo.whiteWidth - 1.0f, 0.0f, 1.0f, geo.keyHeight));
        if (n % 12 == 0)
        {
            g.setColour (juce::Colour (0xff777777));
            g.setFont (DravoLookAndFeel::font (10.0f));
            g.drawText ("C" + juce::String (n / 12 - 1),
                        juce::Rectangle<float> (xj, geo.keyHeight + 1.0f, 2.0f * geo.whiteWidth, labelHeight),
                        juce::Justification::centredLeft, false);
        }
    }

    for (int n = lowestNote; n <= highestNote; ++n)
    {
        if (! isBlackKey (n))
            continue;
        const float left = static_cast<float> (whiteKeysBelow (n)) * geo.whiteWidth - geo.blackWidth / 2.0f;
        const juce::Rectangle<float> key (left, 0.0f, geo.blackWidth, geo.blackHeight);
        g.setColour (juce::Colour (0xff1a1a1a));
        g.fillRoundedRectangle (key, 1.5f);
        if (noteStates[static_cast<size_t> (n)] > 0)
        {
            g.setColour (accent.withAlpha (0.4f));
            g.fillRoundedRectangle (key, 1.5f);
        }
    }
}
