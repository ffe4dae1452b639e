#include "daw/model/XmlReader.h"
#include "daw/model/Utf8Text.h"

#include <expat.h>

#include <condition_variable>
#include <cstring>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <string_view>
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

/** Every element and attribute name of the document, as identifiers. They
    outlive the parser: the assembler's events point at them. */
using NameTable = std::unordered_map<std::string, juce::Identifier, NameHash, std::equal_to<>>;

/** What the parser hands to the tree assembler, in document order: the start
    of an element (its type, and how many attributes follow), an attribute
    (its name; its value is the next one of the batch's values), or the end of
    an element. */
struct Event
{
    static constexpr int endOfElement = -1;
    static constexpr int attribute = -2;

    const juce::Identifier* name;
    int count;
};

/** A run of events that starts and ends between elements. */
struct Batch
{
    std::vector<Event> events;
    std::vector<juce::var> values;

    void clear()
    {
        events.clear();
        values.clear();
    }
};

constexpr size_t eventsPerBatch = 1u << 14;

/** Batches from the parser's thread to the assembler's, a few at a time, so
    the text in between costs no memory. Used batches go back for reuse. */
class BatchQueue
{
public:
    std::unique_ptr<Batch> takeEmpty()
    {
        std::unique_lock lock (mutex);
        if (spare.empty())
            return std::make_unique<Batch>();
        auto b = std::move (spare.back());
        spare.pop_back();
        return b;
    }

    /** False once the assembler gave up: the parser stops. */
    bool push (std::unique_ptr<Batch> b)
    {
        std::unique_lock lock (mutex);
        changed.wait (lock, [this] { return full.size() < maxInFlight || abandoned; });
        if (abandoned)
            return false;
        full.push_back (std::move (b));
        changed.notify_all();
        return true;
    }

    /** The next batch, or null when the parser has finished and all are taken. */
    std::unique_ptr<Batch> pop()
    {
        std::unique_lock lock (mutex);
        changed.wait (lock, [this] { return ! full.empty() || finished; });
        if (full.empty())
            return {};
        auto b = std::move (full.front());
        full.pop_front();
        changed.notify_all();
        return b;
    }

    void giveBack (std::unique_ptr<Batch> b)
    {
        b->clear();
        std::unique_lock lock (mutex);
        spare.push_back (std::move (b));
    }

    void finish()
    {
        std::unique_lock lock (mutex);
        finished = true;
        changed.notify_all();
    }

    void abandon()
    {
        std::unique_lock lock (mutex);
        abandoned = true;
        full.clear();
        changed.notify_all();
    }

private:
    static constexpr size_t maxInFlight = 4;
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<std::unique_ptr<Batch>> full;
    std::vector<std::unique_ptr<Batch>> spare;
    bool finished = false, abandoned = false;
};

/** Builds the tree from the events, as juce::ValueTree::fromXml would. */
class TreeAssembler
{
public:
    void add (const Batch& batch)
    {
        size_t value = 0;
        const auto& events = batch.events;
        for (size_t i = 0; i < events.size(); ++i)
        {
            const auto& e = events[i];
            if (e.count == Event::endOfElement)
            {
                if (! open.empty())
                    open.pop_back();
                continue;
            }

            // Properties first, then into the parent: a tree that has no
            // parent yet tells no ancestors of each property.
            juce::ValueTree v (*e.name);
            for (int a = 0; a < e.count; ++a)
                v.setProperty (*events[++i].name, batch.values[value++], nullptr);

            if (open.empty())
                root = v;
            else
                open.back().appendChild (v, nullptr);
            open.push_back (std::move (v));
        }
    }

    juce::ValueTree takeRoot() { return std::move (root); }

private:
    juce::ValueTree root;
    std::vector<juce::ValueTree> open;
};

/** Reads the document with expat, checks every limit, and hands the elements
    on in batches. */
class EventMaker
{
public:
    using Sink = std::function<bool (std::unique_ptr<Batch>)>;

