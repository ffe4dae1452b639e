/*
 * Weighs the plug-in bundle shipped with the program against the copy already on the machine and,
 * when the shipped one is newer or none is there, puts it into the user's VST3 folder.
 * updateDravoIfNeeded decides and install does the disk work: it stages a checked copy, moves the
 * old one aside and renames the new one into place. Versions are read from a text file inside each
 * bundle and compared as lists of numbers. The settings keep the last version installed, so a copy
 * the user took away does not return at the next launch.
 */
#include "PluginInstallationService.h"

#include "../Utils/Log.h"
#include "../Utils/Utf8.h"
#include "../Utils/Uuid.h"
#include "SessionPackageManager.h"

#include <charconv>

namespace korimbale::PluginInstallationService
{
namespace
{
constexpr TypeLog log ("PluginInstallationService: ");

// "1.4b.+2" gives {1, 2}: parsing "4b" stops before its end, so the piece is dropped and later
// numbers move up one place.
std::vector<std::int64_t> numbersOf (const std::string& version)
{
    std::vector<std::int64_t> numbers;
    std::size_t begin = 0;
    while (begin <= version.size())
    {
        // Without a further dot, find answers npos and min turns it into the length; begin then
        // becomes length + 1, which ends the loop.
        const auto end = std::min (version.find ('.', begin), version.size());
        auto piece = std::string_view (version).substr (begin, end - begin);
        begin = end + 1;
        if (piece.empty())
            continue;
        // from_chars takes a minus sign but no plus sign, so one leading "+" is removed first. A
        // lone "+" becomes empty and is dropped below.
        if (piece.front() == '+')
            piece.remove_prefix (1);
        std::int64_t value = 0;
        const auto [at, error] = std::from_chars (piece.data(), piece.data() + piece.size(), value);
        // A number too large for 64 bits comes back with an error and is dropped like any other
        // piece that is no integer.
        if (! piece.empty() && error == std::errc() && at == piece.data() + piece.size())
            numbers.push_back (value);
    }
    return numbers;
}

// The user's copy hides a system-wide one, so its version is the one compared even when a system
// folder holds a newer copy.
std::optional<juce::File> installedCopy (const Places& places)
{
    const auto user = places.userFolder.getChildFile (dravoPluginName);
    if (user.exists())
        return user;
    for (const auto& folder : places.systemFolders)
        if (folder.getChildFile (dravoPluginName).exists())
            return folder.getChildFile (dravoPluginName);
    return std::nullopt;
}

juce::String orUnknown (const std::optional<std::string>& version, const char* otherwise)
{
    return version ? utf8 (*version) : juce::String (otherwise);
}

// Every file of `original` has its like in `copy`: a copy that ended short is no copy.
bool sameTree (const juce::File& original, const juce::File& copy)
{
    for (const auto& entry : juce::RangedDirectoryIterator (original, true, "*", juce::File::findFiles | juce::File::ignoreHiddenFiles, juce::File::FollowSymlinks::no))
    {
        const auto counterpart = copy.getChildFile (entry.getFile().getRelativePathFrom (original));
        // The cheap checks come first: contents are read only for files that exist and have equal
        // sizes.
        if (! counterpart.existsAsFile() || counterpart.getSize() != entry.getFile().getSize() || ! counterpart.hasIdenticalContentTo (entry.getFile()))
            return false;
    }
    return true;
}

// A copy beside the old one, then two renames; the old copy comes back when the second fails.
juce::Result install (const juce::File& bundled, const juce::File& folder)
{
    if (auto made = folder.createDirectory(); made.failed())
        return made;
    const auto target = folder.getChildFile (dravoPluginName);
    // The fresh suffix keeps the two working names clear of leftovers from an earlier run. Both
    // lie in the target's own folder, so the swap needs no copying between file systems.
    const auto suffix = juce::String (newUuidText());
    const auto staged = folder.getChildFile (".Dravo.vst3.new-" + suffix);
    const auto previous = folder.getChildFile (".Dravo.vst3.old-" + suffix);
    // Two missing versions compare equal here, so a bundle without a version can still be
    // installed.
    if (! bundled.copyDirectoryTo (staged) || ! sameTree (bundled, staged) || pluginVersion (staged) != pluginVersion (bundled))
    {
        (void) staged.deleteRecursively (false);
        return juce::Result::fail ("could not copy " + bundled.getFullPathName() + " into " + folder.getFullPathName());
    }
    const bool hadOne = target.exists() || target.isSymbolicLink();
    if (hadOne && ! target.moveFileTo (previous))
    {
        (void) staged.deleteRecursively (false);
        return juce::Result::fail ("could not move the installed copy aside");
    }
    if (! staged.moveFileTo (target))
    {
        // The target name is free again after the failed move, so the old copy can return to it.
        if (hadOne)
            (void) previous.moveFileTo (target);
        (void) staged.deleteRecursively (false);
        return juce::Result::fail ("could not move the new copy into " + target.getFullPathName());
    }
    // The old copy is deleted last, once the new one is in place. A failure here leaves a hidden
    // folder behind but does not undo the install.
    if (hadOne)
        (void) previous.deleteRecursively (false);
    return juce::Result::ok();
}
} // namespace

Order compareVersions (const std::string& a, const std::string& b)
{
    const auto x = numbersOf (a), y = numbersOf (b);
    // "1.9" against "1.10" is ascending, as 9 < 10 by number and not by text. Two texts without
    // any number compare as the same.
    for (std::size_t i = 0; i < std::max (x.size(), y.size()); ++i)
    {
        const auto p = i < x.size() ? x[i] : 0, q = i < y.size() ? y[i] : 0;
        if (p != q)
            return p < q ? Order::ascending : Order::descending;
    }
    return Order::same;
}

std::optional<std::string> pluginVersion (const juce::File& bundle)
{
    const auto file = bundle.getChildFile (versionFile);
    // The size limit is checked before loading, so a large file under this name is never read into
    // memory.
    if (! file.existsAsFile() || file.getSize() > 256)
        return std::nullopt;
    juce::MemoryBlock bytes;
    if (! file.loadFileAsData (bytes))
        return std::nullopt;
    auto text = std::string ((const char*) bytes.getData(), bytes.getSize());
    text = text.substr (0, text.find ('\n'));
    // Removes the "\r" of a Windows line end and trailing spaces: "1.4 \r\n" gives "1.4". Leading
    // spaces stay.
    while (! text.empty() && (text.back() == '\r' || text.back() == ' '))
        text.pop_back();
    if (text.empty() || ! isPrintableUtf8 (text))
        return std::nullopt;
    return text;
}

Places standardPlaces()
{
    Places places;
    places.bundled = SessionPackageManager::bundledResourceFolder().getChildFile (dravoPluginName);
    places.userFolder = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (".vst3");
    places.systemFolders = { juce::File ("/usr/lib/vst3"), juce::File ("/usr/local/lib/vst3") };
    return places;
}

Outcome updateDravoIfNeeded (const Places& places, EnvUserDefaults& settings)
{
    if (! places.bundled.isDirectory())
    {
        log ("Dravo not bundled in app resources, skipping update check");
        return Outcome::notBundled;
    }
    const auto bundledVersion = pluginVersion (places.bundled);
    const auto installed = installedCopy (places);
    // Empty both when nothing is installed and when the installed copy has no readable version;
    // the log says "none" for both.
    const auto installedVersion = installed ? pluginVersion (*installed) : std::nullopt;
    log ("Dravo bundled=" + orUnknown (bundledVersion, "unknown") + " installed=" + orUnknown (installedVersion, "none"));

    if (! bundledVersion)
    {
        // Without a version nothing says this copy is not older than the one there.
        if (installed)
        {
            log ("Dravo bundled without a version; the installed copy is kept");
            return Outcome::unknownVersionKept;
        }
    }
    else
    {
        // Descending means the bundled version is the higher one, as with 1.10 over 1.9. An
        // installed copy without a version skips this test and may be replaced.
        if (installedVersion && compareVersions (*bundledVersion, *installedVersion) != Order::descending)
        {
            log ("Dravo is up to date");
            return Outcome::upToDate;
        }
        // Compared as text, not by number: "1.2" and "1.2.0" count as different versions here.
        if (settings.string (dravoInstalledVersionKey) == bundledVersion)
        {
            log ("Already installed Dravo " + utf8 (*bundledVersion) + " previously, skipping");
            return Outcome::installedBefore;
        }
    }

    if (auto done = install (places.bundled, places.userFolder); done.failed())
    {
        log ("Failed to update Dravo: " + done.getErrorMessage());
        return Outcome::failed;
    }
    // Linux keeps no download quarantine flag on files: nothing to clear.
    log ("No quarantine attribute to remove on this system");
    const auto target = places.userFolder.getChildFile (dravoPluginName);
    // Read back from the installed copy and stored after success only, so a failed install is
    // tried again at the next launch.
    const auto newVersion = pluginVersion (target);
    if (newVersion)
        settings.set (dravoInstalledVersionKey, *newVersion);
    log ("Dravo updated to " + orUnknown (newVersion, "unknown") + " at " + target.getFullPathName());
    return Outcome::installed;
}

} // namespace korimbale::PluginInstallationService
