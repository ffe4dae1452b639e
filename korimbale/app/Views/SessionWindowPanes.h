#pragma once

#include "../ViewModels/EditViewModel.h"
#include "../ViewModels/MainWindowViewModel.h"
#include "../ViewModels/MixerViewModel.h"
#include "../ViewModels/MusicalTypingController.h"
#include "../ViewModels/PromptViewModel.h"
#include "../ViewModels/SelectionContextManager.h"
#include "../ViewModels/TransportViewModel.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace korimbale
{

/** What the panes of one session window are made from: the window's own
    view models. */
struct SessionWindowModels
{
    MainWindowViewModel& layout;
    EditViewModel& edit;
    TransportViewModel& transport;
    MusicalTypingState& typing;
    bool testMode = false;
    /** The window's mixer: the master lane and row show its master track. */
    MixerViewModel* mixer = nullptr;
};

/** The seams where the session window takes its panes. Each is one
    function, so a pane that is built elsewhere replaces the interim one by
    changing that function alone. */
namespace SessionWindowPanes
{
/** The arrangement (the middle of the window). */
std::unique_ptr<juce::Component> makeArrangementPane (SessionWindowModels& models);
/** The selection context of the arrangement pane made above (none for
    another component). */
SelectionContextManager* selectionContextOf (juce::Component& arrangementPane);
/** The transport bar under the title band. */
std::unique_ptr<juce::Component> makeTransportPane (SessionWindowModels& models);
/** The zoom buttons of the bottom bar. */
std::unique_ptr<juce::Component> makeZoomControls (SessionWindowModels& models);
/** The on-screen keyboard of the "Musical Typing" panel. */
std::unique_ptr<juce::Component> makeMusicalTypingView (SessionWindowModels& models, MusicalTypingController& controller);
/** The content of the "Marker Locations" window. */
std::unique_ptr<juce::Component> makeMarkerLocationsView (SessionWindowModels& models);
/** The assistant panel over the window's prompt view model. */
std::unique_ptr<juce::Component> makeAssistantPane (SessionWindowModels& models, PromptViewModel& prompt);
/** The mixer page over the window's mixer (the whole column, or docked under the arrangement). */
std::unique_ptr<juce::Component> makeMixerPane (SessionWindowModels& models, const juce::String& componentId);
/** A pane whose view comes later (mixer, piano roll, assistant): empty, with its name. */
std::unique_ptr<juce::Component> makeLaterPane (const juce::String& componentId, const juce::String& name);
} // namespace SessionWindowPanes

} // namespace korimbale
