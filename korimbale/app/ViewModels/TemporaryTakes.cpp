/*
 * Maps each path to the device and inode number its file had when recorded, and compares the two
 * again before deleting anything. made() adds entries, holds() only compares, and remove(),
 * removeAll() and the destructor take entries out. One mutex guards the map, and the file system
 * calls run outside it. createExclusively() writes a new file without recording it, so a caller
 * that wants it tracked calls made() afterwards.
 */
#include "TemporaryTakes.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace korimbale::generatedAudio
{

TemporaryTakes::~TemporaryTakes()
{
    removeAll();
}

TemporaryTakes& TemporaryTakes::shared()
{
    static TemporaryTakes takes;
    return takes;
}

bool TemporaryTakes::identityOf (const std::string& path, Identity& out)
{
    struct stat s
    {};
    // The name itself, never what a link there points to.
    if (::lstat (path.c_str(), &s) != 0 || ! S_ISREG (s.st_mode))
        return false;
    out = { (std::uint64_t) s.st_dev, (std::uint64_t) s.st_ino };
    return true;
}

void TemporaryTakes::made (const juce::File& file)
{
    const auto path = file.getFullPathName().toStdString();
    Identity identity;
    if (! identityOf (path, identity))
        return;
    const std::lock_guard held (lock);
    files.insert_or_assign (path, identity);
}

bool TemporaryTakes::holds (const juce::File& file) const
{
    const auto path = file.getFullPathName().toStdString();
    Identity now;
    if (! identityOf (path, now))
        return false;
    const std::lock_guard held (lock);
    const auto found = files.find (path);
    return found != files.end() && found->second == now;
}

bool TemporaryTakes::remove (const juce::File& file)
{
    const auto path = file.getFullPathName().toStdString();
    Identity recorded;
    {
        const std::lock_guard held (lock);
        const auto found = files.find (path);
        if (found == files.end())
            return false;
        recorded = found->second;
        // Forgotten before the disk is checked, so a second call for this path returns false even
        // if the unlink below failed.
        files.erase (found);
    }
    Identity now;
    return identityOf (path, now) && now == recorded && ::unlink (path.c_str()) == 0;
}

void TemporaryTakes::removeAll()
{
    std::map<std::string, Identity> all;
    {
        const std::lock_guard held (lock);
        // The swap empties the map in one step, so the deletes run without holding the lock.
        all.swap (files);
    }
    for (const auto& [path, recorded] : all)
    {
        Identity now;
        if (identityOf (path, now) && now == recorded)
            (void) ::unlink (path.c_str());
    }
}

std::size_t TemporaryTakes::size() const
{
    const std::lock_guard held (lock);
    return files.size();
}

int createExclusively (const juce::File& target, const char* data, std::size_t size)
{
    const auto path = target.getFullPathName().toStdString();
    // O_EXCL refuses a name that is taken, a dangling link there included.
    const int fd = ::open (path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return errno;
    int error = 0;
    for (std::size_t done = 0; done < size && error == 0;)
    {
        // A write may take only part: with size 1000 and n 600, the next call offers the last 400
        // bytes. EINTR changes neither done nor error, so the same bytes are tried again.
        const auto n = ::write (fd, data + done, size - done);
        if (n > 0)
            done += (std::size_t) n;
        else if (n == 0)
            error = EIO;
        else if (errno != EINTR)
            error = errno;
    }
    // A failing close also counts as a failed write, but an earlier error is kept.
    if (::close (fd) != 0 && error == 0)
        error = errno;
    if (error != 0)
        ::unlink (path.c_str());
    return error;
}

} // namespace korimbale::generatedAudio
