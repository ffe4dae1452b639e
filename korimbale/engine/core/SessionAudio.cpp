/*
 * Answers in words why a file may not be used in place, or nothing for a regular file.
 */
#include "core/SessionAudio.h"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>

namespace zorvi
{
juce::String refusalInPlace (const juce::File& file)
{
    struct stat info
    {};
    // stat follows symbolic links, so a link is judged by its target.
    if (::stat (file.getFullPathName().toRawUTF8(), &info) != 0)
        return "it cannot be read: " + juce::String (std::strerror (errno));
    if (S_ISDIR (info.st_mode))
        return "it is a folder, not a file";
    if (! S_ISREG (info.st_mode))
        return "it is not a regular file (it is a device, a pipe or a socket), so it is not read";
    return {};
}
} // namespace zorvi
