#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace korimbale
{

/** Zip archives read as untrusted input and written in one go, in-process
    (libzip). Reading checks every entry before anything is unpacked: a name
    that is not printable UTF-8, absolute, climbs with "..", holds a
    backslash, names an entry twice (or a file and a folder alike), a
    symbolic link or other special file, an encrypted entry or one of an
    unknown compression, a name holding a NUL byte, more entries (folders,
    implied ones included), deeper names or more declared bytes than the
    limits; and while unpacking, an entry that yields more data than it
    declared. */
namespace PackageArchive
{
struct Limits
{
    std::int64_t maximumEntries = 10000;
    std::int64_t maximumEntryBytes = std::int64_t (4) << 30;
    std::int64_t maximumTotalBytes = std::int64_t (16) << 30;
    std::size_t maximumNameBytes = 1024;
    /** Folders count as entries, the ones a name only implies too. */
    std::int64_t maximumDepth = 32;
};

struct Entry
{
    /** The name as stored, a folder's without its trailing "/". */
    std::string name;
    bool isFolder = false;
    std::int64_t declaredBytes = 0;
    std::int64_t index = 0;
};

class Reader
{
public:
    ~Reader();
    Reader (Reader&&) noexcept;

    /** Opens the archive and checks every entry; the error says why it
        cannot be read or which entry is refused. */
    static juce::Result open (const juce::File& archive, const Limits& limits, std::unique_ptr<Reader>& reader);

    const std::vector<Entry>& entries() const noexcept { return checked; }
    const Entry* find (const std::string& name) const;

    /** The entry's bytes, when it holds at most `maximumBytes`. */
    juce::Result read (const Entry& entry, std::size_t maximumBytes, std::string& bytes);
    /** Writes the entry to a new file (never over an existing one). */
    juce::Result extract (const Entry& entry, const juce::File& target);

private:
    struct Archive;
    explicit Reader (std::unique_ptr<Archive>);
    juce::Result stream (const Entry& entry, const std::function<bool (const char*, std::size_t)>& sink);

    std::unique_ptr<Archive> archive;
    std::vector<Entry> checked;
};

/** An archive built in memory and on disk, written when committed. */
class Writer
{
public:
    Writer();
    ~Writer();

    void addFolder (const std::string& name);
    void addText (const std::string& name, std::string bytes);
    void addFile (const std::string& name, const juce::File& file);

    /** Writes the archive to `target`, which must not exist yet. */
    juce::Result writeTo (const juce::File& target);

private:
    struct Member
    {
        std::string name;
        enum class Kind
        {
            folder,
            text,
            file
        } kind;
        std::string bytes;
        juce::File file;
    };
    std::vector<Member> members;
};
} // namespace PackageArchive

} // namespace korimbale
