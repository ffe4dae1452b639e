#include "daw/model/AtomicFile.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <random>
#include <vector>

namespace daw
{
namespace
{
const char* const tempMarker = "_temp";

bool isHexDigits (const juce::String& s)
{
    return s.isNotEmpty() && s.containsOnly ("0123456789abcdef");
}

/** Writes through a descriptor of our own, so the file can be flushed to the
    disk and kept locked until it is renamed. Buffered: the XML writers send
    many small pieces. */
class DescriptorOutputStream : public juce::OutputStream
{
public:
    explicit DescriptorOutputStream (int f) : fd (f) { pending.reserve (bufferSize); }

    bool write (const void* data, size_t numBytes) override
    {
        if (failed)
            return false;
        const auto* bytes = static_cast<const char*> (data);
        if (pending.size() + numBytes > bufferSize && ! drain())
            return false;
        if (numBytes >= bufferSize)
            return writeAll (bytes, numBytes);
        pending.insert (pending.end(), bytes, bytes + numBytes);
        position += (juce::int64) numBytes;
        return true;
    }

    void flush() override { drain(); }
    juce::int64 getPosition() override { return position; }

    bool setPosition (juce::int64 newPosition) override
    {
        if (! drain() || ::lseek (fd, (off_t) newPosition, SEEK_SET) < 0)
            return false;
        position = newPosition;
        return true;
    }

    /** Writes what is buffered; false once any write failed. */
    bool drain()
    {
        if (failed)
            return false;
        std::vector<char> out;
        out.swap (pending);
        pending.reserve (bufferSize);
        position -= (juce::int64) out.size();
        return out.empty() || writeAll (out.data(), out.size());
    }

    bool hasFailed() const noexcept { return failed; }

private:
    static constexpr size_t bufferSize = 1 << 16;

    bool writeAll (const char* bytes, size_t numBytes)
    {
        while (numBytes > 0)
        {
            const auto n = ::write (fd, bytes, numBytes);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
            {
                failed = true;
                return false;
            }
            bytes += n;
            numBytes -= (size_t) n;
            position += n;
        }
        return true;
    }

    int fd;
    std::vector<char> pending;
    juce::int64 position = 0;
    bool failed = false;
};

bool syncDescriptor (int fd)
{
    while (::fsync (fd) != 0)
        if (errno != EINTR)
            return false;
    return true;
}

bool sameFile (const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

/** A new temporary beside target, open, and locked for as long as it is
    open: the lock tells a running save's temporary from a dead one's. */
struct LockedTemporary
{
    juce::File file;
    int fd = -1;

    explicit LockedTemporary (const juce::File& target)
    {
        const auto folder = target.getParentDirectory();
        const auto prefix = "." + target.getFileNameWithoutExtension() + tempMarker;
        // Saves run on several threads and in several processes: each picks
        // its own random name, and O_EXCL settles a tie.
        std::random_device random;
        for (int attempt = 0; attempt < 32 && fd < 0; ++attempt)
        {
            const auto candidate = folder.getChildFile (prefix + juce::String::toHexString ((int) random()) + target.getFileExtension());
            const auto path = candidate.getFullPathName();
            const int f = ::open (path.toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
            if (f < 0)
            {
                if (errno == EEXIST)
                    continue;
                return;
            }
            // A cleaner may have taken the name between open and lock; only a
            // locked file that is still the one at the path is ours.
            struct stat opened, atPath;
            while (::flock (f, LOCK_EX) != 0 && errno == EINTR)
            {
            }
            if (::fstat (f, &opened) == 0 && ::lstat (path.toRawUTF8(), &atPath) == 0 && sameFile (opened, atPath))
            {
                file = candidate;
                fd = f;
                return;
            }
            ::close (f);
        }
    }

    ~LockedTemporary()
    {
        if (fd >= 0)
        {
            ::unlink (file.getFullPathName().toRawUTF8()); // a save that failed leaves nothing
            ::close (fd);
        }
    }

    LockedTemporary (const LockedTemporary&) = delete;
    LockedTemporary& operator= (const LockedTemporary&) = delete;

    /** After the rename the temporary's name is the target's: nothing to remove. */
    void renamed()
    {
        ::close (fd);
        fd = -1;
    }
};

bool syncFolderOf (const juce::File& target, const AtomicWriteSteps& steps)
{
    const int dir = ::open (target.getParentDirectory().getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0)
        return false;
    const bool ok = steps.syncFolder ? steps.syncFolder (dir) : syncDescriptor (dir);
    ::close (dir);
    return ok;
}
} // namespace

bool isTemporaryOf (const juce::File& candidate, const juce::File& target)
{
    if (candidate.getParentDirectory() != target.getParentDirectory())
        return false;
    const auto name = candidate.getFileName();
    const auto prefix = "." + target.getFileNameWithoutExtension() + tempMarker;
    const auto suffix = target.getFileExtension();
    if (name.length() <= prefix.length() + suffix.length() || ! name.startsWith (prefix) || ! name.endsWith (suffix))
        return false;
    return isHexDigits (name.substring (prefix.length(), name.length() - suffix.length()));
}

bool isTemporaryFile (const juce::File& candidate)
{
    const auto name = candidate.getFileName();
    if (! name.startsWithChar ('.'))
        return false;
    auto base = name.substring (1);
    if (const int dot = base.lastIndexOfChar ('.'); dot >= 0)
        base = base.substring (0, dot);
    const int marker = base.lastIndexOf (tempMarker);
    return marker >= 0 && isHexDigits (base.substring (marker + (int) std::strlen (tempMarker)));
}

int removeStaleTemporaries (const juce::File& target)
{
    const auto folder = target.getParentDirectory();
    if (target == juce::File() || ! folder.isDirectory())
        return 0;
    juce::Array<juce::File> candidates;
    for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFiles))
        if (isTemporaryOf (entry.getFile(), target))
            candidates.add (entry.getFile());
    int removed = 0;
    for (const auto& file : candidates)
    {
        const auto path = file.getFullPathName();
        const int fd = ::open (path.toRawUTF8(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
        if (fd < 0)
            continue;
        // The lock is free only when the writer is gone: a save in progress,
        // in this process or another, keeps its temporary.
        struct stat opened, atPath;
        if (::fstat (fd, &opened) == 0 && S_ISREG (opened.st_mode) && ::flock (fd, LOCK_EX | LOCK_NB) == 0
            && ::lstat (path.toRawUTF8(), &atPath) == 0 && sameFile (opened, atPath) && ::unlink (path.toRawUTF8()) == 0)
            ++removed;
        ::close (fd);
    }
    return removed;
}

bool replaceFileAtomically (const juce::File& target, const FileFiller& fill, const AtomicWriteSteps& steps)
{
    if (target == juce::File() || target.isDirectory() || ! fill)
        return false;
    if (! target.getParentDirectory().createDirectory())
        return false;
    removeStaleTemporaries (target);

    LockedTemporary temp (target);
    if (temp.fd < 0)
        return false;
    {
        DescriptorOutputStream out (temp.fd);
        if (! fill (out) || ! out.drain() || out.hasFailed())
            return false;
    }
    if (! (steps.syncFile ? steps.syncFile (temp.fd) : syncDescriptor (temp.fd)))
        return false;
    if (::rename (temp.file.getFullPathName().toRawUTF8(), target.getFullPathName().toRawUTF8()) != 0)
        return false;
    temp.renamed();
    return syncFolderOf (target, steps);
}
} // namespace daw
