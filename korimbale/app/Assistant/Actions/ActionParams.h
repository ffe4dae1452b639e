#pragma once
// What each assistant action asks for, as a typed value: one struct per kind
// of action, the fields named as the action names them. A reference to a
// track, a plug-in, a marker or a section keeps the text the request wrote;
// it is resolved against the session when the action runs (a track made
// earlier in the same reply must be found), by the one resolver of its type.
#include "../../Models/TrackType.h"
#include "../../Utils/Json.h"

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

namespace korimbale::actions
{

/** A track as written: a 1-based number, "master", a name, a kind phrase. */
struct TrackRef
{
    std::string text;
    bool operator== (const TrackRef&) const = default;
};

/** A plug-in as written: an installed plug-in's name, a category word, or an
    instance on a track (its id, its name or its 1-based place in the chain). */
struct PluginRef
{
    std::string text;
    bool operator== (const PluginRef&) const = default;
};

/** A section marker as written: its id, its name or its 1-based place. */
struct MarkerRef
{
    std::string text;
    bool operator== (const MarkerRef&) const = default;
};

/** An arrangement section: the name of a section marker. */
struct SectionRef
{
    std::string text;
    bool operator== (const SectionRef&) const = default;
};

/** A moment named either by 1-based bar and beat or by seconds. */
struct Moment
{
    std::optional<std::int64_t> bar, beat;
    std::optional<double> seconds;

    bool byBars() const noexcept { return bar.has_value() && beat.has_value(); }
    bool given() const noexcept { return byBars() || seconds.has_value(); }
    bool operator== (const Moment&) const = default;
};

/** A range named by bars and beats (both ends) or by seconds. */
struct Span
{
    std::optional<std::int64_t> startBar, startBeat, endBar, endBeat;
    std::optional<double> startSeconds, endSeconds;

    bool byBars() const noexcept { return startBar && startBeat && endBar && endBeat; }
    bool bySeconds() const noexcept { return startSeconds && endSeconds; }
    bool given() const noexcept { return byBars() || bySeconds(); }
    bool operator== (const Span&) const = default;
};

//==============================================================================
// Mixing

struct SetVolume
{
    TrackRef track;
    /** Decibels, whatever the size (0 is unity gain). */
    double level = 0.0;
    bool operator== (const SetVolume&) const = default;
};

struct AdjustVolume
{
    TrackRef track;
    /** "increase", "decrease", "set", "relative" ... as written. */
    std::string direction;
    double amount = 0.0;
    bool operator== (const AdjustVolume&) const = default;
};

struct AdjustAllVolumes
{
    std::string direction;
    /** Decibels; 3 when not given. */
    std::optional<double> amount;
    /** "audio", "midi", "aux"; any other word (or none) means every track. */
    std::optional<std::string> kind;
    bool operator== (const AdjustAllVolumes&) const = default;
};

enum class TrackSwitch
{
    mute,
    solo
};

struct SetTrackSwitch
{
    TrackSwitch which = TrackSwitch::mute;
    bool on = true;
    TrackRef track;
    bool operator== (const SetTrackSwitch&) const = default;
};

/** A pan: the side word and the amount, in either order. The two fields keep
    the order they were written in, so the line reads back as written. */
struct Pan
{
    TrackRef track;
    std::string first;
    std::optional<std::string> second;

