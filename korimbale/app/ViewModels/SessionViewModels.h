#pragma once

#include "LibraryBrowserModel.h"
#include "MainWindowViewModel.h"
#include "MixerViewModel.h"
#include "MusicalTypingController.h"
#include "PromptViewModel.h"
#include "SelectionContextManager.h"
#include "TransportViewModel.h"

#include <optional>
#include <string>

namespace korimbale
{

class ZorviEngineManager;

/** The view models of one session window and their wiring to the engine.
    The window is made over them and shows them; only they reach the engine
    facade. Made unwired, so the window draws its first frame before any
    engine call; `wire` binds them once it has. */
class SessionViewModels
{
public:
    explicit SessionViewModels (ZorviEngineManager& engine);
    SessionViewModels (const SessionViewModels&) = delete;
    SessionViewModels& operator= (const SessionViewModels&) = delete;

    MainWindowViewModel layout;
    EditViewModel edit;
    TransportViewModel transport;
    /** Made without the engine; wired by `wire`. */
    MixerViewModel mixer;
    MusicalTypingState& typing = MusicalTypingState::shared();
    MusicalTypingController musicalTyping { edit, typing };
    PromptViewModel prompt;
    /** The library pane's plug-in catalogue. */
    LibraryBrowserModel library;

    /** Binds the transport, the mixer, the arrangement and the MIDI data to
        the engine, and the arrangement to the session's file. */
    void wire (std::optional<juce::File> sessionFile);
    /** Binds the assistant to the session's name and the arrangement's
        selection (again after a rename: the chats belong to the name). */
    void bindAssistant (std::optional<std::string> sessionName, SelectionContextManager* selection);
    /** Starts the mixer's meters when a mixer shows and the engine is up. */
    void updateMetersActive();

private:
    ZorviEngineManager& engine;
};

} // namespace korimbale
