/*
 * Turns the engine's JSON answers about inputs, outputs and buses into the names the mixer shows,
 * and sends a chosen name back to the engine. The parsing functions keep no state: a text becomes
 * a document, and the document a name, an alias or a list of choices with name, type and selector.
 * TrackRouting asks the engine, filters the choices by track type, and caches both the raw
 * documents and the labels shown. Setting a track's input or output erases its cached label so the
 * next read asks the engine again, while invalidate drops all the caches.
 */
#include "MixerRouting.h"

#include "../Utils/Log.h"
#include "../Utils/ProgramEnd.h"
#include "ZorviEngineBindings.h"

#include <algorithm>
#include <cctype>
#include <climits>

namespace korimbale
{

namespace
{
const TypeLog log ("MixerViewModel: ");

std::string trim (std::string_view s)
{
    const auto space = [] (char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    while (! s.empty() && space (s.front()))
        s.remove_prefix (1);
    while (! s.empty() && space (s.back()))
        s.remove_suffix (1);
    return std::string (s);
}

std::string lower (std::string_view s)
{
    std::string out (s);
    for (auto& c : out)
        c = (char) std::tolower ((unsigned char) c);
    return out;
}

/** An object or an array; anything else (a bare word, a string, a number) is no document. */
std::optional<json::Json> document (std::string_view text)
{
    auto doc = json::parse (text);
    if (! doc || ! (doc->is_object() || doc->is_array()))
        return std::nullopt;
    return doc;
}

// A JSON null counts as a missing key, so callers test one condition. The pointer refers into
// `object` and must not outlive it.
const json::Json* member (const json::Json& object, const char* key)
{
    if (! object.is_object())
        return nullptr;
    const auto it = object.find (key);
    return it == object.end() || it->is_null() ? nullptr : &*it;
}

std::optional<std::string> text (const json::Json& object, const char* key)
{
    const auto* value = member (object, key);
    return value != nullptr && value->is_string() ? std::optional<std::string> (value->get<std::string>()) : std::nullopt;
}

std::optional<std::string> innerText (const json::Json& object, const char* outer, const char* key)
{
    const auto* inner = member (object, outer);
    return inner != nullptr && inner->is_object() ? text (*inner, key) : std::nullopt;
}

// An empty array passes too, since all_of holds for no elements: "[]" is a device list without
// devices, not an unknown format.
bool isArrayOfObjects (const json::Json& value)
{
    return value.is_array() && std::all_of (value.begin(), value.end(), [] (const json::Json& v) { return v.is_object(); });
}

// Logs only a text that is no document. A document that names no bus gives nullopt silently, since
// that is the ordinary case of a track fed by or sent to a device.
std::optional<std::string> busOf (std::string_view textDocument, const char* key, const char* error)
{
    const auto doc = document (textDocument);
    if (! doc)
    {
        log (juce::String (error) + "the text is not JSON");
        return std::nullopt;
    }
    return innerText (*doc, key, "busName");
}

/** The words of a name, lower-cased: runs of letters and digits. */
std::vector<std::string> wordsOf (std::string_view name)
{
    std::vector<std::string> words;
    std::string word;
    for (const auto c : name)
    {
        // "USB Audio-2" becomes "usb", "audio", "2". The cast to unsigned char is needed because
        // the ctype functions are undefined for negative values, which bytes of UTF-8 text can be;
        // the clear() gives a moved-from string a known state again.
        if (std::isalnum ((unsigned char) c))
            word += (char) std::tolower ((unsigned char) c);
        else if (! word.empty())
            words.push_back (std::move (word)), word.clear();
    }
    if (! word.empty())
        words.push_back (std::move (word));
    return words;
}

std::optional<std::int64_t> numberAt (const json::Json& channel, const char* key)
{
    const auto* v = member (channel, key);
    if (v == nullptr || ! v->is_number())
        return std::nullopt;
    if (v->is_number_integer())
        return v->get<std::int64_t>();
    // The range test is written negated so that NaN fails it as well; converting a double that
    // int64 cannot hold would be undefined. 2.7 becomes 2.
    const auto d = v->get<double>();
    // An index keeps its integer part; one no integer holds is no index.
    if (! (d > -9.0e18 && d < 9.0e18))
        return std::nullopt;
    return (std::int64_t) d;
}

// The position within the device wins over "channelIndex" when a channel carries both; with
// neither, the channel has no index and is later sorted to the end.
std::optional<std::int64_t> channelIndex (const json::Json& channel)
{
    if (auto i = numberAt (channel, "indexInDevice"))
        return i;
    return numberAt (channel, "channelIndex");
}

std::optional<std::string> nonEmptyText (const json::Json& object, const char* key)
{
    auto t = text (object, key);
    return t && ! t->empty() ? t : std::nullopt;
}
} // namespace

namespace routing
{
std::optional<std::string> extractBusInputFromJSON (std::string_view d) { return busOf (d, "busInput", "Error parsing bus input JSON: "); }
std::optional<std::string> extractBusOutputFromJSON (std::string_view d) { return busOf (d, "busOutput", "Error parsing bus output JSON: "); }

std::optional<std::string> extractDeviceNameFromJSON (std::string_view textDocument)
{
    const auto doc = document (textDocument);
    if (! doc)
    {
        log ("Error parsing JSON for device name: the text is not JSON");
        return std::nullopt;
    }
    return doc->is_object() ? extractDeviceName (*doc) : std::nullopt;
}

std::optional<std::string> extractDeviceAliasFromJSON (std::string_view textDocument)
{
    const auto doc = document (textDocument);
    if (! doc)
    {
        log ("Error parsing JSON for device alias: the text is not JSON");
        return std::nullopt;
    }
    return doc->is_object() ? extractDeviceAlias (*doc) : std::nullopt;
}

// The first key that holds a text wins, even an empty one, so the order is the rule: an object
// with both an output and an input device is named after the output. Changing the order changes
// the labels of tracks and menus alike.
std::optional<std::string> extractDeviceName (const json::Json& o)
{
    if (auto n = innerText (o, "outputDevice", "name"))
        return n;
    if (auto n = innerText (o, "inputDevice", "name"))
        return n;
    if (auto n = text (o, "name"))
        return n;
    if (auto n = innerText (o, "outputLevel", "outputName"))
        return n;
    if (auto n = innerText (o, "inputLevel", "inputName"))
        return n;
    if (auto n = innerText (o, "outputLevel", "descriptiveOutputName"))
        return n;
    if (auto n = innerText (o, "inputLevel", "descriptiveInputName"))
        return n;
    if (auto n = innerText (o, "busInput", "busName"))
        return n;
    // With neither input object the answer is an empty text, not nullopt: the document was
    // understood and names no device. The keys further down are read only when at least one of the
    // two is present.
    const bool waveNull = member (o, "waveInput") == nullptr, midiNull = member (o, "midiInput") == nullptr;
    if (waveNull && midiNull)
        return std::string();
    // An input counts unless it says it is off: the engine writes "enabled", a
    // document without it names the device that feeds the track.
    const auto enabledInput = [&o] (const char* key) -> std::optional<std::string> {
        const auto* in = member (o, key);
        if (in == nullptr || ! in->is_object())
            return std::nullopt;
        // A null "enabled" counts as absent, so the input stays eligible; a value that is not a
        // boolean counts as off, just like false.
        const auto* on = member (*in, "enabled");
        if (on != nullptr && ! (on->is_boolean() && on->get<bool>()))
            return std::nullopt;
        return text (*in, "name");
    };
    if (auto n = enabledInput ("waveInput"))
        return n;
    if (auto n = enabledInput ("midiInput"))
        return n;
    if (auto n = innerText (o, "midiDevice", "name"))
        return n;
    if (auto n = innerText (o, "device", "name"))
        return n;
    if (auto n = text (o, "midiInputName"))
        return n;
    return text (o, "inputName");
}

// Prefers an alias over a name, first on the object itself and then on each nested device. Unlike
// extractDeviceName it looks at the object's own "name" before the level objects, and it has no
// case that answers with an empty text for missing inputs.
std::optional<std::string> extractDeviceAlias (const json::Json& o)
{
    if (auto a = nonEmptyText (o, "alias"))
        return a;
    const auto aliasOr = [&o] (const char* outer, const char* fallback) -> std::optional<std::string> {
        const auto* inner = member (o, outer);
        if (inner == nullptr || ! inner->is_object())
            return std::nullopt;
        // An empty alias is passed over for the fallback key; an empty fallback text is still
        // returned as it is.
        if (auto a = nonEmptyText (*inner, "alias"))
            return a;
        return text (*inner, fallback);
    };
    if (auto a = aliasOr ("outputDevice", "name"))
        return a;
    if (auto a = aliasOr ("inputDevice", "name"))
        return a;
    if (auto a = text (o, "name"))
        return a;
    for (const auto& [outer, fallback] : { std::pair { "outputLevel", "outputName" }, std::pair { "inputLevel", "inputName" },
                                           std::pair { "outputLevel", "descriptiveOutputName" }, std::pair { "inputLevel", "descriptiveInputName" },
                                           std::pair { "midiDevice", "name" }, std::pair { "device", "name" } })
        if (auto a = aliasOr (outer, fallback))
            return a;
    if (auto a = text (o, "midiInputName"))
        return a;
    return text (o, "inputName");
}

// Brings the spellings of a channel to one form, for input: "In 3" gives "Input 3", "1 + 2" gives
// "Input 1 + 2", and a name such as "Desk" stays. Applying it twice changes nothing more, which
// callers rely on when they normalize labels the list parser has already treated.
std::string normalizeIOChannelLabel (std::string_view label, IOFetchDirection direction)
{
    const auto trimmed = trim (label);
    if (trimmed.empty())
        return trimmed;
    const bool in = direction == IOFetchDirection::input;
    // The trailing space matters: without it "Input 1" would match the short word "In" and be
    // rewritten.
    const std::string shortWord = in ? "In " : "Out ", longWord = in ? "Input " : "Output ";
    if (trimmed.rfind (shortWord, 0) == 0)
        return longWord + trimmed.substr (shortWord.size());
    // Compared in lower case, but returned in the spelling it came with: "input 3" stays "input
    // 3".
    if (lower (trimmed).rfind (lower (longWord), 0) == 0)
        return trimmed;
    // Only digits, blanks and plus signs, starting with a digit, read as bare channel numbers;
    // "2nd desk" fails at the "n" and keeps its text.
    const bool channels = std::isdigit ((unsigned char) trimmed.front())
                          && std::all_of (trimmed.begin(), trimmed.end(), [] (char c) { return std::isdigit ((unsigned char) c) || c == ' ' || c == '+'; });
    return channels ? longWord + trimmed : trimmed;
}

// Makes the input or output choices from a device list. Most kinds of device give one choice; a
// wave or audio input that lists its channels gives one per channel or stereo pair instead. The
// name is for display, the selector is the text that identifies the choice to the engine.
std::vector<DeviceInfo> parseIOListWithTypesAndChannels (std::string_view textDocument, IOFetchDirection direction)
{
    std::vector<DeviceInfo> result;
    const auto doc = document (textDocument);
    if (! doc)
    {
        log ("JSON parsing error with types/channels: the text is not JSON");
        return result;
    }
    // The list is either the document itself or the first fitting array under one of the known
    // keys; the pointer stays inside `doc`, which lives until the function returns.
    const json::Json* devices = nullptr;
    if (isArrayOfObjects (*doc))
        devices = &*doc;
    else if (doc->is_object())
        for (const auto* key : { "devices", "inputs", "outputs" })
            if (const auto* list = member (*doc, key); list != nullptr && isArrayOfObjects (*list))
            {
                devices = list;
                break;
            }
    if (devices == nullptr)
    {
        // A plain list of strings carries no ids, so each text serves as both name and selector.
        if (doc->is_array() && std::all_of (doc->begin(), doc->end(), [] (const json::Json& v) { return v.is_string(); }))
            for (const auto& v : *doc)
                result.push_back ({ v.get<std::string>(), std::nullopt, v.get<std::string>() });
        return result;
    }
    for (const auto& device : *devices)
    {
        std::optional<std::string> type;
        // The assignment inside the condition is meant: the loop stops at the first key that gives
        // a text, and `type` stays empty when none does.
        for (const auto* key : { "deviceType", "ioType", "kind" })
            if ((type = text (device, key)))
                break;
        auto deviceId = text (device, "deviceID");
        if (! deviceId)
            deviceId = text (device, "id");
        const auto* channels = member (device, "channels");
        const auto typeWord = type ? lower (*type) : std::string();
        // Outputs, MIDI devices, devices without a type and inputs with an empty channel list are
        // not split, so they still appear as a single entry.
        const bool expand = direction == IOFetchDirection::input && (typeWord == "wave" || typeWord == "audio") && channels != nullptr
                            && isArrayOfObjects (*channels) && ! channels->empty();
        if (! expand)
        {
            const auto name = extractDeviceName (device);
            if (! name)
                continue;
            // The selector falls back from the device's own to its id and then to its name, so an
            // entry added here has one in any case. A device without a name is left out.
            std::optional<std::string> selector = text (device, "selector");
            if (! selector)
                selector = deviceId ? deviceId : name;
            result.push_back ({ *name, type, selector });
            continue;
        }
        const auto* stereo = member (device, "isStereoPair");
        const bool isStereoPair = stereo != nullptr && stereo->is_boolean() && stereo->get<bool>();
        std::vector<const json::Json*> sorted;
        for (const auto& c : *channels)
            sorted.push_back (&c);
        // Channels without an index get the largest value and so come last; the stable sort keeps
        // them, and any with equal indices, in document order. Sorting must come before pairing,
        // which looks only at the next neighbour.
        const auto idx = [] (const json::Json* c) { return channelIndex (*c).value_or (LLONG_MAX); };
        std::stable_sort (sorted.begin(), sorted.end(), [&idx] (auto* a, auto* b) { return idx (a) < idx (b); });

        // The channel's own label comes first, then its number counted from one (index 0 is "Input
        // 1"), then the device's name. A label of blanks counts as none.
        const auto displayName = [&device] (const json::Json& channel, std::optional<std::int64_t> fallbackIndex) -> std::string {
            std::optional<std::string> label;
            for (const auto* key : { "name", "channelName", "label", "title" })
                if ((label = text (channel, key)))
                    break;
            if (label && ! trim (*label).empty())
                return normalizeIOChannelLabel (trim (*label), IOFetchDirection::input);
            if (fallbackIndex)
                return "Input " + std::to_string (*fallbackIndex + 1);
            return extractDeviceName (device).value_or ("Unknown");
        };
        // The label counts from one but the selector keeps the index from zero: channel 2 of
        // device "dev" without a label shows "Input 3" and is selected by "dev#2".
        const auto single = [&] (const json::Json& channel) {
            const auto c = channelIndex (channel);
            std::optional<std::string> selector = nonEmptyText (channel, "selector");
            if (! selector && deviceId && c)
                selector = *deviceId + "#" + std::to_string (*c);
            auto name = displayName (channel, c);
            result.push_back ({ name, type, selector ? selector : std::optional<std::string> (name) });
        };
        for (std::size_t i = 0; i < sorted.size();)
        {
            const auto c = channelIndex (*sorted[i]);
            // Pairs start at an even index and need the very next one: 0, 1, 2 give "Input 1 + 2"
            // and then a single entry for 2, while 1, 2 give two singles. The bound on i is tested
            // before the neighbour is read.
            if (isStereoPair && c && *c >= 0 && *c % 2 == 0 && i + 1 < sorted.size() && channelIndex (*sorted[i + 1]) == *c + 1)
            {
                // The pair is labelled by its numbers even when its channels have names of their
                // own, and it is selected by its first channel: index 2 gives "Input 3 + 4" and,
                // for device "dev" without a channel selector, "dev#2".
                const auto name = "Input " + std::to_string (*c + 1) + " + " + std::to_string (*c + 2);
                std::optional<std::string> selector = nonEmptyText (*sorted[i], "selector");
                if (! selector)
                    selector = deviceId ? *deviceId + "#" + std::to_string (*c) : name;
                result.push_back ({ name, type, selector });
                i += 2;
                continue;
            }
            single (*sorted[i]);
            ++i;
        }
    }
    return result;
}

// The result starts with "None", also when nothing can be parsed. A text that is no JSON is read
// as a list split at commas: "Main, Phones" gives None, Main and Phones.
std::vector<DeviceInfo> parseOutputChoices (std::string_view textDocument)
{
    std::vector<DeviceInfo> result { { "None", std::nullopt, std::nullopt } };
    const auto doc = document (textDocument);
    if (! doc)
    {
        log ("Output JSON parsing error: the text is not JSON");
        std::string piece;
        const auto flush = [&] {
            auto t = trim (piece);
            if (! t.empty())
                result.push_back ({ t, std::nullopt, t });
            piece.clear();
        };
        // The cast to void gives both branches of the conditional the same type, which the
        // language requires here.
        for (const auto c : textDocument)
            c == ',' ? flush() : (void) (piece += c);
        // The last piece has no comma behind it and would be lost without this call.
        flush();
        return result;
    }
    const auto add = [&result] (const json::Json& o) {
        if (auto alias = extractDeviceAlias (o))
        {
            auto type = text (o, "deviceType");
            // The alias is what is shown, the device's name what selects it; without a name the
            // alias does both.
            result.push_back ({ *alias, type, text (o, "name").value_or (*alias) });
        }
    };
    // A single object is one output, provided it has an alias or a name of some kind; one without
    // falls through to the log line.
    if (doc->is_object() && extractDeviceAlias (*doc))
        add (*doc);
    else if (isArrayOfObjects (*doc))
        for (const auto& o : *doc)
            add (o);
    else
        log ("Could not parse output JSON format");
    return result;
}

std::vector<std::string> parseOutputList (std::string_view textDocument)
{
    std::vector<std::string> names;
    for (auto& choice : parseOutputChoices (textDocument))
        names.push_back (std::move (choice.name));
    return names;
}

std::vector<std::string> parseBusList (std::string_view textDocument)
{
    std::vector<std::string> names;
    const auto doc = document (textDocument);
    if (! doc)
    {
        log ("Bus JSON parsing error: the text is not JSON");
        return names;
    }
    if (! doc->is_array())
    {
        log ("Could not parse bus JSON format");
        return names;
    }
    // Entries may be plain strings or objects with "busName"; anything else is skipped without
    // spoiling the rest of the list.
    for (const auto& entry : *doc)
    {
        if (entry.is_string())
            names.push_back (entry.get<std::string>());
        else if (auto name = text (entry, "busName"))
            names.push_back (*name);
    }
    // The engine keeps its buses in the order of their names as texts (Bus1,
    // Bus10, Bus2...): every list a person reads has them in their numbers'.
    std::stable_sort (names.begin(), names.end(),
                      [] (const std::string& a, const std::string& b) { return utf8 (a).compareNatural (utf8 (b)) < 0; });
    // The list is read at every refresh: the log names its first few.
    constexpr size_t namesLogged = 8;
    juce::String list;
    // Ten buses log the first eight names and then ", and 2 more"; the returned list is not
    // shortened.
    for (size_t i = 0; i < names.size() && i < namesLogged; ++i)
        list << (list.isEmpty() ? "" : ", ") << utf8 (names[i]);
    if (names.size() > namesLogged)
        list << ", and " << (int) (names.size() - namesLogged) << " more";
    log ("Parsed " + juce::String ((int) names.size()) + " busses: [" + list + "]");
    return names;
}

// A missing flag, one that is not a boolean and an unreadable text all mean that the output is not
// known to be disconnected.
bool isDisconnectedOutput (std::string_view textDocument)
{
    const auto doc = document (textDocument);
    const auto* off = doc ? member (*doc, "disconnected") : nullptr;
    return off != nullptr && off->is_boolean() && off->get<bool>();
}

// "midi" and "mpk" match at the start of a word, so "Midi1" counts; "virtual" has to be the whole
// word.
bool isMidiDeviceName (std::string_view name)
{
    for (const auto& w : wordsOf (name))
        if (w.rfind ("midi", 0) == 0 || w.rfind ("mpk", 0) == 0 || w == "virtual")
            return true;
    return false;
}

bool isAudioDeviceName (std::string_view name, IOFetchDirection direction)
{
    // The MIDI test goes first because words such as "usb" are shared: "USB MIDI" would otherwise
    // count as audio.
    if (isMidiDeviceName (name))
        return false;
    // Whole words are compared, so "in" matches "Line In" but not "Main". Words like "in" and
    // "out" count for their own direction alone.
    static const std::set<std::string> common { "built", "builtin", "external", "usb", "audio", "wave", "alsa", "jack", "system", "playback", "capture" };
    static const std::set<std::string> inputs { "input", "in", "microphone", "mic", "line" };
    static const std::set<std::string> outputs { "output", "out", "front", "rear", "headphone", "headphones", "speakers", "speaker" };
    const auto& side = direction == IOFetchDirection::input ? inputs : outputs;
    for (const auto& w : wordsOf (name))
        if (common.count (w) > 0 || side.count (w) > 0)
            return true;
    return false;
}
// Finds the menu label of a device known by its name, so that a track fed by it can show the same
// text. Gives nothing when the name is empty, no device has it, or the device makes more than one
// choice.
std::optional<std::string> inputLabelOfDevice (std::string_view devicesDocument, std::string_view deviceName)
{
    const auto doc = document (devicesDocument);
    if (! doc || deviceName.empty())
        return std::nullopt;
    const json::Json* devices = isArrayOfObjects (*doc) ? &*doc : nullptr;
    if (devices == nullptr && doc->is_object())
        for (const auto* key : { "devices", "inputs", "outputs" })
            if (const auto* list = member (*doc, key); list != nullptr && isArrayOfObjects (*list))
                devices = list;
    if (devices == nullptr)
        return std::nullopt;
    for (const auto& device : *devices)
    {
        if (extractDeviceName (device) != std::optional<std::string> (std::string (deviceName)))
            continue;
        // The device as its own list: the one choice it makes is the label the menus show.
        const auto choices = parseIOListWithTypesAndChannels (json::Json::array ({ device }).dump(), IOFetchDirection::input);
        // A device whose only choice is one stereo pair gives "Input 1 + 2". Separate entries for
        // 1 and 2 leave no one label for the whole device, and the caller falls back to the
        // device's name.
        if (choices.size() == 1)
            return normalizeIOChannelLabel (choices.front().name, IOFetchDirection::input);
        return std::nullopt;
    }
    return std::nullopt;
}

} // namespace routing

//==============================================================================
namespace
{
// Decides whether a track of this type is offered the input. A stated device type settles it and
// the name is not consulted; a device that is neither MIDI nor audio is offered to the master
// alone. `audioTypeCounts` says whether the type "audio" is taken like "wave": inputOptions passes
// true, inputNames false.
bool suitsInput (const routing::DeviceInfo& d, TrackType type, bool audioTypeCounts)
{
    if (d.name == "None")
        return false;
    bool midi = false, audio = false;
    if (d.deviceType)
    {
        const auto t = lower (*d.deviceType);
        midi = t == "midi";
        audio = t == "wave" || (audioTypeCounts && t == "audio");
    }
    else
    {
        midi = routing::isMidiDeviceName (d.name);
        audio = routing::isAudioDeviceName (d.name, IOFetchDirection::input);
    }
    if (type == TrackType::midi)
        return midi;
    if (type == TrackType::master)
        return true;
    return audio;
}

// Looser than suitsInput: an output is kept from a track only when it is clearly of the other
// kind. One that reads as neither, such as an untyped "Desk" or a device with some other type, is
// offered to both MIDI and audio tracks.
bool suitsOutput (const routing::DeviceInfo& d, TrackType type)
{
    bool midi = false, audio = false;
    const auto t = d.deviceType ? lower (*d.deviceType) : std::string();
    // The engine's own word for the device comes first; the name only when it gives none.
    if (t == "midi")
        midi = true;
    else if (t == "wave" || t == "audio")
        audio = true;
    else if (t.empty())
    {
        midi = routing::isMidiDeviceName (d.name);
        audio = routing::isAudioDeviceName (d.name, IOFetchDirection::output);
    }
    if (type == TrackType::midi)
        return ! (audio && ! midi);
    if (type == TrackType::master)
        return true;
    return ! (midi && ! audio);
}
} // namespace

// Works out the text for a track's input: a bus name first, then the menu label of the device,
// then the device's name in the usual form. An empty text means that no input is shown, or that
// there is no engine.
std::string TrackRouting::shownInput (const std::string& key, bool useCache)
{
    auto e = engine();
    if (e == nullptr)
        return {};
    // An empty label is a hit as well, so a track without input does not ask the engine again
    // until its entry is erased or the caller passes false.
    if (useCache)
        if (auto it = cachedInputForTrack.find (key); it != cachedInputForTrack.end())
            return it->second;
    const auto answer = e->getInputForTrack (key);
    std::string shown;
    if (! answer || answer->empty())
        log ("No input string returned for track " + utf8 (key));
    else if (auto bus = routing::extractBusInputFromJSON (*answer))
    {
        log ("Track " + utf8 (key) + " has bus input: " + utf8 (*bus));
        shown = *bus;
    }
    else
    {
        // The engine may name the track itself as its source; that is no device, so `shown` stays
        // empty.
        const auto name = routing::extractDeviceNameFromJSON (*answer).value_or ("");
        if (name == key)
            log ("Got track ID as device name, this indicates no input is selected");
        else if (! name.empty())
        {
            // The label its menu entry has ("Input 1 + 2"), not the device's own name, so the
            // header and the strip, before and after a choice, show one text.
            if (! cachedAvailableInputsRaw)
                if (const auto devices = e->getAvailableInputs(); devices && ! devices->empty())
                    cachedAvailableInputsRaw = *devices;
            const auto label = cachedAvailableInputsRaw ? routing::inputLabelOfDevice (*cachedAvailableInputsRaw, name) : std::nullopt;
            shown = label ? *label : routing::normalizeIOChannelLabel (name, IOFetchDirection::input);
        }
    }
    // Stored also after a read that bypassed the cache, so later cached reads see the fresh text.
    cachedInputForTrack[key] = shown;
    return shown;
}

// The output counterpart of shownInput. It takes the device's alias rather than its name, as the
// output menu does.
std::string TrackRouting::shownOutput (const std::string& key, bool useCache)
{
    auto e = engine();
    if (e == nullptr)
        return {};
    if (useCache)
        if (auto it = cachedOutputForTrack.find (key); it != cachedOutputForTrack.end())
            return it->second;
    const auto answer = e->getOutputForTrack (key);
    std::string shown;
    if (answer && ! answer->empty())
    {
        // Tested before the bus and the device, so a document marked as disconnected shows no
        // output even if it still names one.
        if (routing::isDisconnectedOutput (*answer))
            shown = noOutput;
        else if (auto bus = routing::extractBusOutputFromJSON (*answer))
        {
            log ("Track " + utf8 (key) + " has bus output: " + utf8 (*bus));
            shown = *bus;
        }
        else if (auto alias = routing::extractDeviceAliasFromJSON (*answer))
            shown = routing::normalizeIOChannelLabel (*alias, IOFetchDirection::output);
    }
    cachedOutputForTrack[key] = shown;
    return shown;
}

// Fetches the device document once and parses it on every call. A missing or empty answer is not
// cached, so the next call tries again.
std::vector<routing::DeviceInfo> TrackRouting::inputDevices (ZorviEngineBindings& e)
{
    if (! cachedAvailableInputsRaw)
    {
        const auto answer = e.getAvailableInputs();
        if (! answer || answer->empty())
            return {};
        cachedAvailableInputsRaw = *answer;
    }
    return routing::parseIOListWithTypesAndChannels (*cachedAvailableInputsRaw, IOFetchDirection::input);
}

std::vector<std::string> TrackRouting::inputNames (TrackType type)
{
    auto e = engine();
    if (e == nullptr)
        return {};
    // Fetched here before inputDevices would do it, to tell the cases apart: without an answer the
    // list is empty, while an answer with no fitting device still offers "None".
    if (! cachedAvailableInputsRaw)
    {
        const auto answer = e->getAvailableInputs();
        if (! answer || answer->empty())
            return {};
        cachedAvailableInputsRaw = *answer;
    }
    std::vector<std::string> names { "None" };
    for (const auto& d : inputDevices (*e))
        if (suitsInput (d, type, false))
            names.push_back (d.name);
    return names;
}

// Unlike inputNames it adds no "None" entry, and it pairs each label with the selector, so two
// devices with equal labels can still be told apart by the engine.
std::vector<IOOption> TrackRouting::inputOptions (TrackType type)
{
    std::vector<IOOption> options;
    auto e = engine();
    if (e == nullptr)
        return options;
    for (const auto& d : inputDevices (*e))
        if (suitsInput (d, type, true))
            options.emplace_back (routing::normalizeIOChannelLabel (d.name, IOFetchDirection::input), d.selector.value_or (d.name));
    return options;
}

std::vector<std::string> TrackRouting::outputs (const std::string& key, TrackType type)
{
    auto e = engine();
    if (e == nullptr)
        return {};
    // The outputs are cached per track, unlike the inputs, because the engine is asked for them
    // track by track.
    auto it = cachedAvailableOutputsRaw.find (key);
    if (it == cachedAvailableOutputsRaw.end())
    {
        const auto answer = e->getAvailableOutputsForTrack (key);
        if (! answer || answer->empty())
            return {};
        it = cachedAvailableOutputsRaw.emplace (key, *answer).first;
    }
    // busList changes the bus cache but not the map that `it` points into, so the iterator is
    // still valid in the loop below.
    const auto buses = busList();
    std::vector<std::string> result { "None" };
    for (const auto& choice : routing::parseOutputChoices (it->second))
    {
        // The "None" that parseOutputChoices puts first is skipped because the result already
        // begins with one, and names found in the bus list are left out.
        if (choice.name == "None" || std::find (buses.begin(), buses.end(), choice.name) != buses.end())
            continue;
        // Catches buses by their stated type when the bus list is empty or lacks them; "Master"
        // stays as a destination although it is a bus.
        if (choice.deviceType && lower (*choice.deviceType) == "bus" && choice.name != "Master")
            continue;
        if (suitsOutput (choice, type))
            result.push_back (routing::normalizeIOChannelLabel (choice.name, IOFetchDirection::output));
    }
    return result;
}

// A missing or empty answer is not cached and is asked for again. Any other answer is, even when
// it parses to no names, so a session without buses does not repeat the call.
std::vector<std::string> TrackRouting::busList()
{
    if (cachedBusList)
        return *cachedBusList;
    auto e = engine();
    if (e == nullptr)
    {
        log ("getBusList - Engine not available");
        return {};
    }
    const auto answer = e->getBusList();
    if (! answer || answer->empty())
    {
        log ("getBusList - No busses available or empty list");
        return {};
    }
    cachedBusList = routing::parseBusList (*answer);
    return *cachedBusList;
}

// Tests a text against what the engine offers, by selector or label first. The inputDevices call
// also fills the raw document that the second pass reads, so it has to come first.
bool TrackRouting::isKnownInput (ZorviEngineBindings& e, const std::string& value)
{
    for (const auto& d : inputDevices (e))
        if (d.selector == value || d.name == value)
            return true;
    // A whole device is named by its id or name too (the engine resolves both).
    if (cachedAvailableInputsRaw)
        if (const auto doc = document (*cachedAvailableInputsRaw); doc && doc->is_array())
            for (const auto& device : *doc)
                for (const auto* key : { "deviceID", "id", "name", "alias" })
                    if (text (device, key) == value)
                        return true;
    return false;
}

// Sends a choice to the engine in one of three ways: as a bus, as a device or "Master", or as an
// empty text that clears the input. "None" is the menu's word for the last.
void TrackRouting::setInput (const std::string& key, const std::string& input)
{
    auto e = engine();
    if (e == nullptr)
        return;
    const auto value = input == "None" ? std::string() : input;
    // Bus names are looked at before devices, so a bus and a device of the same name resolve to
    // the bus.
    const auto buses = busList();
    if (! value.empty() && std::find (buses.begin(), buses.end(), value) != buses.end())
    {
        log ("Setting bus input for track " + utf8 (key) + " to bus '" + utf8 (value) + "'");
        log (e->setTrackInputFromBus (key, value) ? "Successfully set track input from bus" : "Failed to set track input from bus");
    }
    else if (! value.empty())
    {
        // The engine clears a track's inputs before it looks the text up: a
        // text it does not know would leave the track with no input at all.
        if (value != "Master" && ! isKnownInput (*e, value))
        {
            // Returns before the cached label is erased: nothing was changed, so the label still
            // holds.
            log ("Unknown input '" + utf8 (value) + "' for track " + utf8 (key) + ": the input is left as it was");
            return;
        }
        log ("Setting regular input for track " + utf8 (key) + " to '" + utf8 (value) + "'");
        e->setInputForTrack (key, value);
    }
    else
    {
        log ("Clearing input for track " + utf8 (key));
        e->setInputForTrack (key, std::string());
    }
    // Erased whether or not the engine accepted the change, so the next read shows what the engine
    // really has rather than what was asked for.
    cachedInputForTrack.erase (key);
}

// Follows the same three ways as setInput, but a text that is no bus goes to the engine without
// being checked against the known outputs.
void TrackRouting::setOutput (const std::string& key, const std::string& output)
{
    auto e = engine();
    if (e == nullptr)
        return;
    const auto value = output == "None" ? std::string() : output;
    const auto buses = busList();
    if (! value.empty() && std::find (buses.begin(), buses.end(), value) != buses.end())
    {
        log ("Setting bus output for track " + utf8 (key) + " to bus '" + utf8 (value) + "'");
        log (e->setTrackOutputToBus (key, value) ? "Successfully set track output to bus" : "Failed to set track output to bus");
    }
    else if (! value.empty())
    {
        log ("Setting regular output for track " + utf8 (key) + " to '" + utf8 (value) + "'");
        e->setOutputForTrack (key, value);
    }
    else
    {
        log ("Clearing output for track " + utf8 (key));
        e->setOutputForTrack (key, std::string());
    }
    cachedOutputForTrack.erase (key);
}

// Reads the documents again ahead of use, whatever is cached. Each is replaced only by a non-empty
// answer, so a failed read keeps the earlier one. The labels already shown are not touched.
void TrackRouting::loadDocuments (const std::vector<std::string>& keys)
{
    auto e = engine();
    if (e == nullptr)
        return;
    if (const auto inputs = e->getAvailableInputs(); inputs && ! inputs->empty())
        cachedAvailableInputsRaw = *inputs;
    for (const auto& key : keys)
    {
        // A document per track: a program that ends reads no more of them.
        if (programIsEnding())
            return;
        if (const auto outputs = e->getAvailableOutputsForTrack (key); outputs && ! outputs->empty())
            cachedAvailableOutputsRaw[key] = *outputs;
    }
    // Comes after the loop, so a program that ends during the loop leaves the bus list as it was.
    if (const auto buses = e->getBusList(); buses && ! buses->empty())
        cachedBusList = routing::parseBusList (*buses);
}

// Forgets what the engine offers but keeps the labels of the tracks, which name what is set;
// invalidate drops both.
void TrackRouting::dropDocuments()
{
    cachedAvailableInputsRaw.reset();
    cachedAvailableOutputsRaw.clear();
    cachedBusList.reset();
}

void TrackRouting::invalidate()
{
    dropDocuments();
    // The labels name devices that may be gone: they are read again.
    cachedInputForTrack.clear();
    cachedOutputForTrack.clear();
}

// Forgets the labels of tracks whose keys are not in `valid`, so that the caches do not grow with
// deleted tracks. "master" is kept whether or not the set contains it.
void TrackRouting::pruneShown (const std::set<std::string>& valid)
{
    for (auto* cache : { &cachedInputForTrack, &cachedOutputForTrack })
        std::erase_if (*cache, [&valid] (const auto& e) { return e.first != "master" && valid.count (e.first) == 0; });
}

} // namespace korimbale
