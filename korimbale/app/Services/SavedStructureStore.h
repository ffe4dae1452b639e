#pragma once

#include "../Models/SavedStructure.h"
#include "../Utils/Reactive/Published.h"
#include "PlatformPaths.h"

#include <vector>

namespace korimbale
{

/** The song structures the user saved, in the order of saving, kept in
    "saved_structures.json" in the application's data folder. Every change
    is written at once (atomically); a failed write keeps the change in
    memory and says so in the log. */
class SavedStructureStore
{
public:
    /** Reads the file once, here. */
    explicit SavedStructureStore (juce::File file);

    /** The process's store, on the application's data folder. */
    static SavedStructureStore& shared();

    Signal<> changed;
    Published<std::vector<SavedStructure>> structures { {}, changed };

    void add (SavedStructure structure);
    /** The first structure with this id gets the name as given; none: nothing, no write. */
    void rename (const std::string& id, const std::string& name);
    /** Removes every structure with this id, and writes, also when none matched. */
    void remove (const std::string& id);
    /** The first structure with this id, or null. */
    const SavedStructure* find (const std::string& id) const;

    const juce::File& file() const noexcept { return storeFile; }

private:
    void load();
    void save();

    juce::File storeFile;
};

} // namespace korimbale
