#pragma once

#include <functional>

namespace korimbale::threadRule
{

/** True on the message thread, and anywhere while no message manager exists
    (a headless tool or a test without a message loop has no such thread). */
bool onMessageThreadOrNone();

/** Called when state changes on another thread than the message thread:
    by default a debug assertion with a log line naming `where`. */
void reportOffMessageThread (const char* where);

/** Replaces what a report does (an empty function restores the default);
    returns the one it replaced, so a test can put it back. */
using Reporter = std::function<void (const char* where)>;
Reporter setReporter (Reporter reporter);

} // namespace korimbale::threadRule
