#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <cstdint>

class DravoProcessor;

// The on-screen piano, notes 36 to 108. Lights the notes the processor holds
// and plays notes (channel 1, velocity 100) through the editor MIDI queue.
class KeyboardDisplay : public juce::Component
{
public:
    static constexpr int lowestNote = 36;
    static constexpr int highestNote = 108;
    static constexpr float labelHeight = 15.0f;

    explicit KeyboardDisplay (DravoProcessor&);
    ~KeyboardDisplay() override = default;

    static bool isBlackKey (int note) noexcept;
    static int totalWhiteKeys() noexcept;
    int getNoteAtPosition (juce::Point<float> position) const;

    // Copies the processor's note states; repaints only when one changed.
    void updateNoteStates();
    int getDisplayedState (int note) const noexcept { return noteStates[static_cast<size_t> (note & 127)]; }
    int getHeldNote() const noexcept { return heldNote; }

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;

private:
    struct Geometry
    {
        float whiteWidth, keyHeight, blackHeight, blackWidth;
    };
    Geometry geometry() const noexcept;
    static int whiteKeysBelow (int note) noexcept;
    void send (const juce::MidiMessage&);

    DravoProcessor& processor;
    std::array<std::uint8_t, 128> noteStates {};
    int heldNote = -1;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KeyboardDisplay)
};
