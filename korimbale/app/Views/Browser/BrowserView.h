#pragma once

#include "../../Services/SavedStructureStore.h"
#include "../../ViewModels/LibraryBrowserModel.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <set>

namespace korimbale
{

/** The library pane: the plug-ins the engine can host, grouped by
    manufacturer, and the saved song structures, with one search over both.
    Rows are drag sources (inside a juce::DragAndDropContainer): a plug-in
    row carries a PluginDragItem, a structure row a StructureDragItem, each
    as the var {"type": drag type, "payload": the item's JSON object}. */
class BrowserView final : public juce::Component
{
public:
    enum class Category
    {
        plugins,
        structures
    };

    explicit BrowserView (LibraryBrowserModel& library, SavedStructureStore& store = SavedStructureStore::shared());
    ~BrowserView() override;

    /** The drag description of a payload: {"type": type, "payload": the JSON as an object}. */
    static juce::var dragDescription (const char* type, const std::string& payload);
    /** The payload of a drag description of that type as JSON text, else none. */
    static std::optional<std::string> dragPayload (const juce::var& description, const char* type);

    /** Reads the catalogue again (each time the pane is shown). */
    void reloadCatalogue();

    Category selectedCategory() const noexcept { return category; }
    void selectCategory (Category c);
    void setSearchText (const juce::String& text);
    void beginRename (const std::string& structureId);

    void paint (juce::Graphics& g) override;
    void resized() override;
    void visibilityChanged() override;
    void parentHierarchyChanged() override;

private:
    class PluginRow;
    class StructureRow;
    class GroupHeader;
    class SectionHeader;
    class Message;
    class CategoryButton;

    void rebuildRows();
    void layoutRows();
    void commitRename (const std::string& id, const juce::String& typed);
    void cancelRename();

    LibraryBrowserModel& library;
    SavedStructureStore& structures;
    Category category = Category::plugins;
    std::vector<AvailablePluginInfo> availablePlugins;
    std::set<std::string> expandedManufacturers;
    std::optional<std::string> renamingStructureId;

    juce::TextEditor searchField;
    juce::TextButton clearButton;
    std::unique_ptr<CategoryButton> pluginsButton, structuresButton;
    juce::Viewport list;
    juce::Component rows;
    std::vector<std::unique_ptr<juce::Component>> rowComponents;
    Connection storeChanged;
    bool wasShowing = false;
};

} // namespace korimbale
