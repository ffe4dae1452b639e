/*
 * Reads whole files up to a size limit and refuses folders, devices, pipes and sockets. check and
 * read share judge, the first on what the path names, the second on the descriptor it has opened,
 * and failures come back as a juce::Result whose text names the file. setAside renames a file
 * within its folder, which frees its old name.
 */
#include "RegularFile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace korimbale::RegularFile
{
namespace
{
juce::String quoted (const juce::File& file)
{
    return "\"" + file.getFullPathName() + "\"";
}

// The type is tested before the size, because st_size tells the length of the content only for a
// regular file. A file of exactly maximumBytes passes.
juce::Result judge (const juce::File& file, const struct stat& info, std::uint64_t maximumBytes)
{
    if (S_ISDIR (info.st_mode))
        return juce::Result::fail (quoted (file) + " is a folder, not a file");
    if (! S_ISREG (info.st_mode))
        return juce::Result::fail (quoted (file) + " is not a regular file (it is a device, a pipe or a socket), so it is not read");
    if ((std::uint64_t) info.st_size > maximumBytes)
        return juce::Result::fail (quoted (file) + " holds " + sizeText ((std::uint64_t) info.st_size) + ", more than the " + sizeText (maximumBytes)
                                   + " such a file may have");
    return juce::Result::ok();
}
} // namespace

juce::String sizeText (std::uint64_t bytes)
{
    // Only whole multiples are shortened: 2097152 gives "2 MB", 2097153 gives "2097153 bytes".
    if (bytes >= (std::uint64_t (1) << 20) && bytes % (std::uint64_t (1) << 20) == 0)
        return juce::String ((juce::int64) (bytes >> 20)) + " MB";
    return juce::String ((juce::int64) bytes) + " bytes";
}

juce::Result check (const juce::File& file, std::uint64_t maximumBytes)
{
    struct stat info
    {};
    if (::stat (file.getFullPathName().toRawUTF8(), &info) != 0)
        return juce::Result::fail (quoted (file) + " cannot be read: " + juce::String (std::strerror (errno)));
    return judge (file, info, maximumBytes);
}

juce::Result read (const juce::File& file, std::uint64_t maximumBytes, std::string& bytes)
{
    // Emptied here and again after a failure, so the caller gets the whole content or nothing,
    // never a part.
    bytes.clear();
    // O_NONBLOCK: opening a named pipe would otherwise wait for a writer.
    const int fd = ::open (file.getFullPathName().toRawUTF8(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return juce::Result::fail (quoted (file) + " cannot be read: " + juce::String (std::strerror (errno)));
    struct stat info
    {};
    // fstat looks at the file already open, so the file judged is the one read, even if the path
    // is replaced meanwhile.
    auto result = ::fstat (fd, &info) == 0 ? judge (file, info, maximumBytes) : juce::Result::fail (quoted (file) + " cannot be read");
    if (result.wasOk())
    {
        bytes.reserve ((std::size_t) info.st_size);
        char buffer[1 << 16];
        for (;;)
        {
            const auto n = ::read (fd, buffer, sizeof (buffer));
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
            {
                result = juce::Result::fail (quoted (file) + " cannot be read: " + juce::String (std::strerror (errno)));
                break;
            }
            if (n == 0)
                break;
            // The file may have grown since fstat. Testing before the append keeps bytes within
            // maximumBytes.
            if (bytes.size() + (std::size_t) n > maximumBytes)
            {
                result = juce::Result::fail (quoted (file) + " grew past the " + sizeText (maximumBytes) + " such a file may have while it was read");
                break;
            }
            bytes.append (buffer, (std::size_t) n);
        }
    }
    ::close (fd);
    if (result.failed())
        bytes.clear();
    return result;
}

// movedTo is set before the rename is tried, so it names a moved file only when the result is ok.
juce::Result setAside (const juce::File& file, juce::Time when, juce::File& movedTo)
{
    const auto stem = file.getFileNameWithoutExtension() + " (unreadable " + when.formatted ("%Y-%m-%d %H.%M.%S");
    movedTo = file.getSiblingFile (stem + ")" + file.getFileExtension());
    // rename would replace an existing file, so a free name is looked for first. If "a (unreadable
    // T).json" is taken, the next tried is "a (unreadable T 2).json".
    for (int n = 2; movedTo.exists(); ++n)
        movedTo = file.getSiblingFile (stem + " " + juce::String (n) + ")" + file.getFileExtension());
    if (::rename (file.getFullPathName().toRawUTF8(), movedTo.getFullPathName().toRawUTF8()) != 0)
        return juce::Result::fail (quoted (file) + " could not be moved aside: " + juce::String (std::strerror (errno)));
    return juce::Result::ok();
}

} // namespace korimbale::RegularFile
