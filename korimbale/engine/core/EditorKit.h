#pragma once
// The look and controls the editors of the engine's own plug-ins share (a
// dark panel with an accent colour per editor), and the attachments that keep
// a control and a plug-in value in step. Attachments poll their value at
// 30 Hz and write through the plug-in's undo manager; once detached (the
// plug-in announced its deletion) no control reaches the plug-in again.
// Message thread only, but for the parameter listener, which may be called
// from the audio thread and only raises an atomic flag.
#include "daw/plugins/AutomatableParameter.h"
#include "daw/plugins/Plugin.h"
#include "daw/plugins/Selectable.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>

namespace zorvi::editors
{
namespace palette
{
constexpr juce::uint32 background = 0xff0a0e17, grid = 0x0d00e5ff, surface = 0xff111828, muted = 0xff5a6a8a, bright = 0xffe0e8ff,
                       defaultAccent = 0xff00e5ff;
}

/** The inner area every editor lays out: 12 px in at the sides, 8 at top and bottom. */
juce::Rectangle<int> innerArea (const juce::Component&);
/** A display's panel: the surface, outlined in the accent at 0.15. */
void panel (juce::Graphics&, juce::Rectangle<float>, float radius, juce::Colour accent);
/** `b` reduced by `by` on every side, never below zero in size. */
juce::Rectangle<float> reducedNonNegative (juce::Rectangle<int> b, int by);

class SciFiLookAndFeel : public juce::LookAndFeel_V4
{
public:
    SciFiLookAndFeel();
    ~SciFiLookAndFeel() override;

    void drawToggleButton (juce::Graphics&, juce::ToggleButton&, bool highlighted, bool down) override;
    void drawComboBox (juce::Graphics&, int width, int height, bool down, int buttonX, int buttonY, int buttonW, int buttonH, juce::ComboBox&) override;
    void drawLinearSlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos, float minPos, float maxPos,
                           juce::Slider::SliderStyle, juce::Slider&) override;
    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height, float proportion, float startAngle, float endAngle,
                           juce::Slider&) override;
    /** The program's own interface face (the default look's), for the default sans-serif. */
    juce::Typeface::Ptr getTypefaceForFont (const juce::Font&) override;

    juce::Colour accentColour { palette::defaultAccent };
};

/** The base of every built-in editor: the panel, its grid and outline. */
class SciFiEditorBase : public juce::Component
{
public:
    explicit SciFiEditorBase (juce::Colour accent);
    ~SciFiEditorBase() override;
    void paint (juce::Graphics&) override;
    void resized() override {}

    SciFiLookAndFeel lookAndFeel;
    juce::Colour accentColour;
};

class SciFiKnob : public juce::Component
{
public:
    SciFiKnob (const juce::String& labelText, const juce::String& suffix, double minimum, double maximum, double interval);
    ~SciFiKnob() override;
    void mouseDown (const juce::MouseEvent&) override;
    void resized() override;

    juce::Slider slider;
    juce::Label label;
    bool labelBelow = false;
    double defaultValue = 0.0;
    bool hasDefaultValue = false;
};

class SciFiToggle : public juce::Component
{
public:
    explicit SciFiToggle (const juce::String& labelText);
    ~SciFiToggle() override;
    void resized() override { button.setBounds (getLocalBounds()); }
    /** The width that shows the switch and the whole label, as the look draws them. */
    int widthForLabel() const;

    juce::ToggleButton button;
};

class SciFiSlider : public juce::Component
{
public:
    SciFiSlider (const juce::String& labelText, const juce::String& suffix, double minimum, double maximum, double interval);
    ~SciFiSlider() override;
    void resized() override;

    juce::Slider slider;
    juce::Label label;
};

class SciFiComboBox : public juce::Component
{
public:
    explicit SciFiComboBox (const juce::String& labelText);
    ~SciFiComboBox() override;
    void resized() override;

