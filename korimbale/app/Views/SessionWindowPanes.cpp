#include "SessionWindowPanes.h"

#include "../Utils/Log.h"
#include "OpenSessionView.h"
#include "Utils/Theme.h"

namespace korimbale
{
namespace
{
const juce::Colour secondary = theme::colours::secondaryLabel;

/** Until the arrangement editor is hosted: the session's tracks as the edit view model lists them. */
class InterimArrangementPane final : public juce::Component, private juce::ListBoxModel
{
public:
    explicit InterimArrangementPane (EditViewModel& e) : edit (e)
    {
        setComponentID ("session.arrangementPane");
        list.setComponentID ("session.window.tracks");
        list.setModel (this);
        list.setRowHeight (28);
        list.setColour (juce::ListBox::backgroundColourId, juce::Colour (0xff343434));
        addAndMakeVisible (list);
        tracksChanged = edit.tracks.subscribe ([this] (const std::vector<Track>&) {
            list.updateContent();
            repaint();
        });
        selectionChanged = edit.selectedTrackIndices.onChange ([this] (const auto&) { list.repaint(); });
    }
    ~InterimArrangementPane() override { list.setModel (nullptr); }

    void resized() override { list.setBounds (getLocalBounds()); }
    void paintOverChildren (juce::Graphics& g) override
    {
        if (! edit.tracks->empty())
            return;
        g.setColour (juce::Colours::white.withAlpha (0.35f));
        g.setFont (theme::font (13.0f));
        g.drawText ("No tracks yet: add one from the File menu", getLocalBounds(), juce::Justification::centred, true);
    }

private:
    int getNumRows() override { return (int) edit.tracks->size(); }
    void paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool) override
    {
        if (row < 0 || row >= (int) edit.tracks->size())
            return;
        const auto& t = edit.tracks.get()[(std::size_t) row];
        if (edit.selectedTrackIndices->count (row) > 0)
            g.fillAll (theme::colours::accent.withAlpha (0.35f));
        g.setColour (juce::Colours::white.withAlpha (0.85f));
        g.setFont (theme::font (13.0f));
        g.drawText (utf8 (t.name) + "  (" + utf8 (toText (t.type)) + ")", 12, 0, width - 24, height, juce::Justification::centredLeft, true);
    }
    void listBoxItemClicked (int row, const juce::MouseEvent& e) override
    {
        auto selected = e.mods.isCommandDown() ? edit.selectedTrackIndices.get() : std::set<std::int64_t>();
        selected.insert (row);
        edit.selectedTrackIndices = selected;
    }

    EditViewModel& edit;
    juce::ListBox list;
    Connection tracksChanged, selectionChanged;
};

/** Until the transport bar is hosted: play and stop, the position and the keyboard mode. */
class InterimTransportBar final : public juce::Component
{
public:
    explicit InterimTransportBar (SessionWindowModels& m) : models (m)
    {
        setComponentID ("session.transportPane");
        for (auto* b : { &play, &stop, &keyboard })
        {
            b->setWantsKeyboardFocus (false);
            b->setColour (juce::TextButton::buttonColourId, juce::Colour (0xff3a3a3a));
            addAndMakeVisible (*b);
        }
        play.setComponentID ("transport.playButton");
        stop.setComponentID ("transport.stopButton");
        keyboard.setComponentID ("transport.keyboardModeButton");
        keyboard.setClickingTogglesState (false);
        play.onClick = [this] { models.transport.play(); };
        stop.onClick = [this] { models.transport.stop(); };
        keyboard.onClick = [this] { models.edit.toggleMidiKeyboardMode(); };
        position.setComponentID ("transport.position");
        position.setFont (theme::font (13.0f, theme::Weight::medium));
        position.setColour (juce::Label::textColourId, juce::Colours::white);
        position.setJustificationType (juce::Justification::centred);
        addAndMakeVisible (position);
        connections += m.transport.changed.connect ([this] { update(); });
        connections += m.edit.isMidiKeyboardMode.onChange ([this] (bool) { update(); });
        update();
    }

    void paint (juce::Graphics& g) override { g.fillAll (theme::colours::sessionBackground); }
    void paintOverChildren (juce::Graphics& g) override
    {
        theme::drawSymbol (g, "play.fill", play.getBounds().toFloat(), 14.0f, models.transport.isPlaying ? theme::colours::accent : juce::Colours::white);
    }

