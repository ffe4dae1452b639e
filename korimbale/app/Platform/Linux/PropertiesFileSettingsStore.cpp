/*
 * Holds the settings in memory as a map from key to JSON text and mirrors that map in an XML file.
 * The constructor fills the map through readText, where expat drives the callbacks of Reading; a
 * refused file leaves the map empty. Afterwards value decodes from the map without touching the
 * disk, while setValue encodes into it and rewrites the whole file through writeText. One mutex
 * guards the map in both.
 */
#include "LinuxPlatform.h"

#include "../../Utils/AtomicFile.h"
#include "../../Utils/Json.h"
#include "../../Utils/Log.h"
#include "../../Utils/RegularFile.h"
#include "../../Utils/StartupNotices.h"
#include "../../Utils/XmlText.h"

#include <expat.h>

#include <limits>
#include <memory>

namespace korimbale::platform
{
namespace
{
std::string encode (const SettingValue& v)
{
    // The JSON form carries the type: the flag true becomes the bare word true, while the text
    // "true" keeps its quotes, so decode can tell them apart.
    return std::visit ([] (const auto& x) { return json::write (json::Json (x)); }, v);
}

std::optional<SettingValue> decode (const std::string& text)
{
    // A value is one short JSON text of ours: nothing nests in it.
    const auto parsed = json::parse (text, 2);
    if (! parsed.has_value())
        return std::nullopt;
    if (parsed->is_boolean())
        return SettingValue (parsed->get<bool>());
    // The reader keeps a whole number of no sign as unsigned: one that fits
    // is the integer it was stored as, not a double.
    if (parsed->is_number_unsigned() && parsed->get<std::uint64_t>() <= (std::uint64_t) std::numeric_limits<std::int64_t>::max())
        return SettingValue ((std::int64_t) parsed->get<std::uint64_t>());
    // The JSON type counts unsigned numbers as integers too, so they are excluded here. Thus -5 is
    // taken here and 5 by the test above, while 9223372036854775808, one past the signed maximum,
    // falls through and becomes a double.
    if (parsed->is_number_integer() && ! parsed->is_number_unsigned())
        return SettingValue (parsed->get<std::int64_t>());
    if (parsed->is_number())
        return SettingValue (parsed->get<double>());
    if (parsed->is_string())
        return SettingValue (parsed->get<std::string>());
    if (parsed->is_array())
    {
        std::vector<std::string> list;
        for (const auto& element : *parsed)
        {
            // A list holds texts only; anything else is no value of ours.
            if (! element.is_string())
                return std::nullopt;
            list.push_back (element.get<std::string>());
        }
        return SettingValue (std::move (list));
    }
    // A null or an object is no setting, and reads as if the key were absent.
    return std::nullopt;
}

/** The reading of one settings file: PROPERTIES, then a VALUE per key with
    its "name" and "val", and nothing deeper. */
struct Reading
{
    // Borrowed from readText, which owns and frees it; it must be set before parsing starts,
    // because refuse stops the parser through it.
    XML_Parser parser = nullptr;
    // The number of elements now open: 1 inside PROPERTIES, 2 inside a VALUE.
    int depth = 0;
    std::map<std::string, std::string> values;
    juce::String refusal;

    void refuse (juce::String why)
    {
        // The first reason wins, since expat may still deliver a callback after being stopped,
        // such as the end of an empty element. Stopping with XML_FALSE cannot be resumed and makes
        // XML_Parse return an error, which is how readText learns of the refusal.
        if (refusal.isEmpty())
            refusal = std::move (why);
        XML_StopParser (parser, XML_FALSE);
    }

    static void start (void* data, const XML_Char* name, const XML_Char** attributes)
    {
        auto& r = *static_cast<Reading*> (data);
        // Counted before the checks, so the top element is seen at depth 1.
        ++r.depth;
        const std::string_view element (name);
        if (r.depth == 1 && element != "PROPERTIES")
            return r.refuse ("its top element is <" + juce::String::fromUTF8 (name) + ">, not <PROPERTIES>");
        if (r.depth == 2 && element != "VALUE")
            return r.refuse ("it holds an element <" + juce::String::fromUTF8 (name) + "> among its values");
        if (r.depth > 2)
            return r.refuse ("its elements nest deeper than its values do");
        if (r.depth != 2)
            return;
        const XML_Char* key = nullptr;
        const XML_Char* val = nullptr;
        // Expat passes names and values in turn, ended by a null name, hence the step of two.
        for (auto** a = attributes; *a != nullptr; a += 2)
        {
            if (std::string_view (a[0]) == "name")
                key = a[1];
            else if (std::string_view (a[0]) == "val")
                val = a[1];
        }
        // A VALUE lacking either attribute is skipped without refusing the file. When a key comes
        // twice, the later one wins.
        if (key != nullptr && val != nullptr)
            r.values.insert_or_assign (key, val);
    }

    static void end (void* data, const XML_Char*) { --static_cast<Reading*> (data)->depth; }

