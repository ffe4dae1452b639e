// Positional fields of an action line to the named keys its action word reads.
#include "AIResponseParser.h"

#include "../Utils/NumberText.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <unordered_map>

namespace korimbale
{
namespace
{
using Field = AIResponseParser::Field;

std::string lowercase (std::string_view text)
{
    std::string out (text);
    std::transform (out.begin(), out.end(), out.begin(), [] (unsigned char c) { return (char) ((c >= 'A' && c <= 'Z') ? c + 32 : c); });
    return out;
}

bool sameWord (const Field& field, std::string_view word)
{
    return field.has_value() && lowercase (*field) == word;
}

bool isOneOf (const std::string& word, std::initializer_list<std::string_view> words)
{
    return std::find (words.begin(), words.end(), word) != words.end();
}

/** Writes the keys of one action, each kind by its own conversion. */
class Keys
{
public:
    explicit Keys (json::Json& into) : parameters (into) {}

    void text (const char* key, const Field& field)
    {
        if (field)
            parameters[key] = *field;
    }

    void nonEmptyText (const char* key, const Field& field)
    {
        if (field && ! field->empty())
            parameters[key] = *field;
    }

    void integer (const char* key, const Field& field, const char* whenAbsent = nullptr)
    {
        if (const auto source = sourceOf (field, whenAbsent))
            if (const auto value = parseInteger (*source))
                parameters[key] = *value;
    }

    void real32 (const char* key, const Field& field, const char* whenAbsent = nullptr)
    {
        if (const auto source = sourceOf (field, whenAbsent))
            if (const auto value = parseFiniteDecimalFloat (*source))
                parameters[key] = json::floatForJson (*value);
    }

    void real64 (const char* key, const Field& field, const char* whenAbsent = nullptr)
    {
        if (const auto source = sourceOf (field, whenAbsent))
            if (const auto value = parseFiniteDecimal (*source))
                parameters[key] = *value;
    }

    void flag (const char* key, bool value) { parameters[key] = value; }

    void object (const char* key, const Field& field)
    {
        if (! field)
            return;
        if (auto parsed = json::parse (*field, AIResponseParser::maximumJsonDepth); parsed && parsed->is_object())
            parameters[key] = std::move (*parsed);
    }

private:
    static Field sourceOf (const Field& field, const char* whenAbsent)
    {
        if (field)
            return field;
        if (whenAbsent != nullptr)
            return std::string (whenAbsent);
        return std::nullopt;
    }

