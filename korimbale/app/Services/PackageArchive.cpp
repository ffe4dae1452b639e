#include "PackageArchive.h"

#include "../Utils/Utf8.h"

#include <zip.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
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
} // namespace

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
Reader::~Reader() = default;
Reader::Reader (Reader&&) noexcept = default;

juce::Result Reader::open (const juce::File& file, const Limits& limits, std::unique_ptr<Reader>& reader)
{
    int code = 0;
    auto archive = std::make_unique<Archive>();
    archive->zip = zip_open (file.getFullPathName().toRawUTF8(), ZIP_RDONLY | ZIP_CHECKCONS, &code);
    if (archive->zip == nullptr)
        return refused (errorText (code));

    const auto count = zip_get_num_entries (archive->zip, 0);
    if (count < 0)
        return refused (zip_strerror (archive->zip));
    if (count > limits.maximumEntries)
        return refused ("the package has " + juce::String ((juce::int64) count) + " entries, more than " + juce::String ((juce::int64) limits.maximumEntries));

    std::vector<Entry> entries;
    std::set<std::string> files, folders;
    std::int64_t total = 0;
    for (zip_int64_t i = 0; i < count; ++i)
    {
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
        entry.declaredBytes = (std::int64_t) std::min<zip_uint64_t> (info.size, (zip_uint64_t) INT64_MAX);
        if (entry.isFolder && entry.declaredBytes != 0)
            return refused ("the folder " + quotedName (name) + " holds data");
        if (entry.declaredBytes > limits.maximumEntryBytes)
            return refused ("the entry " + quotedName (name) + " is larger than " + juce::String ((juce::int64) limits.maximumEntryBytes) + " bytes");
        total += entry.declaredBytes;
        if (total > limits.maximumTotalBytes)
            return refused ("the package unpacks to more than " + juce::String ((juce::int64) limits.maximumTotalBytes) + " bytes");

        // Every folder above a name, so a file can never stand where a folder must.
        for (auto slash = name.find ('/'); slash != std::string::npos; slash = name.find ('/', slash + 1))
            folders.insert (name.substr (0, slash));
        if (entry.isFolder)
        {
            if (files.count (name) != 0)
                return refused ("the package holds " + quotedName (name) + " twice");
            folders.insert (name);
        }
        else if (! files.insert (name).second)
            return refused ("the package holds " + quotedName (name) + " twice");
        entries.push_back (std::move (entry));
    }
    for (const auto& folder : folders)
        if (files.count (folder) != 0)
            return refused ("the package holds " + quotedName (folder) + " both as a file and as a folder");

    reader.reset (new Reader (std::move (archive)));
    reader->checked = std::move (entries);
    return juce::Result::ok();
}

const Entry* Reader::find (const std::string& name) const
{
    for (const auto& entry : checked)
        if (entry.name == name)
            return &entry;
    return nullptr;
}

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
        const auto n = zip_fread (file, buffer.data(), buffer.size());
        if (n < 0)
        {
            result = refused ("the entry " + quotedName (entry.name) + " cannot be read: " + zip_file_strerror (file));
            break;
        }
        if (n == 0)
            break;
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
    if ((std::uint64_t) entry.declaredBytes > maximumBytes)
        return refused ("the entry " + quotedName (entry.name) + " is larger than " + juce::String ((juce::int64) maximumBytes) + " bytes");
    bytes.clear();
    bytes.reserve ((std::size_t) entry.declaredBytes);
    return stream (entry, [&bytes] (const char* data, std::size_t n) {
        bytes.append (data, n);
        return true;
    });
}

juce::Result Reader::extract (const Entry& entry, const juce::File& target)
{
    // O_EXCL and O_NOFOLLOW: never over something that exists, never through a link.
    const int fd = ::open (target.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0)
        return juce::Result::fail ("Could not create " + target.getFullPathName() + ": " + juce::String (std::strerror (errno)));
    auto result = stream (entry, [fd] (const char* data, std::size_t n) {
        while (n > 0)
        {
            const auto written = ::write (fd, data, n);
            if (written <= 0)
                return false;
            data += written;
            n -= (std::size_t) written;
        }
        return true;
    });
    if (::close (fd) != 0 && result.wasOk())
        result = juce::Result::fail ("Could not write " + target.getFullPathName());
    if (result.failed())
        (void) target.deleteFile();
    return result;
}

Writer::Writer() = default;
Writer::~Writer() = default;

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

juce::Result Writer::writeTo (const juce::File& target)
{
    int code = 0;
    auto* zip = zip_open (target.getFullPathName().toRawUTF8(), ZIP_CREATE | ZIP_EXCL, &code);
    if (zip == nullptr)
        return juce::Result::fail (errorText (code));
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
        zip_source_t* source = member.kind == Member::Kind::text ? zip_source_buffer (zip, member.bytes.data(), member.bytes.size(), 0)
                                                                 : zip_source_file (zip, member.file.getFullPathName().toRawUTF8(), 0, -1);
        if (source == nullptr)
            return fail (member.file.getFullPathName() + ": " + zip_strerror (zip));
        if (zip_file_add (zip, name, source, ZIP_FL_ENC_UTF_8) < 0)
        {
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
