#pragma once
// The plain rules of the assistant's arrangement actions: finding and naming
// sections, which clips a step takes, song structures by genre, which tracks
// a section silences, and what kind of part each track plays. Nothing here
// changes the session.
#include "../Models/AudioClip.h"
#include "../Models/MidiNote.h"
#include "../Models/Track.h"
#include "../Utils/Json.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korimbale::arrangement
{

//==============================================================================
// Sections

/** The first marker whose name equals the wanted one, any letter case. */
std::optional<SectionMarker> findSectionByName (const std::string& name, const std::vector<SectionMarker>& markers);
/** Every marker named so, or so followed by a blank and more ("chorus" keeps
    Chorus, chorus 2 and Chorus Outro, not Choruses), earliest first. */
std::vector<SectionMarker> findAllSectionsByName (const std::string& name, const std::vector<SectionMarker>& markers);
/** The name as written when no marker has it (any case), else the first free
    "name 2" .. "name 99", else the name unchanged. */
std::string uniqueSectionName (const std::string& name, const std::vector<SectionMarker>& markers);

/** The ripple takes what starts at or after a time, within a millisecond. */
bool startsAtOrAfter (float clipStart, double time);
/** Delete and move take the clips that start inside a section. */
bool startsInside (float clipStart, double sectionStart, double sectionEnd);
/** Switching and the loop take the clips that overlap a range (single precision, no tolerance). */
bool overlaps (const AudioClip& clip, double start, double end);

//==============================================================================
// Song structures

enum class ArrangementGenre
{
    pop,
    hipHop,
    rnb,
    rock,
    edm,
    lofi
};

std::string_view rawValue (ArrangementGenre genre);
/** The genre a person's words name; pop when they name none. */
ArrangementGenre genreFrom (const std::string& words);
/** "name:bars" parts joined by commas. */
std::string_view defaultStructure (ArrangementGenre genre);

enum class TrackCategory
{
    drums,
    bass,
    vocals,
    keys,
    guitar,
    strings,
    fxAtmosphere,
    other
};

std::string_view rawValue (TrackCategory category);
/** Exactly one of the eight texts, case and all. */
std::optional<TrackCategory> trackCategoryFrom (std::string_view text);
const std::vector<TrackCategory>& allTrackCategories();

/** A section whose lower-cased name contains the keyword silences the tracks of the categories. */
struct MuteRule
{
    std::string_view keyword;
    std::vector<TrackCategory> categories;
};
const std::vector<MuteRule>& sectionMuteRules (ArrangementGenre genre);
/** The first rule whose keyword the name contains, or none. */
const MuteRule* muteRuleFor (ArrangementGenre genre, const std::string& sectionName);

/** The most sections one structure may lay out. */
constexpr std::size_t mostSections = 64;

struct StructurePart
{
    std::string name;
    std::int64_t bars;
};
/** The readable "name:bars" parts in order; a part that is not a name, one
    colon and a whole number, or that has fewer than 1 bar, is skipped. */
std::vector<StructurePart> parseStructure (const std::string& text);
/** A structure text from a list of {"name", "bars"} objects ("bars" 4 when
    absent or not a number); none when the value is not such a list. */
std::optional<std::string> structureFromSections (const json::Json& sections);

//==============================================================================
// Track categories

TrackCategory categorizeTrackByName (const std::string& name);
TrackCategory categorizeMidiTrackByNotes (const std::vector<MidiNote>& notes);
TrackCategory categorizeAudioTrackByWaveform (const std::vector<float>& samples);
/** Category to track ids, in track order; a category without tracks has no entry. */
using CategoryMap = std::map<TrackCategory, std::vector<std::int64_t>>;
CategoryMap buildTrackCategoryMap (const std::vector<Track>& tracks, const std::vector<AudioClip>& clips);

} // namespace korimbale::arrangement
