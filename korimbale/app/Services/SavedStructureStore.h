#pragma once

#include "../Models/SavedStructure.h"
#include "../Utils/Reactive/Published.h"

#include <juce_core/juce_core.h>

#include <string>
#include <vector>

namespace korimbale
{

/** The song structures the user kept under a name, newest last, in a file
    of their own (saved_structures.json in the application's data folder),
    written whole and atomically after every change. A file that cannot be
    read is never overwritten: the first change after such a load moves it
    aside ("saved_structures.json.unreadable", numbered when taken) before
    the new file is written, and when it cannot be moved nothing is written. */
class SavedStructureStore
{
public:
    explicit SavedStructureStore (juce::File file);

    Published<std::vector<SavedStructure>> structures;

    const juce::File& fileURL() const noexcept { return file; }

    void add (const std::string& name, const std::vector<SavedStructureSection>& sections);
    /** The first structure with this id; nothing is written when there is none. */
    void rename (const std::string& id, const std::string& name);
    /** Every structure with this id; the file is written also when none was there. */
    void remove (const std::string& id);
    /** The first structure with this id, or null. */
    const SavedStructure* find (const std::string& id) const;

    /** Over the application's data folder (made when missing). */
    static SavedStructureStore& shared();

private:
    void load();
    void save();

    juce::File file;
    bool keptUnreadable = false;
};

} // namespace korimbale
