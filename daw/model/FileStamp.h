#pragma once
// What tells a file's version apart, read with one stat: juce::File asks the
// file system again for its existence, its size and its time, and documents
// and graphs of every clip ask that of each clip's file.
#include <juce_core/juce_core.h>

#include <sys/stat.h>

#include <optional>

namespace daw
{

struct FileStamp
{
    juce::int64 size = 0;
    /** The last modification, in milliseconds since 1970. */
    juce::int64 modifiedMs = 0;
};

/** The stamp of an existing file that is not a folder (links followed);
    nothing for any other path. */
inline std::optional<FileStamp> fileStampOf (const juce::File& file)
{
    const auto& path = file.getFullPathName();
    struct stat st = {};
    if (path.isEmpty() || ::stat (path.toRawUTF8(), &st) != 0 || S_ISDIR (st.st_mode))
        return std::nullopt;
    return FileStamp { (juce::int64) st.st_size, (juce::int64) st.st_mtim.tv_sec * 1000 + (juce::int64) st.st_mtim.tv_nsec / 1000000 };
}

} // namespace daw
