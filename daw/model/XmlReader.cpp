#include "daw/model/XmlReader.h"
#include "daw/model/Identifiers.h"
#include "daw/model/PackedEvents.h"
#include "daw/model/PropertyValues.h"
#include "daw/model/Utf8Text.h"

#include <expat.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <vector>

namespace daw
{

namespace
{
//==============================================================================
// JUCE's writer puts characters it has no plain form for as numeric
// references, control characters too ("&#1;"), though XML 1.0 allows no
// reference to them and expat refuses it. So that a session holding such a
// name still opens, those references are turned into a pair of private-use
// characters before expat sees the text and back after it: an escape mark
// followed by a carrier of the value. A mark already in the text is written
// as two marks. Nothing changes for text without such references.
constexpr juce::juce_wchar escapeMark = 0x10fffd;
constexpr juce::juce_wchar carrierBase = 0x100000;

bool isReferenceXmlForbidsButJuceWrites (juce::uint64 c)
{
    return (c >= 1 && c <= 8) || c == 11 || c == 12 || (c >= 14 && c <= 31) || c == 0xfffe || c == 0xffff;
}

/** The value of a numeric reference at text[i] ("&#...;") and its length in
    bytes, or a length of 0 when there is none. */
std::pair<juce::uint64, size_t> numericReferenceAt (std::string_view text, size_t i)
{
    if (i + 3 >= text.size() || text[i] != '&' || text[i + 1] != '#')
        return { 0, 0 };

    const bool hex = text[i + 2] == 'x';
    size_t j = i + (hex ? 3 : 2);
    const size_t firstDigit = j;
    juce::uint64 value = 0;

    for (; j < text.size() && j - firstDigit <= 10; ++j)
    {
        const int digit = hex ? juce::CharacterFunctions::getHexDigitValue ((juce::juce_wchar) (unsigned char) text[j])
                              : (text[j] >= '0' && text[j] <= '9' ? text[j] - '0' : -1);
        if (digit < 0)
            break;
        value = value * (hex ? 16u : 10u) + (juce::uint64) digit;
    }

    if (j == firstDigit || j >= text.size() || text[j] != ';' || j - firstDigit > 10)
        return { 0, 0 };
    return { value, j + 1 - i };
}

void appendUTF8 (std::string& out, juce::juce_wchar c)
{
    char buffer[8];
    const auto n = juce::CharPointer_UTF8 (buffer).getBytesRequiredFor (c);
    juce::CharPointer_UTF8 (buffer).write (c);
    out.append (buffer, n);
}

const std::string& escapeMarkUTF8()
{
    static const std::string mark = [] {
        std::string s;
        appendUTF8 (s, escapeMark);
        return s;
    }();
    return mark;
}

/** Fills out with the text in which every reference XML forbids but JUCE
    writes is replaced by its pair; false (out untouched) when there is none. */
bool replaceForbiddenReferences (std::string_view text, std::string& out)
{
    bool any = false;
    for (auto i = text.find ("&#"); i != std::string_view::npos; i = text.find ("&#", i + 2))
        if (auto [value, length] = numericReferenceAt (text, i); length > 0 && isReferenceXmlForbidsButJuceWrites (value))
        {
            any = true;
            break;
        }

    if (! any)
        return false;

    const auto& mark = escapeMarkUTF8();
    out.clear();
    out.reserve (text.size() + 64);

    for (size_t i = 0; i < text.size();)
    {
        if (text.compare (i, mark.size(), mark) == 0)
        {
            out += mark;
            out += mark;
            i += mark.size();
            continue;
        }

        if (auto [value, length] = numericReferenceAt (text, i); length > 0)
        {
            if (isReferenceXmlForbidsButJuceWrites (value))
            {
                out += mark;
                appendUTF8 (out, carrierBase + (juce::juce_wchar) value);
            }
            else if (value == (juce::uint64) escapeMark)
            {
                out += mark;
                out += mark;
            }
            else
            {
                out.append (text.substr (i, length));
            }
            i += length;
            continue;
        }

        out += text[i++];
    }
    return true;
}

/** Undoes replaceForbiddenReferences in an attribute value. */
juce::String restoreForbiddenReferences (const char* value, size_t size)
{
    const auto& mark = escapeMarkUTF8();
    const std::string_view in (value, size);
    if (in.find (mark) == std::string_view::npos)
        return juce::String::fromUTF8 (value, (int) size);

    std::string out;
    out.reserve (size);
    for (size_t i = 0; i < in.size();)
    {
        if (in.compare (i, mark.size(), mark) != 0 || i + mark.size() >= in.size())
        {
            out += in[i++];
            continue;
        }

        auto next = juce::CharPointer_UTF8 (in.data() + i + mark.size());
        const auto nextStart = next.getAddress();
        const auto c = next.getAndAdvance();
        i += mark.size() + (size_t) (next.getAddress() - nextStart);

        if (c == escapeMark)
            out += mark;
        else if (c >= carrierBase && isReferenceXmlForbidsButJuceWrites ((juce::uint64) (c - carrierBase)))
            appendUTF8 (out, c - carrierBase);
        else
            out.append (mark).append (nextStart, (size_t) (next.getAddress() - nextStart));
    }
    return juce::String::fromUTF8 (out.data(), (int) out.size());
}

//==============================================================================
struct NameHash
{
    using is_transparent = void;
    size_t operator() (std::string_view s) const noexcept { return std::hash<std::string_view>() (s); }
};

/** The texts of short attribute values, each made once per document. An
    open-addressing table with the value's bytes inline: it is asked once per
    attribute, millions of times in a large session, so a lookup reads one
    slot and compares two words. */
class SharedValues
{
public:
    static constexpr size_t maxValueBytes = 16;
    static constexpr size_t maxValues = 1 << 16;

