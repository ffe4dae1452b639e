#pragma once
// Files replaced in one step (sessions, settings, lists): a new file beside
// the target is written, made durable and renamed over it, and the rename is
// made durable too. A save that dies midway leaves its temporary behind; the
// next save or load of that target removes it once no writer holds it.
#include <juce_core/juce_core.h>

#include <functional>

namespace daw
{
/** Fills the new file; answers false when it could not write everything. */
using FileFiller = std::function<bool (juce::OutputStream&)>;

/** The steps that make a replacement durable. Empty members use fsync; tests
    put in their own to watch the order or to make one fail. */
struct AtomicWriteSteps
{
    /** Flushes the new file's descriptor to the disk before the rename. */
    std::function<bool (int fileDescriptor)> syncFile;
    /** Flushes the folder's descriptor after the rename, so the rename itself
        survives a power cut. */
    std::function<bool (int folderDescriptor)> syncFolder;
};

/** Writes the target through fill as described above. Every failure before
    the rename keeps the target as it was and removes the new file; a failing
    flush of the folder after the rename answers false with the new content
    already in place. Stale temporaries of the target are removed first. */
bool replaceFileAtomically (const juce::File& target, const FileFiller& fill, const AtomicWriteSteps& steps = {});

/** True when the file is a temporary that a replacement of target makes:
    ".<name>_temp<hex digits><extension>" beside it. */
bool isTemporaryOf (const juce::File& candidate, const juce::File& target);

/** True when the file is such a temporary of any target of the same
    extension; listings of saved files leave these out. */
bool isTemporaryFile (const juce::File& candidate);

/** Removes the temporaries of target that no writer holds any more (a writer
    holds its temporary locked until it is renamed); answers how many went. */
int removeStaleTemporaries (const juce::File& target);
} // namespace daw
