#pragma once

#include <juce_core/juce_core.h>

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korimbale
{

/** Rewrites the audio sources of a session's XML in the text itself, for
    packing and unpacking sessions: only the first double-quoted "source" of
    each AUDIOCLIP start tag is ever touched, and every other byte stays as
    it was. Values are raw attribute text (escapes not decoded). */
namespace SessionXMLRewriter
{
/** Raw source value -> raw text that replaces it. */
using Mapping = std::map<std::string, std::string>;

inline constexpr std::string_view audioFolderPrefix = "Audio/";

/** The distinct non-empty source values, in the order they first appear. */
std::vector<std::string> sourceValues (std::string_view xml);

/** A value that begins with "Audio/" (case-sensitive). */
bool isRelative (std::string_view value);

/** The text after the last "/" (a trailing "/" ignored first). */
std::string lastPathComponent (std::string_view value);

/** The decoded path below "Audio/" of a relative value when it stays below
    that folder: components that are neither empty, "." nor "..", no
    backslash, no control character (judged after decoding, so "&#46;&#46;"
    counts as ".."). None otherwise. */
std::optional<std::string> safeAudioSubpath (std::string_view value);

/** The decoded last path component of a value when it is a plain file
    name (not empty, ".", "..", no backslash or control character). */
std::optional<std::string> safeFileName (std::string_view value);

/** Replaces each source value that is a key of the mapping by its mapped
    text, where it was found; an empty mapping changes nothing. */
std::string rewritePaths (std::string_view xml, const Mapping& mapping);

struct Relative
{
    std::string xml;
    Mapping mapping;
};

/** Every value that is not relative becomes "Audio/" + its last path
    component (a value whose last component is no plain file name is left
    alone); relative values are left alone. */
Relative makeRelative (std::string_view xml);

/** Every relative value becomes the audio folder's path (escaped for an
    attribute) + "/" + the value's path below "Audio/". Sub-folders are kept
    (Audio/loops/a.wav -> <folder>/loops/a.wav), so a package that keeps its
    audio in folders still finds it; a value whose path below "Audio/" would
    climb out of it is pointed at its last component directly in the folder
    (or left alone when that is no plain file name either). Names are
    written escaped; what they decode to is what the package meant. */
std::string makeAbsolute (std::string_view xml, const juce::File& audioDirectory);

/** What an imported session's sources may point at: every non-empty value
    into the audio folder. A relative value keeps its path below "Audio/"
    as `makeAbsolute` does; any other value (absolute, climbing, relative to
    somewhere else) becomes its last path component directly in the folder,
    and a value with no plain file name left the folder itself, which no
    clip can read as a file. So no session from elsewhere points at a file
    outside its own folder. */
std::string confineToAudioFolder (std::string_view xml, const juce::File& audioDirectory);

/** The decoded text of a raw value (decimal references and the five named
    escapes, one pass). */
std::string decodeXMLEntities (std::string_view raw);
} // namespace SessionXMLRewriter

} // namespace korimbale
