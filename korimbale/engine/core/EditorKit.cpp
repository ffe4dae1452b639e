/*
 * Draws the shared dark look of the plug-in editors, lays out their labelled controls and keeps
 * those controls in step with plug-in values. A control's change is written at once from its
 * callback, while changes made elsewhere come back on a 30 Hz timer and are set without
 * notification, so they are not written out again. An editor subclass builds its controls and
 * attachments, then calls watchPlugin; when the plug-in announces its deletion, detachAll runs
 * once so the attachments can let go. Controls and cached values are held by reference and must
 * exist while an attachment polls them.
 */
#include "core/EditorKit.h"

namespace zorvi::editors
{
namespace
{
juce::Colour c (juce::uint32 argb) { return juce::Colour (argb); }
} // namespace

// A 200 by 100 component gives 12, 8, 176, 84. One narrower than 24 px gives a width of zero
// rather than a negative one.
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

// The origin moves in even when the size runs out: 10 by 30 at 0, 0 with `by` 8 gives 8, 8, 0, 14.
juce::Rectangle<float> reducedNonNegative (juce::Rectangle<int> b, int by)
{
    return { (float) b.getX() + by, (float) b.getY() + by, (float) juce::jmax (0, b.getWidth() - 2 * by),
             (float) juce::jmax (0, b.getHeight() - 2 * by) };
}

SciFiLookAndFeel::SciFiLookAndFeel()
{
    // These colours serve the stock JUCE drawing, such as slider text boxes and popup menus. The
    // custom shapes below take theirs straight from the palette and accentColour, so a change here
    // does not reach them.
    setColour (juce::Slider::textBoxTextColourId, c (palette::bright));
    setColour (juce::Slider::textBoxBackgroundColourId, juce::Colours::transparentBlack);
    setColour (juce::Slider::textBoxOutlineColourId, juce::Colours::transparentBlack);
    setColour (juce::Label::textColourId, c (palette::bright));
    setColour (juce::ComboBox::backgroundColourId, c (palette::surface));
    setColour (juce::ComboBox::textColourId, c (palette::bright));
    setColour (juce::ComboBox::outlineColourId, c (palette::muted));
    setColour (juce::ComboBox::arrowColourId, c (palette::bright));
    setColour (juce::PopupMenu::backgroundColourId, c (palette::surface));
    setColour (juce::PopupMenu::textColourId, c (palette::bright));
    // The highlight keeps the default accent, because an editor sets accentColour only after this
    // constructor has run.
    setColour (juce::PopupMenu::highlightedBackgroundColourId, c (palette::defaultAccent).withAlpha (0.3f));
    setColour (juce::PopupMenu::highlightedTextColourId, c (palette::bright));
}

SciFiLookAndFeel::~SciFiLookAndFeel() = default;

juce::Typeface::Ptr SciFiLookAndFeel::getTypefaceForFont (const juce::Font& f)
{
    auto& fallback = juce::LookAndFeel::getDefaultLookAndFeel();
    // The comparison with `this` prevents endless recursion when this look is itself the default
    // one. Fonts that name another typeface go to the stock lookup.
    if (&fallback != this && f.getTypefaceName() == juce::Font::getDefaultSansSerifFontName())
        return fallback.getTypefaceForFont (f);
    return LookAndFeel_V4::getTypefaceForFont (f);
}

void SciFiLookAndFeel::drawToggleButton (juce::Graphics& g, juce::ToggleButton& b, bool highlighted, bool)
{
    auto area = b.getLocalBounds().toFloat().reduced (2.0f);
    area.setWidth (juce::jmax (0.0f, area.getWidth()));
    area.setHeight (juce::jmax (0.0f, area.getHeight()));
    // The switch is at most 24 px high: a 30 px button leaves an area of 26, so h is 24 and the
    // track 43.2 wide. widthForLabel repeats these numbers, so both must change together.
    const float h = juce::jmin (area.getHeight(), 24.0f);
    const juce::Rectangle<float> track (area.getX(), area.getCentreY() - h / 2, 1.8f * h, h);
    const bool on = b.getToggleState();
    g.setColour ((on ? accentColour : c (palette::muted)).withAlpha (0.3f));
    g.fillRoundedRectangle (track, h / 2);
    if (on)
    {
        g.setColour (accentColour.withAlpha (0.15f));
        g.fillRoundedRectangle (track.expanded (2.0f), (h + 4) / 2);
    }
    const float d = juce::jmax (0.0f, h - 4);
    // The thumb is 4 px smaller than the track's height, which leaves a 2 px gap above, below and
    // at the end where it rests.
    const float tx = on ? track.getRight() - d - 2 : track.getX() + 2;
    g.setColour (on ? accentColour : c (palette::muted));
    g.fillEllipse (tx, track.getCentreY() - d / 2, d, d);
    g.setColour (highlighted ? c (palette::bright) : c (palette::muted));
    g.setFont (12.0f);
    const auto text = juce::Rectangle<float> (track.getRight() + 6, area.getY(), juce::jmax (0.0f, area.getRight() - track.getRight() - 6), area.getHeight());
    g.drawText (b.getButtonText(), text, juce::Justification::centredLeft, true);
}

void SciFiLookAndFeel::drawComboBox (juce::Graphics& g, int width, int height, bool, int, int, int, int, juce::ComboBox&)
{
    const juce::Rectangle<float> body (1, 1, (float) juce::jmax (0, width - 2), (float) juce::jmax (0, height - 2));
    g.setColour (c (palette::surface));
    g.fillRoundedRectangle (body, 4);
    g.setColour (accentColour.withAlpha (0.5f));
    g.drawRoundedRectangle (body, 4, 1);
    // The arrow is centred 12 px from the right edge, whatever button area the caller passes.
    const float x = (float) width - 12, y = (float) height / 2;
    juce::Path arrow;
    arrow.addTriangle (x - 4, y - 2, x + 4, y - 2, x, y + 3);
    g.setColour (accentColour);
    g.fillPath (arrow);
}

// `pos` is the thumb's place in pixels, not the slider's value. minPos and maxPos matter only to
// the stock drawing, which handles the styles other than the two plain linear ones.
void SciFiLookAndFeel::drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height, float pos, float minPos, float maxPos,
                                         juce::Slider::SliderStyle style, juce::Slider& s)
{
    auto thumb = [&] (float cx, float cy) {
        g.setColour (c (palette::bright));
        g.fillEllipse (cx - 6, cy - 6, 12, 12);
        g.setColour (accentColour);
        g.fillEllipse (cx - 4, cy - 4, 8, 8);
    };
    if (style == juce::Slider::LinearHorizontal)
    {
        const float cy = (float) y + (float) height / 2;
        g.setColour (c (palette::muted).withAlpha (0.3f));
        g.fillRoundedRectangle ((float) x, cy - 2, (float) width, 4, 2);
        const float w = juce::jmax (0.0f, pos - (float) x);
        g.setColour (accentColour.withAlpha (0.2f));
        // The wide, faint bar goes down first, so that the solid one lies on top and the rest
        // shows as a glow.
        g.fillRoundedRectangle ((float) x, cy - 4, w, 8, 4);
        g.setColour (accentColour);
        g.fillRoundedRectangle ((float) x, cy - 2, w, 4, 2);
        thumb (pos, cy);
    }
    else if (style == juce::Slider::LinearVertical)
    {
        const float cx = (float) x + (float) width / 2;
        g.setColour (c (palette::muted).withAlpha (0.3f));
        g.fillRoundedRectangle (cx - 2, (float) y, 4, (float) height, 2);
        g.setColour (accentColour);
        // Pixels count downwards, so the fill runs from the thumb to the bottom: with y 0, height
        // 100 and pos 30 it is 70 px high.
        g.fillRoundedRectangle (cx - 2, pos, 4, juce::jmax (0.0f, (float) (y + height) - pos), 2);
        thumb (cx, pos);
    }
    else
    {
        LookAndFeel_V4::drawLinearSlider (g, x, y, width, height, pos, minPos, maxPos, style, s);
    }
}

void SciFiLookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float proportion, float start, float end,
                                         juce::Slider&)
{
    const juce::Rectangle<float> bounds ((float) x + 4, (float) y + 4, (float) juce::jmax (0, width - 8), (float) juce::jmax (0, height - 8));
    const float R = juce::jmin (bounds.getWidth(), bounds.getHeight()) / 2;
    const auto centre = bounds.getCentre();
    // The arc lies 6 px inside the disc, enough for the widest stroke of 7 px, which reaches 3.5
    // px to either side of r.
    const float r = juce::jmax (0.0f, R - 6);
    g.setColour (c (palette::background));
    g.fillEllipse (centre.x - R, centre.y - R, 2 * R, 2 * R);
    auto arc = [&] (float from, float to, float thickness, juce::Colour colour) {
        juce::Path p;
        p.addCentredArc (centre.x, centre.y, r, r, 0.0f, from, to, true);
        g.setColour (colour);
        g.strokePath (p, juce::PathStrokeType (thickness, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    };
    arc (start, end, 3, c (palette::muted).withAlpha (0.3f));
    // Angles are radians clockwise from twelve o'clock. From 1.25 pi to 2.75 pi, a proportion of
    // 0.5 gives 2 pi, which points straight up.
    const float a = start + proportion * (end - start);
    if (proportion > 0.0f)
    {
        arc (start, a, 7, accentColour.withAlpha (0.2f));
        arc (start, a, 3, accentColour);
    }
    juce::Path pointer;
    // The pointer is built upright around the origin, then rotated and only then moved to the
    // centre; the other order would swing it around the component's corner. With r = 30 it covers
    // the radii from 12 to 30.
    pointer.addRectangle (-1.0f, -r, 2.0f, 0.6f * r);
    g.setColour (c (palette::bright));
    g.fillPath (pointer, juce::AffineTransform::rotation (a).translated (centre.x, centre.y));
    g.setColour (accentColour.withAlpha (0.6f));
    g.fillEllipse (centre.x - 3, centre.y - 3, 6, 6);
}

//==============================================================================
SciFiEditorBase::SciFiEditorBase (juce::Colour accent) : accentColour (accent)
{
    // The look needs its own copy of the accent because its drawing methods do not see the editor.
    // Child controls without a look of their own inherit this one through the parent chain.
    lookAndFeel.accentColour = accent;
    setLookAndFeel (&lookAndFeel);
}

// JUCE expects no component to be using a look when that look is destroyed, and lookAndFeel, being
// a member, goes before the Component base does.
SciFiEditorBase::~SciFiEditorBase() { setLookAndFeel (nullptr); }

void SciFiEditorBase::paint (juce::Graphics& g)
{
    const auto b = getLocalBounds().toFloat();
    g.setColour (c (palette::background));
    g.fillRoundedRectangle (b, 6);
    g.setColour (c (palette::grid));
    for (int y = 0; y < getHeight(); y += 20)
        g.drawHorizontalLine (y, 0.0f, (float) getWidth());
    for (int x = 0; x < getWidth(); x += 20)
        g.drawVerticalLine (x, 0.0f, (float) getHeight());
    g.setColour (accentColour.withAlpha (0.2f));
    // The half-pixel inset keeps the 1 px stroke wholly inside the bounds; on the edge itself,
    // half of it would be cut off.
    g.drawRoundedRectangle (0.5f, 0.5f, juce::jmax (0.0f, b.getWidth() - 1), juce::jmax (0.0f, b.getHeight() - 1), 6, 1);
}

//==============================================================================
namespace
{
void styleLabel (juce::Label& l, const juce::String& text, juce::Justification j)
{
    l.setText (text.toUpperCase(), juce::dontSendNotification);
    l.setJustificationType (j);
    l.setFont (juce::Font (10.0f));
    l.setColour (juce::Label::textColourId, c (palette::muted));
}
} // namespace

SciFiKnob::SciFiKnob (const juce::String& labelText, const juce::String& suffix, double minimum, double maximum, double interval)
    : slider (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::TextBoxBelow)
{
    slider.setTextBoxStyle (juce::Slider::TextBoxBelow, false, 70, 16);
    slider.setRange (minimum, maximum, interval);
    slider.setTextValueSuffix (suffix);
    styleLabel (label, labelText, juce::Justification::centred);
    addAndMakeVisible (label);
    addAndMakeVisible (slider);
}

SciFiKnob::~SciFiKnob() = default;

void SciFiKnob::mouseDown (const juce::MouseEvent& e)
{
    // The reset works only once the owner has set hasDefaultValue. It notifies synchronously so
    // that slider.onValueChange, where an attachment writes, has run before this returns; a silent
    // set would move the knob but not the plug-in's value.
    if (e.mods.isAltDown() && hasDefaultValue)
        slider.setValue (defaultValue, juce::sendNotificationSync);
    else
        Component::mouseDown (e);
}

void SciFiKnob::resized()
{
    auto area = getLocalBounds();
    // The label takes its share first, so in a knob of 16 px or less the slider gets no height.
    const int lh = juce::jmin (16, getHeight());
    label.setBounds (labelBelow ? area.removeFromBottom (lh) : area.removeFromTop (lh));
    slider.setBounds (area);
}

SciFiToggle::SciFiToggle (const juce::String& labelText)
{
    button.setButtonText (labelText.toUpperCase());
    addAndMakeVisible (button);
}

SciFiToggle::~SciFiToggle() = default;

// A label 50 px wide gives 2 + 44 + 6 + 50 + 2 + 2 = 106. The text is measured as the button holds
// it, in upper case.
int SciFiToggle::widthForLabel() const
{
    // The look's margins, its 24-point switch (1.8 times as wide) and the
    // gap before the label in 12-point text.
    return 2 + (int) std::ceil (1.8f * 24.0f) + 6 + (int) std::ceil (juce::Font (12.0f).getStringWidthFloat (button.getButtonText())) + 2 + 2;
}

SciFiSlider::SciFiSlider (const juce::String& labelText, const juce::String& suffix, double minimum, double maximum, double interval)
    : slider (juce::Slider::LinearHorizontal, juce::Slider::TextBoxRight)
{
    slider.setTextBoxStyle (juce::Slider::TextBoxRight, false, 60, 20);
    slider.setRange (minimum, maximum, interval);
    slider.setTextValueSuffix (suffix);
    styleLabel (label, labelText, juce::Justification::centredLeft);
    addAndMakeVisible (slider);
    addAndMakeVisible (label);
}

SciFiSlider::~SciFiSlider() = default;

void SciFiSlider::resized()
{
    auto area = getLocalBounds();
    label.setBounds (area.removeFromTop (juce::jmin (16, getHeight())));
    slider.setBounds (area);
}

SciFiComboBox::SciFiComboBox (const juce::String& labelText)
{
    styleLabel (label, labelText, juce::Justification::centred);
    addAndMakeVisible (label);
    addAndMakeVisible (comboBox);
}

SciFiComboBox::~SciFiComboBox() = default;

void SciFiComboBox::resized()
{
    const int lh = juce::jmin (16, getHeight());
    label.setBounds (0, 0, getWidth(), lh);
    // In a 100 by 50 component the label takes 16 px and the box gets 4, 18, 92, 30, leaving 2 px
    // free above and below it.
    comboBox.setBounds (4, lh + 2, juce::jmax (0, getWidth() - 8), juce::jmax (0, getHeight() - lh - 4));
}

//==============================================================================
AutoParamAttachment::AutoParamAttachment (daw::AutomatableParameter::Ptr p, juce::Slider& s) : parameter (std::move (p)),
                                                                                               slider (s)
{
    // The slider's range must already be set, since a slider limits each value it is given to its
    // range.
    slider.setValue (parameter->getCurrentValue(), juce::dontSendNotification);
    parameter->addListener (this);
    plugin = parameter->getPlugin();
    if (plugin != nullptr)
        plugin->addSelectableListener (this);
    // This callback stays on the slider after detach, so it checks for the null that detach leaves
    // behind.
    slider.onValueChange = [this] {
        if (parameter == nullptr)
            return;
        parameter->parameterChangeGestureBegin();
        parameter->setParameter ((float) slider.getValue(), juce::sendNotificationSync);
        parameter->parameterChangeGestureEnd();
    };
    startTimerHz (30);
}

AutoParamAttachment::~AutoParamAttachment() { detach(); }

// Reached from the destructor as well as from the deletion notice. Each pointer is cleared once
// its listener is removed, so a second call does nothing.
void AutoParamAttachment::detach()
{
    stopTimer();
    if (plugin != nullptr)
    {
        plugin->removeSelectableListener (this);
        plugin = nullptr;
    }
    if (parameter != nullptr)
    {
        parameter->removeListener (this);
        parameter = nullptr;
    }
}

void AutoParamAttachment::timerCallback()
{
    // The exchange reads and clears the flag in one step, before the value is fetched. A change
    // that arrives during the update raises it again and is shown at the next tick, whereas a
    // separate clear afterwards could lose it.
    if (parameter != nullptr && pendingUpdate.exchange (false))
        slider.setValue (parameter->getCurrentValue(), juce::dontSendNotification);
}

void AutoParamAttachment::selectableObjectAboutToBeDeleted (daw::Selectable* s)
{
    if (s == plugin)
        detach();
}

template <typename T>
CachedValueAttachment<T>::CachedValueAttachment (juce::CachedValue<T>& v, juce::Slider& s) : value (v),
                                                                                             slider (s)
{
    slider.setValue ((double) value.get(), juce::dontSendNotification);
    slider.onValueChange = [this] {
        if (! detached)
            writeCached (value, (T) slider.getValue());
    };
    slider.onDragStart = [this] { dragging = true; };
    slider.onDragEnd = [this] { dragging = false; };
    startTimerHz (30);
}

template <typename T>
CachedValueAttachment<T>::~CachedValueAttachment()
{
    stopTimer();
}

template <typename T>
void CachedValueAttachment<T>::timerCallback()
{
    // During a drag the slider leads. With an int value, a slider at 2.7 has stored 2, and a poll
    // would pull the thumb back to 2 under the user's hand.
    if (dragging || detached)
        return;
    // The tolerance absorbs float rounding: 0.1 stored as a float comes back about 0.0000000015
    // off as a double, which is no reason to move the slider.
    if (std::abs (slider.getValue() - (double) value.get()) > 0.0001)
        slider.setValue ((double) value.get(), juce::dontSendNotification);
}

// The template's bodies are in this source file, so other files can link only to the types
// instantiated here. A new value type needs its own line.
template class CachedValueAttachment<float>;
template class CachedValueAttachment<int>;

CachedBoolAttachment::CachedBoolAttachment (juce::CachedValue<bool>& v, juce::ToggleButton& b) : value (v),
                                                                                                 button (b)
{
    button.setToggleState (value.get(), juce::dontSendNotification);
    button.onClick = [this] {
        if (! detached)
            writeCached (value, button.getToggleState());
    };
    startTimerHz (30);
}

CachedBoolAttachment::~CachedBoolAttachment() { stopTimer(); }

void CachedBoolAttachment::timerCallback()
{
    // No test of `detached` is needed here, because detach stops the timer that makes this call.
    if (button.getToggleState() != value.get())
        button.setToggleState (value.get(), juce::dontSendNotification);
}

CachedStringToggleAttachment::CachedStringToggleAttachment (juce::CachedValue<juce::String>& v, juce::ToggleButton& b, juce::String on,
                                                            juce::String off)
    : value (v),
      button (b),
      onValue (std::move (on)),
      offValue (std::move (off))
{
    // Any text other than onValue shows as off, even one that is not offValue; such a text stays
    // stored until a click replaces it.
    button.setToggleState (value.get() == onValue, juce::dontSendNotification);
    button.onClick = [this] {
        if (detached)
            return;
        // The write comes before onChange, so the callback already finds the new value.
        writeCached (value, button.getToggleState() ? onValue : offValue);
        if (onChange)
            onChange();
    };
    startTimerHz (30);
}

CachedStringToggleAttachment::~CachedStringToggleAttachment() { stopTimer(); }

void CachedStringToggleAttachment::timerCallback()
{
    const bool on = value.get() == onValue;
    // After a click the button agrees with the value, so the poll does not call onChange a second
    // time. The constructor sets the button without calling it, so an owner that relies on
    // onChange must do its first update itself.
    if (button.getToggleState() != on)
    {
        button.setToggleState (on, juce::dontSendNotification);
        if (onChange)
            onChange();
    }
}

//==============================================================================
BuiltInEditor::BuiltInEditor (daw::Plugin& p, juce::Colour accent) : SciFiEditorBase (accent),
                                                                     plugin (p)
{
}

BuiltInEditor::~BuiltInEditor()
{
    // After the deletion notice the listener is already removed and the reference may no longer be
    // used. `watching` covers an editor whose subclass never called watchPlugin.
    if (pluginAlive && watching)
        plugin.removeSelectableListener (this);
}

void BuiltInEditor::watchPlugin()
{
    // The controls were made before they had this editor as parent: their
    // text boxes take the look's colours now.
    sendLookAndFeelChange();
    plugin.addSelectableListener (this);
    watching = true;
}

void BuiltInEditor::selectableObjectAboutToBeDeleted (daw::Selectable* s)
{
    if (s != &plugin || ! pluginAlive)
        return;
    // Cleared first, so a repeated notice returns early and isPluginAlive already answers false
    // while the subclass detaches.
    pluginAlive = false;
    plugin.removeSelectableListener (this);
    detachAll();
    repaint();
}
} // namespace zorvi::editors
