#pragma once

#include "../../Layout/Assistant/AssistantPanelRules.h"
#include "../Utils/Theme.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** The assistant panel's text styles and colours, and its outlines as paths. */
namespace korimbale::panelstyle
{
/** The text styles the panel's views name, in points. */
inline juce::Font body() { return theme::font (13.0f); }
inline juce::Font headline() { return theme::font (13.0f, theme::Weight::semibold); }
inline juce::Font caption (theme::Weight weight = theme::Weight::regular) { return theme::font (10.0f, weight); }
inline juce::Font caption2 (theme::Weight weight = theme::Weight::regular) { return theme::font (10.0f, weight); }
inline juce::Font title2() { return theme::font (17.0f); }
inline juce::Font system (float points, theme::Weight weight = theme::Weight::regular) { return theme::font (points, weight); }

inline const juce::Colour primary = juce::Colours::white.withAlpha (0.9f);
inline const juce::Colour secondary = theme::colours::secondaryLabel;
inline const juce::Colour panelBackground = theme::srgb (0.08f, 0.08f, 0.08f);
inline const juce::Colour composerBackground = theme::srgb (0.1f, 0.1f, 0.1f);
inline const juce::Colour separator = theme::colours::separator;
/** Behind a popover's content: the call-out's own frame is translucent, and the conversation under it must not show through its text. */
inline const juce::Colour popoverBackground = theme::srgb (0.14f, 0.14f, 0.15f);
inline const juce::Colour systemRed { 0xffff453a };
inline const juce::Colour systemOrange { 0xffff9f0a };
inline const juce::Colour systemGreen { 0xff32d74b };
inline const juce::Colour systemGrey { 0xff98989d };
inline const juce::Colour successGreen = theme::srgb (0.3f, 0.69f, 0.31f);
inline const juce::Colour selectionBlue = theme::srgb (0.21f, 0.62f, 0.93f);

inline juce::Path pathOf (const std::vector<AssistantPanelRules::OutlineSegment>& outline)
{
    juce::Path path;
    for (const auto& s : outline)
    {
        using K = AssistantPanelRules::OutlineSegment::Kind;
        if (s.kind == K::moveTo)
            path.startNewSubPath (s.x, s.y);
        else if (s.kind == K::lineTo)
            path.lineTo (s.x, s.y);
        else
        {
            // JUCE measures arc angles clockwise from twelve o'clock; the
            // outline measures them from three o'clock, y down.
            const auto from = juce::degreesToRadians (s.fromDegrees + 90.0f);
            const auto to = juce::degreesToRadians (s.toDegrees + 90.0f);
            path.addCentredArc (s.centreX, s.centreY, s.radius, s.radius, 0.0f, from, to, false);
        }
    }
    path.closeSubPath();
    return path;
}

/** A small indeterminate progress indicator: an arc that turns. */
class Spinner final : public juce::Component,
                      private juce::Timer
{
public:
    Spinner() { setInterceptsMouseClicks (false, false); }
    void paint (juce::Graphics& g) override
    {
        const auto area = getLocalBounds().toFloat().reduced (1.5f);
        const auto side = juce::jmin (area.getWidth(), area.getHeight());
        const auto circle = area.withSizeKeepingCentre (side, side);
        g.setColour (secondary.withAlpha (0.25f));
        g.drawEllipse (circle, 1.5f);
        juce::Path arc;
        arc.addCentredArc (circle.getCentreX(), circle.getCentreY(), side / 2, side / 2, angle, 0.0f, juce::MathConstants<float>::pi * 1.2f, true);
        g.setColour (secondary);
        g.strokePath (arc, juce::PathStrokeType (1.5f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    }
    void visibilityChanged() override { update(); }
    void parentHierarchyChanged() override { update(); }

private:
    void update()
    {
        if (isShowing())
            startTimerHz (30);
        else
            stopTimer();
    }
    void timerCallback() override
    {
        angle += 0.3f;
        repaint();
    }
    float angle = 0;
};
} // namespace korimbale::panelstyle
