/*
 * Replaces files by writing a locked hidden file beside the target and renaming it over the
 * target, with a flush before and after the rename. A FileReplacement carries one write from
 * constructor through write to commit or keepUnderHiddenName, and its descriptor, which holds the
 * lock, marks it as live. The clean-up functions recognise hidden files by name and use the same
 * lock to tell an abandoned file from one still being written. The flush steps are shared by the
 * whole program behind a mutex.
 */
#include "AtomicFile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <random>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace korimbale
{
namespace
{
// The constructor builds names with this marker and both name checks look for it, so a change here
// makes leftovers written under the old marker unrecognisable.
const char* const tempMarker = "_temp";
constexpr int hexDigits = 8;

std::mutex stepsLock;
// Takes no lock itself; callers hold stepsLock while they use the reference.
AtomicWriteSteps& currentSteps()
{
    static AtomicWriteSteps steps;
    return steps;
}

// Hands out a copy, so the steps run without the mutex held and a swap by setAtomicWriteSteps does
// not alter a commit already under way.
AtomicWriteSteps stepsNow()
{
    const std::lock_guard held (stepsLock);
    return currentSteps();
}

bool syncDescriptor (int fd)
{
    while (::fsync (fd) != 0)
        if (errno != EINTR)
            return false;
    return true;
}

// Capitals are refused because the constructor writes lower-case digits: "1f" passes, "1F" and an
// empty string do not.
bool isHexDigits (const juce::String& s)
{
    return s.length() >= 1 && s.length() <= hexDigits && s.containsOnly ("0123456789abcdef");
}

// An inode number is unique only within its device, so both must match.
bool sameFile (const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

juce::String errnoText() { return juce::String (std::strerror (errno)); }
} // namespace

AtomicWriteSteps setAtomicWriteSteps (AtomicWriteSteps steps)
{
    const std::lock_guard held (stepsLock);
    return std::exchange (currentSteps(), std::move (steps));
}

//==============================================================================
FileReplacement::FileReplacement (const juce::File& t) : target (t)
{
    const auto folder = target.getParentDirectory();
    if (target == juce::File() || ! folder.isDirectory())
    {
        failure = "The folder " + folder.getFullPathName() + " does not exist";
        return;
    }
    const auto prefix = "." + target.getFileNameWithoutExtension() + tempMarker;
    // Writers in several threads and processes: each picks a random name of
    // its own, and O_EXCL settles a tie.
    std::random_device random;
    // Another round comes only when the name was already taken or the new file lost its name
    // before it was locked; other errors in making the file end the search at once.
    for (int attempt = 0; attempt < 32 && fd < 0; ++attempt)
    {
        // Padding gives a fixed width: a random value of 0x1a2b for the target Song.dravoedit
        // makes .Song_temp00001a2b.dravoedit.
        const auto digits = juce::String::toHexString ((int) random()).paddedLeft ('0', hexDigits);
        const auto candidate = folder.getChildFile (prefix + digits + target.getFileExtension());
        const auto path = candidate.getFullPathName();
        // O_CLOEXEC matters for the lock too: a program started meanwhile would otherwise inherit
        // the descriptor and keep the file locked after this writer has closed it.
        const int f = ::open (path.toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
        if (f < 0)
        {
            if (errno == EEXIST)
                continue;
            failure = "Could not create " + path + ": " + errnoText();
            return;
        }
        // A cleaner may have taken the name between the open and the lock:
        // only a locked file that is still the one at the path is ours.
        struct stat opened, atPath;
        while (::flock (f, LOCK_EX) != 0 && errno == EINTR)
        {
        }
        if (::fstat (f, &opened) == 0 && ::lstat (path.toRawUTF8(), &atPath) == 0 && sameFile (opened, atPath))
        {
            temporary = candidate;
            fd = f;
            return;
        }
        ::close (f);
    }
    if (failure.isEmpty())
        failure = "Could not create a new file beside " + target.getFullPathName();
}

FileReplacement::~FileReplacement()
{
    // No descriptor means that no file was made or that keepUnderHiddenName has handed it over;
    // either way there is nothing to remove.
    if (fd < 0)
        return;
    if (! renamed)
        ::unlink (temporary.getFullPathName().toRawUTF8()); // a replacement given up leaves nothing
    ::close (fd);
}

bool FileReplacement::write (const void* data, std::size_t numBytes)
{
    if (fd < 0 || failed)
        return false;
    const auto* bytes = static_cast<const char*> (data);
    // The system may take fewer bytes than offered: if 4 of 10 go in, the pointer advances by 4
    // and the loop offers the remaining 6.
    while (numBytes > 0)
    {
        const auto n = ::write (fd, bytes, numBytes);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
        {
            // The failure sticks, so commit refuses from here on and a half-written file never
            // replaces the target.
            failed = true;
            failure = "Could not write " + target.getFullPathName() + ": " + (n < 0 ? errnoText() : juce::String ("nothing was written"));
            return false;
        }
        bytes += n;
        numBytes -= (std::size_t) n;
    }
    return true;
}

juce::Result FileReplacement::commit()
{
    if (fd < 0 || failed)
        return juce::Result::fail (failure.isNotEmpty() ? failure : "Could not write " + target.getFullPathName());
    const auto steps = stepsNow();
    // The contents must reach the disk before the rename; otherwise a power cut could leave the
    // target's name on a file whose data never arrived.
    if (! (steps.syncFile ? steps.syncFile (fd) : syncDescriptor (fd)))
        return juce::Result::fail ("Could not write " + target.getFullPathName() + " to the disk: " + errnoText());
    if (::rename (temporary.getFullPathName().toRawUTF8(), target.getFullPathName().toRawUTF8()) != 0)
        return juce::Result::fail ("Could not replace " + target.getFullPathName() + ": " + errnoText());
    // Set before the folder's flush, because the hidden name is already gone even if that flush
    // fails and the destructor must not try to unlink it.
    renamed = true;
    const int dir = ::open (target.getParentDirectory().getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0)
        return juce::Result::fail ("Replaced " + target.getFullPathName() + ", but could not make the change durable: " + errnoText());
    const bool synced = steps.syncFolder ? steps.syncFolder (dir) : syncDescriptor (dir);
    ::close (dir);
    if (! synced)
        return juce::Result::fail ("Replaced " + target.getFullPathName() + ", but could not make the change durable");
    return juce::Result::ok();
}

juce::Result FileReplacement::keepUnderHiddenName()
{
    if (fd < 0 || failed)
        return juce::Result::fail (failure.isNotEmpty() ? failure : "Could not write " + target.getFullPathName());
    const auto steps = stepsNow();
    if (! (steps.syncFile ? steps.syncFile (fd) : syncDescriptor (fd)))
        return juce::Result::fail ("Could not write " + target.getFullPathName() + " to the disk: " + errnoText());
    ::close (std::exchange (fd, -1));
    return juce::Result::ok();
}

namespace
{
bool syncFolderOf (const juce::File& file)
{
    const int dir = ::open (file.getParentDirectory().getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0)
        return false;
    const auto steps = stepsNow();
    const bool synced = steps.syncFolder ? steps.syncFolder (dir) : syncDescriptor (dir);
    ::close (dir);
    return synced;
}
} // namespace

// Asks the kernel to rename without replacing, and falls back to a hard link where the file system
// lacks that. Only the target's folder is flushed, which covers both names because the two files
// lie side by side.
juce::Result moveIntoPlace (const juce::File& from, const juce::File& target, bool* targetTaken)
{
    const auto source = from.getFullPathName(), destination = target.getFullPathName();
    const auto taken = [&] {
        if (targetTaken != nullptr)
            *targetTaken = true;
        return juce::Result::fail ("A file already lies at " + destination);
    };
    // Cleared first, so a caller can tell a taken name from every other failure.
    if (targetTaken != nullptr)
        *targetTaken = false;
    if (::renameat2 (AT_FDCWD, source.toRawUTF8(), AT_FDCWD, destination.toRawUTF8(), RENAME_NOREPLACE) != 0)
    {
        if (errno == EEXIST)
            return taken();
        // These three codes mean that the no-replace rename is not supported here; any other
        // error, such as a missing permission, is reported at once without trying the fallback.
        if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP)
            return juce::Result::fail ("Could not rename " + from.getFileName() + " to " + destination + ": " + errnoText());
        // A file system that cannot refuse to replace in one step: a second
        // name first, which fails where a file lies.
        if (::link (source.toRawUTF8(), destination.toRawUTF8()) == 0)
            ::unlink (source.toRawUTF8());
        else if (errno == EEXIST)
            return taken();
        else if (target.exists())
            return taken();
        else if (::rename (source.toRawUTF8(), destination.toRawUTF8()) != 0)
            return juce::Result::fail ("Could not rename " + from.getFileName() + " to " + destination + ": " + errnoText());
    }
    // A failure at this point comes after the rename, so the file already bears its new name.
    if (! syncFolderOf (target))
        return juce::Result::fail ("Renamed " + from.getFileName() + " to " + destination + ", but could not make the change durable");
    return juce::Result::ok();
}

//==============================================================================
juce::Result writeFileAtomically (const juce::File& target, std::string_view bytes)
{
    // What a killed write of this target left goes first; a write under way keeps its file.
    removeLeftoverTemporaries (target.getParentDirectory(), [&target] (const juce::File& f) { return isTemporaryOf (f, target); });
    FileReplacement replacement (target);
    if (! replacement.isOpen())
        return juce::Result::fail (replacement.problem());
    // Returning early destroys the replacement, which removes its hidden file and leaves the
    // target as it was.
    if (! replacement.write (bytes.data(), bytes.size()))
        return juce::Result::fail (replacement.problem());
    return replacement.commit();
}

bool isTemporaryOf (const juce::File& candidate, const juce::File& target)
{
    if (candidate.getParentDirectory() != target.getParentDirectory())
        return false;
    const auto name = candidate.getFileName();
    const auto prefix = "." + target.getFileNameWithoutExtension() + tempMarker;
    const auto suffix = target.getFileExtension();
    // The name must be longer than prefix and suffix together, so that they cannot overlap and at
    // least one digit remains. For Song.dravoedit both are 10 characters long, so 21 is the
    // shortest length accepted.
    if (name.length() <= prefix.length() + suffix.length() || ! name.startsWith (prefix) || ! name.endsWith (suffix))
        return false;
    return isHexDigits (name.substring (prefix.length(), name.length() - suffix.length()));
}

// Works from the name alone: .Song_temp1f.dravoedit loses its dot and extension, the last marker
// is found at index 4, and "1f" passes as digits. A marker at index 0 is refused, since no target
// name would stand before it.
bool isReplacementTemporaryName (const juce::String& fileName)
{
    if (! fileName.startsWithChar ('.'))
        return false;
    auto base = fileName.substring (1);
    if (const int dot = base.lastIndexOfChar ('.'); dot >= 0)
        base = base.substring (0, dot);
    const int marker = base.lastIndexOf (tempMarker);
    return marker > 0 && isHexDigits (base.substring (marker + (int) std::strlen (tempMarker)));
}

int removeLeftoverTemporaries (const juce::File& folder, const std::function<bool (const juce::File&)>& which)
{
    if (folder == juce::File() || ! folder.isDirectory() || ! which)
        return 0;
    // Candidates are gathered before anything is deleted, so the folder does not change under the
    // iterator.
    juce::Array<juce::File> candidates;
    for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFiles))
        if (which (entry.getFile()))
            candidates.add (entry.getFile());
    int removed = 0;
    for (const auto& file : candidates)
    {
        const auto path = file.getFullPathName();
        // O_NONBLOCK keeps the open from waiting on a named pipe, and O_NOFOLLOW makes it fail on
        // a link; what does open must still prove to be a regular file below.
        const int fd = ::open (path.toRawUTF8(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
        if (fd < 0)
            continue;
        // The lock is free only once the writer is gone: a write under way,
        // in this process or another, keeps its file.
        struct stat opened, atPath;
        // The order counts: the lock is tried without waiting, and only once it is held is the
        // path compared with the opened file, since a writer may have renamed its file between the
        // open and the lock. A file that fails any test is left in place and not counted.
        if (::fstat (fd, &opened) == 0 && S_ISREG (opened.st_mode) && ::flock (fd, LOCK_EX | LOCK_NB) == 0
            && ::lstat (path.toRawUTF8(), &atPath) == 0 && sameFile (opened, atPath) && ::unlink (path.toRawUTF8()) == 0)
            ++removed;
        ::close (fd);
    }
    return removed;
}

} // namespace korimbale
