/*
 * Finds preset files on disk in two separate ways: the .vstpreset files of a VST3 plug-in, from
 * folders named after its vendor and name, and the patches of Surge XT, numbered by bank and
 * program from its "MIDI Programs" folders. For the second, patchBaseFolders gives the places to
 * look and patchFolderPatches takes the first that yields patches. Those numbers come from sorted
 * positions, so adding or renaming a file can shift the ones after it. Nothing is cached: each
 * scan reads the disk again.
 */
#include "hosting/PresetFolders.h"

#include "core/EngineLog.h"

#include <algorithm>

namespace zorvi::presets
{
namespace
{
// Counts the files of all root folders together, not of each.
constexpr int maxVst3PresetFiles = 4096;
constexpr int maxPatchesPerFolder = 128;
// Sub-folders take banks 1 to 127 and the top folder bank 0, which keeps bank numbers, like
// program numbers, within 0 to 127.
constexpr int maxPatchBanks = 127;

/** The VST3 folders of one plug-in. The vendor and name come from the
    plug-in: one that would leave its root (a separator, "." or "..") gives
    none. */
std::vector<juce::File> vst3PresetFolders (const juce::PluginDescription& d)
{
    auto part = [] (const juce::String& text) -> juce::String {
        const auto t = text.trim();
        // Refused, not repaired: "A/B" gives an empty text and so no folders at all, while " Foo "
        // is merely trimmed to "Foo".
        if (t.isEmpty() || t == "." || t == ".." || t.containsAnyOf ("/\\") || t.containsChar (0))
            return {};
        return t;
    };
    const auto vendor = part (d.manufacturerName), name = part (d.name);
    if (d.pluginFormatName != "VST3" || vendor.isEmpty() || name.isEmpty())
        return {};
    // The user's own folder comes first, so its files are the last to be lost when vst3PresetFiles
    // reaches its limit.
    const juce::File roots[] { juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (".vst3/presets"),
                               juce::File ("/usr/share/vst3/presets"), juce::File ("/usr/local/share/vst3/presets"),
                               juce::File::getSpecialLocation (juce::File::currentExecutableFile).getParentDirectory().getChildFile ("vst3/presets") };
    std::vector<juce::File> folders;
    for (const auto& root : roots)
        folders.push_back (root.getChildFile (vendor).getChildFile (name));
    return folders;
}

bool isUsableFolder (const juce::File& f) { return f.exists() && f.isDirectory(); }

const char* yesNo (bool b) { return b ? "yes" : "no"; }

/** A folder's entries of one kind (hidden ones too, links followed), by
    full path ignoring case, as the same files sort on every system. */
juce::Array<juce::File> sortedChildren (const juce::File& folder, int whatToLookFor)
{
    auto found = folder.findChildFiles (whatToLookFor, false, "*", juce::File::FollowSymlinks::yes);
    std::stable_sort (found.begin(), found.end(), [] (const juce::File& a, const juce::File& b) {
        // Paths that differ only in case compare equal at first; the exact comparison then settles
        // them, so their order, and with it their program numbers, does not hang on how the disk
        // lists them.
        const auto byCase = a.getFullPathName().compareIgnoreCase (b.getFullPathName());
        return byCase != 0 ? byCase < 0 : a.getFullPathName() < b.getFullPathName();
    });
    return found;
}

bool isPatchFile (const juce::File& f)
{
    const auto extension = f.getFileExtension().toLowerCase();
    return extension == ".fxp" || extension == ".fxb" || extension == ".vstpreset" || extension == ".surge";
}

void addPatchesOf (const juce::File& folder, int bank, std::vector<Patch>& patches)
{
    // Only patch files use up a number: a.fxp, notes.txt and b.fxp give programs 0 and 1. From the
    // 129th patch on, files are left out.
    int program = 0;
    for (const auto& f : sortedChildren (folder, juce::File::findFiles))
        if (isPatchFile (f) && program < maxPatchesPerFolder)
            patches.push_back ({ f.getFileNameWithoutExtension(), bank, program++ });
}
} // namespace

std::vector<juce::File> vst3PresetFiles (const juce::PluginDescription& d)
{
    std::vector<juce::File> files;
    for (const auto& folder : vst3PresetFolders (d))
    {
        if (! folder.isDirectory())
            continue;
        // Searches sub-folders too. The sort covers one root at a time, so the order of the roots
        // is kept in the result.
        auto found = folder.findChildFiles (juce::File::findFiles, true, "*.vstpreset");
        found.sort();
        for (const auto& f : found)
            if ((int) files.size() < maxVst3PresetFiles)
                files.push_back (f);
    }
    return files;
}

bool isPatchFolderSynth (const juce::String& pluginName)
{
    return pluginName.containsIgnoreCase ("Surge XT") || pluginName.containsIgnoreCase ("SurgeXT");
}

std::vector<juce::File> patchBaseFolders (const juce::File& userDocuments, const juce::File& systemData)
{
    // The order is a priority: patches in the user's folder hide the system's, as the two are not
    // merged.
    return { userDocuments.getChildFile ("Surge XT"), systemData.getChildFile ("Surge XT") };
}

std::vector<Patch> patchFolderPatches (const std::vector<juce::File>& baseFolders, const juce::String& prefix)
{
    for (const auto& base : baseFolders)
    {
        if (! isUsableFolder (base))
            continue;
        ZORVI_LOG (prefix << "Checking Surge XT base directory: " << base.getFullPathName());
        const auto patchesFolder = base.getChildFile ("Patches");
        ZORVI_LOG (prefix << "Checking Patches directory: " << patchesFolder.getFullPathName() << " (exists: " << yesNo (patchesFolder.exists()) << ")");
        auto folder = patchesFolder.getChildFile ("MIDI Programs");
        ZORVI_LOG (prefix << "Checking MIDI Programs directory: " << folder.getFullPathName() << " (exists: " << yesNo (folder.exists()) << ")");
        if (! folder.exists())
        {
            // Tried only when "Patches/MIDI Programs" does not exist; one that exists but holds no
            // patches does not lead here.
            folder = base.getChildFile ("MIDI Programs");
            ZORVI_LOG (prefix << "Trying direct MIDI Programs: " << folder.getFullPathName() << " (exists: " << yesNo (folder.exists()) << ")");
        }
        if (! isUsableFolder (folder))
            continue;
        ZORVI_LOG (prefix << "Scanning Surge XT MIDI Programs directory: " << folder.getFullPathName());
        std::vector<Patch> patches;
        addPatchesOf (folder, 0, patches);
        int bank = 0;
        for (const auto& sub : sortedChildren (folder, juce::File::findDirectories))
        {
            // Each sub-folder takes a bank number even when it holds no patches: with A empty and
            // B not, B's patches are in bank 2. Folders deeper down are not read.
            if (++bank > maxPatchBanks)
                break;
            addPatchesOf (sub, bank, patches);
        }
        // A base folder without patches is passed over, and the next one gets its turn.
        if (! patches.empty())
        {
            ZORVI_LOG (prefix << "Found " << (int) patches.size() << " Surge XT presets from MIDI Programs folder");
            return patches;
        }
    }
    return {};
}

juce::File userDocumentsFolder()
{
    const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    juce::ChildProcess process;
    if (process.start (juce::StringArray { "xdg-user-dir", "DOCUMENTS" }, juce::ChildProcess::wantStdOut))
    {
        const auto output = process.readAllProcessOutput().trim();
        process.waitForProcessToFinish (2000);
        // xdg-user-dir prints the home folder itself when no documents folder is set up, so that
        // answer counts as none. Empty or relative output fails the first test, and both cases end
        // at "Documents" under home.
        if (output.startsWithChar ('/') && juce::File (output) != home)
            return juce::File (output);
    }
    return home.getChildFile ("Documents");
}
} // namespace zorvi::presets
