// The table itself: every action word with its family, the layout of its
// line fields, its typed prototype and its examples; and the families' own
// rules for finding a word (letter case, fallbacks, the unknown-word texts).
#include "ActionTable.h"

#include "ActionTableParts.h"

#include <algorithm>
#include <map>
#include <unordered_map>

namespace korimbale::actions
{
namespace
{
using T = AIAction::ActionType;
using K = LineSlotKind;

// Positions of the fields that follow the action word in a line. In
// "mixing_operation|set_volume|2|-6" the target is "2" and p1 is "-6".
constexpr int target = 0, p1 = 1, p2 = 2, p3 = 3, p4 = 4, p5 = 5;

// whenAbsent stays null unless a layout passes a text, and null is not the same as an empty text:
// separate_stems passes "" for its track, most track slots pass nothing.
LineSlot slot (const char* key, K kind, int field, const char* whenAbsent = nullptr) { return LineSlot { key, kind, field, whenAbsent }; }

// A layout with no shared leading slots and a single form. The -1 and the null word mark a form
// that doesn't hang on a word in one of the fields.
LineLayout plain (std::vector<LineSlot> slots) { return LineLayout { {}, { LineForm { -1, nullptr, std::move (slots) } } }; }

//==============================================================================
// The layouts of the fields after the action word.

const LineLayout noFields = plain ({});
// Passes the fields on under their bare names. rename_track, get_soundfont_layout and the session
// entry use it, so renaming a key here touches all three.
const LineLayout generic = plain ({ slot ("target", K::text, target), slot ("param1", K::text, p1), slot ("param2", K::text, p2) });
const LineLayout targetOnly = plain ({ slot ("target", K::text, target) });
const LineLayout trackOnly = plain ({ slot ("trackIdentifier", K::text, target) });
const LineLayout trackAndPlugin = plain ({ slot ("trackIdentifier", K::text, target), slot ("pluginName", K::text, p1) });

// The value sits in p2, after the kind of adjustment, while set_volume has its value in p1:
// "adjust_volume|1|decrease|3" against "set_volume|2|-6".
const LineLayout adjustVolume = plain ({ slot ("trackIdentifier", K::text, target), slot ("adjustmentType", K::text, p1), slot ("adjustmentValue", K::real32, p2) });
const LineLayout adjustAllVolumes = plain ({ slot ("trackType", K::text, target), slot ("adjustmentType", K::text, p1), slot ("adjustmentValue", K::real32, p2) });
const LineLayout setVolume = plain ({ slot ("trackIdentifier", K::text, target), slot ("volumeValue", K::real32, p1) });
const LineLayout createTrack = plain ({ slot ("quantity", K::constantInteger, target, "1") });
const LineLayout trackColour = plain ({ slot ("trackIdentifier", K::text, target), slot ("colorHex", K::nonEmptyText, p1) });
const LineLayout trackKind = plain ({ slot ("trackType", K::text, target) });
const LineLayout pan = plain ({ slot ("trackIdentifier", K::text, target), slot ("panDirection", K::text, p1), slot ("panAmount", K::text, p2) });
const LineLayout addEffect = plain ({ slot ("trackIdentifier", K::text, target), slot ("pluginName", K::text, p1), slot ("presetName", K::nonEmptyText, p2) });
// The third field holds a whole JSON object, as the example line of add_plugin_with_settings
// shows.
const LineLayout withSettings = plain ({ slot ("trackIdentifier", K::text, target), slot ("pluginName", K::text, p1), slot ("pluginSettings", K::object, p2) });
const LineLayout pluginPreset = plain ({ slot ("trackIdentifier", K::text, target), slot ("pluginId", K::text, p1), slot ("presetIndex", K::integerOrText, p2) });
const LineLayout tempo = plain ({ slot ("tempoValue", K::real32, target) });
// Only the beat has a fallback text here, so "paste_clip_at_bars_beats|9" is bar 9, beat 1; the
// bar and the track have none.
const LineLayout pasteAtBarsBeats = plain ({ slot ("barValue", K::integer, target), slot ("beatValue", K::integer, p1, "1"), slot ("trackIdentifier", K::text, p2) });
// The position of a field counts, not how many are filled: the word's example line leaves the clip
// field empty so that the track number still lands in p1.
const LineLayout stems = plain ({ slot ("clipId", K::text, target), slot ("trackIdentifier", K::text, p1, "") });
// The tempo is text in this layout, beside the other descriptive fields, though set_tempo reads
// its own as a number.
const LineLayout createMidi = plain ({ slot ("description", K::text, target), slot ("style", K::text, p1), slot ("tempo", K::text, p2), slot ("key", K::text, p3),
                                       slot ("vibe", K::text, p4) });

// A point in time or a range, by bar and beat after the word "bar_beat", else in seconds.
LineForm barBeatForm (std::vector<LineSlot> slots) { return LineForm { target, "bar_beat", std::move (slots) }; }

// The word "bar_beat" takes the target field itself, so the values move along: the track is p3 in
// that form but p1 in the seconds form. "set_cursor|15|3" is second 15 on track 3, and
// "set_cursor|bar_beat|4|2|3" is bar 4, beat 2, track 3. In each layout that has both forms, the
// one without a word stands last.
const LineLayout pointOneTrack { {},
                                 { barBeatForm ({ slot ("barValue", K::integer, p1, "1"), slot ("beatValue", K::integer, p2, "1"), slot ("trackIdentifier", K::text, p3) }),
                                   LineForm { -1, nullptr, { slot ("timeValue", K::real32, target), slot ("trackIdentifier", K::text, p1) } } } };
// Seconds alone, with no "bar_beat" form. The cut, copy and paste words for one point use it,
// while split and select take both ways of writing a time.
const LineLayout pointOneTrackSeconds = plain ({ slot ("timeValue", K::real32, target), slot ("trackIdentifier", K::text, p1) });
const LineLayout pointAllTracks { {},
                                  { barBeatForm ({ slot ("barValue", K::integer, p1, "1"), slot ("beatValue", K::integer, p2, "1") }),
                                    LineForm { -1, nullptr, { slot ("timeValue", K::real32, target) } } } };
const LineLayout pointAllTracksSeconds = plain ({ slot ("timeValue", K::real32, target) });

// Starts at p1 because "bar_beat" sits in the target field: "bar_beat|5|1|9|1" runs from bar 5,
// beat 1 to bar 9, beat 1.
std::vector<LineSlot> barRange()
{
    return { slot ("startBarValue", K::integer, p1, "1"), slot ("startBeatValue", K::integer, p2, "1"), slot ("endBarValue", K::integer, p3, "1"),
             slot ("endBeatValue", K::integer, p4, "1") };
}

// The slots come by value, so adding the track leaves the caller's list, secondsRange for one, as
// it was. The field is passed in because the track follows four numbers in bars and beats (p5) but
// two in seconds (p2).
std::vector<LineSlot> withTrack (std::vector<LineSlot> slots, int field)
{
    slots.push_back (slot ("trackIdentifier", K::text, field));
    return slots;
}

// Has to stay above the range layouts that copy it: objects in one source file are initialised in
// the order they are written, and a copy taken earlier would read a vector that hasn't been built.
const std::vector<LineSlot> secondsRange { slot ("startTimeValue", K::real32, target), slot ("endTimeValue", K::real32, p1, "0") };

const LineLayout rangeOneTrack { {}, { barBeatForm (withTrack (barRange(), p5)), LineForm { -1, nullptr, withTrack (secondsRange, p2) } } };
// Used by cut_clip_range alone. Copying a range also takes bars and beats, though copying at a
// point takes only seconds, so a layout can't be picked from the verb.
const LineLayout rangeOneTrackSeconds = plain (withTrack (secondsRange, p2));
const LineLayout rangeAllTracks { {}, { barBeatForm (barRange()), LineForm { -1, nullptr, secondsRange } } };
const LineLayout rangeAllTracksSeconds = plain (secondsRange);
// The track falls back to "1" here and in byPositionRange, where the other clip layouts give it no
// fallback text.
const LineLayout byPosition = plain ({ slot ("position", K::integer, target), slot ("trackIdentifier", K::text, p1, "1") });
const LineLayout byPositionRange = plain ({ slot ("startPosition", K::integer, target), slot ("endPosition", K::integer, p1, "1"),
                                            slot ("trackIdentifier", K::text, p2, "1") });

// The name is a leading slot shared by both forms, which moves the deciding word to p1.
// "Chorus|bar_beat|17|1|8" gives the name Chorus, bar 17, beat 1 and 8 bars; "Chorus|32" gives
// position 32 with the fallback length of 8.
const LineLayout addMarker { { slot ("markerName", K::text, target) },
                             { LineForm { p1, "bar_beat", { slot ("barValue", K::integer, p2, "1"), slot ("beatValue", K::integer, p3, "1"), slot ("lengthBars", K::integer, p4, "4") } },
                               LineForm { -1, nullptr, { slot ("positionValue", K::real64, p1, "0"), slot ("lengthValue", K::real64, p2, "8") } } } };
const LineLayout markerById = plain ({ slot ("clipId", K::text, target) });
const LineLayout markerByName = plain ({ slot ("markerName", K::text, target) });
// With two leading slots the deciding word moves to p2. The seconds form has no fallback texts,
// unlike add_marker's "0" and "8", and its length slot names positionValue as the key it is tied
// to.
const LineLayout editMarker {
    { slot ("clipId", K::text, target), slot ("newName", K::text, p1) },
    { LineForm { p2, "bar_beat", { slot ("barValue", K::integer, p3, "1"), slot ("beatValue", K::integer, p4, "1"), slot ("lengthBars", K::integer, p5, "4") } },
      LineForm { -1, nullptr, { slot ("positionValue", K::real64, p2), LineSlot { "lengthValue", K::real64, p3, nullptr, "positionValue" } } } }
};
const LineLayout structure = plain ({ slot ("structure", K::text, target) });

// Section words: the section's name, then what the word adds.
LineLayout section (std::vector<LineForm> forms)
{
    // The empty form goes in last, after those that hang on a word, so that a line with nothing
    // but the section's name has a form too. With no forms passed it is the only one, which is
    // what sectionOnly amounts to.
    forms.push_back (LineForm {});
    return LineLayout { { slot ("sectionName", K::text, target) }, std::move (forms) };
}

// For words whose values follow the name directly, with no deciding word between: in
// "repeat_section|Chorus|3" the count is p1.
LineLayout sectionPlain (std::vector<LineSlot> slots) { return LineLayout { { slot ("sectionName", K::text, target) }, { LineForm { -1, nullptr, std::move (slots) } } }; }

const LineLayout sectionOnly = section ({});
const LineLayout repeatSection = sectionPlain ({ slot ("repeatCount", K::integer, p1) });
// The two ripple flags run opposite ways: here the word "ripple" goes with true, while in
// copySectionTo "no_ripple" goes with false. A slot copied from one layout to the other would turn
// the meaning round.
const LineLayout deleteSection = sectionPlain ({ LineSlot { "ripple", K::flagWhenWord, p1, "ripple", nullptr, true } });
// Unlike the clip layouts, the section layouts give bar and beat no "1" to fall back on.
const LineLayout moveSection = section ({ LineForm { p1, "bar_beat", { slot ("barValue", K::integer, p2), slot ("beatValue", K::integer, p3) } } });
const LineLayout insertEmptySection = section (
    { LineForm { p1, "bar_beat", { slot ("barValue", K::integer, p2), slot ("beatValue", K::integer, p3), slot ("lengthBars", K::integer, p4) } } });
// In "insert_section|Bridge|before|Chorus|8" the word "before" in p1 picks the form, Chorus in p2
// is the section to come before, and 8 in p3 is the length in bars.
const LineLayout insertSection = section ({ LineForm { p1, "before", { slot ("beforeSection", K::text, p2), slot ("lengthBars", K::integer, p3) } } });
const LineLayout extendSection = sectionPlain ({ slot ("barsDelta", K::integer, p1) });
// Both forms look at p1 and then read p2 differently: a bar after "bar_beat", another section's
// name after "to".
const LineLayout copySectionTo = section ({ LineForm { p1, "bar_beat", { slot ("barValue", K::integer, p2), slot ("beatValue", K::integer, p3), LineSlot { "ripple", K::flagWhenWord, p4, "no_ripple", nullptr, false } } },
                                            LineForm { p1, "to", { slot ("toSection", K::text, p2) } } });
// The deciding word is the key's own name, so a line reads
// "disable_clips_in_section|Verse|trackIdentifier|3"; with the section alone, the empty form added
// by section applies.
const LineLayout sectionClips = section ({ LineForm { p1, "trackIdentifier", { slot ("trackIdentifier", K::text, p2) } } });

//==============================================================================
ActionEntry entry (std::string_view word, T family, const LineLayout& layout, ActionParams prototype, std::vector<T> alsoIn = {},
                   std::vector<PromptExample> examples = {}, std::vector<PromptExample> agent = {})
{
    // The entry holds the layout's address, not a copy. A layout has to live as long as the table,
    // so it must be one of the constants above; a temporary would leave the pointer dangling.
    return ActionEntry { word, family, std::move (alsoIn), &layout, std::move (prototype), std::move (examples), std::move (agent) };
}

// Takes the entry by value and hands it back, as the other wrappers below do, so they nest around
// a call of entry within one statement.
ActionEntry needingEngine (ActionEntry e, const char* refusal = refusals::noEngine)
{
    e.withoutEngine = refusal;
    return e;
}

/** The mixer's strips and the engine they tell. */
ActionEntry needingStrips (ActionEntry e)
{
    // Both refusals are set, the mixer's here and the engine's by needingEngine with its default
    // text.
    e.withoutMixer = refusals::noMixer;
    return needingEngine (std::move (e));
}

ActionEntry labelled (ActionEntry e, StepLabel label)
{
    e.label = label;
    return e;
}

/** A word the agent also calls as a tool of its own name. */
ActionEntry ownTool (ActionEntry e, StepLabel label = {}, std::optional<double> seconds = std::nullopt, AgentTool how = AgentTool::ownName)
{
    // Label and time are overwritten even when the caller passes none, so a label set on the entry
    // beforehand would be lost. A row needing both wrappers has to put labelled on the outside.
    e.agentTool = how;
    e.label = label;
    e.toolSeconds = seconds;
    return e;
}

/** The verb alone that names the word in its family's tool ("set" for the tempo's). */
ActionEntry shortVerb (ActionEntry e, std::string_view verb)
{
    e.shortVerb = verb;
    return e;
}

// The same key the section layouts give their first slot. The step labels name their section by
// it, so the two have to change together.
constexpr const char* named = "sectionName";

// The text before the name brings its own trailing space, as in "Duplicate "; the empty last part
// means nothing follows the name.
StepLabel sectionStep (std::string_view name, std::string_view before) { return StepLabel { name, named, StepLabel::Named::nonEmptyText, before, {} }; }

// Only the verb and the aim are fixed by the word. The six empty members are the values an action
// may bring, such as its times or its track.
ClipAction clip (ClipVerb verb, ClipAim aim) { return ClipAction { verb, aim, {}, {}, {}, {}, {}, {} }; }

// Sets the operation on a default-built struct, so the other members keep their own defaults and
// this needn't change when one is added.
SectionAction sectionOp (SectionOp op)
{
    SectionAction s;
    s.op = op;
    return s;
}

/** The music context prompt lists these words as its available actions, in
    this order; a model reads the list as the session's vocabulary, so it
    stays as users' sessions have been taught it. */
constexpr std::string_view listedWords[] = {
    "create_audio_track",
    "create_midi_track",
    "create_aux_track",
    "delete_track",
    "delete_all_tracks",
    "adjust_volume",
    "adjust_all_volumes",
    "set_volume",
    "mute_track",
    "unmute_track",
    "solo_track",
    "unsolo_track",
    "pan_track",
    "add_plugin",
    "remove_plugin",
    "list_plugins",
    "select_plugin",
    "set_tempo",
    "get_tempo",
    "reset_tempo",
    "count_clips",
    "delete_all_clips",
    "delete_selected_clip",
    "list_clips",
    "split_clip_at_cursor",
    "split_clip_at_time",
    "split_all_clips_at_time",
    "split_clip_range",
    "split_all_clips_range",
    "select_clip_at_cursor",
    "select_clip_at_time",
    "select_all_clips_at_time",
    "select_clip_range",
    "select_all_clips_range",
    "select_all_clips",
    "select_clips_on_track",
    "select_clip_by_position",
    "select_clips_by_position_range",
    "select_first_clip_on_track",
    "select_last_clip_on_track",
    "cut_clip_at_cursor",
    "cut_clip_at_time",
    "cut_all_clips_at_time",
    "cut_clip_range",
    "cut_all_clips_range",
    "cut_all_clips",
    "cut_clips_on_track",
    "cut_clip_by_position",
    "cut_clips_by_position_range",
    "cut_first_clip_on_track",
    "cut_last_clip_on_track",
    "copy_clip_at_cursor",
    "copy_selected_clips",
    "copy_clip_at_time",
    "copy_all_clips_at_time",
    "copy_clip_range",
    "copy_all_clips_range",
    "copy_all_clips",
    "copy_clips_on_track",
    "copy_clip_by_position",
    "copy_clips_by_position_range",
    "copy_first_clip_on_track",
    "copy_second_clip_on_track",
    "copy_last_clip_on_track",
    "paste_clip_at_cursor",
    "paste_clip_at_time",
    "paste_clip_at_bars_beats",
    "paste_clip_at_cursor_on_track",
    "separate_stems",
    "set_cursor",
    "enable_loop",
    "disable_loop",
    "toggle_loop",
    "set_loop_start",
    "set_loop_end",
    "set_loop_range",
    "create_midi",
    "undo",
};

/** The words the list has never held: the prompts teach them by their
    example lines alone (settings, presets, colours, markers, sections, redo),
    or by none (the retired query, renaming, the strip's effect and parameter
    calls). */
constexpr std::string_view exampleOnlyWords[] = {
    "add_effect",
    "get_soundfont_layout",
    "rename_track",
    "set_track_color",
    "add_plugin_with_settings",
    "get_plugin_parameters",
    "set_plugin_preset",
    "add_marker",
    "remove_marker",
    "remove_marker_by_name",
    "edit_marker",
    "list_markers",
    "create_arrangement",
    "duplicate_section",
    "repeat_section",
    "delete_section",
    "move_section",
    "insert_empty_section",
    "insert_section",
    "extend_section",
    "copy_section_to",
    "disable_clips_in_section",
    "enable_clips_in_section",
    "fill_arrangement",
    "build_arrangement_from_loop",
    "redo",
};

// Gives each row its place in the prompt's list of words. A row in neither list keeps the rank it
// was built with, so a new word has to be entered in one of them; a word in both would count as
// listed.
void rankAvailableActions (std::vector<ActionEntry>& table)
{
    for (auto& e : table)
    {
        const auto listed = std::find (std::begin (listedWords), std::end (listedWords), e.word);
        // The distance from the start of the list is the rank: create_audio_track gets 0 and
        // delete_track 3. Moving a word in listedWords is therefore all it takes to move it in the
        // prompt.
        if (listed != std::end (listedWords))
            e.availableRank = (int) (listed - std::begin (listedWords));
        else if (std::find (std::begin (exampleOnlyWords), std::end (exampleOnlyWords), e.word) != std::end (exampleOnlyWords))
            e.availableRank = ActionEntry::taughtByExamplesOnly;
    }
}

// Builds the rows one by one and ranks them at the end. The order of the rows is more than looks:
// the lookups take the first row that fits, prompt examples of equal rank keep table order, and
// keyKinds keeps the first kind it meets for a key.
std::vector<ActionEntry> makeTable()
{
    using V = ClipVerb;
    using A = ClipAim;
    std::vector<ActionEntry> t;
    // Takes the finished entry by value and moves it in, so a row that was built as a variable,
    // like adjust below, has to be moved here after its last change.
    const auto add = [&t] (ActionEntry e) { t.push_back (std::move (e)); };

    // Timeline
    add (entry ("set_cursor", T::timelineOperation, pointOneTrack, SetCursor {}, {}, { { 7, "- ACTION: timeline_operation|set_cursor|15|3" } }));

    // Mixing
    add (labelled (needingStrips (entry (words::setVolume, T::mixingOperation, setVolume, SetVolume {}, {}, { { 2, "- ACTION: mixing_operation|set_volume|2|-6" } })),
                   StepLabel { "Set Volume", "volumeValue", StepLabel::Named::anyValue, "Set Volume to ", " dB" }));
    // Built as a variable because agentRewrite has no wrapper of its own; it must be set before
    // the entry is moved into the table.
    auto adjust = needingStrips (entry ("adjust_volume", T::mixingOperation, adjustVolume, AdjustVolume {}, {}, { { 1, "- ACTION: mixing_operation|adjust_volume|1|decrease|3" } }));
    adjust.agentRewrite = &agentVolumeAdjustment;
    add (std::move (adjust));
    add (needingStrips (entry ("adjust_all_volumes", T::mixingOperation, adjustAllVolumes, AdjustAllVolumes {})));
    // Mute, unmute, solo and unsolo share one struct. The prototype already says which switch and
    // whether it goes on, so the track is all that is left to read from the action.
    add (needingStrips (entry ("mute_track", T::mixingOperation, trackOnly, SetTrackSwitch { TrackSwitch::mute, true, {} })));
    add (needingStrips (entry ("unmute_track", T::mixingOperation, trackOnly, SetTrackSwitch { TrackSwitch::mute, false, {} })));
    // Solo and unsolo are accepted in the plug-in family too, so an action of that type naming
    // solo_track still finds this row. Its own family stays mixing, which is the type actionOf
    // writes.
    add (needingStrips (entry (words::soloTrack, T::mixingOperation, trackOnly, SetTrackSwitch { TrackSwitch::solo, true, {} }, { T::pluginOperation })));
    add (needingStrips (entry (words::unsoloTrack, T::mixingOperation, trackOnly, SetTrackSwitch { TrackSwitch::solo, false, {} }, { T::pluginOperation })));
    add (needingStrips (entry ("pan_track", T::mixingOperation, pan, Pan {})));
    // Needs the engine but not the mixer's strips, unlike the other rows of this family.
    add (needingEngine (entry ("add_effect", T::mixingOperation, addEffect, AddEffect {})));

    // MIDI, session, analysis
    add (entry (words::createMidi, T::midiOperation, createMidi, CreateMidi {}));
    // Kept in the table so that the word decodes to a RetiredQuery and doesn't get the refusal for
    // an unknown word.
    add (entry ("get_soundfont_layout", T::analysisOperation, generic, RetiredQuery {}));

    // Tracks
    add (entry ("create_audio_track", T::trackOperation, createTrack, CreateTracks { TrackType::audio, {} }));
    add (entry ("create_midi_track", T::trackOperation, createTrack, CreateTracks { TrackType::midi, {} }));
    add (entry ("create_aux_track", T::trackOperation, createTrack, CreateTracks { TrackType::aux, {} }));
    add (entry ("delete_track", T::trackOperation, trackOnly, DeleteTrack {}));
    // The single field is a kind of track here, not the track itself as in delete_track, which is
    // why the two rows have different layouts.
    add (entry ("delete_all_tracks", T::trackOperation, trackKind, DeleteTracksOfKind {}));
    add (entry ("rename_track", T::trackOperation, generic, RenameTrack {}));
    add (entry ("set_track_color", T::trackOperation, trackColour, SetTrackColour {}, {}, { { 8, "- ACTION: track_operation|set_track_color|2|#FF4A3A" } }));

    // Plug-ins
    const StepLabel addsPlugin { "Add Plugin", "pluginName", StepLabel::Named::text, "Add ", {} };
    // One label for both words that add a plug-in. It is filled from pluginName, so Reverb gives
    // "Add Reverb".
    add (labelled (needingEngine (entry (words::addPlugin, T::pluginOperation, trackAndPlugin, AddPlugin { false, {}, {}, {} }, { T::mixingOperation },
                                         { { 3, "- ACTION: plugin_operation|add_plugin|2|Reverb" }, { 4, "- ACTION: plugin_operation|add_plugin|master|EQ" } },
                                         { { 1, R"~(- plugin_operation {"operation":"add_plugin","trackIdentifier":"master","pluginName":"Equaliser"})~" } })),
                   addsPlugin));
    // The same struct as add_plugin, told apart by the flag in the prototype. The two lists of
    // examples are ranked separately: rank 5 places the first line in actionPromptExamples, and
    // rank 2 places the second after add_plugin's rank 1 in agentPromptExamples.
    add (labelled (needingEngine (entry (words::addPluginWithSettings, T::pluginOperation, withSettings, AddPlugin { true, {}, {}, {} }, { T::mixingOperation },
                                         { { 5, R"~(- ACTION: plugin_operation|add_plugin_with_settings|2|EQ|{"param1": value1, "param2": value2})~" } },
                                         { { 2, R"~(- plugin_operation {"operation":"add_plugin_with_settings","trackIdentifier":"master","pluginName":"Equaliser","pluginSettings":{"Mid freq 2": 5000, "Mid gain 2": -12, "Mid Q 2": 0.6, "Mid freq 1": 300, "Mid gain 1": 2, "Mid Q 1": 0.8}})~" } })),
                   addsPlugin));
    // The nullopt means no time of its own; it is written out only because the kind of tool comes
    // after it in ownTool's parameters.
    add (ownTool (needingEngine (entry (words::getPluginParameters, T::pluginOperation, trackAndPlugin, GetPluginParameters {})),
                  StepLabel { "Get Plugin Parameters", "pluginName", StepLabel::Named::text, "Get ", " Parameters" }, std::nullopt, AgentTool::ownNameWithObject));
    add (needingEngine (entry (words::setPluginPreset, T::pluginOperation, pluginPreset, SetPluginPreset {})));
    // Removing and selecting share one struct and one layout; the ChainQuery in the prototype is
    // what separates them.
    add (needingEngine (entry ("remove_plugin", T::pluginOperation, trackAndPlugin, PluginOnTrack { ChainQuery::remove, {}, {} })));
    add (needingEngine (entry ("list_plugins", T::pluginOperation, trackOnly, ListPlugins {})));
    add (needingEngine (entry (words::selectPlugin, T::pluginOperation, trackAndPlugin, PluginOnTrack { ChainQuery::select, {}, {} })));

    // Tempo
    add (shortVerb (needingEngine (entry ("set_tempo", T::tempoOperation, tempo, SetTempo {}, {}, { { 6, "- ACTION: tempo_operation|set_tempo|128" } })), "set"));
    // Get and reset are one struct with no fields to read; the flag in the prototype tells them
    // apart.
    add (shortVerb (needingEngine (entry ("get_tempo", T::tempoOperation, noFields, TempoQuery { false })), "get"));
    add (shortVerb (needingEngine (entry ("reset_tempo", T::tempoOperation, noFields, TempoQuery { true })), "reset"));

    // Clips: one struct, the word's verb and aim.
    const std::pair<const char*, std::pair<const LineLayout*, ClipAction>> clips[] = {
        { "split_clip_at_cursor", { &noFields, clip (V::split, A::atCursor) } },
        { "split_clip_at_time", { &pointOneTrack, clip (V::split, A::atTime) } },
        { "split_all_clips_at_time", { &pointAllTracks, clip (V::split, A::allAtTime) } },
        { "split_clip_range", { &rangeOneTrack, clip (V::split, A::inRange) } },
        { "split_all_clips_range", { &rangeAllTracks, clip (V::split, A::allInRange) } },
        { "select_clip_at_cursor", { &noFields, clip (V::select, A::atCursor) } },
        { "select_clip_at_time", { &pointOneTrack, clip (V::select, A::atTime) } },
        { "select_all_clips_at_time", { &pointAllTracks, clip (V::select, A::allAtTime) } },
        { "select_clip_range", { &rangeOneTrack, clip (V::select, A::inRange) } },
        { "select_all_clips_range", { &rangeAllTracks, clip (V::select, A::allInRange) } },
        { "select_all_clips", { &noFields, clip (V::select, A::everything) } },
        { "select_clips_on_track", { &trackOnly, clip (V::select, A::onTrack) } },
        { "select_clip_by_position", { &byPosition, clip (V::select, A::atPosition) } },
        { "select_clips_by_position_range", { &byPositionRange, clip (V::select, A::atPositionRange) } },
        { "select_first_clip_on_track", { &trackOnly, clip (V::select, A::firstOnTrack) } },
        { "select_last_clip_on_track", { &trackOnly, clip (V::select, A::lastOnTrack) } },
        { "cut_clip_at_cursor", { &noFields, clip (V::cut, A::atCursor) } },
        { "cut_clip_at_time", { &pointOneTrackSeconds, clip (V::cut, A::atTime) } },
        { "cut_all_clips_at_time", { &pointAllTracksSeconds, clip (V::cut, A::allAtTime) } },
        { "cut_clip_range", { &rangeOneTrackSeconds, clip (V::cut, A::inRange) } },
        { "cut_all_clips_range", { &rangeAllTracksSeconds, clip (V::cut, A::allInRange) } },
        { "cut_all_clips", { &noFields, clip (V::cut, A::everything) } },
        { "cut_clips_on_track", { &trackOnly, clip (V::cut, A::onTrack) } },
        { "cut_clip_by_position", { &byPosition, clip (V::cut, A::atPosition) } },
        { "cut_clips_by_position_range", { &byPositionRange, clip (V::cut, A::atPositionRange) } },
        { "cut_first_clip_on_track", { &trackOnly, clip (V::cut, A::firstOnTrack) } },
        { "cut_last_clip_on_track", { &trackOnly, clip (V::cut, A::lastOnTrack) } },
        { "copy_clip_at_cursor", { &noFields, clip (V::copy, A::atCursor) } },
        { "copy_selected_clips", { &noFields, clip (V::copy, A::theSelection) } },
        { "copy_clip_at_time", { &pointOneTrackSeconds, clip (V::copy, A::atTime) } },
        { "copy_all_clips_at_time", { &pointAllTracksSeconds, clip (V::copy, A::allAtTime) } },
        { "copy_clip_range", { &rangeOneTrack, clip (V::copy, A::inRange) } },
        { "copy_all_clips_range", { &rangeAllTracks, clip (V::copy, A::allInRange) } },
        { "copy_all_clips", { &noFields, clip (V::copy, A::everything) } },
        { "copy_clips_on_track", { &trackOnly, clip (V::copy, A::onTrack) } },
        { "copy_clip_by_position", { &byPosition, clip (V::copy, A::atPosition) } },
        { "copy_clips_by_position_range", { &byPositionRange, clip (V::copy, A::atPositionRange) } },
        { "copy_first_clip_on_track", { &trackOnly, clip (V::copy, A::firstOnTrack) } },
        { "copy_last_clip_on_track", { &trackOnly, clip (V::copy, A::lastOnTrack) } },
        { "copy_second_clip_on_track", { &trackOnly, clip (V::copy, A::secondOnTrack) } },
        { "paste_clip_at_cursor", { &noFields, clip (V::paste, A::atCursor) } },
        { "paste_clip_at_time", { &pointOneTrackSeconds, clip (V::paste, A::atTime) } },
        { "paste_clip_at_bars_beats", { &pasteAtBarsBeats, clip (V::paste, A::atBarsBeats) } },
        { "paste_clip_at_cursor_on_track", { &trackOnly, clip (V::paste, A::onTrack) } },
    };
    // Turns each pair into a row, in the order above. Only pointers to the layouts are in this
    // local array, and they point at the constants at the top, so the rows stay valid once the
    // array is gone.
    for (const auto& [word, shape] : clips)
    {
        std::vector<PromptExample> examples;
        // The string_view makes this a comparison of characters; word is a plain pointer, and
        // comparing it with the literal directly would compare addresses.
        if (std::string_view (word) == "copy_all_clips_range")
            examples = { { 9, "- ACTION: clip_operation|copy_all_clips_range|bar_beat|<startBar>|<startBeat>|<endBar>|<endBeat>" } };
        if (std::string_view (word) == "paste_clip_at_bars_beats")
            examples = { { 10, "- ACTION: clip_operation|paste_clip_at_bars_beats|<bar>|<beat>" } };
        add (entry (word, T::clipOperation, *shape.first, shape.second, {}, std::move (examples)));
    }
    // Counting and listing are the same action with a flag: true asks for the list.
    add (entry ("count_clips", T::clipOperation, targetOnly, CountClips { false, {} }));
    add (entry ("list_clips", T::clipOperation, targetOnly, CountClips { true, {} }));
    // The flag separates deleting all clips, which reads a target, from deleting the selected one,
    // which has no fields at all.
    add (entry ("delete_all_clips", T::clipOperation, targetOnly, DeleteClips { true, {} }));
    add (entry ("delete_selected_clip", T::clipOperation, noFields, DeleteClips { false, {} }));
    // A tool of its own name but with no label and no time: ownTool's defaults leave both empty.
    add (ownTool (entry (words::separateStems, T::clipOperation, stems, SeparateStems {}, {},
                         { { 11, "- ACTION: clip_operation|separate_stems||<trackNumber>  (split audio into vocals/drums/bass/other)" } })));

    // Loop
    add (needingEngine (entry ("enable_loop", T::loopOperation, noFields, SetLooping { LoopSwitch::enable })));
    add (needingEngine (entry ("disable_loop", T::loopOperation, noFields, SetLooping { LoopSwitch::disable })));
    add (needingEngine (entry ("toggle_loop", T::loopOperation, noFields, SetLooping { LoopSwitch::toggle })));
    // The loop words use the layouts without a track, since a loop edge is a point in time alone.
    // True in the prototype is the start edge, false the end.
    add (needingEngine (entry ("set_loop_start", T::loopOperation, pointAllTracks, SetLoopEdge { true, {} })));
    add (needingEngine (entry ("set_loop_end", T::loopOperation, pointAllTracks, SetLoopEdge { false, {} })));
    add (needingEngine (entry ("set_loop_range", T::loopOperation, rangeAllTracks, SetLoopRange {})));

    // Markers, each also a tool of its own
    add (ownTool (entry ("add_marker", T::markerOperation, addMarker, AddMarker {}),
                  StepLabel { "Add Marker", "markerName", StepLabel::Named::nonEmptyText, "Add Marker \xE2\x80\x94 ", {} }));
    // The braces build a StepLabel with nothing but its name. Both remove words share the
    // RemoveMarker prototype, and the layout decides whether the one field is a clipId or a
    // markerName.
    add (ownTool (entry ("remove_marker", T::markerOperation, markerById, RemoveMarker {}), { "Remove Marker" }));
    add (ownTool (entry ("remove_marker_by_name", T::markerOperation, markerByName, RemoveMarker {}), { "Remove Marker" }));
    add (ownTool (entry ("edit_marker", T::markerOperation, editMarker, EditMarker {}), { "Edit Marker" }));
    add (ownTool (entry ("list_markers", T::markerOperation, noFields, ListMarkers {}), { "List Markers" }));
    add (ownTool (entry (words::createArrangement, T::markerOperation, structure, CreateArrangement {}), { "Create Arrangement" }));

    // Arrangement sections, each also a tool of its own; the longer ones have more time.
    add (ownTool (entry ("duplicate_section", T::arrangementOperation, sectionOnly, sectionOp (SectionOp::duplicate)), sectionStep ("Duplicate Section", "Duplicate "), 60.0));
    add (ownTool (entry ("repeat_section", T::arrangementOperation, repeatSection, sectionOp (SectionOp::repeat)), sectionStep ("Repeat Section", "Repeat "), 60.0));
    add (ownTool (entry ("delete_section", T::arrangementOperation, deleteSection, sectionOp (SectionOp::remove)), sectionStep ("Delete Section", "Delete ")));
    add (ownTool (entry ("move_section", T::arrangementOperation, moveSection, sectionOp (SectionOp::move)), sectionStep ("Move Section", "Move ")));
    add (ownTool (entry ("insert_empty_section", T::arrangementOperation, insertEmptySection, sectionOp (SectionOp::insertEmpty)), { "Insert Empty Section" }));
    add (ownTool (entry ("insert_section", T::arrangementOperation, insertSection, sectionOp (SectionOp::insertBefore)), sectionStep ("Insert Section", "Insert "), 60.0));
    add (ownTool (entry ("extend_section", T::arrangementOperation, extendSection, sectionOp (SectionOp::extend)), sectionStep ("Extend Section", "Extend ")));
    add (ownTool (entry ("copy_section_to", T::arrangementOperation, copySectionTo, sectionOp (SectionOp::copyTo)), sectionStep ("Copy Section", "Copy "), 60.0));
    add (ownTool (entry (words::disableClipsInSection, T::arrangementOperation, sectionClips, sectionOp (SectionOp::disableClips)),
                  sectionStep ("Disable Clips in Section", "Disable Clips in ")));
    add (ownTool (entry ("enable_clips_in_section", T::arrangementOperation, sectionClips, sectionOp (SectionOp::enableClips)),
                  sectionStep ("Enable Clips in Section", "Enable Clips in ")));
    add (ownTool (entry (words::fillArrangement, T::arrangementOperation, sectionOnly, sectionOp (SectionOp::fill)), { "Fill Arrangement" }, 60.0));
    // Read with a section layout but typed as BuildFromLoop, so code that handles SectionAction
    // doesn't get this word.
    add (ownTool (entry ("build_arrangement_from_loop", T::arrangementOperation, sectionOnly, BuildFromLoop {}), { "Build Arrangement from Loop" }, 180.0));

    // History
    add (needingEngine (entry (words::undo, T::undoOperation, noFields, StepHistory { false }), "Engine not available for undo"));
    // True steps forward, false back. Undo and redo are the only rows that pass needingEngine a
    // refusal text of their own.
    add (needingEngine (entry (words::redo, T::undoOperation, noFields, StepHistory { true }), "Engine not available for redo"));

    // Has to come last, as it ranks only the rows already in the vector.
    rankAvailableActions (t);
    return t;
}

// Changes A to Z alone, by adding 32 ('A' is 65, 'a' is 97), so unlike std::tolower the result
// doesn't depend on the locale. Bytes outside that range stay as they are.
std::string lowered (std::string_view text)
{
    std::string out (text);
    for (auto& c : out)
        c = (char) ((c >= 'A' && c <= 'Z') ? c + 32 : c);
    return out;
}

/** How a family finds its words. */
struct FamilyRule
{
    // The key ruleOf searches by; each family should have one row, as the first match wins.
    T type;
    /** The word is lower-cased before it is looked for. */
    bool anyCase;
    // The start of the refusal for a word the family doesn't have; decodeAction adds the word to
    // it. Null is allowed only for a family that decodeAction settles without looking at this
    // text.
    const char* unknown;
    // The whole refusal for an action with no text under "operation", under the same condition for
    // null.
    const char* missingOperation;
};

// Session and undo have null texts because decodeAction gives both an entry whatever the operation
// is. Any other family with a null here would make a std::string from a null pointer, which is
// undefined.
const FamilyRule rules[] = {
    { T::timelineOperation, false, "Unknown timeline operation: ", "Missing operation parameter" },
    { T::mixingOperation, false, "Unknown mixing operation: ", "Missing operation parameter" },
    { T::midiOperation, false, "Unknown MIDI operation: ", "Missing operation parameter" },
    { T::sessionOperation, false, nullptr, nullptr },
    { T::analysisOperation, true, "Unknown analysis operation: ", "Missing operation" },
    { T::trackOperation, false, "Unknown track operation: ", "Missing operation parameter" },
    { T::pluginOperation, false, "Unknown plugin operation: ", "Missing operation parameter" },
    { T::tempoOperation, false, "Unknown tempo operation: ", "Missing operation parameter" },
    { T::clipOperation, false, "Unknown clip operation: ", "Missing operation parameter" },
    { T::loopOperation, true, "Unknown loop operation: ", "Missing operation parameter" },
    { T::markerOperation, true, "Unknown marker operation: ", "Missing operation parameter" },
    { T::arrangementOperation, true, "Unknown arrangement operation: ", "Missing operation parameter" },
    { T::undoOperation, false, nullptr, nullptr },
};

const FamilyRule& ruleOf (T type)
{
    for (const auto& r : rules)
        if (r.type == type)
            return r;
    // A type with no row of its own gets the first one, the timeline's, so that row can't be moved
    // without changing this fallback.
    return rules[0];
}

/** A session request is answered the same whatever it names. */
const ActionEntry& sessionEntry()
{
    // Kept out of the table, so the prompts, keyKinds and entryForWord don't meet it and its empty
    // word. Being static, it lets decodeAction hand out its address.
    static const ActionEntry e = entry ("", T::sessionOperation, generic, SessionRequest {});
    return e;
}
} // namespace

// Finds a word in one family, counting the rows that accept it through alsoIn, and answers null
// when there is none. The comparison is exact; lower-casing is the caller's part, as only some
// families allow it.
const ActionEntry* entryInFamily (AIAction::ActionType family, std::string_view word)
{
    for (const auto& e : actionTable())
        if (e.word == word && e.acceptedIn (family))
            return &e;
    return nullptr;
}

bool ActionEntry::acceptedIn (AIAction::ActionType type) const
{
    return type == family || std::find (alsoIn.begin(), alsoIn.end(), type) != alsoIn.end();
}

const std::vector<ActionEntry>& actionTable()
{
    // Built at the first call, once even if several threads arrive together, and not changed
    // afterwards. The pointers the lookups return point into this vector and rely on that.
    // makeTable must not call actionTable, since entering a static's initialisation again is
    // undefined.
    static const auto table = makeTable();
    return table;
}

// Searches all families at once and in any letter case, where decodeAction lower-cases only if the
// family's rule says so: "Set_Volume" is found here but refused there as an unknown mixing
// operation.
const ActionEntry* entryForWord (std::string_view word)
{
    // The index is built once, with pointers into the table. emplace keeps the first row if a word
    // appears twice. The words in the table must be in lower case, as the search text is lowered
    // before the lookup.
    static const auto byWord = [] {
        std::unordered_map<std::string, const ActionEntry*> m;
        for (const auto& e : actionTable())
            m.emplace (std::string (e.word), &e);
        return m;
    }();
    const auto found = byWord.find (lowered (word));
    return found != byWord.end() ? found->second : nullptr;
}

// Goes from a raw action to its typed values in two steps: find the row by family and operation,
// then read the keys with the row's prototype. A missing or unknown operation leaves entry null
// and sets the refusal; if the keys are refused, entry is set as well. argumentsProblem depends on
// that difference.
Decoded decodeAction (const AIAction& action)
{
    Decoded out;
    const auto& rule = ruleOf (action.type);
    const auto& p = action.parameters;
    // Only a text counts as an operation; a number or a null there is the same as none. The tests
    // must keep this order, since indexing a const object with a missing key is undefined.
    const auto op = p.is_object() && p.contains ("operation") && p["operation"].is_string() ? std::optional<std::string> (p["operation"].get<std::string>())
                                                                                            : std::nullopt;
    // Session and undo come before the check for a missing operation because both have an answer
    // without one: an undo action with no operation steps back.
    if (action.type == T::sessionOperation)
        out.entry = &sessionEntry();
    else if (action.type == T::undoOperation)
        // Only "redo", written so, steps forward; everything else steps back.
        out.entry = entryInFamily (T::undoOperation, op == words::redo ? words::redo : words::undo);
    else if (! op)
    {
        out.refusal = rule.missingOperation;
        return out;
    }
    else
    {
        // In the loop family "Enable_Loop" is lowered and found; in the tempo family "Set_Tempo"
        // is looked for as written and not found.
        out.entry = entryInFamily (action.type, rule.anyCase ? lowered (*op) : *op);
        if (out.entry == nullptr)
        {
            // Quotes the word as it came in, not lowered: "Unknown clip operation: chop_clip".
            out.refusal = std::string (rule.unknown) + *op;
            return out;
        }
    }
    // The prototype goes in with the keys because it carries what the word itself settles, such as
    // mute being switched on. For session and undo actions p may be something other than an object
    // here, as those two pass without an operation.
    auto read = readKeys (out.entry->prototype, p);
    if (auto* refusal = std::get_if<std::string> (&read))
        out.refusal = std::move (*refusal);
    else
        out.params = std::get<ActionParams> (std::move (read));
    return out;
}

json::Json keysOf (const ActionParams& params) { return writeKeys (params); }

// The way back from decodeAction, from a row and typed values to a raw action. The type is the
// row's own family, so solo_track that came in as a plug-in operation goes out as a mixing one.
AIAction actionOf (const ActionEntry& e, const ActionParams& params, double confidence)
{
    AIAction action;
    action.type = e.family;
    action.parameters = writeKeys (params);
    // Added after writeKeys, whose result replaces the whole parameters; set any earlier, the
    // operation would be lost.
    action.parameters["operation"] = std::string (e.word);
    action.confidence = confidence;
    return action;
}

namespace
{
// Serves both lists of examples: the pointer to member says which vector to gather from each row.
std::vector<std::string> examplesOf (std::vector<PromptExample> ActionEntry::*list)
{
    std::vector<PromptExample> all;
    for (const auto& e : actionTable())
        all.insert (all.end(), (e.*list).begin(), (e.*list).end());
    // Sorts by rank, so adjust_volume's line (1) comes before set_volume's (2) although its row is
    // later in the table. The sort is stable, so equal ranks keep the order of the table.
    std::stable_sort (all.begin(), all.end(), [] (const PromptExample& a, const PromptExample& b) { return a.rank < b.rank; });
    std::vector<std::string> out;
    for (const auto& x : all)
        out.emplace_back (x.line);
    return out;
}
} // namespace

std::vector<std::string> actionPromptExamples() { return examplesOf (&ActionEntry::promptExamples); }

std::vector<std::string> agentPromptExamples() { return examplesOf (&ActionEntry::agentExamples); }

// Makes one line for each family, such as "- track_operation: create_audio_track,
// create_midi_track", with the words in order of rank and the families in the order their first
// word turns up. Words taught by examples only are left out.
std::vector<std::string> availableActionLines()
{
    std::vector<const ActionEntry*> listed;
    for (const auto& e : actionTable())
        if (e.availableRank != ActionEntry::taughtByExamplesOnly)
            listed.push_back (&e);
    std::stable_sort (listed.begin(), listed.end(), [] (const ActionEntry* a, const ActionEntry* b) { return a->availableRank < b->availableRank; });
    std::vector<std::pair<T, std::string>> families;
    for (const auto* e : listed)
    {
        // A plain search through a vector, not a map, because the families have to keep the order
        // in which they first appear.
        auto family = std::find_if (families.begin(), families.end(), [e] (const auto& f) { return f.first == e->family; });
        // insert returns an iterator to the new pair, which the last line of the loop needs; the
        // old end iterator is no longer valid once the vector has grown. The comma is added only
        // to a family that already has a word.
        if (family == families.end())
            family = families.insert (families.end(), { e->family, "- " + std::string (AIAction::rawValue (e->family)) + ": " });
        else
            family->second += ", ";
        family->second += e->word;
    }
    std::vector<std::string> lines;
    for (auto& f : families)
        lines.push_back (std::move (f.second));
    return lines;
}

//==============================================================================
// The agent's arguments

namespace
{
// Gives the JSON Schema name of a kind, or null for a value of any kind, in which case
// argumentSchema leaves the type out.
const char* schemaType (ValueKind kind)
{
    switch (kind)
    {
        case ValueKind::text:
            return "string";
        case ValueKind::integer:
            return "integer";
        case ValueKind::real32:
        case ValueKind::real64:
            return "number";
        case ValueKind::flag:
            return "boolean";
        case ValueKind::object:
            return "object";
        case ValueKind::list:
            return "array";
        case ValueKind::any:
            break;
    }
    return nullptr;
}

// Looser than the schema on purpose of reading: a track given as 2 passes for text, "-6" passes
// for a number, and an object may come as a string. Flags and lists must have their exact type.
// Only the JSON type is looked at, so "abc" under a number key passes this test.
bool ofKind (const json::Json& v, ValueKind kind)
{
    switch (kind)
    {
        case ValueKind::text:
            return v.is_string() || v.is_number_integer();
        case ValueKind::integer:
            return v.is_number() || v.is_string();
        case ValueKind::real32:
        case ValueKind::real64:
            return v.is_number() || v.is_string();
        case ValueKind::flag:
            return v.is_boolean();
        case ValueKind::object:
            return v.is_object() || v.is_string();
        case ValueKind::list:
            return v.is_array();
        case ValueKind::any:
            break;
    }
    return true;
}

// The words complete argumentsProblem's sentence, as in "must be a whole number", so each brings
// its own article where it needs one.
const char* wanted (ValueKind kind)
{
    switch (kind)
    {
        case ValueKind::text:
            return "a text";
        case ValueKind::integer:
            return "a whole number";
        case ValueKind::real32:
        case ValueKind::real64:
            return "a number";
        case ValueKind::flag:
            return "true or false";
        case ValueKind::object:
            return "an object";
        case ValueKind::list:
            return "a list";
        case ValueKind::any:
            break;
    }
    return "a value";
}
} // namespace

// Describes one word's arguments as a JSON Schema object, drawn from the same key specs that
// argumentsProblem checks against. The ordered JSON type keeps keys as they are added, so
// operation comes first.
json::OrderedJson argumentSchema (const ActionEntry& e)
{
    json::OrderedJson schema;
    schema["type"] = "object";
    json::OrderedJson properties = json::OrderedJson::object();
    // The inner braces are one pair of key and value, which the JSON library turns into an object:
    // {"const": "set_volume"} for that word.
    properties["operation"] = { { "const", std::string (e.word) } };
    auto required = json::OrderedJson::array ({ "operation" });
    for (const auto& spec : keySpecsOf (e.prototype))
    {
        json::OrderedJson property = json::OrderedJson::object();
        if (const auto* type = schemaType (spec.kind))
            property["type"] = type;
        properties[spec.key] = property;
        // A key is required when its spec has a text for being missing. Alternate names of a key
        // aren't put in the schema, though argumentsProblem looks at them.
        if (spec.missing != nullptr)
            required.push_back (spec.key);
    }
    schema["properties"] = properties;
    schema["required"] = required;
    return schema;
}

// Collects the keys of all rows once and returns a copy each time. The map sorts them by name and
// holds each name once; if two rows give a key different kinds, emplace keeps the kind of the
// earlier row.
std::vector<std::pair<std::string, ValueKind>> keyKinds()
{
    static const auto all = [] {
        std::map<std::string, ValueKind> kinds;
        for (const auto& e : actionTable())
            for (const auto& spec : keySpecsOf (e.prototype))
                kinds.emplace (spec.key, spec.kind);
        return std::vector<std::pair<std::string, ValueKind>> (kinds.begin(), kinds.end());
    }();
    return all;
}

// Answers nullopt when it has nothing to object to, otherwise a sentence about the first argument
// of the wrong type. The refusal in decoded isn't passed on: only its entry is used, to find the
// keys that belong to the word.
std::optional<std::string> argumentsProblem (const AIAction& action)
{
    const auto& p = action.parameters;
    // Has to be checked before decoding, because decodeAction gives undo and session actions an
    // entry even when their parameters are no object.
    if (! p.is_object())
        return std::string ("the arguments must be an object");
    // An operation that is no text is the family's to answer, as it answers
    // an action line's ("Missing operation parameter"): one rule for both.
    const auto decoded = decodeAction (action);
    if (decoded.entry == nullptr)
        return std::nullopt; // the family answers an unknown word itself
    for (const auto& spec : keySpecsOf (decoded.entry->prototype))
    {
        // The alternates are checked along with the main key, so the message quotes the name the
        // caller really used.
        std::vector<const char*> names { spec.key };
        names.insert (names.end(), spec.alternates.begin(), spec.alternates.end());
        // A null counts as absent and is no problem here. A list under a key that wants a number
        // gives that key's name in quotes and "must be a number".
        for (const auto* name : names)
            if (p.contains (name) && ! p[name].is_null() && ! ofKind (p[name], spec.kind))
                return std::string ("\"") + name + "\" must be " + wanted (spec.kind);
    }
    return std::nullopt;
}

} // namespace korimbale::actions
