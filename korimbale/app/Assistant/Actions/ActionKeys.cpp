// The keys each kind of action reads its typed values from, and the checks a
// value must pass before the action may run. One description serves reading
// (from a line's keys or an agent's JSON), writing back and the agent's schema.
#include "../../Utils/NumberText.h"
#include "ActionRules.h"
#include "ActionTableParts.h"

#include <cmath>
#include <functional>
#include <limits>
#include <type_traits>

namespace korimbale::actions
{
namespace
{
using json::Json;

//==============================================================================
// Reading one value of a member's type.

std::optional<std::int64_t> wholeNumber (const Json& v)
{
    // Text and booleans are not numbers here: "4" in quotes is refused, so a text never turns into
    // a count or a bar.
    if (! v.is_number())
        return std::nullopt;
    if (v.is_number_integer())
    {
        // An unsigned value above the signed maximum would come out negative when converted.
        // 9223372036854775807 is still accepted, and 9223372036854775808 is not.
        if (v.is_number_unsigned() && v.get<std::uint64_t>() > (std::uint64_t) std::numeric_limits<std::int64_t>::max())
            return std::nullopt;
        return v.get<std::int64_t>();
    }
    const auto d = v.get<double>();
    // A real number counts when it has no fraction: 4.0 gives 4, while 4.5 gives nothing. The
    // bound lies just under 2 to the power 63, because casting a larger double to int64 is
    // undefined; NaN and infinity are ruled out for the same reason.
    if (! std::isfinite (d) || d != std::trunc (d) || std::abs (d) >= 9.2e18)
        return std::nullopt;
    return (std::int64_t) d;
}

// Left undefined on purpose of the type system: a member whose type has no specialisation below
// does not compile as a key. Each specialisation names the kind it reports and a read that leaves
// m untouched when it returns false.
template <typename M>
struct Value;

template <>
struct Value<std::string>
{
    static constexpr ValueKind kind = ValueKind::text;
    static bool read (std::string& m, const Json& v)
    {
        if (! v.is_string())
            return false;
        m = v.get<std::string>();
        return true;
    }
    static Json write (const std::string& m) { return m; }
};

/** A reference is the text written (a number in a text is a position). */
template <typename Ref>
struct RefValue
{
    static constexpr ValueKind kind = ValueKind::text;
    static bool read (Ref& m, const Json& v)
    {
        if (! v.is_string())
            return false;
        m.text = v.get<std::string>();
        return true;
    }
    static Json write (const Ref& m) { return m.text; }
};

// These empty specialisations inherit reading and writing from RefValue. A new kind of reference
// needs one of its own before it can be a key.
template <>
struct Value<TrackRef> : RefValue<TrackRef>
{
};
template <>
struct Value<PluginRef> : RefValue<PluginRef>
{
};
template <>
struct Value<MarkerRef> : RefValue<MarkerRef>
{
};
template <>
struct Value<SectionRef> : RefValue<SectionRef>
{
};

template <>
struct Value<double>
{
    // This is only the kind reported for the key. The value is read and kept as a double, and a
    // key that needs the finer kind says so through its kind option, as the marker positions do.
    static constexpr ValueKind kind = ValueKind::real32;
    static bool read (double& m, const Json& v)
    {
        // Integers pass too, so 120 is read as 120.0. NaN and infinity also count as numbers to
        // the JSON type, which is why the structs with a level, an amount or a tempo test for them
        // in check.
        if (! v.is_number())
            return false;
        m = v.get<double>();
        return true;
    }
    static Json write (double m) { return m; }
};

template <>
struct Value<std::int64_t>
{
    static constexpr ValueKind kind = ValueKind::integer;
    static bool read (std::int64_t& m, const Json& v)
    {
        // Takes 8 and 8.0 but neither 8.5 nor "8"; nothing is rounded.
        const auto n = wholeNumber (v);
        if (! n)
            return false;
        m = *n;
        return true;
    }
    static Json write (std::int64_t m) { return m; }
};

template <>
struct Value<bool>
{
    static constexpr ValueKind kind = ValueKind::flag;
    static bool read (bool& m, const Json& v)
    {
        // Only true and false are taken: 1 and "true" are refused.
        if (! v.is_boolean())
            return false;
        m = v.get<bool>();
        return true;
    }
    static Json write (bool m) { return m; }
};

// Keeps the value whole, whatever its type, for members whose shape is judged later. A key may
// report a narrower kind, such as a list, but reading does not enforce it, so a struct that
// depends on the shape must test it in check.
template <>
struct Value<Json>
{
    static constexpr ValueKind kind = ValueKind::any;
    static bool read (Json& m, const Json& v)
    {
        if (v.is_null())
            return false;
        m = v;
        return true;
    }
    static Json write (const Json& m) { return m; }
};

// Strips std::optional from a member's type. What remains chooses the reader, and whether anything
// was stripped decides whether the key may be left out.
template <typename M>
struct Member
{
    using Type = M;
    static constexpr bool optional = false;
};

template <typename M>
struct Member<std::optional<M>>
{
    using Type = M;
    static constexpr bool optional = true;
};

//==============================================================================
/** One key of a struct: where it lives, how it is read and written. */
template <typename S>
struct Key
{
    KeySpec spec;
    /** Stores the value when it can be used; false when it cannot. */
    std::function<bool (S&, const Json&)> read;
    /** The value to write under the key, or null when there is none. */
    std::function<Json (const S&)> write;
    // Follows from the member's type in key(): a plain member is required, an optional or raw JSON
    // member is not. Changing a member to std::optional therefore also makes its key optional for
    // the agent.
    bool required = false;
};

struct KeyOptions
{
    // Other names for the key, tried in this order and only while no earlier name has given a
    // usable value.
    std::vector<const char*> alternates {};
    // The refusal for a required key without a usable value; on an optional key it is never given.
    const char* missing = nullptr;
    // The refusal for a value that is there but of the wrong kind. It works on optional keys too;
    // without it an optional key's unusable value is passed over as if it were absent.
    const char* wrongKind = nullptr;
    // Replaces the kind reported in the spec only; the member's type still decides what is read.
    std::optional<ValueKind> kind {};
    /** The key written back when it is not the first one read. */
    const char* writeAs = nullptr;
};

// Builds one key from an accessor that returns a reference to the member. The member's type, taken
// from that reference, settles the kind, the reader, the writer and whether the key is required,
// so none of these can drift from the struct.
template <typename S, typename Access>
Key<S> key (const char* name, Access access, KeyOptions options = {})
{
    using M = std::remove_cvref_t<decltype (access (std::declval<S&>()))>;
    using Inner = typename Member<M>::Type;
    // A raw JSON member needs no std::optional, since null already stands for no value.
    constexpr bool optional = Member<M>::optional || std::is_same_v<M, Json>;
    Key<S> k;
    k.spec = KeySpec { name, options.kind.value_or (Value<Inner>::kind), options.alternates, options.missing, options.wrongKind,
                       options.writeAs != nullptr ? options.writeAs : name };
    k.required = ! optional;
    k.read = [access] (S& s, const Json& v) {
        // The value is read into a local first, so a failed read leaves the member as the
        // prototype had it and the next name can still be tried.
        Inner value {};
        if (! Value<Inner>::read (value, v))
            return false;
        access (s) = std::move (value);
        return true;
    };
    k.write = [access] (const S& s) -> Json {
        // The accessor takes a mutable struct so that one lambda serves both directions. The cast
        // is there to call it, and m is only read from here on.
        auto& m = access (const_cast<S&> (s));
        if constexpr (Member<M>::optional)
            return m ? Value<Inner>::write (*m) : Json();
        else
            return Value<Inner>::write (m);
    };
    return k;
}

// The order counts twice: reading stops at the first key that must be refused, which decides the
// message, and of two keys written under one name the later one stays.
template <typename S>
using Keys = std::vector<Key<S>>;

/** A struct's own checks of the values read, beyond their kinds. */
template <typename S>
std::optional<std::string> check (const S&, const Json&)
{
    // Accepts everything; structs with rules of their own specialise it below. It also gets the
    // raw keys, because the struct alone cannot tell an absent value from one that could not be
    // read.
    return std::nullopt;
}

// Has no general body, so each struct that ActionParams can hold needs its own specialisation, if
// only an empty list.
template <typename S>
const Keys<S>& keysOf();

//==============================================================================
// The keys, struct by struct.

#define KEY(name, member, ...) key<S> ( \
    name, [](S & s) -> auto& { return s.member; } __VA_OPT__ (, KeyOptions { __VA_ARGS__ }))

const char* const missingVolume = "Missing volume parameters";
const char* const missingAdjustment = "Missing volume adjustment parameters";
const char* const missingTrack = "Missing track identifier";
const char* const missingPluginName = "Missing plugin name";

// Both keys carry the same refusal, so a call lacking either one is told that the volume
// parameters are missing.
template <>
const Keys<SetVolume>& keysOf()
{
    using S = SetVolume;
    static const Keys<S> k { KEY ("trackIdentifier", track, .missing = missingVolume), KEY ("volumeValue", level, .missing = missingVolume) };
    return k;
}

template <>
std::optional<std::string> check (const SetVolume& s, const Json&)
{
    // The reader lets NaN and infinity through as numbers, so they are stopped here before a level
    // is set.
    if (! std::isfinite (s.level))
        return "Refused: the volume is not a finite number of dB; nothing was changed";
    return std::nullopt;
}

template <>
const Keys<AdjustVolume>& keysOf()
{
    using S = AdjustVolume;
    static const Keys<S> k { KEY ("trackIdentifier", track, .missing = missingAdjustment), KEY ("adjustmentType", direction, .missing = missingAdjustment),
                             KEY ("adjustmentValue", amount, .missing = missingAdjustment) };
    return k;
}

template <>
std::optional<std::string> check (const AdjustVolume& s, const Json&)
{
    if (! std::isfinite (s.amount))
        return "Refused: the adjustment is not a finite number of dB; nothing was changed";
    return std::nullopt;
}

template <>
const Keys<AdjustAllVolumes>& keysOf()
{
    using S = AdjustAllVolumes;
    // The amount may be left out, but one that is there must be usable: "loud" is refused through
    // wrongKind and an infinite number by check, both with the same words.
    static const Keys<S> k { KEY ("adjustmentType", direction, .missing = "Missing adjustmentType parameter"),
                             KEY ("adjustmentValue", amount, .wrongKind = "Refused: the adjustment is not a finite number of dB; nothing was changed"),
                             KEY ("trackType", kind) };
    return k;
}

template <>
std::optional<std::string> check (const AdjustAllVolumes& s, const Json&)
{
    if (s.amount && ! std::isfinite (*s.amount))
        return "Refused: the adjustment is not a finite number of dB; nothing was changed";
    return std::nullopt;
}

template <>
const Keys<SetTrackSwitch>& keysOf()
{
    using S = SetTrackSwitch;
    static const Keys<S> k { KEY ("trackIdentifier", track, .missing = missingTrack) };
    return k;
}

template <>
const Keys<Pan>& keysOf()
{
    using S = Pan;
    static const Keys<S> k { KEY ("trackIdentifier", track, .missing = missingTrack), KEY ("panDirection", first, .missing = "Missing pan direction"),
                             KEY ("panAmount", second) };
    return k;
}

template <>
std::optional<std::string> check (const Pan& s, const Json&)
{
    // The two fields are judged together, through direction() and amount(), and not as they were
    // read. The refusal quotes the amount when there is one, and otherwise the direction.
    if (! panValue (s.direction(), s.amount()))
        return "Refused: the pan '" + s.amount().value_or (s.direction()) + "' is not a usable amount; nothing was changed";
    return std::nullopt;
}

template <>
const Keys<AddPlugin>& keysOf()
{
    using S = AddPlugin;
    static const Keys<S> k { KEY ("trackIdentifier", track, .missing = missingTrack), KEY ("pluginName", plugin, .missing = missingPluginName),
                             KEY ("pluginSettings", settings, .kind = ValueKind::object) };
    return k;
}

template <>
const Keys<AddEffect>& keysOf()
{
    using S = AddEffect;
    // Takes the named keys or the positional ones: { "target": "1", "param1": "Reverb" } reads the
    // same as trackIdentifier and pluginName. The named key wins when both are usable.
    static const Keys<S> k { KEY ("trackIdentifier", track, .alternates = { "target" }, .missing = "Missing track identifier for add_effect"),
                             KEY ("pluginName", plugin, .alternates = { "param1" }, .missing = "Missing effect/plugin name for add_effect"),
                             KEY ("presetName", preset, .alternates = { "param2" }) };
    return k;
}

template <>
std::optional<std::string> check (const AddEffect& s, const Json&)
{
    // A key that is present but empty passes the reader, so it is caught here and given the same
    // message as a missing one.
    if (s.track.text.empty())
        return "Missing track identifier for add_effect";
    if (s.plugin.text.empty())
        return "Missing effect/plugin name for add_effect";
    return std::nullopt;
}

template <>
const Keys<GetPluginParameters>& keysOf()
{
    using S = GetPluginParameters;
    static const Keys<S> k { KEY ("trackIdentifier", track, .alternates = { "target" }, .missing = "Missing trackIdentifier"),
                             KEY ("pluginName", plugin, .alternates = { "param1" }, .missing = "Missing pluginName") };
    return k;
}

// True for an empty text as well, since there is no character to find in it.
bool blank (const std::string& s) { return s.find_first_not_of (" \t\r\n") == std::string::npos; }

template <>
std::optional<std::string> check (const GetPluginParameters& s, const Json&)
{
    if (blank (s.track.text))
        return "Missing trackIdentifier";
    if (blank (s.plugin.text))
        return "Missing pluginName";
    return std::nullopt;
}

template <>
const Keys<PluginOnTrack>& keysOf()
{
    using S = PluginOnTrack;
    static const Keys<S> k { KEY ("trackIdentifier", track, .missing = missingTrack), KEY ("pluginName", plugin, .missing = missingPluginName) };
    return k;
}

template <>
const Keys<ListPlugins>& keysOf()
{
    using S = ListPlugins;
    static const Keys<S> k { KEY ("trackIdentifier", track, .missing = missingTrack) };
    return k;
}

// The key presetIndex is offered to two members. With 5 the number is taken, and the name's reader
// refuses it; with "Warm" the number's reader fails without a refusal, as it has no wrongKind, and
// the name takes it. Both write back under presetIndex, so when both are set the name, coming
// later, is the one written.
template <>
const Keys<SetPluginPreset>& keysOf()
{
    using S = SetPluginPreset;
    // A line's preset field is its number, or its name when it is no number.
    static const Keys<S> k { KEY ("trackIdentifier", track, .missing = missingTrack), KEY ("pluginId", plugin, .missing = "Missing plugin ID/name"),
                             KEY ("presetIndex", preset),
                             KEY ("presetName", presetName, .alternates = { "presetIndex", "preset" }, .writeAs = "presetIndex") };
    return k;
}

template <>
std::optional<std::string> check (const SetPluginPreset& s, const Json&)
{
    // Either a number or a name that is not blank is enough.
    if (! s.preset && (! s.presetName || blank (*s.presetName)))
        return "Missing preset index";
    // The member is 64 bits wide, but preset numbers are held to the range of an int: 0 and
    // 2147483647 pass, -1 and 2147483648 are refused.
    if (s.preset && (*s.preset < 0 || *s.preset > std::numeric_limits<int>::max()))
        return "Refused preset index " + std::to_string (*s.preset) + ": it is outside the range of preset numbers. Nothing was changed";
    return std::nullopt;
}

// The refusal below and its text both state this limit, so the two must change together.
constexpr std::int64_t mostTracksAtOnce = 64;

template <>
const Keys<CreateTracks>& keysOf()
{
    using S = CreateTracks;
    static const Keys<S> k { KEY ("quantity", quantity) };
    return k;
}

template <>
std::optional<std::string> check (const CreateTracks& s, const Json& keys)
{
    // A quantity written as text counts as one track; a number must be usable.
    const bool numeric = keys.is_object() && keys.contains ("quantity") && keys["quantity"].is_number();
    // A quantity of 2.5 is a number the reader could not use, so the member is empty and the call
    // is refused, as it is for 0 and 65. With no quantity at all numeric is false and the call
    // passes.
    if (numeric && (! s.quantity || *s.quantity < 1 || *s.quantity > mostTracksAtOnce))
        return "Refused: quantity must be a whole number from 1 to 64; nothing was changed";
    return std::nullopt;
}

template <>
const Keys<DeleteTrack>& keysOf()
{
    using S = DeleteTrack;
    static const Keys<S> k { KEY ("trackIdentifier", track, .missing = "Failed to delete track: no track was named") };
    return k;
}

template <>
const Keys<DeleteTracksOfKind>& keysOf()
{
    using S = DeleteTracksOfKind;
    static const Keys<S> k { KEY ("trackType", kind, .missing = "Failed to delete all tracks: no kind of track was named") };
    return k;
}

// With no keys there is nothing to miss: every read succeeds and returns the prototype as it is,
// and writeKeys gives an empty object. The other empty lists below work the same way.
template <>
const Keys<RenameTrack>& keysOf()
{
    static const Keys<RenameTrack> k {};
    return k;
}

// Five names lead to the one colour, tried from argb to color, and it is written back as colorHex.
// That name is among those read, so a written action can be read again.
template <>
const Keys<SetTrackColour>& keysOf()
{
    using S = SetTrackColour;
    // The first colour key that is there is the colour, whatever it holds.
    static const Keys<S> k { KEY ("trackIdentifier", track, .alternates = { "target" }, .missing = "Failed to set track color: no track was named"),
                             KEY ("argb", colour, .alternates = { "argbHex", "colorHex", "hex", "color" }, .writeAs = "colorHex") };
    return k;
}

template <>
std::optional<std::string> check (const SetTrackColour& s, const Json&)
{
    if (blank (s.track.text))
        return "Failed to set track color: no track was named";
    // The conversion is tried here only to see whether it works, so an unknown colour is refused
    // before anything runs.
    if (! argbOf (s.colour))
        return "Failed to set track color: the colour is not one of the names, #RRGGBB or #AARRGGBB; nothing was changed";
    return std::nullopt;
}

template <>
const Keys<SetCursor>& keysOf()
{
    using S = SetCursor;
    static const Keys<S> k { KEY ("barValue", at.bar), KEY ("beatValue", at.beat), KEY ("timeValue", at.seconds), KEY ("trackIdentifier", track) };
    return k;
}

// Shared by the cursor and the loop edges, so that both refuse a call without a position in the
// same words.
std::optional<std::string> missingMoment (const Moment& m)
{
    if (! m.given())
        return std::string ("Missing time value or bar/beat values");
    return std::nullopt;
}

template <>
std::optional<std::string> check (const SetCursor& s, const Json&)
{
    return missingMoment (s.at);
}

template <>
const Keys<SetLooping>& keysOf()
{
    static const Keys<SetLooping> k {};
    return k;
}

template <>
const Keys<SetLoopEdge>& keysOf()
{
    using S = SetLoopEdge;
    static const Keys<S> k { KEY ("barValue", at.bar), KEY ("beatValue", at.beat), KEY ("timeValue", at.seconds) };
    return k;
}

template <>
std::optional<std::string> check (const SetLoopEdge& s, const Json&)
{
    return missingMoment (s.at);
}

// Serves each struct with a member called range; the loop range and the clip actions both take
// their span keys from here and so cannot differ in spelling. The parameter must be called S,
// because KEY uses that name.
template <typename S>
Keys<S> spanKeys()
{
    return { KEY ("startBarValue", range.startBar), KEY ("startBeatValue", range.startBeat), KEY ("endBarValue", range.endBar),
             KEY ("endBeatValue", range.endBeat), KEY ("startTimeValue", range.startSeconds), KEY ("endTimeValue", range.endSeconds) };
}

template <>
const Keys<SetLoopRange>& keysOf()
{
    static const auto k = spanKeys<SetLoopRange>();
    return k;
}

template <>
std::optional<std::string> check (const SetLoopRange& s, const Json&)
{
    if (! s.range.given())
        return std::string ("Missing time values or bar/beat values");
    return std::nullopt;
}

template <>
const Keys<SetTempo>& keysOf()
{
    using S = SetTempo;
    static const Keys<S> k { KEY ("tempoValue", bpm, .missing = "Missing tempo value") };
    return k;
}

template <>
std::optional<std::string> check (const SetTempo& s, const Json&)
{
    // Tests only that the number is finite; whether the tempo lies in a usable range is not judged
    // here.
    if (! std::isfinite (s.bpm))
        return "Refused: the tempo is not a finite number; the tempo did not change";
    return std::nullopt;
}

template <>
const Keys<TempoQuery>& keysOf()
{
    static const Keys<TempoQuery> k {};
    return k;
}

template <>
const Keys<StepHistory>& keysOf()
{
    static const Keys<StepHistory> k {};
    return k;
}

// A bar or length of the wrong kind refuses the call instead of being dropped, since the marker
// would otherwise land somewhere nobody asked for. The refusal comes only after all names have
// failed: a barValue of "x" beside a bar of 8 still reads 8.
template <>
const Keys<AddMarker>& keysOf()
{
    using S = AddMarker;
    static const Keys<S> k { KEY ("markerName", name, .alternates = { "name" }),
                             KEY ("barValue", at.bar, .alternates = { "bar" }, .wrongKind = "Refused: the bar must be a whole number; no marker changed"),
                             KEY ("beatValue", at.beat, .alternates = { "beat" }),
                             KEY ("positionValue", at.seconds, .alternates = { "position" }, .kind = ValueKind::real64),
                             KEY ("lengthBars", lengthBars, .alternates = { "length_bars", "bars" },
                                  .wrongKind = "Refused: a marker is at least 1 bar long; no marker changed"),
                             KEY ("lengthValue", lengthSeconds, .kind = ValueKind::real64) };
    return k;
}

template <>
std::optional<std::string> check (const AddMarker& s, const Json&)
{
    // The reader has already refused lengths that are not whole numbers; this stops 0 and negative
    // ones. A marker without a length in bars passes.
    if (s.lengthBars && *s.lengthBars < 1)
        return std::string ("Refused: a marker is at least 1 bar long; no marker changed");
    return std::nullopt;
}

template <>
const Keys<EditMarker>& keysOf()
{
    using S = EditMarker;
    // clipId and markerName fill the same member, and clipId wins when both are given. A call with
    // neither is told that the marker was not found.
    static const Keys<S> k { KEY ("clipId", marker, .alternates = { "markerName" }, .missing = "Marker not found"),
                             KEY ("newName", newName),
                             KEY ("barValue", at.bar, .wrongKind = "Refused: the bar must be a whole number; no marker changed"),
                             KEY ("beatValue", at.beat),
                             KEY ("positionValue", at.seconds, .kind = ValueKind::real64),
                             KEY ("lengthBars", lengthBars, .wrongKind = "Refused: a marker is at least 1 bar long; no marker changed"),
                             KEY ("lengthValue", lengthSeconds, .kind = ValueKind::real64) };
    return k;
}

template <>
std::optional<std::string> check (const EditMarker& s, const Json&)
{
    if (s.lengthBars && *s.lengthBars < 1)
        return std::string ("Refused: a marker is at least 1 bar long; no marker changed");
    return std::nullopt;
}

template <>
const Keys<RemoveMarker>& keysOf()
{
    using S = RemoveMarker;
    // Unlike in an edit, the id and the name are kept apart, so the action can tell which of them
    // was given.
    static const Keys<S> k { KEY ("clipId", byId), KEY ("markerName", byName) };
    return k;
}

template <>
std::optional<std::string> check (const RemoveMarker& s, const Json&)
{
    // One of the two is enough, although the refusal names only clipId.
    if (! s.byId && ! s.byName)
        return std::string ("Missing clipId parameter");
    return std::nullopt;
}

template <>
const Keys<ListMarkers>& keysOf()
{
    static const Keys<ListMarkers> k {};
    return k;
}

template <>
const Keys<CreateArrangement>& keysOf()
{
    using S = CreateArrangement;
    static const Keys<S> k { KEY ("structure", structure), KEY ("sections", sections, .kind = ValueKind::list) };
    return k;
}

template <>
std::optional<std::string> check (const CreateArrangement& s, const Json&)
{
    // The list kind on sections is not enforced by the reader, so the array test is made here.
    // Sections of another shape are refused only when there is no structure to go by.
    if (! s.structure && ! (s.sections && s.sections->is_array()))
        return std::string ("Missing structure parameter");
    return std::nullopt;
}

template <>
const Keys<CreateMidi>& keysOf()
{
    using S = CreateMidi;
    static const Keys<S> k { KEY ("description", description), KEY ("style", style),
                             KEY ("tempo", tempo), KEY ("key", key),
                             KEY ("vibe", vibe), KEY ("midiNotes", notes, .kind = ValueKind::list),
                             KEY ("clipLength", clipLength), KEY ("preset_index", presetIndex),
                             KEY ("sfz_file", sfzFile) };
    return k;
}

template <>
const Keys<RetiredQuery>& keysOf()
{
    static const Keys<RetiredQuery> k {};
    return k;
}

template <>
const Keys<SessionRequest>& keysOf()
{
    static const Keys<SessionRequest> k {};
    return k;
}

template <>
const Keys<ClipAction>& keysOf()
{
    using S = ClipAction;
    // Each clip action is offered all of these keys, whatever its verb and aim, and check decides
    // which of them it needs. The list is put together once, inside the lambda, because the span
    // keys come from their own function.
    static const auto k = [] {
        Keys<S> keys { KEY ("barValue", at.bar), KEY ("beatValue", at.beat), KEY ("timeValue", at.seconds) };
        for (auto& span : spanKeys<S>())
            keys.push_back (std::move (span));
        for (auto&& more : { KEY ("trackIdentifier", track), KEY ("position", position), KEY ("startPosition", startPosition),
                             KEY ("endPosition", endPosition) })
            keys.push_back (more);
        return keys;
    }();
    return k;
}

// The aims that mean nothing without a track. Paste does not use this list: it asks for a track
// for onTrack alone.
bool needsTrack (ClipAim aim)
{
    return aim == ClipAim::onTrack || aim == ClipAim::atPosition || aim == ClipAim::atPositionRange || aim == ClipAim::firstOnTrack
           || aim == ClipAim::secondOnTrack || aim == ClipAim::lastOnTrack;
}

template <>
std::optional<std::string> check (const ClipAction& s, const Json&)
{
    using A = ClipAim;
    // The verb and the aim have no keys of their own: they come from the prototype that reading
    // started with.
    const bool ranged = s.aim == A::inRange || s.aim == A::allInRange;
    // Paste has shorter rules and returns before the general ones, so an aim it does not name here
    // passes without a demand for a position or a range.
    if (s.verb == ClipVerb::paste)
    {
        if (s.aim == A::atTime && ! s.at.given())
            return std::string ("Missing time value or bar/beat values");
        if (s.aim == A::atBarsBeats && ! s.at.byBars())
            return std::string ("Missing bar or beat values");
        if (s.aim == A::onTrack && ! s.track)
            return std::string (missingTrack);
        return std::nullopt;
    }
    if (ranged && ! s.range.given())
        return std::string ("Missing time values or bar/beat values");
    if ((s.aim == A::atTime || s.aim == A::allAtTime) && ! s.at.given())
        return std::string ("Missing time value or bar/beat values");
    // The tests run from the particular to the general, and the first to fail gives the message. A
    // call for atPositionRange with no keys at all is told about the start position, and about the
    // track only once both positions are there.
    if (s.aim == A::atPosition && ! s.position)
        return std::string ("Missing position parameter");
    if (s.aim == A::atPositionRange && ! s.startPosition)
        return std::string ("Missing start position parameter");
    if (s.aim == A::atPositionRange && ! s.endPosition)
        return std::string ("Missing end position parameter");
    if (needsTrack (s.aim) && ! s.track)
        return std::string (missingTrack);
    return std::nullopt;
}

template <>
const Keys<DeleteClips>& keysOf()
{
    using S = DeleteClips;
    // The track is read from target here, as it is for counting clips, and not from
    // trackIdentifier.
    static const Keys<S> k { KEY ("target", track) };
    return k;
}

template <>
std::optional<std::string> check (const DeleteClips& s, const Json&)
{
    // allOfTrack is set by the prototype, not by a key. Without it the track may be left out.
    if (s.allOfTrack && ! s.track)
        return std::string (missingTrack);
    return std::nullopt;
}

template <>
const Keys<CountClips>& keysOf()
{
    using S = CountClips;
    static const Keys<S> k { KEY ("target", track, .missing = missingTrack) };
    return k;
}

template <>
const Keys<SeparateStems>& keysOf()
{
    using S = SeparateStems;
    static const Keys<S> k { KEY ("clipId", clipId), KEY ("trackIdentifier", track) };
    return k;
}

template <>
const Keys<SectionAction>& keysOf()
{
    using S = SectionAction;
    // One list serves all section operations: a key that an operation has no use for is read all
    // the same, and only the section's name is demanded, in check.
    static const Keys<S> k { KEY ("sectionName", section),
                             KEY ("repeatCount", repeatCount),
                             KEY ("ripple", ripple),
                             KEY ("barValue", at.bar),
                             KEY ("beatValue", at.beat),
                             KEY ("lengthBars", lengthBars),
                             KEY ("beforeSection", beforeSection),
                             KEY ("barsDelta", barsDelta),
                             KEY ("toSection", toSection),
                             KEY ("trackIdentifier", track) };
    return k;
}

template <>
std::optional<std::string> check (const SectionAction& s, const Json&)
{
    // Every section operation but the fill names its section.
    if (s.op != SectionOp::fill && ! s.section)
        return std::string ("Missing sectionName parameter");
    return std::nullopt;
}

template <>
const Keys<BuildFromLoop>& keysOf()
{
    using S = BuildFromLoop;
    static const Keys<S> k { KEY ("genre", genre), KEY ("structure", structure), KEY ("sections", sections, .kind = ValueKind::list),
                             KEY ("mute_map", muteMap, .kind = ValueKind::object) };
    return k;
}

#undef KEY

//==============================================================================
template <typename S>
std::variant<ActionParams, std::string> read (S s, const Json& keys)
{
    // Takes the keys in the order of the struct's list, starting from a copy of the prototype, so
    // members without a usable value keep what the prototype had. It ends at the first refusal and
    // returns its text in place of the parameters.
    for (const auto& k : keysOf<S>())
    {
        // Two flags, because a value that is there but unusable may deserve another message than
        // one that is absent.
        bool found = false, unusable = false;
        std::vector<const char*> names { k.spec.key };
        names.insert (names.end(), k.spec.alternates.begin(), k.spec.alternates.end());
        for (const auto* name : names)
        {
            // A JSON null counts as absent, so it never causes a wrongKind refusal, and an
            // optional key may be sent as null.
            if (! keys.is_object() || ! keys.contains (name) || keys[name].is_null())
                continue;
            if (k.read (s, keys[name]))
            {
                found = true;
                break;
            }
            // Only noted, not refused yet: a later name may still hold a usable value.
            unusable = true;
        }
        if (found)
            continue;
        // Comes before the test for a missing key, so that a value of the wrong kind gets the more
        // exact message, and applies to optional keys as well.
        if (unusable && k.spec.wrongKind != nullptr)
            return std::string (k.spec.wrongKind);
        if (k.required)
            return std::string (k.spec.missing != nullptr ? k.spec.missing : "Missing parameter");
    }
    // Runs last, when all required members are known to have been read, so a check can use them
    // without asking whether they were there.
    if (auto refusal = check (s, keys))
        return *refusal;
    return ActionParams (std::move (s));
}
} // namespace

