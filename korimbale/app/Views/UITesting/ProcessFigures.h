#pragma once

#include <juce_core/juce_core.h>

namespace korimbale::uitesting
{
/** Milliseconds since this process started (the kernel's start time, so
    the loading of the program's libraries counts too); -1 when unknown. */
double millisecondsSinceProcessStart();

/** The memory this process holds now (its resident set), in MB; -1 when unknown. */
double residentMegabytes();

/** Of the resident set, what is mapped from the sound server's shared
    segments ("/dev/shm/jack-..."), in MB. Every JACK client holds the
    server's whole port segment resident, whatever it registers. */
double soundServerSharedMegabytes();

/** Notes the moment the program was asked to open files (its command line,
    or a later start handing them over), for the mark below. */
void markOpenRequest();

/** Logs, once for each new count of clips the arrangement shows, that the
    arrangement was drawn with them: "UITest: arrangement drawn: T tracks,
    C clips, M ms after the start, O ms after the open request, R MB, S MB
    of them the sound server's" (the open request's figure only once one was
    noted; the server's share only when it maps one). The program's bench
    starts the program on a session and reads this line. Test mode only. */
class DrawnMark
{
public:
    void drawn (size_t tracks, size_t clips);

private:
    size_t markedClips = 0;
};
} // namespace korimbale::uitesting
