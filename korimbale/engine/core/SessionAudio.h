#pragma once
// Sound files a session takes in from outside (a sampler's sounds). The
// application copies every file it takes into the session's folder through
// one door of its own (it checks the file, copies it off the message thread
// within its bounds and leaves nothing of what it refuses); the engine hands
// such files to that door rather than copying them itself.
#include <juce_core/juce_core.h>

#include <functional>

namespace zorvi
{
/** Told of the file the session keeps (the copy in its folder): takes it and
    answers why it did not (empty when it did), so that the door removes the
    copy it made for nothing. Message thread. */
using SoundKept = std::function<juce::String (const juce::File& kept)>;
/** Told why nothing was taken: the file was refused or its copy stopped.
    Message thread. */
using SoundRefused = std::function<void (const juce::String& why)>;
/** The application's door: called on the message thread, it returns at once
    and later calls exactly one of the two, on the message thread. */
using SoundDoor = std::function<void (const juce::File& source, SoundKept kept, SoundRefused refused)>;

/** The door the application gave the engine, read each time a file comes in
    (it may be given after an editor opened, or taken back). Message thread. */
class SoundDoorSlot
{
public:
    void set (SoundDoor d) { door = std::move (d); }
    const SoundDoor& get() const noexcept { return door; }

private:
    SoundDoor door;
};

/** Why a file is not taken in where it lies, for an engine that has no door:
    only a regular file is (a device never ends, a named pipe blocks whoever
    opens it until someone writes). Looked at without being opened; empty
    when it may be taken. */
juce::String refusalInPlace (const juce::File& file);
} // namespace zorvi
