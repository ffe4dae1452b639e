#pragma once

#include <juce_events/juce_events.h>

namespace korimbale
{

/** True once the program's message loop was told to stop: a quit, or a
    SIGTERM, whose watcher tells the loop at once from a thread of its own.
    Long work on the message thread that a session's open runs (the window's
    rows and lanes for each track, the strips read back, the routing read for
    each track) and the work such an open posts ask this between their steps
    and give up, leaving the engine and the files as they are: the window
    goes with the program, and the program's end does not wait for it. */
inline bool programIsEnding()
{
    const auto* messages = juce::MessageManager::getInstanceWithoutCreating();
    return messages != nullptr && messages->hasStopMessageBeenSent();
}

} // namespace korimbale
