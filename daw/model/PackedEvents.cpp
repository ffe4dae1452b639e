#include "daw/model/PackedEvents.h"
#include "daw/model/Identifiers.h"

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

bool isSpace (char c) noexcept { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

/** Texts of the values of one expansion or one write, each distinct value
    made once: a sequence repeats a few pitches, lengths and velocities. */
class ValueTexts
{
public:
    const juce::String& textOf (std::string_view value)
    {
        auto it = texts.find (value);
        if (it == texts.end())
            it = texts.emplace (value, juce::String::fromUTF8 (value.data(), (int) value.size())).first;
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
                case 'p': return 0;
                case 'b': return 1;
                case 'l': return 2;
                case 'v': return 3;
                case 'c': return 4;
                default: return -1;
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

PackedEvents::Ptr PackedEvents::scan (const char* p, const char* const end, const char*& bodyEnd)
{
    Ptr events (new PackedEvents());
    auto& out = events->data;
    // Packed, the elements take about half the bytes of their text.
    out.reserve ((size_t) (end - p) / 2 + 16);

    constexpr std::string_view endTag ("</SEQUENCE");

    for (;;)
    {
        while (p < end && isSpace (*p))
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
            while (r < end && isSpace (*r))
                ++r;
            if (r == end || *r != '>' || events->numElements == 0)
                return {};
            bodyEnd = q;
            out.shrink_to_fit();
            return events;
        }

        Kind kind;
        if (end - p > 4 && std::memcmp (p, "NOTE", 4) == 0 && (isSpace (p[4]) || p[4] == '/'))
        {
            kind = note;
            p += 4;
        }
        else if (end - p > 7 && std::memcmp (p, "CONTROL", 7) == 0 && (isSpace (p[7]) || p[7] == '/'))
        {
            kind = control;
            p += 7;
        }
        else
        {
            return {};
        }

        out.push_back ((char) kind);
        const auto countAt = out.size();
        out.push_back (0);
        int count = 0;
        std::uint32_t seen = 0;

        for (;;)
        {
            bool spaced = false;
            while (p < end && isSpace (*p))
            {
                ++p;
                spaced = true;
            }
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
            if (! spaced)
                return {};

            const char* nameStart = p;
            while (p < end && *p >= 'a' && *p <= 'z')
                ++p;
            const int index = indexOf (std::string_view (nameStart, (size_t) (p - nameStart)));
            // An unknown name, or the same one twice (which XML refuses).
            if (index < 0 || (seen & (1u << index)) != 0)
                return {};
            seen |= 1u << index;

            while (p < end && isSpace (*p))
                ++p;
            if (p == end || *p != '=')
                return {};
            ++p;
            while (p < end && isSpace (*p))
                ++p;
            if (p == end || (*p != '"' && *p != '\''))
                return {};
            const char quote = *p++;

            const char* valueStart = p;
            // Printable ASCII only: no references to resolve, no spacing that
            // XML would normalise, nothing that needs checking as UTF-8.
            while (p < end && *p != quote && *p >= 0x20 && *p < 0x7f && *p != '<' && *p != '&')
                ++p;
            if (p == end || *p != quote)
                return {};
            const auto length = (size_t) (p - valueStart);
            if (length > maxValueBytes)
                return {};
            ++p;

            out.push_back ((char) index);
            out.push_back ((char) length);
            out.append (valueStart, length);
            out.push_back ('\0');
            ++count;
        }

        out[countAt] = (char) count;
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
            if (name == marker)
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
