/*
 * Measures the process from the kernel's /proc text files and turns the figures into a log line
 * when the arrangement is drawn with a new clip count. The process start is the common base: an
 * open request is kept as milliseconds since then, and the mark subtracts it from its own reading.
 * A figure that cannot be read comes back as -1, except the shared-segment sum, which is then 0.
 */
#include "ProcessFigures.h"

#include "../../Utils/Log.h"

#include <time.h>
#include <unistd.h>

#include <cctype>
#include <fstream>
#include <sstream>
#include <string>

namespace korimbale::uitesting
{
double millisecondsSinceProcessStart()
{
    // /proc/self/stat's 22nd field: the start in clock ticks after boot. The
    // command (2nd field) is in parentheses and may hold spaces: count from
    // its closing one.
    std::ifstream stat ("/proc/self/stat");
    std::string text ((std::istreambuf_iterator<char> (stat)), std::istreambuf_iterator<char>());
    const auto close = text.rfind (')');
    if (close == std::string::npos)
        return -1;
    // Two characters past the parenthesis the stream stands at field 3, so the loop drops fields 3
    // to 21 and the next read is field 22.
    std::istringstream fields (text.substr (close + 2));
    std::string skipped;
    for (int field = 3; field < 22; ++field)
        fields >> skipped;
    unsigned long long startTicks = 0;
    if (! (fields >> startTicks))
        return -1;
    timespec now {};
    if (clock_gettime (CLOCK_BOOTTIME, &now) != 0)
        return -1;
    const double ticksPerSecond = (double) sysconf (_SC_CLK_TCK);
    // With 100 ticks a second, a start at tick 100000 and a boot clock of 1000.5 s leave 0.5 s,
    // returned as 500.
    return ((double) now.tv_sec + (double) now.tv_nsec * 1.0e-9 - (double) startTicks / ticksPerSecond) * 1000.0;
}

double residentMegabytes()
{
    std::ifstream status ("/proc/self/status");
    std::string line;
    // The kernel gives this value in kB: 204800 becomes 200 MB.
    while (std::getline (status, line))
        if (line.rfind ("VmRSS:", 0) == 0)
            return std::atof (line.c_str() + 6) / 1024.0;
    return -1;
}

double soundServerSharedMegabytes()
{
    std::ifstream maps ("/proc/self/smaps");
    std::string line;
    bool inServerSegment = false;
    double kilobytes = 0;
    while (std::getline (maps, line))
    {
        // A mapping's heading starts with its address range, so a dash comes before the first
        // space; the hex digit alone would also match a detail line such as "Anonymous:".
        if (! line.empty() && std::isxdigit ((unsigned char) line[0]) && line.find ('-') != std::string::npos
            && line.find (' ') > line.find ('-'))
        {
            inServerSegment = line.find ("/dev/shm/jack-") != std::string::npos;
            continue;
        }
        if (inServerSegment && line.rfind ("Rss:", 0) == 0)
            kilobytes += std::atof (line.c_str() + 4);
    }
    return kilobytes / 1024.0;
}

namespace
{
// Written and read on the message thread only.
double openRequestMilliseconds = -1;
} // namespace

void markOpenRequest()
{
    openRequestMilliseconds = millisecondsSinceProcessStart();
}

void DrawnMark::drawn (size_t tracks, size_t clips)
{
    // Repaints with an unchanged count log nothing, and an empty arrangement leaves the mark
    // alone: counts of 10, 0, 10 log once.
    if (clips == 0 || clips == markedClips)
        return;
    markedClips = clips;
    const auto now = millisecondsSinceProcessStart();
    juce::String sinceRequest;
    if (openRequestMilliseconds >= 0 && now >= 0)
        sinceRequest = juce::String (juce::roundToInt (now - openRequestMilliseconds)) + " ms after the open request, ";
    juce::String serverShare;
    if (const auto shared = soundServerSharedMegabytes(); shared >= 0.5)
        serverShare = ", " + juce::String (juce::roundToInt (shared)) + " MB of them the sound server's";
    logLine ("UITest: arrangement drawn: " + juce::String ((int) tracks) + " tracks, " + juce::String ((int) clips) + " clips, "
             + juce::String (juce::roundToInt (now)) + " ms after the start, " + sinceRequest + juce::String (juce::roundToInt (residentMegabytes())) + " MB" + serverShare);
}
} // namespace korimbale::uitesting
