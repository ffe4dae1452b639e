/*
 * Shows the mixer: a horizontally scrolled row of channel strips, each with plug-ins, routing,
 * pan, meters and a fader, plus an area that takes dropped files. MixerView listens to the track
 * list, rebuilds the row when it changes and reuses the strips of tracks that stay. A strip sends
 * its controls' moves as commands to the strip model of its track, and the model's published state
 * comes back through showStrip, which sets the controls. Track changes that arrive while the mixer
 * is hidden in its window are put off until it shows. Geometry comes from mixerLayout; the
 * components here only apply it.
 */
#include "MixerView.h"

#include "../../Layout/Mixer/ChannelStripLayout.h"
#include "../../Utils/ColorUtils.h"
#include "../../Utils/Log.h"
#include "../../Utils/ProgramEnd.h"
#include "../../ViewModels/DroppedFiles.h"
#include "../Editor/EditorStyle.h"
#include "../Editor/TrackHeaderViews.h"
#include "../Utils/Theme.h"
#include "Plugins/PluginSlotsView.h"
#include "TrackIOView.h"

#include <algorithm>
#include <unordered_map>

namespace korimbale
{

namespace
{
const TypeLog log ("MixerView: ");

juce::Rectangle<int> rect (const mixerLayout::Frame& f) { return { f.x, f.y, f.width, f.height }; }

const juce::Colour meterGreen = theme::srgb (0.2f, 0.8f, 0.2f);
const juce::Colour selectedStrip = theme::srgb (0.282f, 0.282f, 0.282f);

// The ending of the component IDs below. The master gets a fixed word, so its IDs do not depend on
// its engine id.
juce::String engineIdText (const Track& t) { return t.type == TrackType::master ? juce::String ("master") : juce::String (t.engineTrackId); }

// What the foot of a strip shows for its track: a symbol's name and a short label beside it.
struct TypeRow
{
    const char* symbol;
    const char* text;
};

TypeRow typeRow (TrackType type)
{
    switch (type)
    {
        case TrackType::midi:
            return { "music.note", "MIDI" };
        case TrackType::stem:
            return { "music.note.list", "Stem" };
        case TrackType::aux:
            return { "speaker.wave.2", "Aux" };
        case TrackType::master:
            return { "speaker.wave.3", "Master" };
        // Takes audio tracks and whatever type has no case of its own, so a row is returned for
        // each value.
        default:
            return { "waveform", "Audio" };
    }
}
} // namespace

//==============================================================================
ChannelMeterView::ChannelMeterView (MixerMeterStateViewModel& m, MixerViewModel& mixer) : meters (m),
                                                                                          demand (*this, mixer)
{
    // Clicks pass through the bars to whatever lies beneath them.
    setInterceptsMouseClicks (false, false);
    setOpaque (false);
    // The trigger's number is not used: it only says when to look, and refresh reads the levels
    // itself.
    tick = meters.meterUpdateTrigger.subscribe ([this] (std::int64_t) { refresh(); });
}

// Refreshes at once, so the bars do not keep the former track's levels until the next tick.
void ChannelMeterView::setTrack (const Track& t)
{
    track = t;
    setComponentID ("mixer.meter." + engineIdText (t));
    refresh();
}

void ChannelMeterView::refresh()
{
    // Four values: paint uses 0 and 1 as the left and right levels, 2 and 3 as their peaks. When
    // none of them changed, the tick ends here, so a silent strip is not repainted over and over.
    const auto now = meters.levelsOf (track);
    if (now == shown)
        return;
    shown = now;
    // Only the two levels are published, with three decimals, for example "0.500 0.250"; the peaks
    // are left out.
    editor::setAccessibilityValue (*this, juce::String (shown[0], 3) + " " + juce::String (shown[1], 3));
    repaint();
}

void ChannelMeterView::paintBar (juce::Graphics& g, juce::Rectangle<float> column, float level, float peak, float radius)
{
    const auto h = column.getHeight();
    if (h <= 0.0f)
        return;
    g.setColour (theme::colours::controlBackground);
    g.fillRoundedRectangle (column, radius);
    // A level above 1 fills the column and no more; one below 0 draws nothing.
    const auto f = std::clamp (level, 0.0f, 1.0f);
    if (f * h > 0.0f)
    {
        g.setColour (meterGreen);
        g.fillRoundedRectangle (column.withTop (column.getBottom() - f * h), radius);
    }
    // A peak at or below the level would lie inside the filled bar, so its line is drawn only
    // above it.
    if (level < peak && peak > 0.0f)
    {
        g.setColour (meterGreen);
        g.fillRect (column.getX(), column.getBottom() - peak * h, column.getWidth(), 1.0f);
    }
}

void ChannelMeterView::paint (juce::Graphics& g)
{
    // A track with exactly one channel is laid out as mono; its single bar then shows the left
    // level and peak.
    const auto bars = mixerLayout::meterBars (getHeight(), track.channelCount == 1);
    paintBar (g, rect (bars.left).toFloat(), shown[0], shown[2], bars.cornerRadius);
    if (bars.stereo)
        paintBar (g, rect (bars.right).toFloat(), shown[1], shown[3], bars.cornerRadius);
}

//==============================================================================
PanSlider::PanSlider() { setMouseCursor (juce::MouseCursor::PointingHandCursor); }

void PanSlider::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth(), h = (float) getHeight();
    if (w <= 0.0f || h <= 0.0f)
        return;
    g.setColour (theme::colours::controlBackground);
    g.fillRoundedRectangle (0.0f, 0.0f, w, h, h / 2.0f);
    g.setColour (theme::colours::separator);
    g.fillRect (w / 2.0f - 0.5f, 0.0f, 1.0f, h);
    const auto d = 0.8f * h;
    // The centre of the knob is the value: -1 puts it on the left edge, 0 in the middle, 1 on the
    // right edge. At a width of 60, a value of 0.5 gives 30 + 0.5 * 30 = 45.
    const auto knob = juce::Rectangle<float> (d, d).withCentre ({ w / 2.0f + value * w / 2.0f, h / 2.0f });
    g.setColour (juce::Colours::grey);
    g.fillEllipse (knob);
    g.setColour (juce::Colours::lightgrey);
    g.drawEllipse (knob, 1.0f);
}

