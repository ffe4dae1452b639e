#pragma once
// Files the program replaces in one step (session files, their records,
// settings, copies of audio): a new hidden file beside the target is written,
// made durable and renamed over it, and the rename is made durable too. A
// write that a kill ends leaves its hidden file behind, under a name only
// these writers give; removeLeftoverTemporaries takes such files later, and
// never one whose writer is still at work.
#include <juce_core/juce_core.h>

#include <cstddef>
#include <functional>
#include <string_view>

namespace korimbale
{

/** The steps that make a replacement durable. Empty members use fsync; tests
    put in their own to watch the order or to stop a write where a kill would. */
struct AtomicWriteSteps
{
    /** Flushes the new file's descriptor to the disk, before the rename. */
    std::function<bool (int fileDescriptor)> syncFile;
    /** Flushes the folder's descriptor, after the rename. */
    std::function<bool (int folderDescriptor)> syncFolder;
};

/** The steps every replacement of the program takes from now on; answers the
    ones before. For tests. */
AtomicWriteSteps setAtomicWriteSteps (AtomicWriteSteps steps);

/** One replacement under way: its hidden file, ".<name>_temp<8 hex
    digits><extension>" beside the target, is made for this writer alone
    (never over anything, never through a link) and stays locked while it is
    open, which tells a write under way from one that a kill ended. Nothing
    but commit() touches the target; a replacement that ends without it
    removes its file. */
class FileReplacement
{
public:
    explicit FileReplacement (const juce::File& target);
    ~FileReplacement();

    FileReplacement (const FileReplacement&) = delete;
    FileReplacement& operator= (const FileReplacement&) = delete;

    /** Whether the hidden file was made; problem() says why not. */
    bool isOpen() const noexcept { return fd >= 0; }
    juce::String problem() const { return failure; }
    const juce::File& temporaryFile() const noexcept { return temporary; }

    /** Appends to the hidden file; false once anything failed. */
    bool write (const void* data, std::size_t numBytes);
    /** Flushes the file, renames it over the target and flushes the folder;
        the error names the step that failed (the target is then as it was,
        unless only the folder's flush failed). */
    juce::Result commit();
    /** Flushes the file to the disk and closes it under its hidden name,
        which stays: for a file that takes its place later (moveIntoPlace),
        once someone wants it there. Whoever holds the hidden file from then
        on removes it when it is not wanted; a kill leaves it under the
        hidden name, for removeLeftoverTemporaries. The error names the step
        that failed (nothing is left then). */
    juce::Result keepUnderHiddenName();

private:
    juce::File target, temporary;
    int fd = -1;
    bool failed = false, renamed = false;
    juce::String failure;
};

/** Renames `from` to `target` beside it, never over a file that lies
    there: then nothing changes, the error says so and `targetTaken` (when
    given) is set. The rename is made durable. */
juce::Result moveIntoPlace (const juce::File& from, const juce::File& target, bool* targetTaken = nullptr);

/** Writes the bytes through a FileReplacement, after removing what killed
    writes of the same target left. The error names what failed. */
juce::Result writeFileAtomically (const juce::File& target, std::string_view bytes);

/** Whether the file is a hidden file of a replacement of `target`:
    ".<target's name without extension>_temp" + 1 to 8 lower-case hexadecimal
    digits + the target's extension, beside it. (Earlier versions' writers
    gave the same names, with fewer digits at times.) */
bool isTemporaryOf (const juce::File& candidate, const juce::File& target);

/** Whether the name is a replacement's hidden file of any target. */
bool isReplacementTemporaryName (const juce::String& fileName);

/** Removes the regular files directly in `folder` that `which` picks and
    that no writer holds any more (a writer keeps its file locked until it
    is renamed); links and folders are left alone. Answers how many went. */
int removeLeftoverTemporaries (const juce::File& folder, const std::function<bool (const juce::File&)>& which);

} // namespace korimbale
