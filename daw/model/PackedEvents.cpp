#include "daw/model/PackedEvents.h"
#include "daw/model/Identifiers.h"
#include "daw/model/PropertyValues.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>
#include <vector>

namespace daw
{

namespace
{
const std::array<const juce::Identifier*, PackedEvents::numNames>& names()
{
    static const std::array<const juce::Identifier*, PackedEvents::numNames> table { &IDs::p, &IDs::b, &IDs::l, &IDs::v,
                                                                                     &IDs::c, &IDs::type, &IDs::val };
    return table;
}

thread_local int expansionDepth = 0;

struct ExpansionScope
{
    ExpansionScope() noexcept { ++expansionDepth; }
    ~ExpansionScope() { --expansionDepth; }
};

/** Texts of the values of one expansion or one write, each distinct value
    made once: a sequence repeats a few pitches, lengths and velocities. */
class ValueTexts
{
public:
    const juce::String& textOf (std::string_view value)
    {
        auto it = texts.find (value);
        if (it == texts.end())
        {
            const auto bounded = withBoundedExponent (value);
            const auto& text = bounded ? std::string_view (*bounded) : value;
            it = texts.emplace (value, juce::String::fromUTF8 (text.data(), (int) text.size())).first;
        }
        return it->second;
    }

private:
    // The views point into packed data that the caller keeps alive.
    std::unordered_map<std::string_view, juce::String> texts;
};
} // namespace

//==============================================================================
const juce::Identifier& PackedEvents::nameOf (int index) { return *names()[(size_t) index]; }

int PackedEvents::indexOf (std::string_view name) noexcept
{
    // The names are short; a switch on the length and first letter decides.
    switch (name.size())
    {
        case 1:
            switch (name[0])
            {
                case 'p':
                    return 0;
                case 'b':
                    return 1;
                case 'l':
                    return 2;
                case 'v':
                    return 3;
                case 'c':
                    return 4;
                default:
                    return -1;
            }
        case 3:
            return name == "val" ? 6 : -1;
        case 4:
            return name == "type" ? 5 : -1;
        default:
            return -1;
    }
}

const juce::Identifier& PackedEvents::kindName (Kind k) { return k == control ? IDs::CONTROL : IDs::NOTE; }

namespace
{
/** Bytes by what they can be in a packed element. */
enum : std::uint8_t
{
    spaceByte = 1,
    valueByte = 2, // printable ASCII but '<', '&' and the quotes
    quoteByte = 4
};

constexpr std::array<std::uint8_t, 256> byteClasses = [] {
    std::array<std::uint8_t, 256> t {};
    t[' '] = t['\t'] = t['\n'] = t['\r'] = spaceByte;
    for (int c = 0x20; c < 0x7f; ++c)
        t[(size_t) c] |= valueByte;
    t['<'] = t['&'] = 0;
    t['"'] = t['\''] = quoteByte;
    return t;
}();

constexpr std::array<std::int8_t, 256> oneLetterNames = [] {
    std::array<std::int8_t, 256> t {};
    for (auto& i : t)
        i = -1;
    t['p'] = 0;
    t['b'] = 1;
    t['l'] = 2;
    t['v'] = 3;
    t['c'] = 4;
    return t;
}();

bool is (char c, std::uint8_t what) noexcept { return (byteClasses[(std::uint8_t) c] & what) != 0; }

/** Whether a time is a plain decimal small enough that no start or length
    read from it can lie outside the session limits: at most five digits
    before the point (below 100,000 beats, where the limit is 864,000), a
    sign only where one is allowed. */
bool isSmallPlainDecimal (const char* v, size_t n, bool signAllowed) noexcept
{
    size_t i = 0;
    if (signAllowed && i < n && v[i] == '-')
        ++i;
    const size_t firstDigit = i;
    while (i < n && v[i] >= '0' && v[i] <= '9')
        ++i;
    if (i == firstDigit || i - firstDigit > 5)
        return false;
    if (i == n)
        return true;
    if (v[i++] != '.' || i == n)
        return false;
    while (i < n && v[i] >= '0' && v[i] <= '9')
        ++i;
    return i == n;
}
} // namespace

PackedEvents::Ptr PackedEvents::scan (const char* p, const char* const end, const char*& bodyEnd)
{
    Ptr events (new PackedEvents());

    // Written into a scratch buffer that only grows, then copied once at its
    // size: packed, an element never takes more bytes than its text.
    thread_local std::string scratch;
    size_t used = 0;
    // A long sequence's buffer is not kept for the life of the thread.
    struct Trim
    {
        ~Trim()
        {
            if (scratch.size() > (1u << 20))
                std::string().swap (scratch);
        }
    } trim;
    auto room = [&] (size_t n) {
        if (used + n > scratch.size())
            scratch.resize (std::max (scratch.size() * 2, used + n + 4096));
        return scratch.data() + used;
    };

    constexpr std::string_view endTag ("</SEQUENCE");
    // The most an element takes packed: its header and every name once.
    constexpr size_t mostPerElement = 2 + (size_t) numNames * (3 + maxValueBytes);

    for (;;)
    {
        while (p < end && is (*p, spaceByte))
            ++p;
        if (p == end || *p != '<')
            return {};
        ++p;

        if (p < end && *p == '/')
        {
            // Only the sequence's own end tag ends it.
            const char* q = p - 1;
            if ((size_t) (end - q) < endTag.size() || std::memcmp (q, endTag.data(), endTag.size()) != 0)
                return {};
            const char* r = q + endTag.size();
            while (r < end && is (*r, spaceByte))
                ++r;
            if (r == end || *r != '>' || events->numElements == 0)
                return {};
            bodyEnd = q;
            events->data.assign (scratch.data(), used);
            return events;
        }

        Kind kind;
        if (end - p > 4 && std::memcmp (p, "NOTE", 4) == 0 && (is (p[4], spaceByte) || p[4] == '/'))
        {
            kind = note;
            p += 4;
        }
        else if (end - p > 7 && std::memcmp (p, "CONTROL", 7) == 0 && (is (p[7], spaceByte) || p[7] == '/'))
        {
            kind = control;
            p += 7;
        }
        else
        {
            return {};
        }

        char* const header = room (mostPerElement);
        char* w = header + 2;
        int count = 0;
        std::uint32_t seen = 0;

        for (;;)
        {
            const char* const beforeSpace = p;
            while (p < end && is (*p, spaceByte))
                ++p;
            if (p == end)
                return {};
            if (*p == '/')
            {
                if (end - p < 2 || p[1] != '>')
                    return {};
                p += 2;
                break;
            }
            // XML wants a space before every attribute.
            if (p == beforeSpace)
                return {};

            // Most names are one letter long.
            const char* nameStart = p;
            while (p < end && *p >= 'a' && *p <= 'z')
                ++p;
            const int index = p - nameStart == 1 ? oneLetterNames[(std::uint8_t) *nameStart]
                                                 : indexOf (std::string_view (nameStart, (size_t) (p - nameStart)));
            // An unknown name, or the same one twice (which XML refuses).
            if (index < 0 || (seen & (1u << index)) != 0)
                return {};
            seen |= 1u << index;

            while (p < end && is (*p, spaceByte))
                ++p;
            if (p == end || *p != '=')
                return {};
            ++p;
            while (p < end && is (*p, spaceByte))
                ++p;
            if (p == end || ! is (*p, quoteByte))
                return {};
            const char quote = *p++;

            // Printable ASCII only: no references to resolve, no spacing that
            // XML would normalise, nothing that needs checking as UTF-8.
            const char* valueStart = p;
            for (;;)
            {
                while (p < end && is (*p, valueByte))
                    ++p;
                if (p == end || ! is (*p, quoteByte))
                    return {};
                if (*p == quote)
                    break;
                ++p; // the other quote
            }
            const auto length = (size_t) (p - valueStart);
            if (length > maxValueBytes)
                return {};
            events->longestValue = std::max (events->longestValue, length);
            ++p;

            // Names 1 and 2 are b and l.
            if ((index == 1 || index == 2) && ! isSmallPlainDecimal (valueStart, length, index == 1))
                events->timesPlainlyWithinLimits = false;

            *w++ = (char) index;
            *w++ = (char) length;
            // Short values (nearly all) in one fixed-size copy: the room
            // reserved per attribute holds it, and so does the text.
            if (length <= 16 && end - valueStart >= 16)
                std::memcpy (w, valueStart, 16);
            else
                std::memcpy (w, valueStart, length);
            w += length;
            *w++ = '\0';
            ++count;
        }

        header[0] = (char) kind;
        header[1] = (char) count;
        used = (size_t) (w - scratch.data());
        events->mostAttributes = std::max (events->mostAttributes, count);
        events->namesUsed |= seen;
        events->kindsUsed |= 1u << kind;
        ++events->numElements;
        if (kind == note)
            ++events->numNotes;
    }
}

std::uint64_t PackedEvents::contentHash() const noexcept
{
    if (const auto h = hash.load (std::memory_order_relaxed); h != 0)
        return h;

    std::uint64_t h = 0x9e3779b97f4a7c15ull ^ (std::uint64_t) data.size();
    const auto* p = data.data();
    size_t i = 0;
    for (; i + 8 <= data.size(); i += 8)
    {
        std::uint64_t word;
        std::memcpy (&word, p + i, 8);
        h = (h ^ word) * 0xff51afd7ed558ccdull;
        h ^= h >> 29;
    }
    for (; i < data.size(); ++i)
        h = (h ^ (unsigned char) p[i]) * 0x100000001b3ull;
    h ^= h >> 32;
    if (h == 0)
        h = 1;
    hash.store (h, std::memory_order_relaxed);
    return h;
}

//==============================================================================
const juce::Identifier& packedEventsProperty()
{
    // A space can't be in an XML name, so no file can hold this attribute.
    static const juce::Identifier name ("packed events");
    return name;
}

PackedEvents* packedEventsOf (const juce::ValueTree& sequence)
{
    if (const auto* value = sequence.getPropertyPointer (packedEventsProperty()))
        return dynamic_cast<PackedEvents*> (value->getObject());
    return nullptr;
}

bool isExpandingPackedEvents() noexcept { return expansionDepth > 0; }

UnseenTreeChanges::UnseenTreeChanges() noexcept { ++expansionDepth; }
UnseenTreeChanges::~UnseenTreeChanges() { --expansionDepth; }

bool expandPackedEvents (juce::ValueTree sequence)
{
    PackedEvents::Ptr packed (packedEventsOf (sequence));
    if (packed == nullptr)
        return false;

    ExpansionScope scope;
    // First the packed form goes, so the node never holds both.
    sequence.removeProperty (packedEventsProperty(), nullptr);

    ValueTexts texts;
    packed->forEach ([&] (const PackedEvents::Element& e) {
        juce::ValueTree child (PackedEvents::kindName (e.kind));
        for (int i = 0; i < e.numAttributes; ++i)
        {
            const auto index = e.order[(size_t) i];
            child.setProperty (PackedEvents::nameOf (index), texts.textOf (e.values[index]), nullptr);
        }
        sequence.appendChild (child, nullptr);
    });
    return true;
}

void expandAllPackedEvents (juce::ValueTree tree)
{
    // Without recursion: the tree may be deep.
    std::vector<juce::ValueTree> pending { std::move (tree) };
    while (! pending.empty())
    {
        auto v = std::move (pending.back());
        pending.pop_back();
        if (expandPackedEvents (v))
            continue; // its children are plain events
        for (const auto& child : v)
            pending.push_back (child);
    }
}

//==============================================================================
namespace
{
class XmlWriter
{
public:
    juce::XmlElement* elementOf (const juce::ValueTree& v)
    {
        auto* xml = new juce::XmlElement (v.getType());
        const auto& marker = packedEventsProperty();
        // As juce::NamedValueSet::copyToXmlAttributes.
        for (int i = 0; i < v.getNumProperties(); ++i)
        {
            const auto name = v.getPropertyName (i);
            // A note's id lives only as long as the session is open: a saved
            // file is what it was, and a loaded one is numbered afresh.
            if (name == marker || (name == IDs::uid && v.hasType (IDs::NOTE)))
                continue;
            const auto& value = v.getProperty (name);
            if (auto* block = value.getBinaryData())
                xml->setAttribute ("base64:" + name.toString(), block->toBase64Encoding());
            else
                xml->setAttribute (name, value.toString());
        }

        // Children are prepended last to first, as JUCE does: appending walks
        // the list each time.
        if (auto* packed = packedEventsOf (v))
        {
            std::vector<juce::XmlElement*> children;
            children.reserve ((size_t) packed->getNumElements());
            packed->forEach ([&] (const PackedEvents::Element& e) {
                auto* child = new juce::XmlElement (PackedEvents::kindName (e.kind));
                for (int i = 0; i < e.numAttributes; ++i)
                {
                    const auto index = e.order[(size_t) i];
                    child->setAttribute (PackedEvents::nameOf (index), texts.textOf (e.values[index]));
                }
                children.push_back (child);
            });
            for (auto it = children.rbegin(); it != children.rend(); ++it)
                xml->prependChildElement (*it);
        }
        for (int i = v.getNumChildren(); --i >= 0;)
            xml->prependChildElement (elementOf (v.getChild (i)));
        return xml;
    }

private:
    ValueTexts texts;
};
} // namespace

std::unique_ptr<juce::XmlElement> createXmlOf (const juce::ValueTree& v)
{
    if (! v.isValid())
        return nullptr;
    XmlWriter writer;
    return std::unique_ptr<juce::XmlElement> (writer.elementOf (v));
}

} // namespace daw
