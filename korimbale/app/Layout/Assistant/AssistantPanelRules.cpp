/*
 * Holds the assistant panel's decisions as functions of their arguments: texts, labels, colours,
 * shapes, key handling and which parts of a message show. Nearly all of them keep no state;
 * MidiDragFiles is the exception, as it writes files and remembers them by message. Text work
 * rests on a small UTF-8 layer that turns bytes into code points and back, with unreadable bytes
 * becoming U+FFFD. On top of it, markdownRuns splits a message into styled runs through a
 * recursive parser, and falls back to one plain run when the text is not well-formed.
 */
#include "AssistantPanelRules.h"

#include "../../Utils/AtomicFile.h"
#include "../../Utils/Json.h"
#include "../../Utils/Log.h"
#include "../../Utils/Utf8.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace korimbale::AssistantPanelRules
{
namespace
{
/** Decodes one UTF-8 sequence at `i`; an ill-formed byte reads as one code point U+FFFD. */
char32_t decodeAt (std::string_view text, std::size_t& i)
{
    // The caller has to pass an `i` inside the text. `i` moves forward by at least one byte on
    // every path, which is what ends the loops in codePoints and typewriterLines.
    const auto byte = static_cast<unsigned char> (text[i]);
    // Reads `count` continuation bytes after the lead byte, each adding six bits. The bytes e2 80
    // a2 start with 0x02, become 0x80 and then 0x2022, the bullet. A sequence that is cut short or
    // broken consumes its lead byte only, so decoding resumes at the very next byte.
    auto take = [&] (int count, char32_t initial) -> char32_t {
        if (i + static_cast<std::size_t> (count) >= text.size())
        {
            ++i;
            return 0xfffd;
        }
        char32_t cp = initial;
        for (int k = 1; k <= count; ++k)
        {
            const auto next = static_cast<unsigned char> (text[i + static_cast<std::size_t> (k)]);
            if ((next & 0xc0) != 0x80)
            {
                ++i;
                return 0xfffd;
            }
            cp = (cp << 6) | (next & 0x3f);
        }
        i += static_cast<std::size_t> (count) + 1;
        return cp;
    };
    if (byte < 0x80)
    {
        ++i;
        return byte;
    }
    if ((byte & 0xe0) == 0xc0)
        return take (1, byte & 0x1f);
    if ((byte & 0xf0) == 0xe0)
        return take (2, byte & 0x0f);
    if ((byte & 0xf8) == 0xf0)
        return take (3, byte & 0x07);
    // A continuation byte without a lead, or a byte of f8 and above, is replaced on its own.
    ++i;
    return 0xfffd;
}

// The reverse of decodeAt: one to four bytes by the size of the code point, so 0x2022 becomes e2
// 80 a2 again.
void appendUtf8 (std::string& out, char32_t cp)
{
    if (cp < 0x80)
        out += static_cast<char> (cp);
    else if (cp < 0x800)
    {
        out += static_cast<char> (0xc0 | (cp >> 6));
        out += static_cast<char> (0x80 | (cp & 0x3f));
    }
    else if (cp < 0x10000)
    {
        out += static_cast<char> (0xe0 | (cp >> 12));
        out += static_cast<char> (0x80 | ((cp >> 6) & 0x3f));
        out += static_cast<char> (0x80 | (cp & 0x3f));
    }
    else
    {
        out += static_cast<char> (0xf0 | (cp >> 18));
        out += static_cast<char> (0x80 | ((cp >> 12) & 0x3f));
        out += static_cast<char> (0x80 | ((cp >> 6) & 0x3f));
        out += static_cast<char> (0x80 | (cp & 0x3f));
    }
}

std::u32string codePoints (std::string_view text)
{
    std::u32string out;
    for (std::size_t i = 0; i < text.size();)
        out += decodeAt (text, i);
    return out;
}

std::string utf8Of (std::u32string_view cps)
{
    std::string out;
    for (auto cp : cps)
        appendUtf8 (out, cp);
    return out;
}

// Covers the ASCII controls, DEL and the second control block from 0x80 to 0x9f.
bool isControl (char32_t cp) { return cp < 0x20 || cp == 0x7f || (cp >= 0x80 && cp < 0xa0); }

bool isLineBreak (char32_t cp)
{
    return cp == 0x0a || cp == 0x0b || cp == 0x0c || cp == 0x0d || cp == 0x85 || cp == 0x2028 || cp == 0x2029;
}

// Counts the no-break space and the ideographic space as white. The range stops at U+200A, so a
// zero-width space is not white and a text holding one is not blank.
bool isWhite (char32_t cp) { return cp == ' ' || cp == '\t' || cp == 0xa0 || isLineBreak (cp) || (cp >= 0x2000 && cp <= 0x200a) || cp == 0x3000; }

// Changes ASCII letters only, so multi-byte sequences stay intact and the result is as long as the
// input; isOpenableLink relies on that when it reuses positions.
std::string lowerAscii (std::string_view text)
{
    std::string out (text);
    for (auto& c : out)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char> (c - 'A' + 'a');
    return out;
}

// Works on code points so that wide spaces are removed whole. As a side effect, unreadable bytes
// in the kept part come back as U+FFFD.
std::string trimmed (std::string_view text)
{
    const auto cps = codePoints (text);
    std::size_t start = 0, end = cps.size();
    while (start < end && isWhite (cps[start]))
        ++start;
    while (end > start && isWhite (cps[end - 1]))
        --end;
    return utf8Of (std::u32string_view (cps).substr (start, end - start));
}
} // namespace

// ---- Tool-call steps --------------------------------------------------------

int completedCount (const std::vector<ToolCallStep>& steps)
{
    // Failed steps count too, since they have also come to an end.
    return static_cast<int> (std::count_if (steps.begin(), steps.end(), [] (const auto& s) { return s.isComplete; }));
}

// A step that is still running is not a failure, whatever its success flag says.
int failedCount (const std::vector<ToolCallStep>& steps)
{
    return static_cast<int> (std::count_if (steps.begin(), steps.end(), [] (const auto& s) { return s.isComplete && ! s.success; }));
}

// An empty list is not complete, so a message without steps does not pass for finished work.
bool allComplete (const std::vector<ToolCallStep>& steps)
{
    return ! steps.empty() && completedCount (steps) == static_cast<int> (steps.size());
}

// The caller's flag, not the steps themselves, chooses between the running and the finished
// wording. With five steps of which two are done it reads "Running 2/5 actions..."; once shown as
// complete with one failure it reads "4/5 actions completed".
std::string stepsSummary (const std::vector<ToolCallStep>& steps, bool displayedComplete)
{
    const auto n = std::to_string (steps.size());
    if (! displayedComplete)
        return "Running " + std::to_string (completedCount (steps)) + "/" + n + " actions...";
    if (const auto failed = failedCount (steps); failed > 0)
        return std::to_string (static_cast<int> (steps.size()) - failed) + "/" + n + " actions completed";
    return n + " actions completed";
}

// ---- Outlines ---------------------------------------------------------------

std::vector<OutlineSegment> userBubbleOutline (float w, float h)
{
    // The path runs clockwise with y pointing down, leaving the top right corner square and
    // rounding the other three. An arc lists its end point, its centre, the radius and its angles
    // in degrees: for a 100 by 40 bubble the first goes from (100, 28) to (88, 40) around (88,
    // 28). Below 24 in either direction the corners would overlap.
    constexpr float r = 12.0f;
    using K = OutlineSegment::Kind;
    return {
        { K::moveTo, r, 0 },
        { K::lineTo, w, 0 },
        { K::lineTo, w, h - r },
        { K::arc, w - r, h, w - r, h - r, r, 0, 90 },
        { K::lineTo, r, h },
        { K::arc, 0, h - r, r, h - r, r, 90, 180 },
        { K::lineTo, 0, r },
        { K::arc, r, 0, r, r, r, 180, 270 },
    };
}

const std::vector<double>& placeholderWaveform()
{
    // Built once on first use and kept until the program ends, so the returned reference stays
    // valid.
    static const std::vector<double> bars { 0.15, 0.45, 0.3, 0.65, 0.4, 0.8, 0.38, 0.58, 0.2, 0.5, 0.35, 0.72,
                                            0.28, 0.6, 0.22, 0.55, 0.18, 0.48, 0.32, 0.68, 0.25, 0.58, 0.2, 0.5 };
    return bars;
}

std::string playerTimeText (double seconds)
{
    // A value that is not finite, negative or very large shows as 0:00, which also keeps the cast
    // below defined.
    if (! std::isfinite (seconds) || seconds < 0 || seconds > 1.0e9)
        seconds = 0;
    // Fractions are dropped and there is no hour field: 75.9 gives "1:15" and 3661 gives "61:01".
    const auto s = static_cast<long long> (seconds);
    char text[32];
    std::snprintf (text, sizeof (text), "%lld:%02lld", s / 60, s % 60);
    return text;
}

double playbackProgress (double currentTime, double duration)
{
    // Written as a negation so that a NaN duration is caught along with zero and negative ones;
    // the division then cannot yield NaN.
    if (! (duration > 0) || ! std::isfinite (currentTime))
        return 0.0;
    return std::clamp (currentTime / duration, 0.0, 1.0);
}

// ---- Generated MIDI ---------------------------------------------------------

std::string midiDurationText (double seconds)
{
    char text[48];
    if (! std::isfinite (seconds))
        return "0.00s";
    // The precision falls as the length grows: 0.5 gives "0.50s", 12.34 gives "12.3s" and 75.9
    // gives "1:15".
    if (seconds < 1)
        std::snprintf (text, sizeof (text), "%.2fs", seconds);
    else if (seconds < 60)
        std::snprintf (text, sizeof (text), "%.1fs", seconds);
    else
    {
        // The cap keeps a huge value within what the cast to an integer can hold.
        const auto s = static_cast<long long> (std::min (seconds, 1.0e12));
        std::snprintf (text, sizeof (text), "%lld:%02lld", s / 60, s % 60);
    }
    return text;
}

std::string midiSummaryText (std::size_t noteCount, double clipLength)
{
    return std::to_string (noteCount) + " notes \xe2\x80\xa2 " + midiDurationText (clipLength);
}

std::string fileNamePartForDescription (std::string_view description)
{
    // The description comes from the model: a control character in a file
    // name, or a name past the file system's limit, would make the write fail.
    constexpr std::size_t maximumCharacters = 64;
    std::u32string out;
    // Works by code point so that a character is not cut in half at the limit. Spaces, slashes and
    // control characters become underscores: "lo-fi beat/intro" gives "lo-fi_beat_intro".
    for (auto cp : codePoints (description))
    {
        if (out.size() == maximumCharacters)
            break;
        out += (cp == ' ' || cp == '/' || isControl (cp)) ? U'_' : cp;
    }
    return utf8Of (out);
}

// Time 1000, description "piano riff" and an id starting with ABCDEF01 give
// "midi_1000_piano_riff_ABCDEF01.json". Without a description that part and its underscore are
// left out. The id piece separates files made within the same second.
std::string midiDragFileName (std::int64_t secondsSince1970, const std::optional<std::string>& description, std::string_view uuidText)
{
    std::string name = "midi_" + std::to_string (secondsSince1970) + "_";
    if (description.has_value() && ! description->empty())
        name += fileNamePartForDescription (*description) + "_";
    name += std::string (uuidText.substr (0, 8));
    return name + ".json";
}

std::string midiDragFileContent (const std::vector<MidiNote>& notes, double clipLength)
{
    json::Json document = json::Json::object();
    auto list = json::Json::array();
    // Each inner list is a set of key and value pairs, so the JSON library makes an object of it:
    // one object per note, in the order given.
    for (const auto& note : notes)
        list.push_back ({ { "pitch", note.pitch }, { "startTime", note.startTime }, { "duration", note.duration }, { "velocity", note.velocity } });
    document["notes"] = std::move (list);
    document["clipLength"] = clipLength;
    return document.dump (2, ' ', false, json::Json::error_handler_t::replace);
}

MidiDragFiles::MidiDragFiles (juce::File folder) : midiFolder (std::move (folder)) {}

std::optional<juce::File> MidiDragFiles::fileFor (const std::string& messageId, const std::vector<MidiNote>& notes, double clipLength,
                                                  const std::optional<std::string>& description)
{
    // One message keeps one file, so repeated drags reuse it, and the notes passed later are not
    // compared with those written. A file that has been removed since is written again under a new
    // name.
    if (auto found = written.find (messageId); found != written.end() && found->second.existsAsFile())
        return found->second;
    if (auto made = midiFolder.createDirectory(); made.failed())
    {
        logLine ("MidiPreviewView: Error creating MIDI directory: " + made.getErrorMessage());
        return std::nullopt;
    }
    const auto seconds = juce::Time::currentTimeMillis() / 1000;
    const auto uuid = juce::Uuid().toString().toUpperCase().toStdString();
    const auto file = midiFolder.getChildFile (utf8 (midiDragFileName (seconds, description, uuid)));
    if (auto result = writeFileAtomically (file, midiDragFileContent (notes, clipLength)); result.failed())
    {
        logLine ("MidiPreviewView: Failed to create MIDI file: " + result.getErrorMessage());
        return std::nullopt;
    }
    logLine ("MidiPreviewView: Created MIDI file at " + file.getFullPathName());
    // Recorded only after the write succeeded, so a failed attempt is tried afresh on the next
    // call.
    written[messageId] = file;
    return file;
}

std::optional<std::uint32_t> argbFromHexColour (std::string_view text)
{
    auto hex = trimmed (text);
    for (auto& c : hex)
        c = static_cast<char> (std::toupper (static_cast<unsigned char> (c)));
    if (! hex.empty() && hex.front() == '#')
        hex.erase (0, 1);
    // Checked before the conversion, because std::stoul throws on text that holds no number and
    // stops quietly at the first foreign character.
    if ((hex.size() != 6 && hex.size() != 8) || ! std::all_of (hex.begin(), hex.end(), [] (char c) { return std::isxdigit (static_cast<unsigned char> (c)); }))
        return std::nullopt;
    const auto value = static_cast<std::uint32_t> (std::stoul (hex, nullptr, 16));
    if (hex.size() == 6)
        return 0xff000000u | value;
    // Eight digits carry alpha last, while the result wants it first: 33669980 becomes 0x80336699.
    // Six digits are opaque, so 336699 becomes 0xff336699.
    return ((value & 0xffu) << 24) | (value >> 8);
}

std::optional<NoteBar> miniRollNoteBar (const MidiNote& note, float clipDuration, float width, float height)
{
    const auto start = static_cast<float> (note.startTime);
    const auto end = static_cast<float> (note.startTime + note.duration);
    // A note is kept when some part of it lies inside the clip. The negated comparisons also
    // reject NaN, and a zero clip length is caught before it is divided by.
    if (! (clipDuration > 0) || ! (start < clipDuration) || ! (end > 0))
        return std::nullopt;
    // The minimum width keeps very short notes visible. In a clip of length 4 drawn 200 wide, a
    // note at 1 lasting 1 gets a bar 50 wide with its left edge at 50.
    const float barWidth = std::max (12.0f, width * static_cast<float> (note.duration) / clipDuration);
    const float centreX = width * start / clipDuration + barWidth * 0.5f;
    // Higher pitches sit higher: pitch 127 puts the bar's top edge at 0 and pitch 0 puts it at
    // `height`, so the bars span `height` plus their own 8.
    const float centreY = height * (1.0f - static_cast<float> (note.pitch) / 127.0f) + 4.0f;
    // Velocity 1 gives 0.3, 64 gives 0.65 and 127 gives 1.0; the clamp holds values outside that
    // range.
    const float opacity = std::clamp (0.3f + 0.7f * static_cast<float> (note.velocity - 1) / 126.0f, 0.0f, 1.0f);
    return NoteBar { centreX - barWidth * 0.5f, centreY - 4.0f, barWidth, 8.0f, opacity };
}

// ---- Composer, chip, buttons ------------------------------------------------

std::string processingStatusText (bool isAudioMode, std::string_view mode, bool autoMixRunning)
{
    // Audio mode wins over the mode text. The auto-mix wording needs a running mix as well,
    // otherwise the general text shows.
    const auto lower = lowerAscii (mode);
    if (isAudioMode)
        return "Generating audio\xe2\x80\xa6";
    if (lower == "midi")
        return "Generating MIDI\xe2\x80\xa6";
    if (lower == "auto-mix" && autoMixRunning)
        return "Auto-mixing\xe2\x80\xa6";
    return "Thinking\xe2\x80\xa6";
}

std::string capitalizedWords (std::string_view text)
{
    const auto words = juce::String::fromUTF8 (text.data(), static_cast<int> (text.size()));
    juce::String out;
    bool startOfWord = true;
    for (auto cp : words)
    {
        const bool letterOrDigit = juce::CharacterFunctions::isLetterOrDigit (cp);
        out += startOfWord ? juce::CharacterFunctions::toUpperCase (cp) : juce::CharacterFunctions::toLowerCase (cp);
        // An apostrophe does not start a new word but other punctuation does: "don't stop" gives
        // "Don't Stop" and "auto-mix" gives "Auto-Mix". The rest of each word is lowered, so
        // "MIDI" gives "Midi".
        startOfWord = ! letterOrDigit && cp != '\'';
    }
    return out.toStdString();
}

std::string selectionChipLabel (std::string_view mode, const std::vector<std::int64_t>& trackIndices, std::int64_t startBar,
                                std::int64_t endBar, bool hasRange)
{
    auto label = capitalizedWords (mode);
    if (! trackIndices.empty())
    {
        label += " ";
        // Track indices count from zero and are shown from one, while bars are shown as passed in.
        // Mode "midi" with tracks 0 and 2 and bars 5 to 8 reads "Midi 1,3 Bars 5-8".
        for (std::size_t i = 0; i < trackIndices.size(); ++i)
            label += (i > 0 ? "," : "") + std::to_string (trackIndices[i] + 1);
    }
    if (! hasRange)
        return label;
    if (startBar == endBar)
        return label + " Bar " + std::to_string (startBar);
    return label + " Bars " + std::to_string (startBar) + "-" + std::to_string (endBar);
}

std::string selectionChipSymbol (std::string_view mode)
{
    const auto lower = lowerAscii (mode);
    if (lower == "audio")
        return "waveform";
    if (lower == "midi")
        return "pianokeys";
    return "selection.pin.in.out";
}

std::string actionRowLabel (std::string_view rawValue)
{
    std::string spaced (rawValue);
    // The underscores have to go before the capitalising, so "add_track" gives "Add Track".
    std::replace (spaced.begin(), spaced.end(), '_', ' ');
    return capitalizedWords (spaced);
}

bool isBlank (std::string_view text) { return trimmed (text).empty(); }

SendButtonLook sendButtonLook (bool isProcessing, std::string_view text)
{
    // Processing is tested first, so the stop look shows whatever has been typed meanwhile.
    if (isProcessing)
        return { "stop.fill", true, true, true };
    if (! isBlank (text))
        return { "arrow.up", true, false, true };
    return { "arrow.up", false, false, false };
}

Tint autoMixTint (std::string_view mode, bool isRealtimeStreaming, bool isAuthenticated)
{
    if (mode != "auto-mix")
        return Tint::none;
    // A running stream decides the colour ahead of the sign-in state.
    if (isRealtimeStreaming)
        return Tint::green;
    return isAuthenticated ? Tint::grey : Tint::orange;
}

// Disabled only while something is processing and no realtime stream is running.
bool autoMixButtonEnabled (bool isProcessing, bool isRealtimeStreaming) noexcept { return ! isProcessing || isRealtimeStreaming; }

PanelContent panelContent (bool hasAccountService, bool isAuthenticated, bool hasMessages)
{
    // The gate comes before any messages, but it needs an account service: without one there is
    // nothing to sign in to, so the panel goes straight to its content.
    if (hasAccountService && ! isAuthenticated)
        return PanelContent::signInGate;
    return hasMessages ? PanelContent::conversation : PanelContent::emptyState;
}

std::string panelContentName (PanelContent content)
{
    switch (content)
    {
        case PanelContent::signInGate:
            return "signedOut";
        case PanelContent::emptyState:
            return "empty";
        case PanelContent::conversation:
            return "conversation";
    }
    // Reached only by a value outside the enumerators above; with no default case, a compiler can
    // warn when a new enumerator is not handled.
    return {};
}

std::string autoMixHelpText (bool hasAccountService)
{
    return hasAccountService ? "Auto-mix" : "Auto-mix needs an account service, which this build does not have";
}

std::string providerPickerLabel (const std::vector<ProviderPickerEntry>& entries, std::string_view currentKey, std::string_view registeredName)
{
    for (const auto& e : entries)
        if (e.key == currentKey)
            return e.usable ? e.name : e.name + " \xC2\xB7 no key";
    // A key that is not among the entries still gets a label: its registered name, or the key
    // itself when that name is empty.
    return std::string (registeredName.empty() ? currentKey : registeredName);
}

std::string providerPickerRow (const ProviderPickerEntry& entry)
{
    return entry.usable ? entry.name : entry.name + " (no key: add one in Settings \xE2\x80\xBA Account)";
}

bool isErrorMessage (bool isAssistant, std::string_view content)
{
    // rfind at position 0 tests the beginning only, so "  Error: timeout" from the assistant
    // matches and "An error: timeout" does not.
    return isAssistant && lowerAscii (trimmed (content)).rfind ("error:", 0) == 0;
}

bool showsMidiPreview (const ConversationMessage& m) { return m.midiNotes.has_value() && ! m.midiNotes->empty() && m.midiClipLength.has_value(); }

bool showsPluginChoices (const ConversationMessage& m) { return m.pluginOptions.has_value() && ! m.pluginOptions->empty(); }

// An empty message is shown while it streams, so it has its place before the first text arrives.
bool showsText (const ConversationMessage& m) { return ! m.content.empty() || m.isStreaming; }

std::string pluginChoiceRequest (std::string_view pluginName, std::string_view trackIdentifier)
{
    return "Add " + std::string (pluginName) + " to track " + std::string (trackIdentifier);
}

// An absent `allowed` set means no restriction, whereas an empty one lists nothing. The fetched
// order is kept.
std::vector<ChatSession> listedHistorySessions (const std::vector<ChatSession>& fetched, const std::set<std::string>& existing,
                                                const std::optional<std::set<std::string>>& allowed)
{
    std::vector<ChatSession> listed;
    for (const auto& session : fetched)
        if (existing.count (session.id) == 0 && (! allowed.has_value() || allowed->count (session.id) > 0))
            listed.push_back (session);
    return listed;
}

// Positive seconds lie in the future. Counts are cut off, not rounded: -90000 is a little over a
// day and gives "1 day ago", and 7200 gives "in 2 hours".
std::string relativeDateText (double secondsFromNow)
{
    if (! std::isfinite (secondsFromNow))
        return {};
    const bool future = secondsFromNow > 0;
    const auto distance = std::abs (secondsFromNow);
    if (distance < 60)
        return "just now";
    struct Unit
    {
        double seconds;
        const char* name;
    };
    // The units have to run from largest to smallest, because the first one that fits is used.
    // Months count 30 days and years 365.
    static const Unit units[] { { 365.0 * 86400, "year" }, { 30.0 * 86400, "month" }, { 7.0 * 86400, "week" }, { 86400, "day" }, { 3600, "hour" }, { 60, "minute" } };
    for (const auto& unit : units)
        if (distance >= unit.seconds)
        {
            const auto count = static_cast<long long> (distance / unit.seconds);
            const auto text = std::to_string (count) + " " + unit.name + (count == 1 ? "" : "s");
            return future ? "in " + text : text + " ago";
        }
    return "just now";
}

// ---- Text -------------------------------------------------------------------

std::vector<std::string> typewriterLines (std::string_view text)
{
    // Starts with one line, so the result is never empty: empty text gives one empty line, and a
    // break at the end of the text adds an empty last line.
    std::vector<std::string> lines (1);
    for (std::size_t i = 0; i < text.size();)
    {
        const auto begin = i;
        const auto cp = decodeAt (text, i);
        if (isLineBreak (cp))
            lines.emplace_back();
        else
            lines.back().append (text.substr (begin, i - begin));
    }
    return lines;
}

namespace
{
// Turns inline Markdown into runs by recursion: each styled span is parsed again with its style
// added to the one around it, and the runs go to one shared list in reading order.
struct InlineParser
{
    std::u32string_view source;

    static bool isPunctuationOrSpace (char32_t cp) { return cp == 0 || isWhite (cp) || (cp < 0x80 && std::ispunct (static_cast<int> (cp))); }

    void emit (std::vector<TextRun>& out, const std::u32string& text, const TextRun& style) const
    {
        if (text.empty())
            return;
        if (! out.empty())
        {
            // A neighbour with the same style is extended instead of starting a new run. The probe
            // borrows its text, so the comparison covers everything but the text.
            auto& last = out.back();
            TextRun probe = style;
            probe.text = last.text;
            if (probe == last)
            {
                last.text += utf8Of (text);
                return;
            }
        }
        TextRun run = style;
        run.text = utf8Of (text);
        out.push_back (std::move (run));
    }

    /** Where the closing delimiter of `delimiter` begins, after `from`; npos when none. */
    std::size_t findClosing (std::u32string_view text, std::size_t from, std::u32string_view delimiter) const
    {
        for (std::size_t i = from; i + delimiter.size() <= text.size(); ++i)
        {
            // An escaped character is skipped together with its backslash, so it cannot close a
            // span.
            if (text[i] == '\\')
            {
                ++i;
                continue;
            }
            // Delimiters inside a code span do not count, so the search jumps past its closing
            // backtick. A backtick without a partner is an ordinary character.
            if (text[i] == '`')
            {
                const auto close = text.find (U'`', i + 1);
                if (close != std::u32string_view::npos)
                {
                    i = close;
                    continue;
                }
            }
            // The closing mark needs at least one character before it, and that character may not
            // be white space, so "* a *" and "****" open no span.
            if (text.substr (i, delimiter.size()) == delimiter && i > from && ! isWhite (text[i - 1]))
            {
                // "**" inside "***" closes at the last pair.
                if (delimiter.size() == 1 && i + 1 < text.size() && text[i + 1] == delimiter[0])
                {
                    ++i;
                    continue;
                }
                return i;
            }
        }
        return std::u32string_view::npos;
    }

    void parse (std::u32string_view text, const TextRun& style, std::vector<TextRun>& out) const
    {
        std::u32string plain;
        // Plain characters gather here and have to be written out before a styled run is added, or
        // the runs would come out in the wrong order.
        auto flush = [&] {
            emit (out, plain, style);
            plain.clear();
        };
        for (std::size_t i = 0; i < text.size();)
        {
            const auto c = text[i];
            if (c == '\\' && i + 1 < text.size() && text[i + 1] < 0x80 && std::ispunct (static_cast<int> (text[i + 1])))
            {
                plain += text[i + 1];
                i += 2;
                continue;
            }
            if (c == '`' && ! style.code)
            {
                const auto close = text.find (U'`', i + 1);
                // A code span needs content, and that content goes out as it is, with no further
                // parsing of escapes or emphasis.
                if (close != std::u32string_view::npos && close > i + 1)
                {
                    flush();
                    TextRun code = style;
                    code.code = true;
                    emit (out, std::u32string (text.substr (i + 1, close - i - 1)), code);
                    i = close + 1;
                    continue;
                }
            }
            if (c == '[')
            {
                const auto closeText = findClosing (text, i + 1, U"]");
                if (closeText != std::u32string_view::npos && closeText + 1 < text.size() && text[closeText + 1] == '(')
                {
                    const auto closeUrl = text.find (U')', closeText + 2);
                    if (closeUrl != std::u32string_view::npos)
                    {
                        flush();
                        const auto url = utf8Of (text.substr (closeText + 2, closeUrl - closeText - 2));
                        TextRun inner = style;
                        // A link the model wrote is opened only when it is
                        // plain web address; any other shows as its text.
                        inner.link = isOpenableLink (url) ? url : std::string();
                        // The label is parsed like other text, so it may hold emphasis; the runs
                        // it yields carry the link.
                        parse (text.substr (i + 1, closeText - i - 1), inner, out);
                        i = closeUrl + 1;
                        continue;
                    }
                }
            }
            // The double marks are tried before the single ones, or "**" would be taken for an
            // empty "*". For "a **b** c" this yields "a ", a bold "b" and " c".
            for (std::u32string_view delimiter : { std::u32string_view (U"**"), std::u32string_view (U"__"), std::u32string_view (U"~~"),
                                                   std::u32string_view (U"*"), std::u32string_view (U"_") })
            {
                if (text.substr (i, delimiter.size()) != delimiter)
                    continue;
                const auto after = i + delimiter.size() < text.size() ? text[i + delimiter.size()] : U' ';
                // A break gives up on this position and takes one character as plain text, after
                // which the next is tried afresh: in "**a*" the first star stays plain and the
                // rest becomes an italic "a".
                if (isWhite (after))
                    break;
                // Underscores inside a word are no emphasis (snake_case names).
                if (delimiter[0] == '_' && i > 0 && ! isPunctuationOrSpace (text[i - 1]))
                    break;
                const auto close = findClosing (text, i + delimiter.size(), delimiter);
                if (close == std::u32string_view::npos)
                    break;
                // The same word rule at the far end: in "_a_b" the second underscore stands before
                // a letter, so the text stays plain.
                if (delimiter[0] == '_' && close + delimiter.size() < text.size() && ! isPunctuationOrSpace (text[close + delimiter.size()]))
                    break;
                flush();
                TextRun inner = style;
                if (delimiter == U"**" || delimiter == U"__")
                    inner.bold = true;
                else if (delimiter == U"~~")
                    inner.strikethrough = true;
                else
                    inner.italic = true;
                parse (text.substr (i + delimiter.size(), close - i - delimiter.size()), inner, out);
                i = close + delimiter.size();
                // Leaves both the delimiter loop and the plain step below; a continue here would
                // only try the next delimiter.
                goto nextCharacter;
            }
            plain += c;
            ++i;
        nextCharacter:;
        }
        flush();
    }
};
} // namespace

std::optional<std::vector<TextRun>> parseInlineMarkdown (std::string_view text)
{
    // Absence means unreadable text and is not the same as an empty list, which is the result for
    // empty text.
    if (! isWellFormedUtf8 (text))
        return std::nullopt;
    const auto cps = codePoints (text);
    std::vector<TextRun> runs;
    InlineParser { cps }.parse (cps, TextRun {}, runs);
    return runs;
}

std::vector<TextRun> markdownRuns (std::string_view text)
{
    if (auto parsed = parseInlineMarkdown (text))
        return *parsed;
    // What cannot be read is shown as it came (its unreadable bytes replaced).
    TextRun run;
    run.text = utf8Of (codePoints (text));
    return { run };
}

bool isOpenableLink (std::string_view url)
{
    const auto lower = lowerAscii (url);
    std::size_t hostStart = 0;
    if (lower.rfind ("http://", 0) == 0)
        hostStart = 7;
    else if (lower.rfind ("https://", 0) == 0)
        hostStart = 8;
    else
        return false;
    // Spaces, quotes, backslashes and angle brackets rule a link out, as does anything that is not
    // printable.
    if (! isPrintableUtf8 (url) || url.find_first_of (" \\\"<>") != std::string_view::npos)
        return false;
    // The host runs up to the first slash, question mark or hash and may not be empty, so a bare
    // scheme is refused.
    const auto hostEnd = url.find_first_of ("/?#", hostStart);
    return (hostEnd == std::string_view::npos ? url.size() : hostEnd) > hostStart;
}

// ---- Keys -------------------------------------------------------------------

ComposerKeyAction composerKeyAction (ComposerKey key, bool commandHeld, bool fieldFocused, std::string_view promptText, bool isProcessing)
{
    // Without focus the keys belong to other parts of the window, so none is claimed here.
    if (! fieldFocused)
        return ComposerKeyAction::ignored;
    switch (key)
    {
        case ComposerKey::v:
            return commandHeld ? ComposerKeyAction::appendClipboard : ComposerKeyAction::ignored;
        case ComposerKey::a:
            return commandHeld ? ComposerKeyAction::selectAll : ComposerKeyAction::ignored;
        case ComposerKey::returnKey:
            // Return is claimed even when nothing can be sent, so with blank text or during
            // processing it is swallowed and not reported as unhandled.
            return ! isBlank (promptText) && ! isProcessing ? ComposerKeyAction::send : ComposerKeyAction::consumed;
        case ComposerKey::escape:
            return ComposerKeyAction::leaveField;
        case ComposerKey::other:
            break;
    }
    return ComposerKeyAction::ignored;
}

} // namespace korimbale::AssistantPanelRules