// Sets the pan from a pointer position in the slider's own coordinates and reports it. When
// panForX has no answer, the value stays and nothing is reported.
void PanSlider::moveTo (float x)
{
    if (const auto v = mixerLayout::panForX (x, (float) getWidth()))
    {
        value = *v;
        repaint();
        if (onValueChanged)
            onValueChanged (*v);
    }
}

void PanSlider::mouseDown (const juce::MouseEvent& e)
{
    if (getWidth() <= 0 || getHeight() <= 0)
        return;
    // The gesture opens before the first value is sent, so the jump to the clicked place belongs
    // to it as well.
    if (onGestureStart)
        onGestureStart();
    moveTo ((float) e.x);
}

void PanSlider::mouseDrag (const juce::MouseEvent& e) { moveTo ((float) e.x); }

void PanSlider::mouseUp (const juce::MouseEvent& e)
{
    // Alt-click puts the pan back in the centre.
    if (e.mods.isAltDown())
    {
        // The press has already moved the pan to the pointer, and this overrides it. The Alt key
        // is read at release, and the centre is sent before the gesture ends, so both changes fall
        // into the same gesture.
        value = 0.0f;
        repaint();
        if (onValueChanged)
            onValueChanged (0.0f);
    }
    if (onGestureEnd)
        onGestureEnd();
}

//==============================================================================
ChannelFaderView::ChannelFaderView()
{
    setTitle ("Mixer Fader");
    setMouseCursor (juce::MouseCursor::UpDownResizeCursor);
    // The fader takes keyboard focus only in a UI test run; otherwise a click on it leaves the
    // focus where it was.
    setWantsKeyboardFocus (editor::isUITesting());
}

// The volume section calls this on each layout. The travel follows the height of the meter area,
// and the knob's place is worked out from it when it is drawn.
void ChannelFaderView::setTravel (float meterAreaHeight)
{
    travelHeight = mixerLayout::FaderTravel::forMeterArea (meterAreaHeight).height;
    repaint();
}

// The way in for the model's value. It is ignored during a drag, so the model's answer to the
// user's own moves cannot pull the knob away from the pointer.
void ChannelFaderView::setPosition (float p)
{
    if (dragging || p == shownPosition)
        return;
    shownPosition = p;
    editor::setAccessibilityValue (*this, mixerLayout::positionValue (p));
    repaint();
}

// Builds the travel from the same offset and height as moveTo does, so the knob is drawn where the
// pointer put it. The x of 22 is fixed within the fader.
juce::Point<float> ChannelFaderView::knobCentre() const
{
    const mixerLayout::FaderTravel travel { mixerLayout::FaderTravel::verticalOffset, travelHeight };
    return { 22.0f, travel.yForPosition (shownPosition) };
}

void ChannelFaderView::paint (juce::Graphics& g)
{
    // A triangle pointing right, towards the bars.
    const auto c = knobCentre();
    juce::Path knob;
    knob.addTriangle (c.x - 8.0f, c.y - 8.0f, c.x - 8.0f, c.y + 8.0f, c.x + 8.0f, c.y);
    g.setColour (juce::Colours::lightgrey);
    g.fillPath (knob);
}

// Turns a pointer y into a position, shows it and reports it. It writes shownPosition itself,
// because setPosition does nothing while a drag is on.
void ChannelFaderView::moveTo (float y)
{
    const mixerLayout::FaderTravel travel { mixerLayout::FaderTravel::verticalOffset, travelHeight };
    // Written as "not greater than zero" so that a NaN height is turned away along with zero and
    // negative ones.
    if (! (travel.height > 0.0f))
        return;
    shownPosition = travel.positionForY (y);
    editor::setAccessibilityValue (*this, mixerLayout::positionValue (shownPosition));
    repaint();
    if (onPositionChanged)
        onPositionChanged (shownPosition);
}

void ChannelFaderView::mouseDown (const juce::MouseEvent& e)
{
    // Set before the callbacks run: a state the model publishes in answer to them then finds
    // setPosition already closed.
    dragging = true;
    if (onGestureStart)
        onGestureStart();
    moveTo ((float) e.y);
}

void ChannelFaderView::mouseDrag (const juce::MouseEvent& e) { moveTo ((float) e.y); }

void ChannelFaderView::mouseUp (const juce::MouseEvent&)
{
    // Cleared before the gesture ends, so that a state published by the ending reaches the knob
    // again.
    dragging = false;
    if (onGestureEnd)
        onGestureEnd();
}

//==============================================================================
/** The volume section: the readouts and buttons on the left, the meters,
    the dB scale and the fader on the right. */
class ChannelStripView::VolumeSection final : public juce::Component
{
public:
    explicit VolumeSection (ChannelStripView& s) : strip (s) {}

    // Taken from the same volumeFrames call as the layout in resized, so the scale that paint
    // draws sits beside the fader's travel.
    juce::Rectangle<int> meterArea() const { return rect (mixerLayout::volumeFrames (getWidth(), getHeight()).meterArea); }

    void resized() override
    {
        const auto f = mixerLayout::volumeFrames (getWidth(), getHeight());
        strip.readout.setBounds (rect (f.readout));
        strip.testValue.setBounds (rect (f.testValue));
        strip.controls->setBounds (rect (f.buttons));
        // The layout decides whether there is room for meters. The fader goes with them; the
        // readout and the buttons are placed either way.
        strip.meter->setVisible (f.showsMeters);
        strip.faderView->setVisible (f.showsMeters);
        strip.meter->setBounds (rect (f.meters));
        strip.faderView->setBounds (rect (f.fader));
        // The travel is measured from the meter area, not from the fader's own bounds. paint uses
        // the same height for the dB scale, and this keeps the knob level with the labels.
        strip.faderView->setTravel ((float) f.meterArea.height);
    }

