#pragma once

#include <juce_core/juce_core.h>

namespace korimbale::uitesting
{
/** Milliseconds since this process started (the kernel's start time, so
    the loading of the program's libraries counts too); -1 when unknown. */
double millisecondsSinceProcessStart();

/** The memory this process holds now (its resident set), in MB; -1 when unknown. */
double residentMegabytes();

/** Logs, once for each new count of clips the arrangement shows, that the
    arrangement was drawn with them: "UITest: arrangement drawn: T tracks,
    C clips, M ms after the start, R MB". The program's bench starts the
    program on a session and reads this line. Test mode only. */
class DrawnMark
{
public:
    void drawn (size_t tracks, size_t clips);

private:
    size_t markedClips = 0;
};
} // namespace korimbale::uitesting