    juce::String textOf (const char* value, size_t size)
    {
        if (size > maxValueBytes)
            return juce::String::fromUTF8 (value, (int) size);

        Key key;
        std::memcpy (key.bytes, value, size);
        key.size = (std::uint8_t) size;

        if (slots.empty())
            slots.resize (initialSlots);
        for (size_t i = hashOf (key) & (slots.size() - 1);; i = (i + 1) & (slots.size() - 1))
        {
            auto& slot = slots[i];
            if (! slot.used)
                break;
            if (slot.key == key)
                return slot.text;
        }

        auto text = juce::String::fromUTF8 (value, (int) size);
        if (count < maxValues)
        {
            if (2 * (count + 1) > slots.size())
                grow();
            insert (key, text);
            ++count;
        }
        return text;
    }

private:
    static constexpr size_t initialSlots = 256;

    struct Key
    {
        char bytes[maxValueBytes] = {};
        std::uint8_t size = 0;

        bool operator== (const Key& other) const noexcept
        {
            return size == other.size && std::memcmp (bytes, other.bytes, maxValueBytes) == 0;
        }
    };

    struct Slot
    {
        Key key;
        bool used = false;
        juce::String text;
    };

    std::vector<Slot> slots;
    size_t count = 0;

    static size_t hashOf (const Key& key) noexcept
    {
        std::uint64_t a, b;
        std::memcpy (&a, key.bytes, 8);
        std::memcpy (&b, key.bytes + 8, 8);
        std::uint64_t h = (a ^ (b * 0x9e3779b97f4a7c15ull) ^ key.size) * 0xff51afd7ed558ccdull;
        h ^= h >> 32;
        return (size_t) h;
    }

    void insert (const Key& key, const juce::String& text)
    {
        size_t i = hashOf (key) & (slots.size() - 1);
        while (slots[i].used)
            i = (i + 1) & (slots.size() - 1);
        slots[i].key = key;
        slots[i].used = true;
        slots[i].text = text;
    }

    void grow()
    {
        auto old = std::move (slots);
        slots.clear();
        slots.resize (old.size() * 2);
        for (auto& slot : old)
            if (slot.used)
                insert (slot.key, slot.text);
    }
};

class TreeBuilder
{
public:
    TreeBuilder (const XmlReadLimits& l, bool referencesReplaced) : limits (l),
                                                                    restoreValues (referencesReplaced) {}

