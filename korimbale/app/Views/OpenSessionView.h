#pragma once

#include "../Models/SessionInfo.h"
#include "../ViewModels/EditViewModel.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace korimbale
{

/** What the window shows while a session is open, until the arrangement
    editor takes its place: the session's name and its tracks as the
    engine's timeline lists them, and a way back to the start screen. */
class OpenSessionView final : public juce::Component
{
public:
    /** Over the edit view model's mirror of the engine's timeline. */
    OpenSessionView (EditViewModel& edit, SessionInfo session);
    ~OpenSessionView() override;

    std::function<void()> onCloseSession;

    void paint (juce::Graphics& g) override;
    void resized() override;

    /** "name (type)" of each track of a timeline document, in order. */
    static juce::StringArray trackLines (const std::string& timeline);

private:
    void showTimeline (const std::string& timeline);

    SessionInfo session;
    juce::Label title, tracksHeading;
    juce::TextButton closeButton { "Close Session" };
    juce::ListBox trackList;
    juce::StringArray tracks;
    class Model;
    std::unique_ptr<Model> model;
    Connection timelineChanged;
};

} // namespace korimbale
