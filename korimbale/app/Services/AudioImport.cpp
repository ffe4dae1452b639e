#include "AudioImport.h"

#include "../Utils/AtomicFile.h"
#include "../Utils/Log.h"
#include "../Utils/RegularFile.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace korimbale::AudioImport
{
namespace
{
juce::File numbered (const juce::File& target, int n)
{
    return target.getSiblingFile (target.getFileNameWithoutExtension() + " " + juce::String (n) + target.getFileExtension());
}

/** Closes the descriptor it holds. */
struct Descriptor
{
    int fd = -1;
    ~Descriptor()
    {
        if (fd >= 0)
            ::close (fd);
    }
};

/** Copies the source into `target` (which does not exist), through a
    temporary file beside it; nothing is left of a copy that does not end
    whole. Given `keptHidden`, the whole copy stays under its temporary
    name, which `keptHidden` then holds. `copied` counts on from where it
    stands; empty answer: done. */
juce::String copyWhole (const juce::File& source, const juce::File& target, std::uint64_t& copied, std::uint64_t total, const Progress& progress,
                        bool& cancelled, juce::File* keptHidden)
{
    // Opened without waiting (a named pipe would wait for a writer), then
    // judged by what is open, so nothing can be swapped in after the check.
    Descriptor in { ::open (source.getFullPathName().toRawUTF8(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY) };
    if (in.fd < 0)
        return "it cannot be read: " + juce::String (std::strerror (errno));
    struct stat info
    {};
    if (::fstat (in.fd, &info) != 0 || ! S_ISREG (info.st_mode))
        return "it is not a regular file (it is a device, a pipe or a socket)";
    const auto size = (std::uint64_t) info.st_size;
    if (size > largestSoundFileBytes)
        return "it holds " + RegularFile::sizeText (size) + ", more than the " + RegularFile::sizeText (largestSoundFileBytes) + " a sound file may have";
    const auto free = (std::uint64_t) std::max<juce::int64> (0, target.getParentDirectory().getBytesFreeOnVolume());
    if (free < size + spareDiskBytes)
        return "the disk has " + RegularFile::sizeText (free) + " free, too little for its " + RegularFile::sizeText (size);

    // Through a hidden file of the program's own kind beside the target: a
    // copy that a kill ends leaves it for the session's next open to remove.
    FileReplacement temporary (target);
    if (! temporary.isOpen())
        return "it could not be copied to " + target.getFullPathName() + ": " + temporary.problem();
    std::vector<char> buffer (std::size_t (1) << 20);
    std::uint64_t read = 0;
    for (;;)
    {
        const auto n = ::read (in.fd, buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return "it could not be read: " + juce::String (std::strerror (errno));
        if (n == 0)
            break;
        read += (std::uint64_t) n;
        // A file that grows while it is copied is not copied without end.
        if (read > size)
            return "it grew while it was copied";
        if (! temporary.write (buffer.data(), (std::size_t) n))
            return "it could not be copied to " + target.getFullPathName() + " (is the disk full or the folder read-only?)";
        copied += (std::uint64_t) n;
        if (progress && ! progress (copied, total))
        {
            cancelled = true;
            return "the import was cancelled";
        }
    }
    if (keptHidden != nullptr)
    {
        if (const auto kept = temporary.keepUnderHiddenName(); kept.failed())
            return "it could not be copied to " + target.getFullPathName() + ": " + kept.getErrorMessage();
        *keptHidden = temporary.temporaryFile();
        return {};
    }
    if (const auto committed = temporary.commit(); committed.failed())
        return "it could not be copied to " + target.getFullPathName() + ": " + committed.getErrorMessage();
    return {};
}
} // namespace

HeldCopy::HeldCopy (juce::File h, juce::File w, juce::File f) : hidden (std::move (h)),
                                                                wanted (std::move (w)),
                                                                first (f == juce::File() ? wanted : std::move (f)) {}

HeldCopy::~HeldCopy()
{
    discard();
}

juce::Result HeldCopy::adopt (juce::File& adopted)
{
    if (settled.exchange (true))
        return juce::Result::fail ("The copy of " + wanted.getFileName() + " was settled before");
    // The wanted name, else the first numbered one that no file has and no
    // other copy waits for.
    auto target = wanted;
    for (int n = 1; n < 10000;)
    {
        bool taken = false;
        const auto moved = moveIntoPlace (hidden, target, &taken);
        if (moved.wasOk())
        {
            adopted = target;
            return moved;
        }
        if (! taken && ! hidden.exists() && target.existsAsFile())
        {
            // In place, only the folder's flush failed: the session's file all the same.
            logLine ("Copied " + target.getFileName() + ": " + moved.getErrorMessage());
            adopted = target;
            return juce::Result::ok();
        }
        if (! taken)
        {
            // Not the session's: nothing of it stays.
            hidden.deleteFile();
            return moved;
        }
        do
            target = numbered (first, ++n);
        while (n < 10000 && (target == wanted || target.exists() || isAwaited (target)));
    }
    hidden.deleteFile();
    return juce::Result::fail ("No free name for " + wanted.getFileName() + " in " + wanted.getParentDirectory().getFullPathName());
}

void HeldCopy::discard()
{
    if (! settled.exchange (true))
        hidden.deleteFile();
}

bool isAwaited (const juce::File& target)
{
    const auto pattern = "." + target.getFileNameWithoutExtension() + "_temp*" + target.getFileExtension();
    for (const auto& entry : juce::RangedDirectoryIterator (target.getParentDirectory(), false, pattern, juce::File::findFiles))
        if (isTemporaryOf (entry.getFile(), target))
            return true;
    return false;
}

juce::File firstFreeFile (const juce::File& folder, const juce::String& fileName)
{
    const auto first = folder.getChildFile (fileName);
    auto target = first;
    for (int n = 2; target.exists() || isAwaited (target); ++n)
        target = numbered (first, n);
    return target;
}

juce::String refusalOf (const juce::File& file)
{
    const auto checked = RegularFile::check (file, largestSoundFileBytes);
    return checked.wasOk() ? juce::String() : checked.getErrorMessage();
}

std::uint64_t bytesToCopy (const juce::Array<juce::File>& files)
{
    std::uint64_t total = 0;
    for (const auto& file : files)
        if (refusalOf (file).isEmpty())
            total += (std::uint64_t) file.getSize();
    return total;
}

Copied copyIntoFolder (const juce::Array<juce::File>& files, const juce::File& folder, const Progress& progress, bool holdCopies)
{
    Copied copied;
    const auto total = bytesToCopy (files);
    std::uint64_t done = 0;
    const auto refuse = [&copied] (const juce::File& file, const juce::String& why) {
        logLine ("Error copying " + file.getFileName() + ": " + why);
        copied.notCopied.emplace_back (file, why);
    };
    for (const auto& file : files)
    {
        if (const auto refused = refusalOf (file); refused.isNotEmpty())
        {
            refuse (file, refused);
            continue;
        }
        auto target = folder.getChildFile (file.getFileName());
        if (file.getLinkedTarget() == target.getLinkedTarget() && target.existsAsFile())
        {
            // Already in the session's folder: nothing to copy.
            copied.names.push_back (target.getFileName().toStdString());
            copied.sources.add (file);
            copied.madeNow.push_back (false);
            if (holdCopies)
                copied.held.emplace_back();
            done += (std::uint64_t) file.getSize();
            continue;
        }
        // Neither over a file nor onto the name a copy still waits to take.
        for (int n = 2; (target.exists() && ! (target.existsAsFile() && target.hasIdenticalContentTo (file))) || (! target.exists() && isAwaited (target)); ++n)
            target = numbered (folder.getChildFile (file.getFileName()), n);
        const bool existed = target.existsAsFile();
        std::shared_ptr<HeldCopy> held;
        juce::File hidden;
        if (existed)
            done += (std::uint64_t) file.getSize();
        else if (const auto failed = copyWhole (file, target, done, total, progress, copied.cancelled, holdCopies ? &hidden : nullptr); failed.isNotEmpty())
        {
            refuse (file, failed);
            if (copied.cancelled)
                break;
            continue;
        }
        else if (holdCopies)
            held = std::make_shared<HeldCopy> (hidden, target, folder.getChildFile (file.getFileName()));
        copied.names.push_back (target.getFileName().toStdString());
        copied.sources.add (file);
        copied.madeNow.push_back (! existed);
        if (holdCopies)
            copied.held.push_back (std::move (held));
    }
    return copied;
}

} // namespace korimbale::AudioImport