    json::Json& parameters;
};

enum class Shape
{
    pointOneTrack,
    pointOneTrackSecondsOnly,
    pointAllTracks,
    pointAllTracksSecondsOnly,
    rangeOneTrack,
    rangeOneTrackSecondsOnly,
    rangeAllTracks,
    rangeAllTracksSecondsOnly,
    byPosition,
    byPositionRange
};

struct ShapeRow
{
    Shape shape;
    std::initializer_list<std::string_view> words;
};

const ShapeRow shapeRows[] = {
    { Shape::pointOneTrack, { "split_clip_at_time", "select_clip_at_time", "set_cursor" } },
    { Shape::pointOneTrackSecondsOnly, { "cut_clip_at_time", "copy_clip_at_time", "paste_clip_at_time" } },
    { Shape::pointAllTracks, { "split_all_clips_at_time", "select_all_clips_at_time", "set_loop_start", "set_loop_end" } },
    { Shape::pointAllTracksSecondsOnly, { "cut_all_clips_at_time", "copy_all_clips_at_time" } },
    { Shape::rangeOneTrack, { "split_clip_range", "select_clip_range", "copy_clip_range" } },
    { Shape::rangeOneTrackSecondsOnly, { "cut_clip_range" } },
    { Shape::rangeAllTracks, { "split_all_clips_range", "select_all_clips_range", "copy_all_clips_range", "set_loop_range" } },
    { Shape::rangeAllTracksSecondsOnly, { "cut_all_clips_range" } },
    { Shape::byPosition, { "select_clip_by_position", "cut_clip_by_position", "copy_clip_by_position" } },
    { Shape::byPositionRange, { "select_clips_by_position_range", "cut_clips_by_position_range", "copy_clips_by_position_range" } },
};

std::optional<Shape> shapeOf (const std::string& word)
{
    for (const auto& row : shapeRows)
        if (isOneOf (word, row.words))
            return row.shape;
    return std::nullopt;
}

void shapedKeys (Shape shape, Keys& keys, const Field& target, const Field (&p)[5])
{
    const bool secondsOnly = shape == Shape::pointOneTrackSecondsOnly || shape == Shape::pointAllTracksSecondsOnly
                             || shape == Shape::rangeOneTrackSecondsOnly || shape == Shape::rangeAllTracksSecondsOnly;
    const bool barBeat = ! secondsOnly && sameWord (target, "bar_beat");
    switch (shape)
    {
        case Shape::pointOneTrack:
        case Shape::pointOneTrackSecondsOnly:
            if (barBeat)
            {
                keys.integer ("barValue", p[0], "1");
                keys.integer ("beatValue", p[1], "1");
                keys.text ("trackIdentifier", p[2]);
            }
            else
            {
                keys.real32 ("timeValue", target);
                keys.text ("trackIdentifier", p[0]);
            }
            return;
        case Shape::pointAllTracks:
        case Shape::pointAllTracksSecondsOnly:
            if (barBeat)
            {
                keys.integer ("barValue", p[0], "1");
                keys.integer ("beatValue", p[1], "1");
            }
            else
            {
                keys.real32 ("timeValue", target);
            }
            return;
        case Shape::rangeOneTrack:
        case Shape::rangeOneTrackSecondsOnly:
        case Shape::rangeAllTracks:
        case Shape::rangeAllTracksSecondsOnly:
        {
            const bool oneTrack = shape == Shape::rangeOneTrack || shape == Shape::rangeOneTrackSecondsOnly;
            if (barBeat)
            {
                keys.integer ("startBarValue", p[0], "1");
                keys.integer ("startBeatValue", p[1], "1");
                keys.integer ("endBarValue", p[2], "1");
                keys.integer ("endBeatValue", p[3], "1");
                if (oneTrack)
                    keys.text ("trackIdentifier", p[4]);
            }
            else
            {
                keys.real32 ("startTimeValue", target);
                keys.real32 ("endTimeValue", p[0], "0");
                if (oneTrack)
                    keys.text ("trackIdentifier", p[1]);
            }
            return;
        }
        case Shape::byPosition:
            keys.integer ("position", target);
            keys.text ("trackIdentifier", p[0] ? p[0] : Field ("1"));
            return;
        case Shape::byPositionRange:
            keys.integer ("startPosition", target);
            keys.integer ("endPosition", p[0], "1");
            keys.text ("trackIdentifier", p[1] ? p[1] : Field ("1"));
            return;
    }
}

void markerKeys (const std::string& word, Keys& keys, const Field& target, const Field (&p)[5])
{
    if (word == "add_marker")
    {
        keys.text ("markerName", target);
        if (sameWord (p[0], "bar_beat"))
        {
            keys.integer ("barValue", p[1], "1");
            keys.integer ("beatValue", p[2], "1");
            keys.integer ("lengthBars", p[3], "4");
        }
        else
        {
            keys.real64 ("positionValue", p[0], "0");
            keys.real64 ("lengthValue", p[1], "8");
        }
    }
    else if (word == "remove_marker")
    {
        keys.text ("clipId", target);
    }
    else if (word == "remove_marker_by_name")
    {
        keys.text ("markerName", target);
    }
    else if (word == "edit_marker")
    {
        keys.text ("clipId", target);
        keys.text ("newName", p[0]);
        if (sameWord (p[1], "bar_beat"))
        {
            keys.integer ("barValue", p[2], "1");
            keys.integer ("beatValue", p[3], "1");
            keys.integer ("lengthBars", p[4], "4");
        }
        else if (p[1] && parseFiniteDecimal (*p[1]))
        {
            keys.real64 ("positionValue", p[1]);
            keys.real64 ("lengthValue", p[2]);
        }
    }
    else if (word == "create_arrangement")
    {
        keys.text ("structure", target);
    }
}

const std::initializer_list<std::string_view> sectionWords = { "duplicate_section", "repeat_section", "delete_section",
                                                               "move_section", "insert_empty_section", "insert_section",
                                                               "extend_section", "copy_section_to", "disable_clips_in_section",
                                                               "enable_clips_in_section", "fill_arrangement",
                                                               "build_arrangement_from_loop" };

void sectionKeys (const std::string& word, Keys& keys, const Field& target, const Field (&p)[5])
{
    keys.text ("sectionName", target);
    if (word == "repeat_section")
    {
        keys.integer ("repeatCount", p[0]);
    }
    else if (word == "delete_section")
    {
        if (sameWord (p[0], "ripple"))
            keys.flag ("ripple", true);
    }
    else if (word == "move_section")
    {
        if (sameWord (p[0], "bar_beat"))
        {
            keys.integer ("barValue", p[1]);
            keys.integer ("beatValue", p[2]);
        }
    }
    else if (word == "insert_empty_section")
    {
        if (sameWord (p[0], "bar_beat"))
        {
            keys.integer ("barValue", p[1]);
            keys.integer ("beatValue", p[2]);
            keys.integer ("lengthBars", p[3]);
        }
    }
    else if (word == "insert_section")
    {
        if (sameWord (p[0], "before"))
        {
            keys.text ("beforeSection", p[1]);
            keys.integer ("lengthBars", p[2]);
        }
    }
    else if (word == "extend_section")
    {
        keys.integer ("barsDelta", p[0]);
    }
    else if (word == "copy_section_to")
    {
        if (sameWord (p[0], "bar_beat"))
        {
            keys.integer ("barValue", p[1]);
            keys.integer ("beatValue", p[2]);
            if (sameWord (p[3], "no_ripple"))
                keys.flag ("ripple", false);
        }
        else if (sameWord (p[0], "to"))
        {
            keys.text ("toSection", p[1]);
        }
    }
    else if (word == "disable_clips_in_section" || word == "enable_clips_in_section")
    {
        if (sameWord (p[0], "trackidentifier"))
            keys.text ("trackIdentifier", p[1]);
    }
}

using KeyMapping = void (*) (const std::string& word, Keys& keys, const Field& target, const Field (&p)[5]);

/** An action word nobody names keeps its fields by position. */
void genericKeys (const std::string&, Keys& keys, const Field& target, const Field (&p)[5])
{
    keys.text ("target", target);
    keys.text ("param1", p[0]);
    keys.text ("param2", p[1]);
}

/** Every action word with the mapping of its fields to keys. A word is
    listed once; the table is read into a map on first use. */
const KeyMapping* keyMappingOf (const std::string& word)
{
    struct Row
    {
        std::initializer_list<std::string_view> words;
        KeyMapping mapping;
    };
    static const Row rows[] = {
        { { "adjust_volume", "adjust_all_volumes" },
          [] (const std::string& w, Keys& keys, const Field& target, const Field (&p)[5]) {
              keys.text (w == "adjust_volume" ? "trackIdentifier" : "trackType", target);
              keys.text ("adjustmentType", p[0]);
              keys.real32 ("adjustmentValue", p[1]);
          } },
        { { "set_volume" },
          [] (const std::string&, Keys& keys, const Field& target, const Field (&p)[5]) {
              keys.text ("trackIdentifier", target);
              keys.real32 ("volumeValue", p[0]);
          } },
        { { "create_audio_track", "create_midi_track", "create_aux_track" },
          [] (const std::string&, Keys& keys, const Field&, const Field (&)[5]) { keys.integer ("quantity", Field ("1")); } },
        { { "set_track_color" },
          [] (const std::string&, Keys& keys, const Field& target, const Field (&p)[5]) {
              keys.text ("trackIdentifier", target);
              keys.nonEmptyText ("colorHex", p[0]);
          } },
        { { "delete_track", "mute_track", "unmute_track", "solo_track", "unsolo_track", "list_plugins", "select_clips_on_track",
            "select_first_clip_on_track", "select_last_clip_on_track", "cut_clips_on_track", "cut_first_clip_on_track",
            "cut_last_clip_on_track", "copy_clips_on_track", "copy_first_clip_on_track", "copy_last_clip_on_track",
            "copy_second_clip_on_track", "paste_clip_at_cursor_on_track" },
          [] (const std::string&, Keys& keys, const Field& target, const Field (&)[5]) { keys.text ("trackIdentifier", target); } },
        { { "delete_all_tracks" },
          [] (const std::string&, Keys& keys, const Field& target, const Field (&)[5]) { keys.text ("trackType", target); } },
        { { "pan_track" },
          [] (const std::string&, Keys& keys, const Field& target, const Field (&p)[5]) {
              keys.text ("trackIdentifier", target);
              keys.text ("panDirection", p[0]);
              keys.text ("panAmount", p[1]);
          } },
        { { "add_effect" },
          [] (const std::string&, Keys& keys, const Field& target, const Field (&p)[5]) {
              keys.text ("trackIdentifier", target);
              keys.text ("pluginName", p[0]);
              keys.nonEmptyText ("presetName", p[1]);
          } },
        { { "add_plugin", "get_plugin_parameters", "remove_plugin", "select_plugin" },
          [] (const std::string&, Keys& keys, const Field& target, const Field (&p)[5]) {
              keys.text ("trackIdentifier", target);
              keys.text ("pluginName", p[0]);
          } },
        { { "add_plugin_with_settings" },
          [] (const std::string&, Keys& keys, const Field& target, const Field (&p)[5]) {
              keys.text ("trackIdentifier", target);
              keys.text ("pluginName", p[0]);
              keys.object ("pluginSettings", p[1]);
          } },
        { { "set_plugin_preset" },
          [] (const std::string&, Keys& keys, const Field& target, const Field (&p)[5]) {
              keys.text ("trackIdentifier", target);
              keys.text ("pluginId", p[0]);
              keys.integer ("presetIndex", p[1]);
          } },
        { { "set_tempo" },
          [] (const std::string&, Keys& keys, const Field& target, const Field (&)[5]) { keys.real32 ("tempoValue", target); } },
        // Words whose action takes no fields.
        { { "get_tempo", "reset_tempo", "undo", "redo", "enable_loop", "disable_loop", "toggle_loop", "list_markers",
            "delete_selected_clip", "split_clip_at_cursor", "select_clip_at_cursor", "select_all_clips", "cut_clip_at_cursor",
            "cut_all_clips", "copy_clip_at_cursor", "copy_selected_clips", "copy_all_clips", "paste_clip_at_cursor" },
          [] (const std::string&, Keys&, const Field&, const Field (&)[5]) {} },
        { { "count_clips", "delete_all_clips", "list_clips" },
          [] (const std::string&, Keys& keys, const Field& target, const Field (&)[5]) { keys.text ("target", target); } },
        { { "paste_clip_at_bars_beats" },
          [] (const std::string&, Keys& keys, const Field& target, const Field (&p)[5]) {
              keys.integer ("barValue", target);
              keys.integer ("beatValue", p[0], "1");
              keys.text ("trackIdentifier", p[1]);
          } },
        { { "separate_stems" },
          [] (const std::string&, Keys& keys, const Field& target, const Field (&p)[5]) {
              keys.text ("clipId", target);
              keys.text ("trackIdentifier", p[0] ? p[0] : Field (std::string()));
          } },
        { { "add_marker", "remove_marker", "remove_marker_by_name", "edit_marker", "create_arrangement" }, markerKeys },
        { { "create_midi" },
          [] (const std::string&, Keys& keys, const Field& target, const Field (&p)[5]) {
              keys.text ("description", target);
              keys.text ("style", p[0]);
              keys.text ("tempo", p[1]);
              keys.text ("key", p[2]);
              keys.text ("vibe", p[3]);
          } },
    };
    static const auto byWord = [] {
        std::unordered_map<std::string, KeyMapping> map;
        for (const auto& row : rows)
            for (const auto w : row.words)
                map.emplace (std::string (w), row.mapping);
        // The point, range and position words, each by its shape.
        for (const auto& row : shapeRows)
            for (const auto w : row.words)
                map.emplace (std::string (w), [] (const std::string& shaped, Keys& keys, const Field& target, const Field (&p)[5]) {
                    shapedKeys (*shapeOf (shaped), keys, target, p);
                });
        for (const auto w : sectionWords)
            map.emplace (std::string (w), sectionKeys);
        return map;
    }();
    const auto found = byWord.find (word);
    return found != byWord.end() ? &found->second : nullptr;
}
} // namespace

std::optional<AIAction> AIResponseParser::createActionFromComponents (std::string_view operationType,
                                                                      std::string_view action,
                                                                      std::string_view targetText,
                                                                      const Field& param1,
                                                                      const Field& param2,
                                                                      const Field& param3,
                                                                      const Field& param4,
                                                                      const Field& param5)
{
    const auto family = AIAction::typeFromRawValue (operationType);
    if (! family)
        return std::nullopt;

    AIAction result;
    result.type = *family;
    result.confidence = 0.9;
    result.parameters["operation"] = std::string (action);

    Keys keys (result.parameters);
    const Field target { std::string (targetText) };
    const Field p[5] = { param1, param2, param3, param4, param5 };
    const auto word = lowercase (action);

    if (const auto* mapping = keyMappingOf (word))
        (*mapping) (word, keys, target, p);
    else
        genericKeys (word, keys, target, p);
    return result;
}

} // namespace korimbale