    void paint (juce::Graphics& g) override
    {
        const auto area = meterArea();
        // With 16 pixels or less there is no useful travel to mark, so no scale is drawn.
        if (area.getHeight() <= 16 || area.getWidth() <= 0)
            return;
        const auto travel = mixerLayout::FaderTravel::forMeterArea ((float) area.getHeight());
        g.setFont (theme::font (9.0f));
        g.setColour (theme::colours::secondaryLabel);
        // Each level where the fader law puts it on the fader's travel; a
        // short strip (the docked mixer's) leaves out what would overlap.
        for (const auto& tick : mixerLayout::legibleScaleTicks (travel, labelHeight))
        {
            // The travel counts from the top of the meter area, so the area's own y is added to
            // reach this component's coordinates.
            const auto y = (float) area.getY() + travel.yForLevelDb (tick.levelDb);
            // Each label is centred on its tick in a box 24 wide, from 20 to 44 pixels right of
            // the area's left edge. The text is read as UTF-8, since a plain char string is taken
            // as ASCII by juce::String.
            g.drawText (juce::String::fromUTF8 (tick.label), juce::Rectangle<float> (24.0f, labelHeight).withCentre ({ (float) area.getX() + 32.0f, y }),
                        juce::Justification::centred, false);
        }
    }

private:
    // Both the height of a label's box and the size legibleScaleTicks is given for thinning out
    // the ticks; the two have to stay the same.
    static constexpr float labelHeight = 12.0f;
    ChannelStripView& strip;
};

//==============================================================================
ChannelStripView::ChannelStripView (Context c, const Track& t) : context (c),
                                                                 track (t)
{
    // The controls are made before the volume section is added and laid out, because its resized
    // reaches through the strip to the meter, the fader and the buttons without null checks.
    meter = std::make_unique<ChannelMeterView> (c.meters, c.mixer);
    faderView = std::make_unique<ChannelFaderView>();
    panSlider = std::make_unique<PanSlider>();
    controls = std::make_unique<TrackControlButtons> (t.engineTrackId, TrackControlButtons::Layout::vertical, 16, 4);
    volumeSection = std::make_unique<VolumeSection> (*this);
    plugins = std::make_unique<PluginSlotsView> (c.chains, t.type == TrackType::master ? TrackHeaderViewModel::masterId : t.engineTrackId);
    addAndMakeVisible (*plugins);
    // The master has no routing view, so io stays null and is checked wherever it is used. Its pan
    // slider is made but never added, which lets the code that touches panSlider do without a
    // check.
    if (t.type != TrackType::master)
    {
        io = std::make_unique<TrackIOView> (c.mixer, t);
        addAndMakeVisible (*io);
        addAndMakeVisible (*panSlider);
    }
    addAndMakeVisible (*volumeSection);
    // Its empty parts are the strip's: a drag there moves the strip.
    volumeSection->setInterceptsMouseClicks (false, true);
    volumeSection->addAndMakeVisible (readout);
    volumeSection->addAndMakeVisible (testValue);
    volumeSection->addAndMakeVisible (*controls);
    volumeSection->addAndMakeVisible (*meter);
    volumeSection->addAndMakeVisible (*faderView);
    readout.setFont (theme::font (10.0f, theme::Weight::medium));
    readout.setColour (juce::Label::backgroundColourId, theme::colours::controlBackground);
    readout.setColour (juce::Label::textColourId, juce::Colours::white);
    readout.setJustificationType (juce::Justification::centredLeft);
    readout.setBorderSize ({ 0, 2, 0, 0 });
    readout.setInterceptsMouseClicks (false, false);
    // One point high and almost transparent: the label carries the raw fader position as text and
    // accessibility value while being practically invisible on screen.
    testValue.setFont (theme::font (1.0f));
    testValue.setAlpha (0.01f);
    testValue.setInterceptsMouseClicks (false, false);
    // Added hidden; it shows only between a double-click on the name and commitRename.
    addChildComponent (nameField);
    nameField.setFont (theme::font (11.0f, theme::Weight::medium));
    nameField.setTextToShowWhenEmpty ("Track Name", juce::Colours::grey);
    nameField.addListener (this);
    // A hidden field keeps no caret: each blinks on a timer of its own.
    nameField.setCaretVisible (false);

    // Every control sends the one command of the track's strip model; the
    // strip shows what the model then holds. A fader of one of several
    // selected strips moves the others with it: the group is the mixer's.
    faderView->onGestureStart = [this] {
        // The group is taken once, at the press, and the same object serves until the release, so
        // the moves and the end of the gesture go to the group that began it.
        faderGroup = context.mixer.faderGroup (stripId());
        faderGroup.beginVolumeGesture();
    };
    faderView->onGestureEnd = [this] {
        faderGroup.endVolumeGesture();
        // Dropped after its end, which leaves no leader; a position reported outside a gesture
        // then goes to this strip alone.
        faderGroup = {};
    };
    faderView->onPositionChanged = [this] (float p) {
        // showStrip leaves the readouts alone during a drag, so the fader's own moves have to
        // update them here.
        updateReadouts (p);
        if (faderGroup.leader() != nullptr)
            faderGroup.setVolume (StripLevel::position (p));
        else if (auto s = context.mixer.strip (stripId()))
            s->setVolume (StripLevel::position (p));
    };
    panSlider->onGestureStart = [this] {
        if (auto s = context.mixer.strip (stripId()))
            s->beginPanGesture();
    };
    panSlider->onGestureEnd = [this] {
        if (auto s = context.mixer.strip (stripId()))
            s->endPanGesture();
        // Once the gesture is over, the slider takes the last pan the model published, whatever
        // the model made of the values sent.
        panSlider->value = shown.pan;
        panSlider->repaint();
    };
    panSlider->onValueChanged = [this] (float p) {
        if (auto s = context.mixer.strip (stripId()))
            s->setPan (p);
    };
    controls->onMuteToggle = [this] {
        if (auto s = context.mixer.strip (stripId()))
            s->toggleMute ("ui");
    };
    controls->onSoloToggle = [this] {
        if (auto s = context.mixer.strip (stripId()))
            s->toggleSolo ("ui");
    };
    // Arming goes through the mixer by engine track id, unlike mute and solo, which go to the
    // strip model. The master cannot be armed.
    controls->onArmToggle = [this] {
        if (! isMasterStrip())
            context.mixer.toggleTrackArm (track.engineTrackId, "ui");
    };
    controls->setVisible (! isMasterStrip());
    // The layout itself depends on this flag: resized shows the plug-ins and the routing only
    // while the mixer page is open.
    connections += context.layout.isMixerVisible.subscribe ([this] (bool) { resized(); });
    // A change of the selection reaches each strip, but only those whose own state differs from
    // what they last drew are repainted.
    connections += context.edit.selectedTrackIndices.onChange ([this] (const auto&) {
        if (isSelected() != shownSelected)
            repaint();
    });
    // Comes last because it touches the controls made above. The track member already equals t, so
    // what makes this first call set the IDs is that the component ID is still empty.
    setTrack (t);
    // The strip neither waits for the reply nor handles it: the callback is empty, and the arm
    // button follows the model's state in showStrip.
    if (! isMasterStrip())
        context.mixer.getArmedStateForTrackAsync (t.engineTrackId, {});
}