    static void doctype (void* data, const XML_Char*, const XML_Char*, const XML_Char*, int)
    {
        static_cast<Reading*> (data)->refuse ("it declares a document type");
    }
};

/** An attribute value as the file keeps it: the XML escapes, and the line
    breaks and tabs as character references, so they read back as they were. */
std::string attribute (const std::string& text)
{
    // The references are added after the escaping, or their own ampersands would be escaped too.
    // Left raw, a line break or tab in an attribute would be read back as a space: XML normalises
    // them.
    std::string out;
    for (const auto c : escapeXmlAttribute (text))
    {
        if (c == '\n')
            out += "&#10;";
        else if (c == '\r')
            out += "&#13;";
        else if (c == '\t')
            out += "&#9;";
        else
            out += c;
    }
    return out;
}
} // namespace

std::variant<std::map<std::string, std::string>, juce::String> PropertiesFileSettingsStore::readText (std::string_view xml)
{
    Reading reading;
    std::unique_ptr<std::remove_pointer_t<XML_Parser>, decltype (&XML_ParserFree)> parser (XML_ParserCreate ("UTF-8"), XML_ParserFree);
    if (parser == nullptr)
        return juce::String ("no XML reader could be made");
    reading.parser = parser.get();
    XML_SetUserData (parser.get(), &reading);
    XML_SetElementHandler (parser.get(), &Reading::start, &Reading::end);
    XML_SetStartDoctypeDeclHandler (parser.get(), &Reading::doctype);
    // The whole text goes in as one final piece, so an element left open, or an empty text, is an
    // error. The length is passed as an int, which the 16 MiB cap on settings files fits.
    if (XML_Parse (parser.get(), xml.data(), (int) xml.size(), XML_TRUE) == XML_STATUS_ERROR)
    {
        // Asked first, because after a refusal expat's own error would merely say that parsing was
        // aborted.
        if (reading.refusal.isNotEmpty())
            return reading.refusal;
        return "it is not well-formed XML (" + juce::String (XML_ErrorString (XML_GetErrorCode (parser.get()))) + " at line "
               + juce::String ((juce::int64) XML_GetCurrentLineNumber (parser.get())) + ")";
    }
    return std::move (reading.values);
}

std::string PropertiesFileSettingsStore::writeText (const std::map<std::string, std::string>& values)
{
    std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n\n<PROPERTIES>\n";
    // The map is sorted by key, so equal settings give the same text whatever order they were set
    // in.
    for (const auto& [key, val] : values)
        text += "  <VALUE name=\"" + attribute (key) + "\" val=\"" + attribute (val) + "\"/>\n";
    return text + "</PROPERTIES>\n";
}

PropertiesFileSettingsStore::PropertiesFileSettingsStore (const juce::File& f) : file (f)
{
    (void) file.getParentDirectory().createDirectory();
    // No file yet, as on a first start, is no error: the map stays empty and no notice is given.
    if (! file.exists())
        return;
    std::string bytes;
    auto why = juce::String();
    if (const auto read = RegularFile::read (file, maximumFileBytes, bytes); read.failed())
        why = read.getErrorMessage();
    else
    {
        auto readValues = readText (bytes);
        // Values read before a refusal are dropped with the Reading, so the map is filled from a
        // whole file or not at all.
        if (auto* refusal = std::get_if<juce::String> (&readValues))
            why = "\"" + file.getFullPathName() + "\" " + *refusal;
        else
            values = std::move (std::get<0> (readValues));
    }
    if (why.isEmpty())
        return;

    // The program starts all the same, with no settings; the file stays, beside.
    juce::File movedTo;
    const auto moved = RegularFile::setAside (file, juce::Time::getCurrentTime(), movedTo);
    const auto where = moved.wasOk() ? "It was moved aside to \"" + movedTo.getFullPathName() + "\"." : moved.getErrorMessage() + ".";
    logLine ("PropertiesFileSettingsStore: the settings could not be read: " + why + ". " + where);
    StartupNotices::add ({ "The settings could not be read",
                           (why + ". " + where + " Korimbale starts with its default settings.").toStdString() });
}

PropertiesFileSettingsStore::~PropertiesFileSettingsStore() = default;

juce::File PropertiesFileSettingsStore::getFile() const
{
    return file;
}

juce::File PropertiesFileSettingsStore::standardFile (const PlatformPaths& paths)
{
    return paths.applicationConfigDirectory().getChildFile ("settings.xml");
}

std::optional<SettingValue> PropertiesFileSettingsStore::value (const std::string& key) const
{
    // Held through the decoding as well, since found points into the map and a setValue elsewhere
    // could change or erase the entry. A text that decode rejects reads as absent but stays in the
    // map, and is written out again by the next save.
    std::lock_guard held (lock);
    const auto found = values.find (key);
    if (found == values.end())
        return std::nullopt;
    return decode (found->second);
}

void PropertiesFileSettingsStore::setValue (const std::string& key, std::optional<SettingValue> v)
{
    std::lock_guard held (lock);
    // No value means removal; removing a key that is not there changes nothing, so the file is not
    // rewritten.
    if (v.has_value())
        values.insert_or_assign (key, encode (*v));
    else if (values.erase (key) == 0)
        return;
    // Saved at once: a setting must survive a crash right after it.
    save();
}

// Called with the lock held. It must not take the lock itself: the mutex is not recursive.
void PropertiesFileSettingsStore::save() const
{
    (void) file.getParentDirectory().createDirectory();
    // A failed write is just logged. The new value stays in memory, and the next change writes the
    // whole map again.
    if (const auto written = writeFileAtomically (file, writeText (values)); written.failed())
        logLine ("PropertiesFileSettingsStore: the settings could not be saved: " + written.getErrorMessage());
}

} // namespace korimbale::platform