std::vector<KeySpec> keySpecsOf (const ActionParams& prototype)
{
    // Only the type held by the prototype matters here; its values are not looked at.
    return std::visit (
        [] (const auto& s) {
            using S = std::decay_t<decltype (s)>;
            std::vector<KeySpec> out;
            for (const auto& k : keysOf<S>())
            {
                auto spec = k.spec;
                // An optional key never gives this refusal, so its text is dropped from the
                // description. A reader of the specs thus finds a missing text only on keys that
                // must be sent.
                if (! k.required)
                    spec.missing = nullptr;
                out.push_back (spec);
            }
            return out;
        },
        prototype);
}

std::variant<ActionParams, std::string> readKeys (const ActionParams& prototype, const json::Json& keys)
{
    // The prototype chooses the struct and supplies the members that no key sets, such as a clip
    // action's verb. read takes its struct by value, so the prototype itself does not change.
    return std::visit ([&keys] (const auto& s) { return read (s, keys); }, prototype);
}

json::Json writeKeys (const ActionParams& params)
{
    return std::visit (
        [] (const auto& s) {
            using S = std::decay_t<decltype (s)>;
            auto out = Json::object();
            // Empty optionals come back as null and are left out, so the object holds only what
            // was set. Each value goes under its writeAs name, which is one of the names the
            // reader accepts, and the alternates are not written.
            for (const auto& k : keysOf<S>())
                if (auto v = k.write (s); ! v.is_null())
                    out[k.spec.writeAs] = std::move (v);
            return out;
        },
        params);
}

} // namespace korimbale::actions