// The id by which the mixer finds the strip model. The master goes by a constant, not by its
// track's engine id.
std::int64_t ChannelStripView::stripId() const { return isMasterStrip() ? TrackStrip::masterId : track.engineTrackId; }

bool ChannelStripView::isSelected() const { return context.edit.selectedTrackIndices->count (stripIndex()) > 0; }

// Ties the strip to the model the mixer now holds for its id. It may be called often: with the
// same model and a live subscription it does nothing.
void ChannelStripView::observeStrip()
{
    auto now = context.mixer.strip (stripId());
    // The strip remembers the model only weakly and so does not keep it alive. The connection is
    // tested too, because without a model both pointers are null and would compare equal.
    if (now == observed.lock() && stripState.isConnected())
        return;
    observed = now;
    // Replaces the former subscription; without a model an empty connection takes its place and no
    // more states arrive.
    stripState = now != nullptr ? now->state.subscribe ([this] (const StripState& s) { showStrip (s); }) : Connection {};
}

// Receives each state the model publishes and passes it to the controls. This is the one path by
// which a command's result becomes visible.
void ChannelStripView::showStrip (const StripState& s)
{
    // Compared before shown is overwritten. Only the name and the colour are drawn by the strip
    // itself; the other values belong to child components that repaint themselves.
    const bool looks = s.name != shown.name || s.colour != shown.colour;
    shown = s;
    controls->setFlags (s.armed, s.muted, s.soloed);
    faderView->setPosition (s.volume);
    // During a drag the readouts keep the position under the pointer, just as the knob does.
    if (! faderView->isDragging())
        updateReadouts (s.volume);
    if (panSlider->value != s.pan)
    {
        panSlider->value = s.pan;
        editor::setAccessibilityValue (*panSlider, juce::String (s.pan, 3));
        panSlider->repaint();
    }
    if (looks)
    {
        editor::setAccessibilityValue (*this, juce::String::fromUTF8 (s.name.c_str()));
        repaint();
    }
}

ChannelStripView::~ChannelStripView() { nameField.removeListener (this); }

// The strip's index in the mixer's list. A master that stands outside the list has -1. A track the
// mixer does not know gives -2, so that it is not mistaken for the master; select takes neither.
std::int64_t ChannelStripView::stripIndex() const
{
    if (track.id == -1 && track.type == TrackType::master)
        return -1;
    return context.mixer.stripIndexForEngineTrackId (track.engineTrackId).value_or (-2);
}

// Points the strip at a track. MixerView calls it for each strip after a change, so it does only
// as much as the difference asks for.
void ChannelStripView::setTrack (const Track& t)
{
    // Another track or type needs the plug-ins and the routing pointed anew. A changed channel
    // count alone only concerns the meter, which is handled in the block below.
    const bool other = t.engineTrackId != track.engineTrackId || t.type != track.type;
    const bool looks = other || t.channelCount != track.channelCount;
    track = t;
    if (looks || getComponentID().isEmpty())
    {
        const auto id = engineIdText (t);
        setComponentID ("mixer.channel." + id);
        setTitle (isMasterStrip() ? "Master Channel" : "Mixer Channel");
        faderView->setComponentID ("mixer.fader." + id);
        nameField.setComponentID ("mixer.nameField." + id);
        readout.setComponentID ("mixer.volumeDb." + id);
        testValue.setComponentID ("mixer.volume." + id);
        panSlider->setComponentID ("mixer.pan." + id);
        controls->arm().setComponentID ("mixer.armButton." + id);
        controls->mute().setComponentID ("mixer.muteButton." + id);
        controls->solo().setComponentID ("mixer.soloButton." + id);
        meter->setTrack (t);
    }
    // The values shown are the strip model's; the track only says which one.
    observeStrip();
    if (other)
    {
        // Only for another track; for the same one, following its chains is enough.
        plugins->setEngineTrackId (isMasterStrip() ? TrackHeaderViewModel::masterId : t.engineTrackId);
        if (io != nullptr)
            io->setTrack (t);
    }
    else
    {
        followPluginChain();
    }
}

void ChannelStripView::followPluginChain() { plugins->followChains(); }

// Shows one position twice: as a level for the user and as the raw value in the hidden label. No
// notification is sent, since these are displays, not input.
void ChannelStripView::updateReadouts (float position)
{
    readout.setText (mixerLayout::levelReadout (position), juce::dontSendNotification);
    editor::setAccessibilityValue (readout, readout.getText());
    testValue.setText (mixerLayout::positionValue (position), juce::dontSendNotification);
    editor::setAccessibilityValue (testValue, testValue.getText());
}

juce::Colour ChannelStripView::trackColour() const
{
    // The strip model's colour: a track that stores none has the colour its header shows.
    for (const auto& hex : { std::optional<std::string> (shown.colour), track.color })
        if (hex && ! hex->empty())
            if (const auto argb = ColorUtils::argbFromColor (*hex))
                return juce::Colour ((juce::uint32) *argb);
    return theme::colours::accent;
}

// Until the model has a name, the track's own stands in. Names are held as UTF-8, which has to be
// said when making a juce::String.
juce::String ChannelStripView::shownName() const { return juce::String::fromUTF8 ((shown.name.empty() ? track.name : shown.name).c_str()); }

// Asks for the frames with both flags off, as paint does for the foot of the strip. Should
// stripFrames ever place the name by these flags, the real ones would have to be passed here, as
// in resized.
juce::Rectangle<int> ChannelStripView::nameArea() const { return rect (mixerLayout::stripFrames (getWidth(), getHeight(), false, false).name); }

