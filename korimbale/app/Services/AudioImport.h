#pragma once

#include <juce_core/juce_core.h>

#include <string>
#include <vector>

namespace korimbale
{

/** Audio files chosen by the user copied into a session's audio folder. */
namespace AudioImport
{
struct Copied
{
    /** The file names in the folder, one per file that was copied (or
        already lay there), in the order chosen. */
    std::vector<std::string> names;
    /** The chosen files behind `names`, in the same order. */
    juce::Array<juce::File> sources;
    /** Per name: whether this call made the file (a failed import removes
        only those, never a file that was there before). */
    std::vector<bool> madeNow;
};

/** Copies each file into the folder. A file that already lies there is
    taken as it is; a file of the same name with other content is never
    replaced (a clip of the session may play it), the copy is named
    "name 2.wav" instead; identical content is taken as it is. A failed copy
    is logged ("Error copying ...") and left out. */
Copied copyIntoFolder (const juce::Array<juce::File>& files, const juce::File& folder);

/** The file of that name in the folder when nothing lies there, else the
    first of "name 2.wav", "name 3.wav" ... that is free: a file the session
    may play is never replaced. */
juce::File firstFreeFile (const juce::File& folder, const juce::String& fileName);

/** The audio file patterns the import offers. */
inline constexpr const char* filePatterns = "*.wav;*.aif;*.aiff;*.flac;*.mp3;*.ogg;*.m4a;*.aac";
} // namespace AudioImport

} // namespace korimbale
