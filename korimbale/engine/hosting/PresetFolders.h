#pragma once
// The folders the preset list reads files from: a VST3 plug-in's preset
// files, and the patch folders of the outside synthesiser whose patches are
// chosen by bank select and program change.
#include <juce_audio_processors/juce_audio_processors.h>

#include <vector>

namespace zorvi::presets
{
/** The .vstpreset files of a VST3 plug-in, the person's own first:
    <root>/<vendor>/<plug-in name> (and its sub-folders) under ~/.vst3/presets,
    /usr/share/vst3/presets, /usr/local/share/vst3/presets and the program's
    own vst3/presets, each folder's sorted. None for another format, or for
    a vendor or name that would leave its root. */
std::vector<juce::File> vst3PresetFiles (const juce::PluginDescription&);

/** The synthesiser whose patches come from its folders: the name holds
    "Surge XT" or "SurgeXT", ignoring case. */
bool isPatchFolderSynth (const juce::String& pluginName);

/** One patch: its file's name without the extension, the bank (0 for the
    patch folder itself, 1 to 127 for its sub-folders in order) and the
    program (its place in its folder, 0 to 127). */
struct Patch
{
    juce::String name;
    int bank = 0;
    int program = 0;
};

/** The synthesiser's base folders, in order: "Surge XT" in the user's
    documents folder, then in the system-wide data folder. */
std::vector<juce::File> patchBaseFolders (const juce::File& userDocuments, const juce::File& systemData);

/** The patches of the first base folder whose patch folder ("Patches/MIDI
    Programs", else "MIDI Programs") holds any: ".fxp", ".fxb", ".vstpreset"
    and ".surge" files, at most 128 a folder, the patch folder's own as bank
    0 and each of its first 127 sub-folders, sorted, as the next bank (one
    without patches keeps its number). Each step is logged after prefix.
    Empty when no base folder has patches. */
std::vector<Patch> patchFolderPatches (const std::vector<juce::File>& baseFolders, const juce::String& prefix);

/** The user's documents folder: what `xdg-user-dir DOCUMENTS` names, else
    ~/Documents (also when it names the home folder itself). */
juce::File userDocumentsFolder();
} // namespace zorvi::presets
