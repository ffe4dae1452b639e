/*
 * Holds the user's saved song structures in memory and mirrors them to one JSON file. The
 * constructor loads the list; add, rename and remove change the published list first and then call
 * save, which writes all of it again. A failed load sets a flag that makes the next save move the
 * old file out of the way before writing. Errors end in the log and are not returned to the
 * caller, so the list in memory can be ahead of the disk.
 */
#include "SavedStructureStore.h"

#include "../Utils/AtomicFile.h"
#include "../Utils/Log.h"
#include "../Platform/PlatformPaths.h"

#include <algorithm>

namespace korimbale
{
namespace
{
constexpr TypeLog log ("SavedStructureStore: ");

Date now()
{
    // Dividing by 1000.0 keeps the fraction: 1500 ms becomes 1.5 s.
    return Date::fromUnixSeconds ((double) juce::Time::currentTimeMillis() / 1000.0);
}
} // namespace

SavedStructureStore::SavedStructureStore (juce::File storeFile) : file (std::move (storeFile))
{
    load();
}

SavedStructureStore& SavedStructureStore::shared()
{
    // The function-local static is built at the first call, which also creates the folder and
    // loads the file.
    static SavedStructureStore store ([] {
        const auto folder = PlatformPaths::shared().applicationDataDirectory();
        (void) folder.createDirectory();
        return folder.getChildFile ("saved_structures.json");
    }());
    return store;
}

void SavedStructureStore::load()
{
    // A missing file is the normal first launch: the list stays empty and nothing is marked
    // unreadable.
    if (! file.existsAsFile())
        return;
    juce::MemoryBlock bytes;
    if (! file.loadFileAsData (bytes))
    {
        keptUnreadable = true;
        return log ("Failed to load: " + file.getFullPathName() + " could not be read");
    }
    const auto parsed = json::parseDocument (std::string_view ((const char*) bytes.getData(), bytes.getSize()));
    if (! parsed || ! parsed.value().is_array())
    {
        keptUnreadable = true;
        return log ("Failed to load: " + juce::String (parsed ? "the file holds no list of structures" : utf8 (parsed.error().message())));
    }
    // Elements are gathered in a local list, so one bad element rejects the whole file instead of
    // publishing a part that the next save would write back as everything.
    std::vector<SavedStructure> loaded;
    for (const auto& element : parsed.value())
    {
        auto structure = SavedStructure::fromJson (element);
        if (! structure)
        {
            keptUnreadable = true;
            return log ("Failed to load: " + utf8 (structure.error().message()));
        }
        loaded.push_back (std::move (structure).value());
    }
    structures = std::move (loaded);
}

void SavedStructureStore::save()
{
    if (keptUnreadable && file.exists())
    {
        // The first free name is taken: ".unreadable", then ".unreadable 2", ".unreadable 3" and
        // so on, so earlier rescued files survive.
        auto aside = file.getSiblingFile (file.getFileName() + ".unreadable");
        for (int n = 2; aside.exists(); ++n)
            aside = file.getSiblingFile (file.getFileName() + ".unreadable " + juce::String (n));
        // Returning here leaves the flag set, so the next change tries the move again.
        if (! file.moveFileTo (aside))
            return log ("Failed to save: the unreadable " + file.getFullPathName() + " could not be moved aside, so it is not overwritten");
        log ("The unreadable file was kept as " + aside.getFileName());
    }
    keptUnreadable = false;
    auto list = json::OrderedJson::array();
    for (const auto& s : structures.get())
        list.push_back (s.toJson());
    // The folder is made on the first write, as on a first launch.
    if (const auto made = file.getParentDirectory().createDirectory(); made.failed())
        return log ("Failed to save: " + made.getErrorMessage());
    if (auto written = writeFileAtomically (file, json::write (list)); written.failed())
        log ("Failed to save: " + written.getErrorMessage());
}

void SavedStructureStore::add (const std::string& name, const std::vector<SavedStructureSection>& sections)
{
    structures.modify ([&] (auto& list) { list.push_back (SavedStructure::create (name, sections, now())); });
    save();
}

void SavedStructureStore::rename (const std::string& id, const std::string& name)
{
    const auto& list = structures.get();
    const auto found = std::find_if (list.begin(), list.end(), [&] (const SavedStructure& s) { return s.id == id; });
    if (found == list.end())
        return;
    // The search runs on the read-only list; the position carries the result over to the list that
    // modify hands out for writing.
    const auto index = (std::size_t) std::distance (list.begin(), found);
    structures.modify ([&] (auto& l) { l[index].name = name; });
    save();
}

// The pointer leads into the published list, so it must not be kept across add, rename or remove.
const SavedStructure* SavedStructureStore::find (const std::string& id) const
{
    for (const auto& s : structures.get())
        if (s.id == id)
            return &s;
    return nullptr;
}

void SavedStructureStore::remove (const std::string& id)
{
    structures.modify ([&] (auto& list) { list.erase (std::remove_if (list.begin(), list.end(), [&] (const SavedStructure& s) { return s.id == id; }), list.end()); });
    save();
}

} // namespace korimbale