    juce::Label label;
    juce::ComboBox comboBox;
};

//==============================================================================
/** A slider bound to an automatable parameter: each slider change is one
    whole gesture; changes made elsewhere reach the slider at the next poll. */
class AutoParamAttachment : private daw::AutomatableParameter::Listener, private daw::SelectableListener, private juce::Timer
{
public:
    AutoParamAttachment (daw::AutomatableParameter::Ptr, juce::Slider&);
    ~AutoParamAttachment() override;
    void detach();
    bool isAttached() const noexcept { return parameter != nullptr; }

private:
    void curveHasChanged (daw::AutomatableParameter&) override { pendingUpdate.store (true); }
    void currentValueChanged (daw::AutomatableParameter&) override { pendingUpdate.store (true); }
    void timerCallback() override;
    void selectableObjectChanged (daw::Selectable*) override {}
    void selectableObjectAboutToBeDeleted (daw::Selectable*) override;

    daw::AutomatableParameter::Ptr parameter;
    juce::Slider& slider;
    std::atomic<bool> pendingUpdate { false };
    daw::Plugin* plugin = nullptr;
};

/** A slider bound to a cached value (float or int; an int takes the slider's
    value truncated towards zero). */
template <typename T>
class CachedValueAttachment : private juce::Timer
{
public:
    CachedValueAttachment (juce::CachedValue<T>&, juce::Slider&);
    ~CachedValueAttachment() override;
    void detach()
    {
        detached = true;
        stopTimer();
    }
    bool detached = false;

private:
    void timerCallback() override;
    juce::CachedValue<T>& value;
    juce::Slider& slider;
    bool dragging = false;
};

class CachedBoolAttachment : private juce::Timer
{
public:
    CachedBoolAttachment (juce::CachedValue<bool>&, juce::ToggleButton&);
    ~CachedBoolAttachment() override;
    void detach()
    {
        detached = true;
        stopTimer();
    }

private:
    void timerCallback() override;
    juce::CachedValue<bool>& value;
    juce::ToggleButton& button;
    bool detached = false;
};

/** A toggle that stores one of two texts. */
class CachedStringToggleAttachment : private juce::Timer
{
public:
    CachedStringToggleAttachment (juce::CachedValue<juce::String>&, juce::ToggleButton&, juce::String onValue, juce::String offValue);
    ~CachedStringToggleAttachment() override;
    /** Called when the button shows another value: clicked, or the value
        changed elsewhere (an undo, the assistant). */
    std::function<void()> onChange;
    void detach()
    {
        detached = true;
        stopTimer();
    }

private:
    void timerCallback() override;
    juce::CachedValue<juce::String>& value;
    juce::ToggleButton& button;
    const juce::String onValue, offValue;
    bool detached = false;
};

/** Writes through a cached value's undo manager, skipping a write of the
    value it holds when its property exists. */
template <typename T>
void writeCached (juce::CachedValue<T>& value, T v)
{
    if (v == value.get() && value.getValueTree().hasProperty (value.getPropertyID()))
        return;
    value.setValue (v, value.getUndoManager());
}

/** What every built-in editor shares: its plug-in, the watch for that
    plug-in's deletion and the detaching of its attachments. */
class BuiltInEditor : public SciFiEditorBase, protected daw::SelectableListener
{
public:
    BuiltInEditor (daw::Plugin&, juce::Colour accent);
    ~BuiltInEditor() override;
    bool isPluginAlive() const noexcept { return pluginAlive; }

protected:
    /** Called once, when the plug-in announces its deletion. */
    virtual void detachAll() = 0;
    /** The subclass calls it at the end of its constructor. */
    void watchPlugin();

    daw::Plugin& plugin;
    bool pluginAlive = true;

private:
    void selectableObjectChanged (daw::Selectable*) override {}
    void selectableObjectAboutToBeDeleted (daw::Selectable*) override;
    bool watching = false;
};
} // namespace zorvi::editors