    void resized() override
    {
        auto area = getLocalBounds().reduced (14, 6);
        play.setBounds (area.removeFromLeft (44));
        area.removeFromLeft (6);
        stop.setBounds (area.removeFromLeft (44));
        area.removeFromLeft (12);
        keyboard.setBounds (area.removeFromRight (150));
        position.setBounds (area.withSizeKeepingCentre (juce::jmin (area.getWidth(), 260), area.getHeight()));
    }

private:
    void update()
    {
        auto& t = models.transport;
        play.setButtonText (t.isPlaying ? "" : "");
        play.setToggleState (t.isPlaying, juce::dontSendNotification);
        stop.setButtonText ("Stop");
        keyboard.setButtonText (models.edit.isMidiKeyboardMode ? "Musical Typing: On" : "Musical Typing: Off");
        keyboard.setToggleState (models.edit.isMidiKeyboardMode, juce::dontSendNotification);
        position.setText (juce::String (t.currentBar.get()) + "." + juce::String (t.currentBeat.get()) + "." + juce::String (t.currentSixteenths.get() + 1)
                              + "    " + juce::String (t.currentTime.get(), 2) + " s    " + utf8 (t.timeSignature.get()),
                          juce::dontSendNotification);
        repaint();
    }

    SessionWindowModels& models;
    juce::TextButton play, stop, keyboard;
    juce::Label position;
    ConnectionBag connections;
};

/** Until the zoom controls are hosted: out and in, by the same steps as the keys. */
class InterimZoomControls final : public juce::Component
{
public:
    explicit InterimZoomControls (EditViewModel& e) : edit (e)
    {
        setComponentID ("session.zoomControls");
        zoomOut.setComponentID ("zoom.outButton");
        zoomIn.setComponentID ("zoom.inButton");
        for (auto* b : { &zoomOut, &zoomIn })
        {
            b->setWantsKeyboardFocus (false);
            b->setColour (juce::TextButton::buttonColourId, juce::Colour (0xff3a3a3a));
            addAndMakeVisible (*b);
        }
        zoomOut.onClick = [this] { edit.applyTimelineZoom (1.0f / 1.2f); };
        zoomIn.onClick = [this] { edit.applyTimelineZoom (1.2f); };
        level.setComponentID ("zoom.level");
        level.setColour (juce::Label::textColourId, secondary);
        level.setFont (theme::font (11.0f));
        addAndMakeVisible (level);
        zoomChanged = edit.zoomLevel.subscribe ([this] (float z) { level.setText (juce::String (z, 2) + "x", juce::dontSendNotification); });
    }
    void paintOverChildren (juce::Graphics& g) override
    {
        theme::drawSymbol (g, "minus", zoomOut.getBounds().toFloat(), 12.0f, juce::Colours::white);
        theme::drawSymbol (g, "plus", zoomIn.getBounds().toFloat(), 12.0f, juce::Colours::white);
    }
    void resized() override
    {
        auto area = getLocalBounds();
        zoomOut.setBounds (area.removeFromLeft (28));
        area.removeFromLeft (4);
        zoomIn.setBounds (area.removeFromLeft (28));
        area.removeFromLeft (8);
        level.setBounds (area);
    }

private:
    EditViewModel& edit;
    juce::TextButton zoomOut, zoomIn;
    juce::Label level;
    Connection zoomChanged;
};

/** Until the on-screen keyboard is hosted: the one key table drawn as keys. */
class InterimMusicalTypingView final : public juce::Component
{
public:
    InterimMusicalTypingView (MusicalTypingState& s, MusicalTypingController& c) : state (s),
                                                                                   controller (c)
    {
        setComponentID ("musicalTyping.keyboard");
        setWantsKeyboardFocus (false);
        stateChanged = state.changed.connect ([this] { repaint(); });
    }

    void paint (juce::Graphics& g) override
    {
        g.fillAll (juce::Colour (0xff1f1f1f));
        const auto keys = keyAreas();
        for (bool black : { false, true })
            for (const auto& [key, keyArea] : keys)
            {
                auto area = keyArea;
                if (key.isBlack != black)
                    continue;
                const bool held = state.activeMidiNotes->count (key.note + 12 * state.octaveOffset) > 0 || pressed == key.note;
                g.setColour (held ? theme::colours::accent : (black ? juce::Colour (0xff111111) : juce::Colour (0xffe8e8e8)));
                g.fillRoundedRectangle (area, 3.0f);
                g.setColour (juce::Colours::black.withAlpha (0.5f));
                g.drawRoundedRectangle (area, 3.0f, 1.0f);
                g.setColour (black || held ? juce::Colours::white : juce::Colours::black);
                g.setFont (theme::font (10.0f, theme::Weight::semibold));
                g.drawText (juce::String::charToString ((juce::juce_wchar) juce::CharacterFunctions::toUpperCase ((juce::juce_wchar) key.key)),
                            area.withTrimmedBottom (area.getHeight() - 18.0f).translated (0, area.getHeight() - 34.0f), juce::Justification::centred, false);
                g.setFont (theme::font (8.0f));
                g.drawText (juce::String (key.note + 12 * state.octaveOffset), area.removeFromBottom (14.0f), juce::Justification::centred, false);
            }
        g.setColour (secondary);
        g.setFont (theme::font (11.0f));
        g.drawText ("Octave " + juce::String (state.octaveOffset.get()) + "   Velocity " + juce::String (state.velocity.get()) + "   Bend "
                        + juce::String (state.pitchBend.get()) + "   Mod " + juce::String (state.modulation.get()) + "   Sustain "
                        + (state.isSustainOn ? "on" : "off"),
                    getLocalBounds().removeFromBottom (28).reduced (12, 0), juce::Justification::centredLeft, true);
        g.drawText ("Z X octave   C V velocity   1 2 3 bend   4-8 modulation   Tab sustain", getLocalBounds().removeFromTop (24).reduced (12, 0),
                    juce::Justification::centredLeft, true);
    }