    /** The side word or a pan number: `first`, unless the amount came first. */
    std::string direction() const;
    /** The percentage, when one was given. */
    std::optional<std::string> amount() const;
    /** The amount was written before the side ("50%|left"). */
    bool amountFirst() const;
    bool operator== (const Pan&) const = default;
};

//==============================================================================
// Plug-ins

struct AddPlugin
{
    /** "add_plugin_with_settings": settings are expected (an empty set reads
        the plug-in's parameters back). */
    bool withSettings = false;
    TrackRef track;
    PluginRef plugin;
    /** An object of parameter names or ids to values, or its JSON text. */
    std::optional<json::Json> settings;
    bool operator== (const AddPlugin&) const = default;
};

/** "add_effect": a plug-in addition whose preset name is never applied. */
struct AddEffect
{
    TrackRef track;
    PluginRef plugin;
    std::optional<std::string> preset;
    bool operator== (const AddEffect&) const = default;
};

struct GetPluginParameters
{
    TrackRef track;
    PluginRef plugin;
    bool operator== (const GetPluginParameters&) const = default;
};

enum class ChainQuery
{
    remove,
    select
};

struct PluginOnTrack
{
    ChainQuery query = ChainQuery::remove;
    TrackRef track;
    PluginRef plugin;
    bool operator== (const PluginOnTrack&) const = default;
};

struct ListPlugins
{
    TrackRef track;
    bool operator== (const ListPlugins&) const = default;
};

/** A preset by its number in the plug-in's list, or by its name there. */
struct SetPluginPreset
{
    TrackRef track;
    PluginRef plugin;
    std::optional<std::int64_t> preset;
    std::optional<std::string> presetName;
    bool operator== (const SetPluginPreset&) const = default;
};

//==============================================================================
// Tracks

struct CreateTracks
{
    TrackType type = TrackType::audio;
    std::optional<std::int64_t> quantity;
    bool operator== (const CreateTracks&) const = default;
};

struct DeleteTrack
{
    TrackRef track;
    bool operator== (const DeleteTrack&) const = default;
};

struct DeleteTracksOfKind
{
    std::string kind;
    bool operator== (const DeleteTracksOfKind&) const = default;
};

struct RenameTrack
{
    bool operator== (const RenameTrack&) const = default;
};

struct SetTrackColour
{
    TrackRef track;
    /** A number, "#RRGGBB", "#AARRGGBB", "0x..." or a colour name. */
    json::Json colour;
    bool operator== (const SetTrackColour&) const = default;
};

//==============================================================================
// Cursor, loop, tempo, history

struct SetCursor
{
    Moment at;
    std::optional<TrackRef> track;
    bool operator== (const SetCursor&) const = default;
};

enum class LoopSwitch
{
    enable,
    disable,
    toggle
};

struct SetLooping
{
    LoopSwitch mode = LoopSwitch::toggle;
    bool operator== (const SetLooping&) const = default;
};

struct SetLoopEdge
{
    bool start = true;
    Moment at;
    bool operator== (const SetLoopEdge&) const = default;
};

struct SetLoopRange
{
    Span range;
    bool operator== (const SetLoopRange&) const = default;
};

struct SetTempo
{
    double bpm = 120.0;
    bool operator== (const SetTempo&) const = default;
};

struct TempoQuery
{
    /** "reset_tempo": back to the tempo the session was opened with. */
    bool reset = false;
    bool operator== (const TempoQuery&) const = default;
};

struct StepHistory
{
    bool redo = false;
    bool operator== (const StepHistory&) const = default;
};

//==============================================================================
// Markers

struct AddMarker
{
    std::optional<std::string> name;
    Moment at;
    std::optional<std::int64_t> lengthBars;
    std::optional<double> lengthSeconds;
    bool operator== (const AddMarker&) const = default;
};

struct EditMarker
{
    MarkerRef marker;
    std::optional<std::string> newName;
    Moment at;
    std::optional<std::int64_t> lengthBars;
    std::optional<double> lengthSeconds;
    bool operator== (const EditMarker&) const = default;
};

struct RemoveMarker
{
    /** As "remove_marker" names it (its id, which may also be a name) ... */
    std::optional<MarkerRef> byId;
    /** ... or as "remove_marker_by_name" does. */
    std::optional<std::string> byName;