void ChannelStripView::resized()
{
    // The plug-in chain and the routing show while the mixer page is open.
    const bool controlsShown = context.layout.isMixerVisible.get();
    // The second flag tells the layout whether there is a routing view to make room for; the
    // master has none.
    const auto f = mixerLayout::stripFrames (getWidth(), getHeight(), controlsShown, io != nullptr);
    nameField.setBounds (rect (f.nameField));
    volumeSection->setBounds (rect (f.volumeSection));
    panSlider->setBounds (rect (f.panSlider));
    plugins->setVisible (controlsShown);
    plugins->setBounds (rect (f.plugins));
    if (io != nullptr)
    {
        io->setVisible (controlsShown);
        io->setBounds (rect (f.io));
    }
}

void ChannelStripView::paint (juce::Graphics& g)
{
    // Drawn in by half a pixel so that the one-pixel outline falls on whole pixels.
    const auto bounds = getLocalBounds().toFloat().reduced (0.5f);
    const bool selected = isSelected();
    // Remembers what was drawn; the selection callback compares against it to decide whether to
    // repaint.
    shownSelected = selected;
    g.setColour (juce::Colours::black.withAlpha (0.1f));
    // A faint shadow: the same shape one pixel lower, mostly covered by the strip drawn next.
    g.fillRoundedRectangle (bounds.translated (0.0f, 1.0f), 8.0f);
    g.setColour (selected ? selectedStrip : theme::colours::windowBackground);
    g.fillRoundedRectangle (bounds, 8.0f);
    g.setColour (theme::colours::separator.withAlpha (0.3f));
    g.drawRoundedRectangle (bounds, 8.0f, 1.0f);

    // The name on the track's colour.
    const auto name = nameArea();
    g.setColour (trackColour());
    g.fillRoundedRectangle (name.toFloat(), 4.0f);
    // While renaming, the text field lies here, and the old name would show around it.
    if (! renaming)
    {
        g.setColour (juce::Colours::black);
        g.setFont (theme::font (11.0f, theme::Weight::medium));
        g.drawText (shownName(), name.reduced (6, 2), juce::Justification::centredLeft, true);
    }
    // L and R beside the pan slider (clear on the master, which has none).
    if (! isMasterStrip())
    {
        // The letters are placed from the slider's bounds, each in a box 10 wide with a gap of 2
        // to the slider, so they move with it.
        const auto pan = panSlider->getBounds();
        g.setFont (theme::font (9.0f));
        g.setColour (theme::colours::secondaryLabel);
        g.drawText ("L", pan.withX (pan.getX() - 12).withWidth (10), juce::Justification::centred, false);
        g.drawText ("R", pan.withX (pan.getRight() + 2).withWidth (10), juce::Justification::centred, false);
    }
    // The type row and the colour bar at the foot.
    const auto row = typeRow (track.type);
    const auto frames = mixerLayout::stripFrames (getWidth(), getHeight(), false, false);
    const auto typeArea = rect (frames.typeRow);
    // The symbol takes the first 12 pixels and the label starts at 16, which leaves a gap of 4.
    theme::drawSymbol (g, row.symbol, typeArea.withWidth (12).toFloat(), 10.0f, juce::Colours::white.withAlpha (0.5f));
    g.setColour (juce::Colours::white.withAlpha (0.5f));
    g.setFont (theme::font (10.0f));
    g.drawText (row.text, typeArea.withTrimmedLeft (16), juce::Justification::centredLeft, false);
    g.setColour (trackColour());
    g.fillRect (rect (frames.colourBar));
}

// Selects the strip, with Shift passed on to the mixer. The master and a strip being renamed are
// left out, as is a track the mixer does not know.
void ChannelStripView::select (const juce::MouseEvent& e)
{
    if (renaming || isMasterStrip())
        return;
    if (const auto index = stripIndex(); index >= 0)
        context.mixer.selectStrip (index, e.mods.isShiftDown());
}

void ChannelStripView::mouseDrag (const juce::MouseEvent& e)
{
    // The master strip stays last; a strip being renamed stays put.
    if (isMasterStrip() || renaming || e.mods.isPopupMenu())
        return;
    // A small shake of the hand stays a click: the drag starts at 5 pixels. Once it has started,
    // coming back closer than that does not end it.
    if (! reordering && e.getDistanceFromDragStart() < 5)
        return;
    reordering = true;
    if (onReorderDrag)
        onReorderDrag (*this, e, false);
}

void ChannelStripView::mouseUp (const juce::MouseEvent& e)
{
    if (reordering)
    {
        // The end of a drag is reported and nothing more, so moving a strip neither selects it nor
        // opens a menu.
        reordering = false;
        if (onReorderDrag)
            onReorderDrag (*this, e, true);
        return;
    }
    // Catches pulls that did not become a reorder, such as those on the master: past 4 pixels they
    // do not count as clicks.
    if (e.getDistanceFromDragStart() > 4)
        return;
    const bool onName = nameArea().contains (e.getPosition());
    if (onName && e.mods.isPopupMenu())
    {
        const bool selected = context.edit.selectedTrackIndices->count (stripIndex()) > 0;
        // A right-click on the name opens the colour palette, except on a selected strip other
        // than the master, which gets the menu for deleting.
        if (! selected || isMasterStrip())
        {
            showPalette();
            return;
        }
        juce::PopupMenu menu;
        // The menu answers later, and by then a rebuild may have removed this strip; the pointer
        // turns null in that case.
        juce::Component::SafePointer<ChannelStripView> self (this);
        menu.addItem (juce::PopupMenu::Item ("Delete Track").setColour (editor::colours::destructive).setAction ([self] {
            if (self == nullptr)
                return;
            // The clip selection is cleared only if the track was really deleted.
            if (self->context.mixer.deleteTrack (self->track.engineTrackId))
                self->context.edit.deselectAllClips();
        }));
        menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (this).withMousePosition());
        return;
    }
    // A right-click outside the name ends up here and does nothing.
    if (! e.mods.isPopupMenu())
        select (e);
}

