#include "SessionWindowPanes.h"

#include "Editor/ArrangementPane.h"

#include "../Utils/Log.h"
#include "../ViewModels/ArrangementDrops.h"
#include "Browser/BrowserView.h"
#include "OpenSessionView.h"
#include "Editor/TimelineViews.h"
#include "Transport/TransportViews.h"
#include "Utils/Theme.h"

namespace korimbale
{
namespace
{
const juce::Colour secondary = theme::colours::secondaryLabel;

/** The arrangement editor as the window's middle pane. A saved structure
    dropped anywhere on it that no part of the editor takes replaces the
    section markers. */
class HostedArrangementPane final : public juce::Component, public juce::DragAndDropTarget
{
public:
    HostedArrangementPane (EditViewModel& e, bool testMode) : edit (e),
                                                              pane (e, testMode)
    {
        setComponentID ("session.arrangementPane");
        addAndMakeVisible (pane);
    }

    void resized() override { pane.setBounds (getLocalBounds()); }
    SelectionContextManager& selectionContext() noexcept { return pane.arrangementState().selectionManager; }

    bool isInterestedInDragSource (const SourceDetails& details) override
    {
        return BrowserView::dragPayload (details.description, StructureDragItem::dragType).has_value();
    }
    void itemDropped (const SourceDetails& details) override
    {
        if (auto payload = BrowserView::dragPayload (details.description, StructureDragItem::dragType))
            (void) ArrangementDrops::dropStructure (*payload, edit);
    }

private:
    EditViewModel& edit;
    ArrangementPane pane;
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

/** The transport row over the window's transport view model. */
class TransportPane final : public juce::Component
{
public:
    explicit TransportPane (SessionWindowModels& m) : controls (m.transport, m.edit),
                                                      row (m.edit, controls)
    {
        setComponentID ("session.transportPane");
        row.isMixerVisible = [&layout = m.layout] { return layout.isMixerVisible.get(); };
        row.onShowPage = [&layout = m.layout] (bool showMixer) { layout.isMixerVisible = showMixer; };
        addAndMakeVisible (row);
    }
    void resized() override { row.setBounds (getLocalBounds()); }

private:
    TransportViewModelControls controls;
    TransportRowView row;
};

class ZoomPane final : public juce::Component
{
public:
    explicit ZoomPane (EditViewModel& e) : zoom (e)
    {
        setComponentID ("session.zoomControls");
        addAndMakeVisible (zoom);
    }
    void resized() override { zoom.setBounds (getLocalBounds()); }

private:
    ZoomControlsView zoom;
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
    return std::make_unique<HostedArrangementPane> (models.edit, models.testMode);
}

SelectionContextManager* selectionContextOf (juce::Component& arrangementPane)
{
    if (auto* hosted = dynamic_cast<HostedArrangementPane*> (&arrangementPane))
        return &hosted->selectionContext();
    return nullptr;
}

std::unique_ptr<juce::Component> makeTransportPane (SessionWindowModels& models)
{
    return std::make_unique<TransportPane> (models);
}

std::unique_ptr<juce::Component> makeZoomControls (SessionWindowModels& models)
{
    return std::make_unique<ZoomPane> (models.edit);
}

std::unique_ptr<juce::Component> makeMusicalTypingView (SessionWindowModels& models, MusicalTypingController& controller)
{
    return std::make_unique<InterimMusicalTypingView> (models.typing, controller);
}

std::unique_ptr<juce::Component> makeMarkerLocationsView (SessionWindowModels& models)
{
    return std::make_unique<MarkerLocationsView> (models.edit);
}

std::unique_ptr<juce::Component> makeLaterPane (const juce::String& componentId, const juce::String& name)
{
    return std::make_unique<LaterPane> (componentId, name);
}
} // namespace SessionWindowPanes

} // namespace korimbale
