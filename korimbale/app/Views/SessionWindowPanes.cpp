/*
 * Builds the panes of the session window and hands them out as plain components, so the caller
 * depends on none of their concrete types. Small wrapper classes give a view its component id and
 * stretch it over the pane, while the factories below pick the parts each one needs from
 * SessionWindowModels. The wrappers keep references into those models and do not own them, so the
 * models must outlive the panes. The mixer is the optional part: without it the arrangement is not
 * connected to one and the mixer page becomes a placeholder.
 */
#include "SessionWindowPanes.h"

#include "Editor/ArrangementPane.h"
#include "Mixer/MixerView.h"

#include "../Utils/Log.h"
#include "../ViewModels/ArrangementDrops.h"
#include "Browser/BrowserView.h"
#include "OpenSessionView.h"
#include "Editor/TimelineViews.h"
#include "Transport/MusicalTypingView.h"
#include "Transport/TransportViews.h"
#include "Utils/Theme.h"
#include "Conversation/Prompt/PromptPanelWiring.h"
#include "../Config/APIConfig.h"
#include "../Services/AuthenticationService.h"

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
    HostedArrangementPane (EditViewModel& e, MainWindowViewModel& layout, MixerViewModel* mixer, bool testMode) : edit (e),
                                                                                                                  pane (e, testMode)
    {
        setComponentID ("session.arrangementPane");
        pane.setMainWindowModel (layout);
        // The mixer may be null; the arrangement then works without observing one.
        if (mixer != nullptr)
            pane.arrangementState().observe (*mixer);
        addAndMakeVisible (pane);
    }

    void resized() override { pane.setBounds (getLocalBounds()); }
    // The reference points into the pane's own state and is valid only as long as this component
    // lives.
    SelectionContextManager& selectionContext() noexcept { return pane.arrangementState().selectionManager; }

    // JUCE looks for a target from the component under the mouse upwards, so a part of the editor
    // that accepts the drag is found before this pane. Only a payload of the structure type counts
    // here; other drags are left to targets further up.
    bool isInterestedInDragSource (const SourceDetails& details) override
    {
        return BrowserView::dragPayload (details.description, StructureDragItem::dragType).has_value();
    }
    void itemDropped (const SourceDetails& details) override
    {
        // The payload is read again from the description, since nothing is kept from the interest
        // check. If it does not decode, the drop changes nothing.
        if (auto payload = BrowserView::dragPayload (details.description, StructureDragItem::dragType))
            (void) ArrangementDrops::dropStructure (*payload, edit);
    }

private:
    EditViewModel& edit;
    ArrangementPane pane;
};

/** The transport row over the window's transport view model. */
class TransportPane final : public juce::Component
{
public:
    explicit TransportPane (SessionWindowModels& m) : controls (m.transport, m.edit),
                                                      row (m.edit, controls)
    {
        setComponentID ("session.transportPane");
        // The captures bind the layout model itself rather than the constructor's parameter, which
        // these callbacks outlive. Reading and writing go to the same isMixerVisible value, so the
        // row needs no page state of its own from here.
        row.isMixerVisible = [&layout = m.layout] { return layout.isMixerVisible.get(); };
        row.onShowPage = [&layout = m.layout] (bool showMixer) { layout.isMixerVisible = showMixer; };
        addAndMakeVisible (row);
    }
    void resized() override { row.setBounds (getLocalBounds()); }

private:
    // Must stay declared before the row: members are built in this order and destroyed in reverse,
    // and the row is constructed with a reference to these controls.
    TransportViewModelControls controls;
    TransportRowView row;
};

// Wraps the zoom controls, which work directly on the edit view model.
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

/** The mixer page as a pane of the window. */
class MixerPane final : public juce::Component
{
public:
    // Dereferences the mixer without a check, so the caller must have ruled out null, as
    // makeMixerPane does.
    MixerPane (SessionWindowModels& m, const juce::String& id) : view (*m.mixer, m.edit, m.layout)
    {
        setComponentID (id);
        addAndMakeVisible (view);
    }
    void resized() override { view.setBounds (getLocalBounds()); }

private:
    MixerView view;
};

// A placeholder that shows its name in the centre, shortened with an ellipsis when the pane is too
// narrow. It holds no model.
class LaterPane final : public juce::Component
{
public:
    LaterPane (const juce::String& id, juce::String n) : name (std::move (n))
    {
        setComponentID (id);
        // The title is what accessibility clients read out, as the painted text is invisible to
        // them.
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
    return std::make_unique<HostedArrangementPane> (models.edit, models.layout, models.mixer, models.testMode);
}

SelectionContextManager* selectionContextOf (juce::Component& arrangementPane)
{
    // The factory returns a plain component, so the concrete type is recovered here. Any other
    // component gives null, which callers must handle; a non-null result belongs to the pane and
    // dies with it.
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
    // A note off that comes after the session window closed finds no controller and does nothing.
    const auto weak = controller.weakReference();
    // Both callbacks carry their own copy of the weak reference and test it at each note, so the
    // view never keeps the controller alive.
    return std::make_unique<MusicalTypingView> (
        models.typing,
        [weak] (int note) {
            if (auto* c = weak.get())
                c->panelNoteOn (note);
        },
        [weak] (int note) {
            if (auto* c = weak.get())
                c->panelNoteOff (note);
        });
}

std::unique_ptr<juce::Component> makeMarkerLocationsView (SessionWindowModels& models)
{
    return std::make_unique<MarkerLocationsView> (models.edit);
}

std::unique_ptr<juce::Component> makeAssistantPane (SessionWindowModels& models, PromptViewModel& prompt)
{
    auto& auth = AuthenticationService::shared();
    // Who is signed in is read here, on the message thread; the fetch only carries it.
    FetchChatSessions fetch = []() -> std::function<ChatHistoryService::Result<std::vector<ChatSession>>()> {
        // Fetching has two stages: this outer function checks the account service and gathers what
        // the request needs, and the function it returns does the request. Without an account
        // service that second function still exists but yields an error with a readable message,
        // so the panel handles it like any failed fetch.
        if (! AuthenticationService::shared().hasAccountService())
            return [] {
                return ChatHistoryService::ChatHistoryError (ChatHistoryService::ChatHistoryError::Kind::requestFailed,
                                                             "Stored chats are kept by an account service, which this build does not have.");
            };
        // The service is built anew for each fetch, so a later call picks up a changed user.
        // Shared ownership lets the returned function be copied, as std::function requires, and
        // keeps the service alive until the last copy is gone.
        auto history = std::make_shared<const ChatHistoryService> (APIConfig::shared().baseURL(), AuthenticationService::shared().currentUser.get(),
                                                                   CurlHttpClient::shared());
        return [history] { return history->fetchSessions (20, 0); };
    };
    auto panel = std::make_unique<PromptView> (promptPanelBindings (prompt, models.layout, auth.isAuthenticated, std::move (fetch)));
    return panel;
}

std::unique_ptr<juce::Component> makeMixerPane (SessionWindowModels& models, const juce::String& componentId)
{
    // The placeholder takes the requested component id, so a lookup by id finds a pane with or
    // without a mixer.
    if (models.mixer == nullptr)
        return std::make_unique<LaterPane> (componentId, "Mixer");
    return std::make_unique<MixerPane> (models, componentId);
}

std::unique_ptr<juce::Component> makeLaterPane (const juce::String& componentId, const juce::String& name)
{
    return std::make_unique<LaterPane> (componentId, name);
}
} // namespace SessionWindowPanes

} // namespace korimbale
