#pragma once

#include "../../ViewModels/EditViewModel.h"
#include "../../Layout/Editor/AutomationCurveGeometry.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>
#include <set>
#include <vector>

namespace korimbale
{

/** One automation curve across a lane, with its points: Alt-click adds a
    point where it lands, a double-click on the line adds one on the line
    (window managers take Alt-clicks for themselves), a click on a point
    selects it, a drag moves a point or the
    selected group, a rubber band selects (Shift adds), a plain click
    elsewhere clears the selection and moves the start marker. Delete, Ctrl+C and Ctrl+V act on the points only while the
    curve has the keyboard focus (a click gives it), so they never take the
    keys from clip commands or text fields. The selection is held as the
    points themselves and found again after every reload. Changes go out
    through the callbacks; the host re-reads the curve and hands it back. */
class AutomationCurveView final : public juce::Component
{
public:
    explicit AutomationCurveView (EditViewModel& editViewModel);

    struct Curve
    {
        std::vector<AutomationPoint> points;
        double minValue = 0.0, maxValue = 1.0;
        juce::Colour colour { juce::Colours::yellow };
        std::optional<double> currentValue;
    };
    /** A new list from the engine: the selection follows its points. */
    void setCurve (Curve);
    const Curve& getCurve() const noexcept { return curve; }
    std::set<std::size_t> selectedIndices() const;

    std::function<void (double time, double value)> onPointAdded;
    /** The moved points, ascending index, at their new places. */
    std::function<void (const std::vector<std::pair<std::size_t, AutomationPoint>>&)> onPointsMoved;
    std::function<void (const std::vector<std::size_t>&)> onPointsDeleted;

    void paint (juce::Graphics&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    bool keyPressed (const juce::KeyPress&) override;
    void focusLost (FocusChangeType) override { repaint(); }

    /** The curve editor's own clipboard: times from the first copied point. */
    const std::vector<AutomationPoint>& clipboard() const noexcept { return copied; }

private:
    AutomationCurveGeometry geometry() const;
    void select (std::set<std::size_t>);
    void copySelection();
    void paste();

    EditViewModel& vm;
    Curve curve;
    std::vector<AutomationPoint> selected;
    std::set<std::size_t> dragged;
    std::optional<std::size_t> pressedPoint;
    juce::Point<float> dragOffset;
    std::optional<juce::Rectangle<float>> rubberBand;
    std::vector<AutomationPoint> copied;
    ConnectionBag connections;
};

} // namespace korimbale