// Starts renaming, on the name only and never on the master. The field opens with the present name
// selected, so typing replaces it.
void ChannelStripView::mouseDoubleClick (const juce::MouseEvent& e)
{
    if (! nameArea().contains (e.getPosition()) || isMasterStrip())
        return;
    renaming = true;
    nameField.setText (shownName(), false);
    nameField.setCaretVisible (true);
    // The field must be showing before it can take the keyboard focus, so this comes before the
    // grab.
    nameField.setVisible (true);
    nameField.grabKeyboardFocus();
    nameField.selectAll();
    // Tells the rest of the mixer that a name is being typed. commitRename is where this file
    // clears it, so a rename has to end there.
    context.mixer.isRenamingTrackName = true;
    repaint();
}

// Return, Escape and loss of focus all lead here and keep what was typed. The name goes to the
// model, and the strip shows it when the model publishes it.
void ChannelStripView::commitRename()
{
    if (! renaming)
        return;
    // Cleared first, because hiding the focused field makes it lose the focus, which calls this
    // method again; the second call then returns at once.
    renaming = false;
    const auto typed = nameField.getText().trim().toStdString();
    nameField.setVisible (false);
    nameField.setCaretVisible (false);
    // An empty or unchanged name sends no command. With "Bass" shown, typing " Bass " is trimmed
    // to the same name and changes nothing.
    if (! typed.empty() && typed != shown.name)
        if (auto s = context.mixer.strip (stripId()))
            s->rename (typed);
    context.mixer.isRenamingTrackName = false;
    repaint();
}

void ChannelStripView::textEditorReturnKeyPressed (juce::TextEditor&) { commitRename(); }
void ChannelStripView::textEditorFocusLost (juce::TextEditor&) { commitRename(); }
void ChannelStripView::textEditorEscapeKeyPressed (juce::TextEditor&) { commitRename(); }

// Opens the colours in a call-out box that outlives this call, hence the safe pointer. The choice
// goes to the model, and the strip is redrawn when the new colour comes back.
void ChannelStripView::showPalette()
{
    juce::Component::SafePointer<ChannelStripView> self (this);
    auto palette = TrackColorPaletteView::trackPalette ([self] (std::uint32_t argb) {
        if (self == nullptr)
            return;
        if (auto s = self->context.mixer.strip (self->stripId()))
            s->setColour (argb);
    });
    palette->setComponentID ("mixer.colorPalette");
    // With no parent component given, the box lives on the desktop and needs the name's area in
    // screen coordinates.
    juce::CallOutBox::launchAsynchronously (std::move (palette), localAreaToGlobal (nameArea()), nullptr);
}

//==============================================================================
/** The strips' row: it draws the strip drag over them. */
class MixerView::StripRow final : public juce::Component
{
public:
    // Being opaque is a promise to JUCE to fill the whole area, which paint keeps; without that
    // fill, stale pixels would stay between the strips.
    explicit StripRow (MixerView& p) : page (p) { setOpaque (true); }
    // Its own background: the gaps between the strips are the row's, drawn again with any part of it.
    void paint (juce::Graphics& g) override { g.fillAll (theme::colours::controlBackground); }
    // Painted after the strips, so that the drop line and the dragged copy lie on top of them.
    // Both use the row's coordinates, as the strips' bounds do.
    void paintOverChildren (juce::Graphics& g) override { page.paintDrag (g); }

private:
    MixerView& page;
};

/** Takes dropped sound and MIDI files as new tracks at the session's start. */
class MixerView::DropArea final : public juce::Component, public juce::FileDragAndDropTarget
{
public:
    explicit DropArea (EditViewModel& e) : edit (e) { setComponentID ("mixer.dropArea"); }

    void paint (juce::Graphics& g) override
    {
        g.setColour (juce::Colours::black.withAlpha (0.1f));
        g.fillRoundedRectangle (getLocalBounds().toFloat(), 4.0f);
        g.setColour (theme::colours::secondaryLabel);
        g.setFont (theme::font (11.0f));
        g.drawText ("Drop Audio and MIDI Files Here", getLocalBounds(), juce::Justification::centred, false);
    }

    bool isInterestedInFileDrag (const juce::StringArray& files) override
    {
        // One file that can be taken is enough to accept the drag; filesDropped then hands over
        // the whole list.
        return std::any_of (files.begin(), files.end(),
                            [] (const juce::String& f) { return DropFileRules::classify (f.toStdString()) != DropFileRules::Kind::unsupported; });
    }

    // The place of the drop does not matter, so the coordinates have no names.
    void filesDropped (const juce::StringArray& files, int, int) override
    {
        std::vector<juce::File> dropped;
        for (const auto& path : files)
            dropped.emplace_back (path);
        // Never onto a track that is there: each file becomes a track of its own, at 0 seconds.
        if (! edit.handleDroppedFiles (dropped, 0.0))
            log ("The files dropped on the mixer were not taken");
    }

    /** Its least height: the reference track's lane height and 2, else 30. */
    int minimumHeight (const std::vector<Track>& tracks, const std::optional<Track>& master) const
    {
        // The reference is the first master among the tracks, else the separate master, else the
        // first track; with none of them the height is 30.
        const Track* reference = nullptr;
        for (const auto& t : tracks)
            if (t.type == TrackType::master && reference == nullptr)
                reference = &t;
        if (reference == nullptr && master)
            reference = &*master;
        if (reference == nullptr && ! tracks.empty())
            reference = &tracks.front();
        if (reference == nullptr)
            return 30;
        const auto& heights = edit.trackHeights.get();
        const auto it = heights.find (reference->engineTrackId);
        // Lane heights are kept by engine track id and cut to whole pixels before 2 is added: 80.7
        // gives 82.
        return it != heights.end() ? (int) it->second + 2 : 30;
    }

private:
    EditViewModel& edit;
};

/** Tells the view when it, or a component it lies in, is shown or hidden:
    the page and the docked mixer are hidden as panes, not as views. */