    void mouseDown (const juce::MouseEvent& e) override
    {
        for (const auto& [key, area] : reversedKeyAreas())
            if (area.contains (e.position))
            {
                pressed = key.note;
                controller.panelNoteOn (key.note + 12 * state.octaveOffset);
                repaint();
                return;
            }
    }
    void mouseUp (const juce::MouseEvent&) override
    {
        if (pressed)
            controller.panelNoteOff (*pressed + 12 * state.octaveOffset);
        pressed.reset();
        repaint();
    }

private:
    std::vector<std::pair<MusicalTypingController::PlayingKey, juce::Rectangle<float>>> keyAreas() const
    {
        std::vector<std::pair<MusicalTypingController::PlayingKey, juce::Rectangle<float>>> out;
        auto area = getLocalBounds().toFloat().reduced (12.0f, 30.0f);
        int whites = 0;
        for (const auto& k : MusicalTypingController::keyTable())
            whites += k.isBlack ? 0 : 1;
        const float w = area.getWidth() / (float) whites;
        int white = 0;
        for (const auto& k : MusicalTypingController::keyTable())
        {
            if (k.isBlack)
                out.push_back ({ k, juce::Rectangle<float> (area.getX() + (float) white * w - w * 0.3f, area.getY(), w * 0.6f, area.getHeight() * 0.6f) });
            else
                out.push_back ({ k, juce::Rectangle<float> (area.getX() + (float) white++ * w, area.getY(), w - 2.0f, area.getHeight()) });
        }
        return out;
    }
    std::vector<std::pair<MusicalTypingController::PlayingKey, juce::Rectangle<float>>> reversedKeyAreas() const
    {
        auto keys = keyAreas();
        std::stable_partition (keys.begin(), keys.end(), [] (const auto& k) { return k.first.isBlack; });
        return keys;
    }

    MusicalTypingState& state;
    MusicalTypingController& controller;
    std::optional<int> pressed;
    Connection stateChanged;
};

class LaterPane final : public juce::Component
{
public:
    LaterPane (const juce::String& id, juce::String n) : name (std::move (n))
    {
        setComponentID (id);
        setTitle (name);
    }
    void paint (juce::Graphics& g) override
    {
        g.fillAll (juce::Colour (0xff2f2f2f));
        g.setColour (juce::Colours::white.withAlpha (0.25f));
        g.setFont (theme::font (12.0f));
        g.drawText (name, getLocalBounds(), juce::Justification::centred, true);
    }
    juce::String name;
};
} // namespace

namespace SessionWindowPanes
{
std::unique_ptr<juce::Component> makeArrangementPane (SessionWindowModels& models)
{
    return std::make_unique<InterimArrangementPane> (models.edit);
}

std::unique_ptr<juce::Component> makeTransportPane (SessionWindowModels& models)
{
    return std::make_unique<InterimTransportBar> (models);
}

std::unique_ptr<juce::Component> makeZoomControls (SessionWindowModels& models)
{
    return std::make_unique<InterimZoomControls> (models.edit);
}

std::unique_ptr<juce::Component> makeMusicalTypingView (SessionWindowModels& models, MusicalTypingController& controller)
{
    return std::make_unique<InterimMusicalTypingView> (models.typing, controller);
}

std::unique_ptr<juce::Component> makeMarkerLocationsView (SessionWindowModels&)
{
    return makeLaterPane ("markerLocations.list", "Marker list");
}

std::unique_ptr<juce::Component> makeLaterPane (const juce::String& componentId, const juce::String& name)
{
    return std::make_unique<LaterPane> (componentId, name);
}
} // namespace SessionWindowPanes

} // namespace korimbale
