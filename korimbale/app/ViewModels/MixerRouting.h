#pragma once

#include "../Models/AudioChannelInfo.h"
#include "../Models/Track.h"
#include "../Utils/Json.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

class ZorviEngineBindings;

namespace korimbale
{

/** Which side of a track a label or a device list belongs to. */
enum class IOFetchDirection
{
    input,
    output
};

/** Readers of the engine's routing documents (a track's input and output,
    the input devices, the output choices, the buses). They are tolerant:
    several key names and nestings are looked for in a fixed order. They
    hold nothing, call no engine and never fail: text they cannot read
    gives nothing (or a fixed fallback) and a log line. */
namespace routing
{
/** One selectable input (a channel, a stereo pair or a whole device), or
    one output choice. */
struct DeviceInfo
{
    std::string name;
    /** The device's type word as the document gives it ("wave", "midi", "bus"). */
    std::optional<std::string> deviceType;
    /** What selects it in the engine. */
    std::optional<std::string> selector;
    bool operator== (const DeviceInfo&) const = default;
};

/** The bus a track's input (output) document names under "busInput"
    ("busOutput") → "busName"; none for no bus or text that is not JSON. */
std::optional<std::string> extractBusInputFromJSON (std::string_view document);
std::optional<std::string> extractBusOutputFromJSON (std::string_view document);
/** The device name of an input document, the alias of an output document. */
std::optional<std::string> extractDeviceNameFromJSON (std::string_view document);
std::optional<std::string> extractDeviceAliasFromJSON (std::string_view document);
/** The same on a parsed object. An input whose "waveInput" and "midiInput"
    are both missing or null gives the empty name (no input); a device that
    says "enabled": false is not the input. */
std::optional<std::string> extractDeviceName (const json::Json& object);
std::optional<std::string> extractDeviceAlias (const json::Json& object);
/** A channel or device name as shown: trimmed; "In "/"Out " written out
    as "Input "/"Output "; a bare channel number ("1 + 2") given the word. */
std::string normalizeIOChannelLabel (std::string_view label, IOFetchDirection direction);
/** The selectable inputs of the engine's device list: a wave device's
    channels one by one, or pairwise for a stereo device; a MIDI device
    whole. */
std::vector<DeviceInfo> parseIOListWithTypesAndChannels (std::string_view document, IOFetchDirection direction);
/** "None", then the alias of each output choice; text that is not JSON is
    read as a comma-separated list. */
std::vector<std::string> parseOutputList (std::string_view document);
/** The output choices with their device types ("None" first, without a
    type); the same reading as parseOutputList. */
std::vector<DeviceInfo> parseOutputChoices (std::string_view document);
/** The "busName" of each entry of the engine's bus list (an entry that is
    itself a text is taken as the name), in natural order: the numbers in
    the names count as numbers (Bus2 before Bus10). */
std::vector<std::string> parseBusList (std::string_view document);
/** The label of the one input choice a device of the device list makes
    (a stereo pair "Input 1 + 2", a MIDI device its name); none for a device
    the list lacks or one that makes several choices. */
std::optional<std::string> inputLabelOfDevice (std::string_view devicesDocument, std::string_view deviceName);
/** True when the output document says the track is heard nowhere. */
bool isDisconnectedOutput (std::string_view document);

/** Device classification by name, for devices whose document gives no
    type: words compared without regard to case, so "MidiOut" is one MIDI
    word, not "Out". A name with a MIDI word is MIDI, never audio. */
bool isMidiDeviceName (std::string_view name);
bool isAudioDeviceName (std::string_view name, IOFetchDirection direction);
} // namespace routing

/** The input and output routing of a mixer's strips, shared by the mixer's
    menus and the track headers: what a strip shows, what its menus offer for
    its track type, the buses, the two routing commands, and the caches that
    keep the engine from being asked on every redraw. A strip is addressed by
    its key: "master", or the decimal engine track id. */
class TrackRouting
{
public:
    using EngineAccess = std::function<std::shared_ptr<ZorviEngineBindings>()>;

    explicit TrackRouting (EngineAccess engine) : engineAccess (std::move (engine)) {}

    /** The shown input (output): the bus name, else the device name in its
        shown form, else "" (no input). A disconnected output shows
        noOutput. Cached per key unless `useCache` is false. */
    std::string shownInput (const std::string& key, bool useCache = true);
    std::string shownOutput (const std::string& key, bool useCache = true);
    /** "None", then the device inputs that suit the type. */
    std::vector<std::string> inputNames (TrackType type);
    /** The device inputs that suit the type, with their selectors. */
    std::vector<IOOption> inputOptions (TrackType type);
    /** "None", then every output choice that is no bus name and suits the type. */
    std::vector<std::string> outputs (const std::string& key, TrackType type);
    std::vector<std::string> busList();

    /** "None" or "" clears; a bus name routes the bus in; "Master" (aux
        tracks) too; anything else must be a device the engine lists, or
        the input is left as it was. The shown input is read again. */
    void setInput (const std::string& key, const std::string& input);
    /** "None" or "" gives the track back its default output; a bus name
        routes the track to the bus; noOutput disconnects it; anything else
        is an output device for the engine. */
    void setOutput (const std::string& key, const std::string& output);
    static constexpr const char* noOutput = "No Output";

    /** Fills the device documents and the bus list for the keys. */
    void loadDocuments (const std::vector<std::string>& keys);
    /** Drops the device documents and the bus list. */
    void dropDocuments();
    /** Drops the shown inputs and outputs too (the devices changed). */
    void invalidate();
    /** Keeps the shown values of these keys (and "master") only. */
    void pruneShown (const std::set<std::string>& validKeys);

    std::map<std::string, std::string> cachedInputForTrack, cachedOutputForTrack;
    std::optional<std::string> cachedAvailableInputsRaw;
    std::map<std::string, std::string> cachedAvailableOutputsRaw;
    std::optional<std::vector<std::string>> cachedBusList;

private:
    std::shared_ptr<ZorviEngineBindings> engine() const { return engineAccess ? engineAccess() : nullptr; }
    std::vector<routing::DeviceInfo> inputDevices (ZorviEngineBindings&);
    bool isKnownInput (ZorviEngineBindings&, const std::string& value);

    EngineAccess engineAccess;
};

} // namespace korimbale
