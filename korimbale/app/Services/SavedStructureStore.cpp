#include "SavedStructureStore.h"

#include "../Utils/AtomicFile.h"
#include "../Utils/Log.h"

namespace korimbale
{
namespace
{
constexpr TypeLog log ("SavedStructureStore: ");
}

SavedStructureStore::SavedStructureStore (juce::File file) : storeFile (std::move (file))
{
    load();
}

SavedStructureStore& SavedStructureStore::shared()
{
    static SavedStructureStore store (PlatformPaths::shared().applicationDataDirectory().getChildFile ("saved_structures.json"));
    return store;
}

void SavedStructureStore::load()
{
    if (! storeFile.existsAsFile())
        return;
    const auto text = storeFile.loadFileAsString().toStdString();
    const auto parsed = json::parseDocument (text);
    if (! parsed)
    {
        log ("Failed to load: " + utf8 (parsed.error().message()));
        return;
    }
    if (! parsed->is_array())
    {
        log ("Failed to load: the file holds no list of structures");
        return;
    }
    std::vector<SavedStructure> loaded;
    for (const auto& entry : parsed.value())
    {
        auto decoded = SavedStructure::fromJson (entry);
        if (! decoded)
        {
            // One bad record fails the whole file: the list stays empty and
            // the file is left as it is until the next save.
            log ("Failed to load: " + utf8 (decoded.error().message()));
            return;
        }
        loaded.push_back (std::move (decoded).value());
    }
    structures = std::move (loaded);
}

void SavedStructureStore::save()
{
    auto list = json::OrderedJson::array();
    for (const auto& s : structures.get())
        list.push_back (s.toJson());
    (void) storeFile.getParentDirectory().createDirectory();
    if (auto written = writeFileAtomically (storeFile, list.dump (2)); written.failed())
        log ("Failed to save: " + written.getErrorMessage());
}

void SavedStructureStore::add (SavedStructure structure)
{
    structures.modify ([&] (std::vector<SavedStructure>& list) { list.push_back (std::move (structure)); });
    save();
}

void SavedStructureStore::rename (const std::string& id, const std::string& name)
{
    auto list = structures.get();
    for (auto& s : list)
        if (s.id == id)
        {
            s.name = name;
            structures = std::move (list);
            save();
            return;
        }
}

void SavedStructureStore::remove (const std::string& id)
{
    auto list = structures.get();
    std::erase_if (list, [&] (const SavedStructure& s) { return s.id == id; });
    structures = std::move (list);
    save();
}

const SavedStructure* SavedStructureStore::find (const std::string& id) const
{
    for (const auto& s : structures.get())
        if (s.id == id)
            return &s;
    return nullptr;
}

} // namespace korimbale
