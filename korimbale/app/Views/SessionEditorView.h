#pragma once

#include "../Engine/ZorviEngineManager.h"
#include "../Models/SessionInfo.h"
#include "Editor/ArrangementPane.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace korimbale
{

/** The open session until the full session window takes its place: a title
    band with the session's name, play and stop, the zoom and a way back to
    the start screen, over the arrangement editor. It owns the session's
    edit view model and the arrangement's state and wires them to the engine. */
class SessionEditorView final : public juce::Component,
                                private juce::Timer
{
public:
    SessionEditorView (ZorviEngineManager& engine, SessionInfo session, bool uiTesting);
    ~SessionEditorView() override;

    std::function<void()> onCloseSession;

    void paint (juce::Graphics& g) override;
    void resized() override;
    bool keyPressed (const juce::KeyPress& key) override;
    bool keyStateChanged (bool isKeyDown) override;
    void parentHierarchyChanged() override;

    void togglePlayback();
    EditViewModel& editViewModel() noexcept { return *viewModel; }

private:
    void showPlaying (bool playing);
    /** Gives the arrangement the keyboard once the window shows it, unless
        something else of the window has it. */
    void timerCallback() override;
    int focusAttempts = 0;

    ZorviEngineManager& engine;
    SessionInfo session;
    std::unique_ptr<EditViewModel> viewModel;
    std::unique_ptr<ArrangementPane> arrangement;
    juce::Label title;
    juce::TextButton playButton { "Play" }, zoomOutButton { "-" }, zoomInButton { "+" }, closeButton { "Close Session" };
    /** Space is held: its auto-repeats do not toggle the transport again. */
    bool spaceHeld = false;
    ConnectionBag connections;
};

} // namespace korimbale