class MixerView::ShownWatcher final : public juce::ComponentMovementWatcher
{
public:
    explicit ShownWatcher (MixerView& v) : juce::ComponentMovementWatcher (&v),
                                           view (v) {}
    // Must be overridden, but only being shown or hidden matters here, not where the view lies.
    void componentMovedOrResized (bool, bool) override {}
    // Fires when the view enters or leaves a window, which also changes the answer of
    // hiddenInWindow.
    void componentPeerChanged() override { view.shownChanged(); }
    // Overriding this one would hide the base's overload that takes a component; the using line
    // below keeps it reachable.
    void componentVisibilityChanged() override { view.shownChanged(); }
    using juce::ComponentMovementWatcher::componentVisibilityChanged;

private:
    MixerView& view;
};

MixerView::MixerView (MixerViewModel& m, EditViewModel& e, MainWindowViewModel& l) : mixer (m),
                                                                                     edit (e),
                                                                                     layout (l),
                                                                                     chains (e),
                                                                                     row (std::make_unique<StripRow> (*this)),
                                                                                     drops (std::make_unique<DropArea> (e))
{
    setComponentID ("mixer.page");
    scroller.setComponentID ("mixer.scrollView");
    row->addChildComponent (*drops);
    // The viewport does not own the row (false): the unique_ptr member does, and it would
    // otherwise be deleted twice.
    scroller.setViewedComponent (row.get(), false);
    // No vertical bar, only a horizontal one; layOutStrips fits the row to the height that
    // remains.
    scroller.setScrollBarsShown (false, true);
    addAndMakeVisible (scroller);
    tracksState.observe (mixer);
    meterState.observe (mixer);
    connections += tracksState.changed.connect ([this] { rebuild(); });
    // The first build is made directly, without waiting for a change. The view has no window yet,
    // so hiddenInWindow does not put it off.
    rebuild();
    shownWatcher = std::make_unique<ShownWatcher> (*this);
}

MixerView::~MixerView()
{
    // The watcher goes first, so that no change of visibility starts a rebuild during destruction.
    // The strips go next, while the meter state and the chains they were given still exist.
    shownWatcher.reset();
    stripViews.clear();
}

bool MixerView::hiddenInWindow() const
{
    // Outside a window (a view under test, one not yet placed) it builds at
    // once, as before; in a window only while every parent shows.
    if (getPeer() == nullptr)
        return false;
    // isVisible speaks only of the component itself, so the way up through the parents is walked,
    // starting with this view.
    for (auto* c = static_cast<const juce::Component*> (this); c != nullptr; c = c->getParentComponent())
        if (! c->isVisible())
            return true;
    return false;
}

// Only makes up for a rebuild that was put off; showing a mixer that is up to date costs nothing.
void MixerView::shownChanged()
{
    if (rebuildPending && ! hiddenInWindow())
        rebuild();
}

juce::Component& MixerView::dropArea() noexcept { return *drops; }

// Brings the row in line with the tracks: it works out which strips to show, stops early when
// nothing differs, and otherwise reuses, makes and drops strips before laying them out. Runs on
// track changes, at construction and when a hidden mixer shows.
void MixerView::rebuild()
{
    // A hidden mixer of a large session would make a hundred strips, each
    // reading its routing, on every change of the tracks (a session's open
    // among them); it makes them once, when it shows.
    if (hiddenInWindow())
    {
        rebuildPending = true;
        return;
    }
    rebuildPending = false;
    // The strips shown: the tracks in timeline order, the master last when the tracks hold none.
    std::vector<Track> shown = tracksState.tracks.get();
    const bool hasMaster = std::any_of (shown.begin(), shown.end(), [] (const Track& t) { return t.type == TrackType::master; });
    if (! hasMaster && tracksState.masterTrack->has_value())
        shown.push_back (*tracksState.masterTrack.get());
    // The identity of the row, in order. The master counts as -1 whatever its engine id, so it
    // keeps its strip when it moves between the list and the separate value.
    std::vector<std::int64_t> ids;
    for (const auto& t : shown)
        ids.push_back (t.type == TrackType::master ? -1 : t.engineTrackId);
    // The strips show their models' values themselves: the same tracks in the
    // same order need nothing laid out or drawn again.
    const auto sameStrip = [] (const Track& a, const Track& b) {
        return a.engineTrackId == b.engineTrackId && a.type == b.type && a.channelCount == b.channelCount && a.id == b.id;
    };
    // The last test covers the empty mixer: when loading ends without tracks, the ids stay equal,
    // yet the scroller has to give way to the text.
    bool unchanged = ids == shownIds && stripViews.size() == shown.size() && scroller.isVisible() == ! (tracksState.tracks->empty() && ! tracksState.isLoading.get());
    // The sizes were compared above, so both lists can be read at the same index; the loop stops
    // at the first difference.
    for (std::size_t i = 0; unchanged && i < shown.size(); ++i)
        unchanged = sameStrip (stripViews[i]->shownTrack(), shown[i]);
    if (unchanged)
    {
        // A timeline comes with the window's engine too: the chains are followed from then on.
        for (auto& s : stripViews)
            s->followPluginChain();
        return;
    }
    // With equal ids, for instance when only a channel count changed, the strips stay as they are
    // and setTrack below does the rest.
    if (ids != shownIds)
    {
        // Strips of tracks that stay are kept (with their state); the others
        // are made anew. The strips by id, once: thousands of tracks would
        // otherwise each search all the strips.
        std::unordered_map<std::int64_t, std::size_t> kept;
        for (std::size_t s = 0; s < stripViews.size(); ++s)
            if (stripViews[s] != nullptr)
                kept.emplace (stripViews[s]->isMasterStrip() ? -1 : stripViews[s]->shownTrack().engineTrackId, s);
        std::vector<std::unique_ptr<ChannelStripView>> next;
        for (std::size_t i = 0; i < shown.size(); ++i)
        {
            // A program that ends while the strips are made shows none of them.
            if (programIsEnding())
            {
                stripViews = std::move (next);
                // The row is incomplete, so its ids are forgotten and cannot pass for a finished
                // one in a later comparison.
                shownIds.clear();
                return;
            }
            const auto found = kept.find (ids[i]);
            // A strip already taken leaves a null pointer behind, so an id that occurs twice gets
            // a new strip the second time.
            if (found != kept.end() && stripViews[found->second] != nullptr)
                next.push_back (std::move (stripViews[found->second]));
            else
            {
                next.push_back (std::make_unique<ChannelStripView> (ChannelStripView::Context { mixer, meterState, edit, layout, chains }, shown[i]));
                next.back()->onReorderDrag = [this] (ChannelStripView& strip, const juce::MouseEvent& e, bool ended) { stripDragged (strip, e, ended); };
                row->addAndMakeVisible (*next.back());
            }
        }
        // Strips not carried over are destroyed here, which also takes them out of the row.
        stripViews = std::move (next);
        shownIds = ids;
    }
    // Both lists now have the same length and order. Kept strips learn of changed tracks here.
    for (std::size_t i = 0; i < shown.size(); ++i)
        stripViews[i]->setTrack (shown[i]);
    // No tracks and nothing loading: only the two lines that say so.
    scroller.setVisible (! (tracksState.tracks->empty() && ! tracksState.isLoading.get()));
    layOutStrips();
    repaint();
}