    void attach (XML_Parser p)
    {
        parser = p;
        XML_SetUserData (parser, this);
        XML_SetElementHandler (parser, startElement, endElement);
        XML_SetProcessingInstructionHandler (parser, processingInstruction);
        XML_SetStartDoctypeDeclHandler (parser, startDoctype);
        XML_SetEntityDeclHandler (parser, entityDeclaration);
        XML_SetParamEntityParsing (parser, XML_PARAM_ENTITY_PARSING_NEVER);
    }

    bool failed() const noexcept { return refusal.isNotEmpty(); }

    /** Gives the SEQUENCE element whose start tag began at byteIndex of what
        the parser was fed, and is the one open now, the packed elements that
        were cut out after that tag. False when that is not where the parser
        is (the text was not what the cutting took it for) or the elements
        would break a limit: the caller then reads the whole text as it is. */
    bool takePacked (juce::int64 byteIndex, PackedEvents& packed)
    {
        if (failed() || open.empty() || lastStartAt != byteIndex || ! open.back().hasType (IDs::SEQUENCE)
            || (int) open.size() >= limits.maxDepth || packed.getMostAttributes() > limits.maxAttributesPerElement
            || packed.getLongestValue() > limits.maxAttributeBytes)
            return false;
        elements += (size_t) packed.getNumElements();
        if (elements > limits.maxElements)
            return false;

        // The names count as if they had been read from the text.
        for (int k = 0; k < 2; ++k)
            if ((packed.getKindsUsed() & (1u << k)) != 0)
                identifierFor (PackedEvents::kindName ((PackedEvents::Kind) k).toString().toRawUTF8());
        for (int i = 0; i < PackedEvents::numNames; ++i)
            if ((packed.getNamesUsed() & (1u << i)) != 0)
                identifierFor (PackedEvents::nameOf (i).toString().toRawUTF8());
        if (failed())
            return false;

        auto& sequence = open.back();
        sequence.setProperty (packedEventsProperty(), juce::var (&packed), nullptr);
        // Only a MIDI clip's notes stay packed: the model reads those through
        // MidiList, which knows the form. Anywhere else they are elements.
        if (open.size() < 2 || ! open[open.size() - 2].hasType (IDs::MIDICLIP))
            expandPackedEvents (sequence);
        return true;
    }
    const juce::String& getRefusal() const noexcept { return refusal; }
    juce::ValueTree takeRoot() { return std::move (root); }

private:
    const XmlReadLimits& limits;
    const bool restoreValues;
    XML_Parser parser = nullptr;
    juce::String refusal;
    juce::ValueTree root;
    std::vector<juce::ValueTree> open;
    size_t elements = 0;
    juce::int64 lastStartAt = -1;
    std::unordered_map<std::string, juce::Identifier, NameHash, std::equal_to<>> names;

    // A session repeats a few short values (pitches, velocities, beat
    // positions, flags) millions of times; juce::String shares its text, so
    // each distinct one is made once and every later use costs no allocation.
    SharedValues sharedValues;

    juce::String valueText (const char* value, size_t size)
    {
        if (restoreValues)
            return restoreForbiddenReferences (value, size);
        return sharedValues.textOf (value, size);
    }

    static TreeBuilder& of (void* userData) { return *static_cast<TreeBuilder*> (userData); }

    void refuse (const juce::String& why)
    {
        if (failed())
            return;
        refusal = why + " (line " + juce::String ((juce::int64) XML_GetCurrentLineNumber (parser)) + ", column "
                  + juce::String ((juce::int64) XML_GetCurrentColumnNumber (parser)) + ")";
        XML_StopParser (parser, XML_FALSE);
    }

