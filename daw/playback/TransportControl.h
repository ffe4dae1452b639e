#pragma once
// The transport of an Edit: play, stop, record, position, loop range and
// looping, start position, and the playback context that makes it sound.
// Its persistent settings live in the Edit's TRANSPORT element: "loopStart",
// "loopEnd" (seconds), "loopRangeChosen" (false while the range is the one a
// new session starts with), "looping" and "startPosition" (seconds). A person's
// loop and position settings stay outside the undo history; while an undo
// step is held (a whole operation made one step) the loop range and the loop
// switch are part of that step.
#include "daw/model/TimeTypes.h"

#include <juce_data_structures/juce_data_structures.h>

#include <memory>

namespace daw
{

class Edit;
class EditPlaybackContext;
class GuideNotes;
class RenderGraph;

class TransportControl : private juce::ValueTree::Listener
{
public:
    // Message thread. Use getTransport(edit) to get the Edit's own one.
    explicit TransportControl (Edit&);
    ~TransportControl() override;

    Edit& edit;
    juce::ValueTree state;

    juce::CachedValue<bool> looping;
    juce::CachedValue<double> startPosition; // seconds

    //==============================================================================
    void play (bool justSendMMC = false);
    // The position stays where playback stopped.
    void stop (bool discardRecordings = false, bool clearDevices = false, bool canSendMMCStop = true);
    // Starts playing with recording on (after the Edit's count-in, when it has
    // one). Each armed wave input records a take into the recording folder;
    // when one can't be written the start is refused and nothing plays.
    juce::Result record (bool showWarning = false, bool allowRecordingIfNoInputsArmed = true);
    // Where audio takes are written (made when needed).
    void setRecordingFolder (const juce::File& f) { recordingFolder = f; }
    const juce::File& getRecordingFolder() const noexcept { return recordingFolder; }

    bool isPlaying() const;
    bool isRecording() const noexcept { return recording; }

    TimePosition getPosition() const;
    void setPosition (TimePosition);

    TimeRange getLoopRange() const;
    void setLoopRange (TimeRange);
    // The range a new session starts with, which no one chose: until a range
    // is set, isLoopRangeChosen() is false.
    void setDefaultLoopRange (TimeRange);
    // Whether the loop range was set (by a person, the assistant, a stem
    // import) rather than left at a new session's default. A range saved
    // before sessions kept the difference counts as chosen; no range at all
    // as not.
    bool isLoopRangeChosen() const;
    void setLooping (bool);

    //==============================================================================
    void ensureContextAllocated (bool alwaysReallocate = false);
    void freePlaybackContext();
    EditPlaybackContext* getCurrentPlaybackContext() const noexcept { return context.get(); }

    // Rebuilds the graph now (the Edit's change messages do it on their own).
    void restartPlayback();

    // Copies loop, click and tempo settings to the audio side.
    void pushStateToContext();

    // The guide notes of the Edit's tracks. They outlive the playback
    // context, so notes sounding when it goes still get their note-offs from
    // the next one.
    GuideNotes& getGuideNotes() noexcept { return *guideNotes; }

private:
    void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override;

    // Declared before the context: its graphs point at the guide notes.
    std::unique_ptr<GuideNotes> guideNotes;
    std::unique_ptr<EditPlaybackContext> context;
    double positionWithoutContext = 0.0;
    bool recording = false;
    juce::File recordingFolder;
};

// The Edit's transport, made and attached on first use (message thread),
// with the player of the Edit's guide notes.
TransportControl& getTransport (Edit&);
// Null while the Edit has no playback context.
EditPlaybackContext* getCurrentPlaybackContext (Edit&);
void restartPlayback (Edit&);

} // namespace daw