void MixerView::layOutStrips()
{
    // Leaves room for the horizontal scroll bar, and never goes below zero for a view that has no
    // size yet.
    const int height = std::max (0, scroller.getHeight() - scroller.getScrollBarThickness());
    const auto f = mixerLayout::stripRowFrames ((int) stripViews.size(), scroller.getWidth(), height,
                                                drops->minimumHeight (tracksState.tracks.get(), tracksState.masterTrack.get()));
    // A row wider than the scroller is what makes it scroll.
    row->setSize (f.rowWidth, height);
    for (std::size_t i = 0; i < stripViews.size(); ++i)
        stripViews[i]->setBounds (rect (f.strips[i]));
    drops->setVisible (f.showsDropArea);
    drops->setBounds (rect (f.dropArea));
}

// Carries one reorder from the first move to the release. The strip reports each move; the drag's
// state is kept here, since the row draws it over all strips.
void MixerView::stripDragged (ChannelStripView& strip, const juce::MouseEvent& e, bool ended)
{
    const auto count = (int) mixer.tracks->size();
    const auto at = mixer.stripIndexForEngineTrackId (strip.shownTrack().engineTrackId);
    const auto offset = (float) e.getDistanceFromDragStartX();
    // Begins on the first move, and only for a track in the mixer's list. The index found now
    // stays fixed for the whole drag.
    if (! drag.dragged && ! ended && at)
    {
        drag.dragged = (int) *at;
        draggedLook = strip.createComponentSnapshot (strip.getLocalBounds());
        strip.setAlpha (0.3f);
    }
    // Without a start, as for a track not in the list, later moves and the release end here.
    if (! drag.dragged)
        return;
    const int d = *drag.dragged;
    drag.offset = offset;
    // A list that changed under the drag keeps the last target and moves nothing.
    const bool inList = d >= 0 && d < count;
    if (inList)
        drag.dropIndex = mixerLayout::stripDropIndex (d, offset);
    if (ended)
    {
        // Outside the list the target is the strip's own index, so the test below sends no command
        // and the -1 is never used.
        const auto target = inList ? mixerLayout::stripReorderTarget (d, offset, count) : d;
        const auto trackId = inList ? mixer.tracks.get()[(std::size_t) d].id : -1;
        // The drag is cleared and the strip made solid again before the command, because
        // reordering changes the tracks and so can lead to a rebuild.
        drag = {};
        draggedLook = {};
        strip.setAlpha (1.0f);
        if (target != d)
            edit.reorderTrack (trackId, target);
    }
    row->repaint();
}

// The x of the line that marks where the strip will land, or nothing when there is no drag, when
// the strip would stay in place, or when the index lies outside the strips.
std::optional<float> MixerView::dropLineX() const
{
    if (! drag.dragged || ! drag.dropIndex || *drag.dropIndex == *drag.dragged || *drag.dropIndex < 0
        || *drag.dropIndex >= (int) stripViews.size())
        return std::nullopt;
    // The target's right side when the strip comes from its left, its left side otherwise.
    const auto& target = *stripViews[(std::size_t) *drag.dropIndex];
    const auto centre = (float) target.getBounds().getCentreX();
    // Half a pitch from the centre, on the side the strip will land: dragging 1 to 3 puts the line
    // right of strip 3, dragging 3 to 1 puts it left of strip 1.
    return centre + (*drag.dragged < *drag.dropIndex ? 1.0f : -1.0f) * (mixerLayout::stripPitch / 2.0f);
}

void MixerView::paintDrag (juce::Graphics& g)
{
    if (const auto x = dropLineX())
    {
        // Needs no check of its own: dropLineX has a value only when dropIndex is set and within
        // the strips.
        const auto& target = *stripViews[(std::size_t) *drag.dropIndex];
        g.setColour (theme::colours::accent);
        g.fillRect (juce::Rectangle<float> (*x - 1.0f, (float) target.getY(), 2.0f, (float) target.getHeight()));
    }
    // The dragged strip's copy follows the pointer, half transparent.
    if (drag.dragged && draggedLook.isValid())
    {
        g.setOpacity (0.5f);
        // The place is worked out from the index and the pitch, with margins of 6 and 4, not read
        // from the strip's bounds. A change to the row's layout has to be made here too.
        g.drawImageAt (draggedLook, 6 + juce::roundToInt ((float) *drag.dragged * mixerLayout::stripPitch + drag.offset), 4);
        g.setOpacity (1.0f);
    }
}

void MixerView::resized()
{
    // Comes first, because layOutStrips measures the scroller.
    scroller.setBounds (getLocalBounds());
    layOutStrips();
}

void MixerView::paint (juce::Graphics& g)
{
    g.fillAll (theme::colours::controlBackground);
    // The same condition hides the scroller in rebuild, so the text is not covered by an empty
    // row.
    if (tracksState.tracks->empty() && ! tracksState.isLoading.get())
    {
        // A band 60 high across the middle: 28 for the title, the remaining 32 for the line below
        // it.
        auto area = getLocalBounds().withSizeKeepingCentre (getWidth(), 60);
        g.setColour (theme::colours::secondaryLabel);
        g.setFont (theme::font (15.0f, theme::Weight::semibold));
        g.drawText ("No tracks loaded", area.removeFromTop (28), juce::Justification::centred, false);
        g.setFont (theme::font (11.0f));
        g.drawText ("Load a session to see tracks in the mixer", area, juce::Justification::centred, true);
    }
}

} // namespace korimbale