    EventMaker (const XmlReadLimits& l, bool referencesReplaced, NameTable& n, BatchQueue& q, Sink s)
        : limits (l),
          restoreValues (referencesReplaced),
          names (n),
          queue (q),
          sink (std::move (s)),
          batch (queue.takeEmpty())
    {
    }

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

    /** Hands on what is left; false when the assembler gave up. */
    bool flush()
    {
        if (batch == nullptr || batch->events.empty())
            return true;
        auto full = std::move (batch);
        batch = nullptr;
        if (! sink (std::move (full)))
            return false;
        batch = queue.takeEmpty();
        return true;
    }

    bool failed() const noexcept { return refusal.isNotEmpty(); }
    const juce::String& getRefusal() const noexcept { return refusal; }

private:
    const XmlReadLimits& limits;
    const bool restoreValues;
    NameTable& names;
    BatchQueue& queue;
    Sink sink;
    std::unique_ptr<Batch> batch;
    XML_Parser parser = nullptr;
    juce::String refusal;
    int depth = 0;
    size_t elements = 0;

    // A session repeats a few short values (pitches, velocities, beat
    // positions, flags) millions of times; juce::var shares a string's text,
    // so each distinct one is made once and every later use costs no allocation.
    static constexpr size_t maxSharedValueBytes = 16;
    static constexpr size_t maxSharedValues = 1 << 16;
    std::unordered_map<std::string, juce::var, NameHash, std::equal_to<>> sharedValues;

    juce::var valueOf (const char* value, size_t size)
    {
        if (restoreValues)
            return restoreForbiddenReferences (value, size);
        if (size > maxSharedValueBytes)
            return juce::String::fromUTF8 (value, (int) size);

        const std::string_view key (value, size);
        if (auto it = sharedValues.find (key); it != sharedValues.end())
            return it->second;
        juce::var text (juce::String::fromUTF8 (value, (int) size));
        if (sharedValues.size() < maxSharedValues)
            sharedValues.emplace (std::string (key), text);
        return text;
    }

    static EventMaker& of (void* userData) { return *static_cast<EventMaker*> (userData); }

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

    void addAttribute (std::string_view name, const char* value)
    {
        const auto valueBytes = std::strlen (value);
        if (valueBytes > limits.maxAttributeBytes)
            return refuse ("an attribute value is longer than " + juce::String ((juce::int64) limits.maxAttributeBytes) + " bytes");

        const auto* id = identifierFor (name);
        if (id == nullptr)
            return;

        auto text = valueOf (value, valueBytes);

        // As juce::ValueTree::fromXml: a "base64:" name carries binary data
        // under the rest of the name.
        constexpr std::string_view binaryPrefix ("base64:");
        if (name.size() > binaryPrefix.size() && name.substr (0, binaryPrefix.size()) == binaryPrefix)
        {
            juce::MemoryBlock block;
            if (block.fromBase64Encoding (text.toString()))
            {
                if (const auto* shortId = identifierFor (name.substr (binaryPrefix.size())))
                {
                    batch->events.push_back ({ shortId, Event::attribute });
                    batch->values.emplace_back (std::move (block));
                }
                return;
            }
        }
        batch->events.push_back ({ id, Event::attribute });
        batch->values.push_back (std::move (text));
    }

    void start (const char* name, const char** attributes)
    {
        if (failed())
            return;
        if (depth >= limits.maxDepth)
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

        const auto startIndex = batch->events.size();
        batch->events.push_back ({ type, 0 });
        for (int i = 0; i < count && ! failed(); ++i)
            addAttribute (attributes[2 * i], attributes[2 * i + 1]);
        if (failed())
            return;
        batch->events[startIndex].count = (int) (batch->events.size() - startIndex - 1);
        ++depth;
    }

    void end()
    {
        if (failed() || depth == 0)
            return;
        --depth;
        batch->events.push_back ({ nullptr, Event::endOfElement });
        if (batch->events.size() >= eventsPerBatch && ! flush())
            refuse ("the reading was stopped");
    }

    // Nothing may unwind through expat: a failure to allocate ends the reading.
    template <typename Fn>
    static void guarded (void* u, Fn&& fn)
    {
        try
        {
            fn (of (u));
        }
        catch (const std::bad_alloc&)
        {
            of (u).refuse ("out of memory");
        }
    }