    const juce::Identifier* identifierFor (std::string_view name)
    {
        if (name.size() > limits.maxNameBytes)
        {
            refuse ("a name is longer than " + juce::String ((juce::int64) limits.maxNameBytes) + " bytes");
            return nullptr;
        }
        if (auto it = names.find (name); it != names.end())
            return &it->second;
        if ((int) names.size() >= limits.maxDistinctNames)
        {
            refuse ("more than " + juce::String (limits.maxDistinctNames) + " different names");
            return nullptr;
        }
        auto [it, added] = names.emplace (std::string (name), juce::Identifier (juce::String::fromUTF8 (name.data(), (int) name.size())));
        return &it->second;
    }

    void addAttribute (juce::ValueTree& v, std::string_view name, const char* value)
    {
        const auto valueBytes = std::strlen (value);
        if (valueBytes > limits.maxAttributeBytes)
            return refuse ("an attribute value is longer than " + juce::String ((juce::int64) limits.maxAttributeBytes) + " bytes");

        const auto* id = identifierFor (name);
        if (id == nullptr)
            return;

        // Bounded here, where every text of a session passes, rather than at
        // each of the many places that read a property as a number.
        const auto bounded = withBoundedExponent (std::string_view (value, valueBytes));
        auto text = bounded ? valueText (bounded->c_str(), bounded->size()) : valueText (value, valueBytes);

        // As juce::ValueTree::fromXml: a "base64:" name carries binary data
        // under the rest of the name.
        constexpr std::string_view binaryPrefix ("base64:");
        if (name.size() > binaryPrefix.size() && name.substr (0, binaryPrefix.size()) == binaryPrefix)
        {
            juce::MemoryBlock block;
            if (block.fromBase64Encoding (text))
            {
                if (const auto* shortId = identifierFor (name.substr (binaryPrefix.size())))
                    v.setProperty (*shortId, juce::var (std::move (block)), nullptr);
                return;
            }
        }
        v.setProperty (*id, juce::var (std::move (text)), nullptr);
    }

    void start (const char* name, const char** attributes)
    {
        if (failed())
            return;
        if ((int) open.size() >= limits.maxDepth)
            return refuse ("elements are nested deeper than " + juce::String (limits.maxDepth));
        if (++elements > limits.maxElements)
            return refuse ("more than " + juce::String ((juce::int64) limits.maxElements) + " elements");

        int count = 0;
        while (attributes[2 * count] != nullptr)
            if (++count > limits.maxAttributesPerElement)
                return refuse ("an element has more than " + juce::String (limits.maxAttributesPerElement) + " attributes");

        const auto* type = identifierFor (name);
        if (type == nullptr)
            return;
        lastStartAt = XML_GetCurrentByteIndex (parser);

        // Properties first, then into the parent: a tree that has no parent
        // yet tells no ancestors of each property.
        juce::ValueTree v (*type);
        for (int i = 0; i < count && ! failed(); ++i)
            addAttribute (v, attributes[2 * i], attributes[2 * i + 1]);
        if (failed())
            return;

        if (open.empty())
            root = v;
        else
            open.back().appendChild (v, nullptr);
        open.push_back (std::move (v));
    }

    void end()
    {
        if (! failed() && ! open.empty())
            open.pop_back();
    }

    static void XMLCALL startElement (void* u, const XML_Char* name, const XML_Char** atts) { of (u).start (name, atts); }
    static void XMLCALL endElement (void* u, const XML_Char*) { of (u).end(); }

    static void XMLCALL processingInstruction (void* u, const XML_Char*, const XML_Char*)
    {
        of (u).refuse ("a processing instruction is not allowed");
    }

    static void XMLCALL startDoctype (void* u, const XML_Char*, const XML_Char*, const XML_Char*, int)
    {
        of (u).refuse ("a document type definition is not allowed");
    }

