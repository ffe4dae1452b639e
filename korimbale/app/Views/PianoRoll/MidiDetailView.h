#pragma once
// The MIDI editor panel under the arrangement: a header with the tools, a
// ruler, the keyboard, the note grid with the cursor and playhead, and the
// velocity lane. A handful of components each paint only what is in view:
// there is no component per note, so a clip of many thousand notes draws and
// scrolls as fast as an empty one.

#include "../../ViewModels/PianoRoll/MidiDetailViewModel.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace korimbale
{

class MidiDetailView final : public juce::Component, private juce::KeyListener, private juce::ScrollBar::Listener
{
public:
    MidiDetailView (EditViewModel& edit, MidiDataManager& midi, Scheduler& scheduler);
    ~MidiDetailView() override;

    MidiDetailViewModel& model() noexcept { return *viewModel; }

    using juce::Component::keyPressed;

    void resized() override;
    void paint (juce::Graphics&) override;
    void visibilityChanged() override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;

    /** The vertical scroll of keyboard, grid and the centring marker, in points. */
    double verticalOffset() const noexcept { return vOffset; }

    static constexpr int headerHeight = 36;
    static constexpr int rulerHeight = 24;
    static constexpr int keyboardWidth = 60;
    static constexpr int resizeHandleHeight = 12;

    class Grid;
    class Keyboard;
    class Ruler;
    class VelocityLane;
    class Header;

private:
    bool keyPressed (const juce::KeyPress&, juce::Component*) override;
    void scrollBarMoved (juce::ScrollBar*, double newRangeStart) override;
    void modelChanged();
    void centreOnRequestedPitch();
    void layoutScrollBars();
    juce::Rectangle<int> gridArea() const;

    std::unique_ptr<MidiDetailViewModel> viewModel;
    std::unique_ptr<Header> header;
    std::unique_ptr<Ruler> ruler;
    std::unique_ptr<Keyboard> keyboard;
    std::unique_ptr<Grid> grid;
    std::unique_ptr<VelocityLane> velocity;
    juce::Component centerPitchAnchor, velocityHandle;
    std::unique_ptr<juce::MouseListener> handleDrag;
    juce::ScrollBar horizontal { false }, vertical { true };
    double vOffset = 0.0;
    int lastCenterRequest = 0;
    std::vector<Connection> connections;
    bool inLayout = false;
};

} // namespace korimbale