    MarkerRef marker() const { return byId ? *byId : MarkerRef { byName.value_or (std::string()) }; }
    bool operator== (const RemoveMarker&) const = default;
};

struct ListMarkers
{
    bool operator== (const ListMarkers&) const = default;
};

struct CreateArrangement
{
    std::optional<std::string> structure;
    /** [{"name", "bars"}]: used when there is no structure text. */
    std::optional<json::Json> sections;
    bool operator== (const CreateArrangement&) const = default;
};

//==============================================================================
// Generated MIDI, analysis, session

struct CreateMidi
{
    std::optional<std::string> description, style, tempo, key, vibe;
    std::optional<json::Json> notes;
    std::optional<double> clipLength;
    std::optional<std::int64_t> presetIndex;
    std::optional<std::string> sfzFile;
    bool operator== (const CreateMidi&) const = default;
};

/** A question the program no longer answers (the instrument's layout). */
struct RetiredQuery
{
    bool operator== (const RetiredQuery&) const = default;
};

struct SessionRequest
{
    bool operator== (const SessionRequest&) const = default;
};

//==============================================================================
// Clips

enum class ClipVerb
{
    split,
    select,
    copy,
    cut,
    paste
};

/** What a clip action names: a moment, a range, the cursor, a track,
    positions on a track, the selection or everything. */
enum class ClipAim
{
    atCursor,
    atTime,
    allAtTime,
    inRange,
    allInRange,
    everything,
    theSelection,
    onTrack,
    atPosition,
    atPositionRange,
    firstOnTrack,
    secondOnTrack,
    lastOnTrack,
    atBarsBeats
};

struct ClipAction
{
    ClipVerb verb = ClipVerb::select;
    ClipAim aim = ClipAim::atCursor;
    Moment at;
    Span range;
    std::optional<TrackRef> track;
    std::optional<std::int64_t> position, startPosition, endPosition;
    bool operator== (const ClipAction&) const = default;
};

struct DeleteClips
{
    /** "delete_all_clips" (the clips of one track) or the selected ones. */
    bool allOfTrack = false;
    std::optional<TrackRef> track;
    bool operator== (const DeleteClips&) const = default;
};

struct CountClips
{
    bool listing = false;
    TrackRef track;
    bool operator== (const CountClips&) const = default;
};

struct SeparateStems
{
    std::optional<std::string> clipId;
    std::optional<TrackRef> track;
    bool operator== (const SeparateStems&) const = default;
};

//==============================================================================
// Arrangement sections

enum class SectionOp
{
    duplicate,
    repeat,
    remove,
    move,
    insertEmpty,
    insertBefore,
    extend,
    copyTo,
    disableClips,
    enableClips,
    fill
};

struct SectionAction
{
    SectionOp op = SectionOp::duplicate;
    std::optional<SectionRef> section;
    std::optional<std::int64_t> repeatCount;
    std::optional<bool> ripple;
    Moment at;
    std::optional<std::int64_t> lengthBars;
    std::optional<std::string> beforeSection;
    std::optional<std::int64_t> barsDelta;
    std::optional<std::string> toSection;
    /** A track name or number (text or number). */
    std::optional<json::Json> track;
    bool operator== (const SectionAction&) const = default;
};

struct BuildFromLoop
{
    std::optional<std::string> genre, structure;
    std::optional<json::Json> sections, muteMap;
    bool operator== (const BuildFromLoop&) const = default;
};

//==============================================================================
/** Every kind of action. The table gives each action word one of these as
    its prototype; a handler exists for each (a missing one does not build). */
using ActionParams = std::variant<SetVolume, AdjustVolume, AdjustAllVolumes, SetTrackSwitch, Pan, AddPlugin, AddEffect, GetPluginParameters,
                                  PluginOnTrack, ListPlugins, SetPluginPreset, CreateTracks, DeleteTrack, DeleteTracksOfKind, RenameTrack,
                                  SetTrackColour, SetCursor, SetLooping, SetLoopEdge, SetLoopRange, SetTempo, TempoQuery, StepHistory, AddMarker,
                                  EditMarker, RemoveMarker, ListMarkers, CreateArrangement, CreateMidi, RetiredQuery, SessionRequest, ClipAction,
                                  DeleteClips, CountClips, SeparateStems, SectionAction, BuildFromLoop>;

} // namespace korimbale::actions
