#pragma once

#include <juce_core/juce_core.h>

namespace korimbale
{

/** What writes that a kill ended leave of a session, and their removal when
    the session is opened again. */
namespace SessionLeftovers
{
/** Removes the hidden files of replacements that no writer holds any more
    (a kill ended them): those of the session file and of its records beside
    it, and those of the copies in its "Audio" folder. Nothing else is
    touched: no other session's file, no file a person put there, no link,
    no write under way. Answers how many went. */
int removeTemporaries (const juce::File& sessionFile);
} // namespace SessionLeftovers

} // namespace korimbale