    static void XMLCALL startElement (void* u, const XML_Char* name, const XML_Char** atts)
    {
        guarded (u, [&] (EventMaker& m) { m.start (name, atts); });
    }
    static void XMLCALL endElement (void* u, const XML_Char*)
    {
        guarded (u, [] (EventMaker& m) { m.end(); });
    }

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

/** Parses the text, handing every batch to the sink; the reason when refused. */
juce::String parseIntoBatches (std::string_view text, bool referencesReplaced, const XmlReadLimits& limits,
                               NameTable& names, BatchQueue& queue, EventMaker::Sink sink)
{
    // The text is already decoded, so it is UTF-8 whatever its declaration says.
    std::unique_ptr<std::remove_pointer_t<XML_Parser>, ParserDeleter> parser (XML_ParserCreate ("UTF-8"));
    if (parser == nullptr)
        return "no XML parser could be made";

    EventMaker maker (limits, referencesReplaced, names, queue, std::move (sink));
    maker.attach (parser.get());

    // One call over the whole text: expat never re-reads a long token that
    // crosses the end of a piece.
    const auto status = XML_Parse (parser.get(), text.data(), (int) text.size(), XML_TRUE);

    if (maker.failed())
        return maker.getRefusal();
    if (status != XML_STATUS_OK)
    {
        const auto code = XML_GetErrorCode (parser.get());
        return juce::String (XML_ErrorString (code)) + " (line " + juce::String ((juce::int64) XML_GetCurrentLineNumber (parser.get()))
               + ", column " + juce::String ((juce::int64) XML_GetCurrentColumnNumber (parser.get())) + ")";
    }
    if (! maker.flush())
        return "the reading was stopped";
    return {};
}

// Below this the parser and the assembler take turns on the caller's thread;
// above it the parser runs on a thread of its own while the caller assembles,
// so a large session costs about the longer of the two rather than both.
constexpr size_t bytesWorthAThread = 1u << 20;
} // namespace

//==============================================================================
juce::ValueTree readXmlAsValueTree (const juce::String& xmlText, juce::String& error, const XmlReadLimits& limits)
{
    error.clear();

    const std::string_view original (xmlText.toRawUTF8(), xmlText.getNumBytesAsUTF8());
    if (original.size() > limits.maxTextBytes)
    {
        error = "the text is longer than " + juce::String ((juce::int64) limits.maxTextBytes) + " bytes";
        return {};
    }

    std::string replaced;
    const bool referencesReplaced = replaceForbiddenReferences (original, replaced);
    const std::string_view text = referencesReplaced ? std::string_view (replaced) : original;

    NameTable names;
    BatchQueue queue;
    TreeAssembler assembler;
    juce::String refusal;

    auto parseHere = [&] {
        refusal = parseIntoBatches (text, referencesReplaced, limits, names, queue, [&] (std::unique_ptr<Batch> b) {
            assembler.add (*b);
            queue.giveBack (std::move (b));
            return true;
        });
    };

    std::thread parsing;
    if (text.size() >= bytesWorthAThread)
    {
        try
        {
            parsing = std::thread ([&] {
                try
                {
                    refusal = parseIntoBatches (text, referencesReplaced, limits, names, queue,
                                                [&] (std::unique_ptr<Batch> b) { return queue.push (std::move (b)); });
                }
                catch (...)
                {
                    refusal = "out of memory";
                }
                queue.finish();
            });
        }
        catch (const std::system_error&)
        {
            // No thread to be had: the same work, one after the other.
        }
    }

    if (! parsing.joinable())
    {
        parseHere();
    }
    else
    {
        try
        {
            while (auto b = queue.pop())
            {
                assembler.add (*b);
                queue.giveBack (std::move (b));
            }
        }
        catch (...)
        {
            queue.abandon();
            parsing.join();
            throw;
        }
        parsing.join();
    }

    if (refusal.isNotEmpty())
    {
        error = refusal;
        return {};
    }

    auto root = assembler.takeRoot();
    if (! root.isValid())
        error = "no element";
    return root;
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
