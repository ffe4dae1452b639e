#pragma once
// What the settings tabs share: their type, a labelled row, the divider and
// the edge border, and text helpers.

#include "../../Layout/Settings/EdgeBorder.h"
#include "../Utils/Theme.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <string>
#include <vector>

namespace korimbale
{

/** One section's page in the settings window's scroll view. */
class SettingsTab : public juce::Component
{
public:
    /** The height the tab needs at this width (it is laid out top-down). */
    virtual int heightForWidth (int width) = 0;
    /** The tab came on screen or left it. */
    virtual void tabShown() {}
    virtual void tabHidden() {}
};

namespace settingsui
{
inline juce::String text (const std::string& s)
{
    return juce::String::fromUTF8 (s.data(), (int) s.size());
}

inline const juce::Colour primary = juce::Colours::white;
inline const juce::Colour secondary = theme::colours::secondaryLabel;

/** A label of the given size and weight, not taking clicks. */
void styleLabel (juce::Label& label, float points, theme::Weight weight = theme::Weight::regular, juce::Colour colour = primary);

/** The height text of this font takes at this width, wrapped. */
int wrappedHeight (const juce::String& text, const juce::Font& font, int width);

/** The platform's thin horizontal rule. */
class Divider final : public juce::Component
{
public:
    Divider() { setInterceptsMouseClicks (false, false); }
    void paint (juce::Graphics& g) override
    {
        g.setColour (theme::colours::separator);
        g.fillRect (getLocalBounds().withHeight (1).withY (getHeight() / 2));
    }
};

/** Lines of `width` along the chosen sides, filled in `colour`, over
    whatever the component shows; it takes no clicks. */
class EdgeBorderOverlay final : public juce::Component
{
public:
    EdgeBorderOverlay (juce::Colour colour, float width, std::vector<EdgeBorder::Edge> edges);
    void paint (juce::Graphics& g) override;

private:
    juce::Colour colour;
    float width;
    std::vector<EdgeBorder::Edge> edges;
};

/** A label 200 points wide (13 points, wrapping), 16 points, then one
    control at its own width; 4 points above and below. */
class SettingRow final : public juce::Component
{
public:
    SettingRow (const juce::String& label, juce::Component& control, int controlWidth);
    int heightNeeded() const;
    void resized() override;

private:
    juce::Label label;
    juce::Component& control;
    int controlWidth;
};

/** A pop-up menu of texts with values; it shows the selection it is given
    (a value not among its items shows as its text) and calls `onChoose`
    with a chosen item's value. Its probe value is the text shown. */
class ChoiceMenu final : public juce::ComboBox
{
public:
    explicit ChoiceMenu (const juce::String& componentId);
    void setItems (const std::vector<std::pair<juce::String, juce::String>>& itemsAndValues);
    void showSelection (const juce::String& value, const juce::String& textWhenAbsent);
    std::function<void (const juce::String& value)> onChoose;

private:
    std::vector<juce::String> values;
    bool updating = false;
};

/** The small spinning indicator of work under way. */
class Spinner final : public juce::Component, private juce::Timer
{
public:
    Spinner();
    void visibilityChanged() override;
    void paint (juce::Graphics& g) override;

private:
    void timerCallback() override { repaint(); }
};
} // namespace settingsui

} // namespace korimbale
