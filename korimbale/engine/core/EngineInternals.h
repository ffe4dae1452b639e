#pragma once
// Small helpers shared by the engine's core sources.
#include "daw/model/Edit.h"
#include "daw/model/Track.h"
#include "daw/model/Utf8Text.h"

#include "core/InputChecks.h"

#include <cmath>
#include <string>

namespace zorvi
{
/** A caller's text; bytes that are not well-formed UTF-8 read as the empty
    text, which no lookup matches and no name is set from. */
inline juce::String textOf (const char* s) { return daw::textOrEmpty (s); }
/** A caller's text for a log line, whatever its bytes. */
inline juce::String loggable (const char* s) { return s == nullptr ? juce::String() : daw::loggableText (s); }
inline juce::String loggable (const std::string& s) { return daw::loggableText (s); }
inline bool isEmptyText (const char* s) { return s == nullptr || *s == 0; }
inline std::string idText (const daw::Track& t) { return t.itemID.toString().toStdString(); }
inline bool isAuxTrack (const daw::Track& t) { return t.getTags().contains ("aux"); }
inline const char* boolText (bool b) { return b ? "true" : "false"; }

/** True once the program's message loop was told to stop (a quit, a
    SIGTERM, which tells it at once from a thread of its own): long work on
    the message thread, such as opening a session, gives up rather than hold
    the program's end. */
inline bool programIsEnding()
{
    const auto* messages = juce::MessageManager::getInstanceWithoutCreating();
    return messages != nullptr && messages->hasStopMessageBeenSent();
}

/** Which side of the engine a device, route or bus link is on: what comes
    into a track, or what leaves it. */
enum class Direction
{
    input,
    output
};
} // namespace zorvi
