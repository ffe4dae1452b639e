/*
 * Reads and writes zip packages through libzip. Reader::open() walks the whole list of entries and
 * hands out a Reader only when names, types, sizes and counts keep the rules; nothing is unpacked
 * by then. read() and extract() take an accepted entry and both go through stream(), which holds
 * the real data to the size declared at opening. Writer only collects members until writeTo()
 * turns them into an archive. Failures come back as a juce::Result with the reason as text.
 */
#include "PackageArchive.h"

#include "../Utils/Utf8.h"

#include <zip.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace korimbale::PackageArchive
{
namespace
{
juce::String errorText (int code)
{
    zip_error_t error;
    zip_error_init_with_code (&error, code);
    // The text is copied into the String before zip_error_fini, which may free what
    // zip_error_strerror pointed to.
    const juce::String text (zip_error_strerror (&error));
    zip_error_fini (&error);
    return text;
}

juce::String quotedName (const std::string& name)
{
    return "\"" + juce::String::fromUTF8 (name.data(), (int) name.size()) + "\"";
}

juce::Result refused (const juce::String& why)
{
    return juce::Result::fail (why);
}

// A name that stays inside the folder it is unpacked into.
bool isPlainRelativePath (const std::string& name)
{
    if (name.empty() || name.front() == '/' || name.find ('\\') != std::string::npos)
        return false;
    // The loop runs while begin <= size so that the empty part after a trailing slash is seen too:
    // "a/" gives "a" and then "", and is refused. "a/b" gives "a" and "b", then begin is 4 and the
    // loop ends.
    for (std::size_t begin = 0; begin <= name.size();)
    {
        const auto end = std::min (name.find ('/', begin), name.size());
        const auto component = std::string_view (name).substr (begin, end - begin);
        if (component.empty() || component == "." || component == ".." || component.size() > 255)
            return false;
        begin = end + 1;
    }
    return true;
}

// Takes the last byte first, so 50 4b 05 06 (hex) becomes 0x06054b50. At most 4 bytes fit the
// result.
std::uint32_t littleEndian (const unsigned char* bytes, int count)
{
    std::uint32_t value = 0;
    for (int i = count - 1; i >= 0; --i)
        value = (value << 8) | bytes[i];
    return value;
}

std::uint64_t littleEndian64 (const unsigned char* bytes)
{
    return ((std::uint64_t) littleEndian (bytes + 4, 4) << 32) | littleEndian (bytes, 4);
}

// The entry names exactly as the archive's central directory stores them,
// with their lengths: a name is a counted string there, and the library
// hands it out as a C string, so a NUL inside it would silently cut it.
// None when the directory cannot be found or read; the library then says why.
std::optional<std::vector<std::string>> storedNames (const juce::File& file, std::int64_t maximumEntries)
{
    juce::FileInputStream in (file);
    if (! in.openedOk())
        return std::nullopt;
    const auto size = in.getTotalLength();
    const auto readAt = [&in] (std::int64_t at, std::size_t count, std::vector<unsigned char>& into) {
        into.resize (count);
        return at >= 0 && in.setPosition (at) && in.read (into.data(), (int) count) == (int) count;
    };

    // The end record lies in the last 64 kB and 22 bytes.
    const auto tailSize = (std::int64_t) std::min<std::int64_t> (size, 65557);
    std::vector<unsigned char> tail;
    if (tailSize < 22 || ! readAt (size - tailSize, (std::size_t) tailSize, tail))
        return std::nullopt;
    // Searched from the back, so the record nearest the end of the file is taken; starting 22
    // bytes before the end keeps the whole record inside `tail`.
    std::int64_t end = -1;
    for (auto at = tailSize - 22; at >= 0; --at)
        if (littleEndian (tail.data() + at, 4) == 0x06054b50)
        {
            end = at;
            break;
        }
    if (end < 0)
        return std::nullopt;
    // Byte 10 of the end record holds the number of entries and byte 16 the position of the
    // directory; a field filled with ones says that the real value stands in the 64-bit record.
    std::uint64_t count = littleEndian (tail.data() + end + 10, 2);
    std::uint64_t offset = littleEndian (tail.data() + end + 16, 4);
    if (count == 0xFFFF || offset == 0xFFFFFFFFu)
    {
        // The 64-bit end record, found through its locator just before the end record.
        std::vector<unsigned char> locator, record;
        const auto endInFile = size - tailSize + end;
        if (! readAt (endInFile - 20, 20, locator) || littleEndian (locator.data(), 4) != 0x07064b50)
            return std::nullopt;
        if (! readAt ((std::int64_t) littleEndian64 (locator.data() + 8), 56, record) || littleEndian (record.data(), 4) != 0x06064b50)
            return std::nullopt;
        count = littleEndian64 (record.data() + 32);
        offset = littleEndian64 (record.data() + 48);
    }
    // Keeps a huge declared count from driving the loop below and the memory it takes.
    if (count > (std::uint64_t) maximumEntries)
        return std::nullopt;

    std::vector<std::string> names;
    std::vector<unsigned char> header, name;
    auto at = (std::int64_t) offset;
    for (std::uint64_t i = 0; i < count; ++i)
    {
        // Each directory header has 46 fixed bytes, followed by the name, the extra field and the
        // comment. A name of 10 bytes with 4 extra bytes and no comment puts the next header 60
        // bytes on.
        if (! readAt (at, 46, header) || littleEndian (header.data(), 4) != 0x02014b50)
            return std::nullopt;
        const auto nameLength = littleEndian (header.data() + 28, 2);
        const auto extraLength = littleEndian (header.data() + 30, 2);
        const auto commentLength = littleEndian (header.data() + 32, 2);
        if (! readAt (at + 46, nameLength, name))
            return std::nullopt;
        names.emplace_back (name.begin(), name.end());
        at += 46 + nameLength + extraLength + commentLength;
    }
    return names;
}
} // namespace

// Owns the libzip handle. zip_discard closes it without writing anything, and through the
// unique_ptr this also covers each early return of Reader::open().
struct Reader::Archive
{
    zip_t* zip = nullptr;
    ~Archive()
    {
        if (zip != nullptr)
            zip_discard (zip);
    }
};

Reader::Reader (std::unique_ptr<Archive> a) : archive (std::move (a)) {}
// Defaulted here, below Archive, because the unique_ptr can delete it only where the type is
// complete.
Reader::~Reader() = default;
Reader::Reader (Reader&&) noexcept = default;

// Accepts a package whole or not at all: the first broken rule returns its reason and leaves
// `reader` as it was. The size limits are tested against what the package declares, before any
// data is read.
juce::Result Reader::open (const juce::File& file, const Limits& limits, std::unique_ptr<Reader>& reader)
{
    const auto names = storedNames (file, limits.maximumEntries);
    if (names)
        for (const auto& name : *names)
            if (name.find ('\0') != std::string::npos)
                return refused ("the entry " + quotedName (name.substr (0, name.find ('\0'))) + "... has a NUL byte in its name, which no file name can hold");

    int code = 0;
    auto archive = std::make_unique<Archive>();
    archive->zip = zip_open (file.getFullPathName().toRawUTF8(), ZIP_RDONLY | ZIP_CHECKCONS, &code);
    if (archive->zip == nullptr)
    {
        // The library refuses a name stored twice; the package's fault is named instead of its code.
        if (code == ZIP_ER_EXISTS && names)
        {
            std::set<std::string> seen;
            for (auto name : *names)
            {
                if (! name.empty() && name.back() == '/')
                    name.pop_back();
                if (! seen.insert (name).second)
                    return refused ("the package holds " + quotedName (name) + " twice");
            }
            return refused ("the package holds an entry's name twice");
        }
        return refused (errorText (code));
    }

    const auto count = zip_get_num_entries (archive->zip, 0);
    if (count < 0)
        return refused (zip_strerror (archive->zip));
    // Every name must have been seen as stored, or a NUL in one could pass unseen.
    if (count <= limits.maximumEntries && (! names || (zip_int64_t) names->size() != count))
        return refused ("the package's list of entries cannot be read as stored");
    // Over the limit storedNames() gives none as well, so the test above leaves that case to this
    // clearer message.
    if (count > limits.maximumEntries)
        return refused ("the package has " + juce::String ((juce::int64) count) + " entries, more than " + juce::String ((juce::int64) limits.maximumEntries));

    std::vector<Entry> entries;
    std::set<std::string> files, folders;
    std::int64_t total = 0;
    for (zip_int64_t i = 0; i < count; ++i)
    {
        // Raw, so the UTF-8 check judges the stored bytes and not a text libzip has converted from
        // another encoding.
        const char* raw = zip_get_name (archive->zip, (zip_uint64_t) i, ZIP_FL_ENC_RAW);
        if (raw == nullptr)
            return refused (zip_strerror (archive->zip));
        std::string name (raw);
        if (name.size() > limits.maximumNameBytes)
            return refused ("an entry's name is longer than " + juce::String ((int) limits.maximumNameBytes) + " bytes");
        if (! isPrintableUtf8 (name))
            return refused ("an entry's name is not printable UTF-8 text");

        Entry entry;
        entry.index = i;
        entry.isFolder = name.back() == '/';
        // Files and folders are compared without the slash, and isPlainRelativePath() would refuse
        // it as an empty last part.
        if (entry.isFolder)
            name.pop_back();
        if (! isPlainRelativePath (name))
            return refused ("the entry " + quotedName (name) + " would leave the package's folder");
        entry.name = name;

        zip_uint8_t system = 0;
        zip_uint32_t attributes = 0;
        if (zip_file_get_external_attributes (archive->zip, (zip_uint64_t) i, 0, &system, &attributes) != 0)
            return refused (zip_strerror (archive->zip));
        if (system == ZIP_OPSYS_UNIX)
        {
            // For entries made on Unix the upper 16 bits hold the file mode: 0xA1FF0000 gives
            // 0xA1FF, whose type bits 0xA000 mean a symbolic link. A type of 0 means none was
            // recorded, and the entry passes.
            const auto type = (attributes >> 16) & S_IFMT;
            if (type == S_IFLNK)
                return refused ("the entry " + quotedName (name) + " is a symbolic link");
            if (type != 0 && type != S_IFREG && type != S_IFDIR)
                return refused ("the entry " + quotedName (name) + " is not a file or a folder");
            if (type == S_IFDIR)
                entry.isFolder = true;
        }

        zip_stat_t info;
        zip_stat_init (&info);
        if (zip_stat_index (archive->zip, (zip_uint64_t) i, 0, &info) != 0)
            return refused (zip_strerror (archive->zip));
        if ((info.valid & ZIP_STAT_ENCRYPTION_METHOD) != 0 && info.encryption_method != ZIP_EM_NONE)
            return refused ("the entry " + quotedName (name) + " is encrypted");
        if ((info.valid & ZIP_STAT_COMP_METHOD) != 0 && ! zip_compression_method_supported (info.comp_method, 0))
            return refused ("the entry " + quotedName (name) + " is compressed in a way that cannot be read");
        if ((info.valid & ZIP_STAT_SIZE) == 0)
            return refused ("the entry " + quotedName (name) + " declares no size");
        // Sizes are unsigned in libzip; without the cap a huge one would turn negative and slip
        // under the limits below.
        entry.declaredBytes = (std::int64_t) std::min<zip_uint64_t> (info.size, (zip_uint64_t) INT64_MAX);
        if (entry.isFolder && entry.declaredBytes != 0)
            return refused ("the folder " + quotedName (name) + " holds data");
        if (entry.declaredBytes > limits.maximumEntryBytes)
            return refused ("the entry " + quotedName (name) + " is larger than " + juce::String ((juce::int64) limits.maximumEntryBytes) + " bytes");
        total += entry.declaredBytes;
        if (total > limits.maximumTotalBytes)
            return refused ("the package unpacks to more than " + juce::String ((juce::int64) limits.maximumTotalBytes) + " bytes");

        // Every folder above a name, so a file can never stand where a folder must.
        std::int64_t depth = 1;
        // "a/b/c.wav" adds "a" and "a/b" and has depth 3. Alone in a package it counts as 3
        // towards maximumEntries: one file and two folders.
        for (auto slash = name.find ('/'); slash != std::string::npos; slash = name.find ('/', slash + 1))
        {
            folders.insert (name.substr (0, slash));
            ++depth;
        }
        if (depth > limits.maximumDepth)
            return refused ("the entry " + quotedName (name) + " lies " + juce::String ((juce::int64) depth) + " folders deep, deeper than "
                            + juce::String ((juce::int64) limits.maximumDepth));
        if (entry.isFolder)
        {
            // Only an earlier file clashes here: the folder itself may already be in the set
            // because a file inside it came first.
            if (files.count (name) != 0)
                return refused ("the package holds " + quotedName (name) + " twice");
            folders.insert (name);
        }
        else if (! files.insert (name).second)
            return refused ("the package holds " + quotedName (name) + " twice");
        // Each folder is made on unpacking, whether the package lists it or only names files in it.
        if (const auto made = (std::int64_t) (files.size() + folders.size()); made > limits.maximumEntries)
            return refused ("the package has more than " + juce::String ((juce::int64) limits.maximumEntries) + " entries with its folders");
        entries.push_back (std::move (entry));
    }
    // Has to wait for the whole list, since a file "a" may come before the entry "a/b" that needs
    // "a" as a folder.
    for (const auto& folder : folders)
        if (files.count (folder) != 0)
            return refused ("the package holds " + quotedName (folder) + " both as a file and as a folder");

    reader.reset (new Reader (std::move (archive)));
    reader->checked = std::move (entries);
    return juce::Result::ok();
}

// Names are as open() stored them, so a folder is found without its trailing slash. The pointer
// leads into the reader's own list and must not outlive it; no match gives nullptr.
const Entry* Reader::find (const std::string& name) const
{
    for (const auto& entry : checked)
        if (entry.name == name)
            return &entry;
    return nullptr;
}

// Unpacks an entry in pieces of up to 64 kB and passes each to `sink`, which returns false to
// stop. The sink may have had part of the data before a failure shows, so a caller has to drop it
// when the result is not ok.
juce::Result Reader::stream (const Entry& entry, const std::function<bool (const char*, std::size_t)>& sink)
{
    auto* file = zip_fopen_index (archive->zip, (zip_uint64_t) entry.index, 0);
    if (file == nullptr)
        return refused ("the entry " + quotedName (entry.name) + " cannot be read: " + zip_strerror (archive->zip));
    std::int64_t seen = 0;
    std::vector<char> buffer (1 << 16);
    juce::Result result = juce::Result::ok();
    for (;;)
    {
        // Reading goes on until zip_fread gives 0 and not just to the declared size, so surplus
        // data is noticed, as is a checksum error libzip reports at the end.
        const auto n = zip_fread (file, buffer.data(), buffer.size());
        if (n < 0)
        {
            result = refused ("the entry " + quotedName (entry.name) + " cannot be read: " + zip_file_strerror (file));
            break;
        }
        if (n == 0)
            break;
        // Counted before the piece is handed on, so the sink never gets a byte beyond the declared
        // size.
        seen += n;
        // The declared size is what the limits were checked against.
        if (seen > entry.declaredBytes)
        {
            result = refused ("the entry " + quotedName (entry.name) + " holds more data than it declares");
            break;
        }
        if (! sink (buffer.data(), (std::size_t) n))
        {
            result = refused ("the entry " + quotedName (entry.name) + " could not be written");
            break;
        }
    }
    zip_fclose (file);
    if (result.wasOk() && seen != entry.declaredBytes)
        result = refused ("the entry " + quotedName (entry.name) + " holds less data than it declares");
    return result;
}

juce::Result Reader::read (const Entry& entry, std::size_t maximumBytes, std::string& bytes)
{
    // The declared size is compared before memory is reserved, and stream() lets no more than that
    // through, so at most maximumBytes are appended. On failure `bytes` may hold part of the
    // entry.
    if ((std::uint64_t) entry.declaredBytes > maximumBytes)
        return refused ("the entry " + quotedName (entry.name) + " is larger than " + juce::String ((juce::int64) maximumBytes) + " bytes");
    bytes.clear();
    bytes.reserve ((std::size_t) entry.declaredBytes);
    return stream (entry, [&bytes] (const char* data, std::size_t n) {
        bytes.append (data, n);
        return true;
    });
}

// Writes the entry to a new file; the folder it goes into must exist. When the file cannot be
// created the method returns before the deletion below, so a file that stood there stays as it
// was.
juce::Result Reader::extract (const Entry& entry, const juce::File& target)
{
    // O_EXCL and O_NOFOLLOW: never over something that exists, never through a link.
    const int fd = ::open (target.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0)
        return juce::Result::fail ("Could not create " + target.getFullPathName() + ": " + juce::String (std::strerror (errno)));
    auto result = stream (entry, [fd] (const char* data, std::size_t n) {
        while (n > 0)
        {
            // write() may take fewer bytes than asked, so the rest is offered again.
            const auto written = ::write (fd, data, n);
            if (written <= 0)
                return false;
            data += written;
            n -= (std::size_t) written;
        }
        return true;
    });
    // close() comes first in the condition so that it runs in any case; it can report an error the
    // writes did not show.
    if (::close (fd) != 0 && result.wasOk())
        result = juce::Result::fail ("Could not write " + target.getFullPathName());
    if (result.failed())
        (void) target.deleteFile();
    return result;
}

Writer::Writer() = default;
Writer::~Writer() = default;

// The add methods only note what to pack. A file is named by its path and read in writeTo(), so it
// has to stay in place until then.
void Writer::addFolder (const std::string& name)
{
    members.push_back ({ name, Member::Kind::folder, {}, {} });
}

void Writer::addText (const std::string& name, std::string bytes)
{
    members.push_back ({ name, Member::Kind::text, std::move (bytes), {} });
}

void Writer::addFile (const std::string& name, const juce::File& file)
{
    members.push_back ({ name, Member::Kind::file, {}, file });
}

// ZIP_EXCL makes an existing target an error, and that return comes before `fail` can delete
// anything, so the existing file stays.
juce::Result Writer::writeTo (const juce::File& target)
{
    int code = 0;
    auto* zip = zip_open (target.getFullPathName().toRawUTF8(), ZIP_CREATE | ZIP_EXCL, &code);
    if (zip == nullptr)
        return juce::Result::fail (errorText (code));
    // `why` is already a String of its own, so libzip's error text may go with the handle. A
    // zip_close that failed leaves the handle open, and zip_discard releases it.
    const auto fail = [zip, &target] (const juce::String& why) {
        zip_discard (zip);
        (void) target.deleteFile();
        return juce::Result::fail (why);
    };
    for (const auto& member : members)
    {
        const auto* name = member.name.c_str();
        if (member.kind == Member::Kind::folder)
        {
            if (zip_dir_add (zip, name, ZIP_FL_ENC_UTF_8) < 0)
                return fail (zip_strerror (zip));
            continue;
        }
        // libzip uses the buffer without copying it, and the 0 tells it not to free it, so
        // `members` must stay unchanged until zip_close.
        zip_source_t* source = member.kind == Member::Kind::text ? zip_source_buffer (zip, member.bytes.data(), member.bytes.size(), 0)
                                                                 : zip_source_file (zip, member.file.getFullPathName().toRawUTF8(), 0, -1);
        if (source == nullptr)
            return fail (member.file.getFullPathName() + ": " + zip_strerror (zip));
        if (zip_file_add (zip, name, source, ZIP_FL_ENC_UTF_8) < 0)
        {
            // zip_file_add takes over the source only when it succeeds; a name already in the
            // archive makes it fail.
            zip_source_free (source);
            return fail (zip_strerror (zip));
        }
    }
    // The archive is written here, reading every file it holds.
    if (zip_close (zip) != 0)
        return fail (zip_strerror (zip));
    return juce::Result::ok();
}

} // namespace korimbale::PackageArchive