    static void XMLCALL entityDeclaration (void* u, const XML_Char*, int, const XML_Char*, int, const XML_Char*,
                                           const XML_Char*, const XML_Char*, const XML_Char*)
    {
        of (u).refuse ("an entity definition is not allowed");
    }
};

struct ParserDeleter
{
    void operator() (XML_Parser p) const noexcept { XML_ParserFree (p); }
};
} // namespace

//==============================================================================
namespace
{
using Parser = std::unique_ptr<std::remove_pointer_t<XML_Parser>, ParserDeleter>;

juce::String parserError (XML_Parser parser)
{
    return juce::String (XML_ErrorString (XML_GetErrorCode (parser))) + " (line " + juce::String ((juce::int64) XML_GetCurrentLineNumber (parser))
           + ", column " + juce::String ((juce::int64) XML_GetCurrentColumnNumber (parser)) + ")";
}

juce::ValueTree readWhole (std::string_view text, bool referencesReplaced, juce::String& error, const XmlReadLimits& limits)
{
    // The text is already decoded, so it is UTF-8 whatever its declaration says.
    Parser parser (XML_ParserCreate ("UTF-8"));
    if (parser == nullptr)
    {
        error = "no XML parser could be made";
        return {};
    }

    TreeBuilder builder (limits, referencesReplaced);
    builder.attach (parser.get());

    // One call over the whole text: expat never re-reads a long token that
    // crosses the end of a piece.
    const auto status = XML_Parse (parser.get(), text.data(), (int) text.size(), XML_TRUE);

    if (builder.failed())
    {
        error = builder.getRefusal();
        return {};
    }
    if (status != XML_STATUS_OK)
    {
        error = parserError (parser.get());
        return {};
    }

    auto root = builder.takeRoot();
    if (! root.isValid())
        error = "no element";
    return root;
}

//==============================================================================
/** The content of a SEQUENCE element that can be kept packed: from just
    after its start tag up to the '<' of its end tag. */
struct PackableContent
{
    size_t tagStart, begin, end;
    PackedEvents::Ptr events;
};

/** Finds the SEQUENCE elements whose content PackedEvents can hold. This is
    only a lexer (comments, CDATA, processing instructions, quoted values):
    the parser still reads everything else, and checks that each cut falls
    where this took it to be. Anything it does not expect ends the search. */
std::vector<PackableContent> findPackableContent (std::string_view text)
{
    std::vector<PackableContent> found;
    const char* const begin = text.data();
    const char* const end = begin + text.size();
    const char* p = begin;
    bool endTagsLeft = true;

    // memmem: far quicker than string_view::find in text where the first
    // byte ('<') comes every few bytes.
    auto find = [end] (const char* from, std::string_view what) -> const char* {
        return static_cast<const char*> (::memmem (from, (size_t) (end - from), what.data(), what.size()));
    };
    auto startsWith = [end] (const char* at, std::string_view what) {
        return (size_t) (end - at) >= what.size() && std::memcmp (at, what.data(), what.size()) == 0;
    };

    while (p < end)
    {
        const auto* lt = static_cast<const char*> (std::memchr (p, '<', (size_t) (end - p)));
        if (lt == nullptr)
            break;

        const char* after = nullptr;
        if (startsWith (lt, "<!--"))
        {
            if (auto* e = find (lt + 4, "-->"))
                after = e + 3;
        }
        else if (startsWith (lt, "<![CDATA["))
        {
            if (auto* e = find (lt + 9, "]]>"))
                after = e + 3;
        }
        else if (startsWith (lt, "<?"))
        {
            if (auto* e = find (lt + 2, "?>"))
                after = e + 2;
        }
        else if (startsWith (lt, "<!"))
        {
            break; // a document type: the parser refuses it
        }
        else if (startsWith (lt, "</"))
        {
            if (auto* e = static_cast<const char*> (std::memchr (lt, '>', (size_t) (end - lt))))
                after = e + 1;
        }
        else
        {
            // A start tag: up to its '>', past quoted values.
            const char* q = lt + 1;
            while (q < end && *q != '>')
            {
                if (*q == '"' || *q == '\'')
                {
                    q = static_cast<const char*> (std::memchr (q + 1, *q, (size_t) (end - q - 1)));
                    if (q == nullptr)
                        break;
                }
                ++q;
            }
            if (q == nullptr || q >= end)
                break;
            after = q + 1;

            constexpr std::string_view sequenceTag ("<SEQUENCE");
            if (startsWith (lt, sequenceTag) && q[-1] != '/')
            {
                const char c = lt[sequenceTag.size()];
                // Taken to end at the next end tag of a sequence; the
                // content is scanned below, and what is no plain content is
                // dropped (the parser checks every cut that stays).
                // (Once no end tag is found, none will be: a document of
                // start tags alone is not searched again and again.)
                if (endTagsLeft && (c == '>' || c == ' ' || c == '\t' || c == '\r' || c == '\n'))
                {
                    if (auto* e = find (after, "</SEQUENCE"))
                    {
                        found.push_back ({ (size_t) (lt - begin), (size_t) (after - begin), (size_t) (e - begin), {} });
                        after = e;
                    }
                    else
                    {
                        endTagsLeft = false;
                    }
                }
            }
        }

        if (after == nullptr)
            break;
        p = after;
    }

    // The contents are scanned apart from each other: on several threads
    // when there is much to scan (nothing shared but the text, which only
    // is read; no names are made here).
    auto scanFrom = [&] (size_t first, size_t last) {
        for (auto i = first; i < last; ++i)
        {
            auto& f = found[i];
            const char* contentEnd = nullptr;
            auto events = PackedEvents::scan (begin + f.begin, end, contentEnd);
            if (events != nullptr && contentEnd == begin + f.end)
                f.events = std::move (events);
        }
    };

    size_t bytes = 0;
    for (const auto& f : found)
        bytes += f.end - f.begin;
    constexpr size_t bytesPerThread = 8u << 20;
    const auto threads = std::min<size_t> ({ bytes / bytesPerThread, (size_t) std::max (1u, std::thread::hardware_concurrency()), 4 });

    if (threads < 2)
    {
        scanFrom (0, found.size());
    }
    else
    {
        // Parts of about equal bytes, in order.
        std::vector<size_t> bounds { 0 };
        size_t sum = 0;
        for (size_t i = 0; i < found.size() && bounds.size() < threads; ++i)
        {
            sum += found[i].end - found[i].begin;
            if (sum >= bytes * bounds.size() / threads)
                bounds.push_back (i + 1);
        }
        bounds.push_back (found.size());

        std::vector<std::thread> helpers;
        for (size_t k = 1; k + 1 < bounds.size(); ++k)
            helpers.emplace_back (scanFrom, bounds[k], bounds[k + 1]);
        scanFrom (bounds[0], bounds[1]);
        for (auto& t : helpers)
            t.join();
    }

    found.erase (std::remove_if (found.begin(), found.end(), [] (const PackableContent& f) { return f.events == nullptr; }), found.end());
    return found;
}

/** Reads the text with the packable contents cut out and kept packed, or
    nothing when the parser did not meet them where the lexer found them or
    anything went wrong: then the caller reads the whole text, which gives
    the answer (and the reason, with its line and column) a plain reading
    gives. */
std::optional<juce::ValueTree> readPacked (std::string_view text, const std::vector<PackableContent>& cuts, const XmlReadLimits& limits)
{
    Parser parser (XML_ParserCreate ("UTF-8"));
    if (parser == nullptr)
        return std::nullopt;

    TreeBuilder builder (limits, false);
    builder.attach (parser.get());

    size_t from = 0, removed = 0;
    for (const auto& cut : cuts)
    {
        // Each piece ends just after a start tag, a whole token.
        if (XML_Parse (parser.get(), text.data() + from, (int) (cut.begin - from), XML_FALSE) != XML_STATUS_OK
            || ! builder.takePacked ((juce::int64) (cut.tagStart - removed), *cut.events))
            return std::nullopt;
        removed += cut.end - cut.begin;
        from = cut.end;
    }
    if (XML_Parse (parser.get(), text.data() + from, (int) (text.size() - from), XML_TRUE) != XML_STATUS_OK || builder.failed())
        return std::nullopt;

    auto root = builder.takeRoot();
    if (! root.isValid())
        return std::nullopt;
    return root;
}

juce::ValueTree readCheckedUtf8 (std::string_view original, juce::String& error, const XmlReadLimits& limits, bool keepNotesPacked)
{
    if (original.size() > limits.maxTextBytes)
    {
        error = "the text is longer than " + juce::String ((juce::int64) limits.maxTextBytes) + " bytes";
        return {};
    }

    std::string replaced;
    const bool referencesReplaced = replaceForbiddenReferences (original, replaced);
    const std::string_view text = referencesReplaced ? std::string_view (replaced) : original;

    if (keepNotesPacked && ! referencesReplaced && text.find ("<SEQUENCE") != std::string_view::npos)
        if (const auto cuts = findPackableContent (text); ! cuts.empty())
            if (auto root = readPacked (text, cuts, limits))
                return std::move (*root);

    return readWhole (text, referencesReplaced, error, limits);
}
} // namespace

juce::ValueTree readXmlAsValueTree (const juce::String& xmlText, juce::String& error, const XmlReadLimits& limits, NoteLists lists)
{
    error.clear();
    return readCheckedUtf8 (std::string_view (xmlText.toRawUTF8(), xmlText.getNumBytesAsUTF8()), error, limits, lists == NoteLists::keptPacked);
}

juce::ValueTree readUtf8XmlAsValueTree (std::string_view utf8, juce::String& error, const XmlReadLimits& limits, NoteLists lists)
{
    error.clear();
    // A juce::String never holds bad bytes; these are checked here instead
    // (after the size, so a huge text costs nothing).
    if (utf8.size() <= limits.maxTextBytes && ! isWellFormedUtf8 (utf8))
    {
        error = "the text is not UTF-8";
        return {};
    }
    return readCheckedUtf8 (utf8, error, limits, lists == NoteLists::keptPacked);
}

std::unique_ptr<juce::XmlElement> readXmlAsElement (const juce::String& xmlText, juce::String& error,
                                                    const XmlReadLimits& limits)
{
    auto tree = readXmlAsValueTree (xmlText, error, limits);
    return tree.isValid() ? tree.createXml() : nullptr;
}

std::optional<juce::String> readTextFile (const juce::File& file, size_t maxBytes, juce::String& error)
{
    error.clear();
    if (! file.existsAsFile())
    {
        error = "no such file";
        return std::nullopt;
    }
    // The size is checked before anything is read, so a huge file costs nothing.
    const auto tooLong = "the file is longer than " + juce::String ((juce::int64) maxBytes) + " bytes";
    const auto size = file.getSize();
    if (size < 0 || (juce::uint64) size > (juce::uint64) maxBytes)
    {
        error = tooLong;
        return std::nullopt;
    }

    juce::MemoryBlock bytes;
    if (! file.loadFileAsData (bytes))
    {
        error = "the file could not be read";
        return std::nullopt;
    }

    std::string_view text (static_cast<const char*> (bytes.getData()), bytes.getSize());
    if (text.size() > maxBytes)
    {
        error = tooLong;
        return std::nullopt;
    }
    // JUCE would cut the text at a NUL and take what comes before it for the whole file.
    if (text.find ('\0') != std::string_view::npos)
    {
        error = "the file holds a NUL byte";
        return std::nullopt;
    }
    constexpr std::string_view byteOrderMark ("\xef\xbb\xbf");
    if (text.substr (0, byteOrderMark.size()) == byteOrderMark)
        text.remove_prefix (byteOrderMark.size());

    auto decoded = utf8Text (text);
    if (! decoded.has_value())
        error = "the file is not UTF-8";
    return decoded;
}

juce::ValueTree readXmlFileAsValueTree (const juce::File& file, juce::String& error, const XmlReadLimits& limits)
{
    const auto text = readTextFile (file, limits.maxTextBytes, error);
    return text.has_value() ? readXmlAsValueTree (*text, error, limits) : juce::ValueTree();
}

std::unique_ptr<juce::XmlElement> readXmlFileAsElement (const juce::File& file, juce::String& error,
                                                        const XmlReadLimits& limits)
{
    auto tree = readXmlFileAsValueTree (file, error, limits);
    return tree.isValid() ? tree.createXml() : nullptr;
}

} // namespace daw
