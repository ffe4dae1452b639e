/*
 * Shows a searchable list of plugins and saved structures whose rows can be dragged elsewhere.
 * Search text, category, opened manufacturers and the structure being renamed are the state; after
 * a change to it, rebuildRows() discards all row components, creates new ones and has layoutRows()
 * place them. A row's own callback must not rebuild directly, because that would destroy the
 * component still running it; such rebuilds are posted to the message loop behind a SafePointer.
 * Drags carry a type and a payload, packed by dragDescription() and read back by dragPayload().
 */
#include "BrowserView.h"

#include "../../Utils/Log.h"
#include "../Utils/InstantHelp.h"
#include "../Utils/Theme.h"

namespace korimbale
{
namespace
{
const juce::Colour secondary = theme::colours::secondaryLabel;

juce::String categoryName (BrowserView::Category c)
{
    return c == BrowserView::Category::plugins ? "Plugins" : "Structures";
}

juce::String categorySymbol (BrowserView::Category c)
{
    return c == BrowserView::Category::plugins ? "puzzlepiece.extension" : "list.bullet.rectangle";
}

/** Starts a drag of the row once the pointer moved a little. */
void dragFrom (juce::Component& row, const juce::MouseEvent& e, const char* type, const std::string& payload)
{
    // Below 4 pixels the gesture still counts as a click.
    if (e.getDistanceFromDragStart() < 4)
        return;
    // mouseDrag arrives repeatedly during one gesture, so a drag already under way must not be
    // started again. Without a container among the row's parents there is no drag at all.
    if (auto* container = juce::DragAndDropContainer::findParentDragContainerFor (&row); container != nullptr && ! container->isDragAndDropActive())
    {
        auto image = row.createComponentSnapshot (row.getLocalBounds());
        container->startDragging (BrowserView::dragDescription (type, payload), &row, juce::ScaledImage (image));
    }
}
} // namespace

// Its toggle state means "this category is selected" and is set from outside by rebuildRows().
class BrowserView::CategoryButton final : public juce::Button
{
public:
    CategoryButton (Category c) : juce::Button (categoryName (c)),
                                  category (c)
    {
        setComponentID ("library.category." + categoryName (c));
        // A click must not flip the state itself: selectCategory() returns early for the category
        // already chosen, and nothing would then switch the highlight back on.
        setClickingTogglesState (false);
    }

    void paintButton (juce::Graphics& g, bool, bool) override
    {
        const auto selected = getToggleState();
        auto area = getLocalBounds().toFloat().reduced (4.0f, 0.0f);
        if (selected)
        {
            g.setColour (theme::colours::accent.withAlpha (0.5f));
            g.fillRoundedRectangle (area, 4.0f);
        }
        const auto colour = selected ? juce::Colours::white : secondary;
        auto inner = area.reduced (8.0f, 4.0f);
        theme::drawSymbol (g, categorySymbol (category), inner.removeFromLeft (14.0f), 10.0f, colour);
        inner.removeFromLeft (5.0f);
        g.setColour (colour);
        g.setFont (theme::font (10.0f));
        g.drawText (getButtonText(), inner, juce::Justification::centredLeft, true);
    }

    Category category;
};

// Text standing in for rows. layoutRows() recognises the type and centres a list made up of
// nothing else.
class BrowserView::Message final : public juce::Component
{
public:
    explicit Message (juce::String t) : text (std::move (t))
    {
        setComponentID ("library.message");
        setTitle (text);
    }
    void paint (juce::Graphics& g) override
    {
        g.setColour (secondary);
        g.setFont (theme::font (10.0f));
        // Wraps to as many as three lines, since a message can quote a long search text.
        g.drawFittedText (text, getLocalBounds().reduced (8, 0), juce::Justification::centred, 3);
    }
    juce::String text;
};

class BrowserView::SectionHeader final : public juce::Component
{
public:
    explicit SectionHeader (juce::String t) : text (std::move (t).toUpperCase()) { setTitle (text); }
    void paint (juce::Graphics& g) override
    {
        g.setColour (secondary);
        g.setFont (theme::font (9.0f, theme::Weight::semibold));
        // Of the 24 pixels layoutRows() gives this row, the top 8 are a gap to the section above
        // and 16 hold the text.
        g.drawText (text, getLocalBounds().withTrimmedLeft (10).withTrimmedTop (8), juce::Justification::centredLeft, true);
    }
    juce::String text;
};

// The open state is fixed at construction. A click changes the browser's set of opened
// manufacturers, and the rebuild that follows makes a new header with the other chevron.
class BrowserView::GroupHeader final : public juce::Button
{
public:
    GroupHeader (const std::string& manufacturer, bool open) : juce::Button (utf8 (manufacturer)),
                                                               isOpen (open)
    {
        setComponentID ("library.group." + utf8 (manufacturer));
    }
    void paintButton (juce::Graphics& g, bool hover, bool) override
    {
        auto area = getLocalBounds().toFloat().withTrimmedLeft (10.0f).withTrimmedTop (4.0f).withTrimmedBottom (1.0f);
        theme::drawSymbol (g, isOpen ? "chevron.down" : "chevron.right", area.removeFromLeft (8.0f), 7.0f, secondary);
        area.removeFromLeft (4.0f);
        // At rest the alpha is 0.55 * 0.8 + 0.1 = 0.54, against 0.7 under the pointer.
        g.setColour (juce::Colours::white.withAlpha (hover ? 0.7f : 0.55f * 0.8f + 0.1f));
        g.setFont (theme::font (10.0f));
        g.drawText (getButtonText(), area, juce::Justification::centredLeft, true);
    }
    bool isOpen;
};

// Keeps its own copy of the plugin, so the row does not depend on the catalogue vector, which
// reloadCatalogue() replaces before the old rows go.
class BrowserView::PluginRow final : public juce::Component
{
public:
    explicit PluginRow (const AvailablePluginInfo& p) : plugin (p)
    {
        setComponentID ("library.plugin." + utf8 (plugin.id()));
        setTitle (utf8 (plugin.name));
        setMouseCursor (juce::MouseCursor::DraggingHandCursor);
    }
    /** The name as it fits, an ellipsis where it was cut; the whole name then shows on hover. */
    juce::String shownName() const { return shown; }
    // The cut name and its hover text are worked out here because they depend on the width; until
    // the first paint shownName() is empty.
    void paint (juce::Graphics& g) override
    {
        if (isMouseOver())
        {
            g.setColour (juce::Colours::white.withAlpha (0.05f));
            g.fillRect (getLocalBounds());
        }
        auto area = getLocalBounds().toFloat().reduced (16.0f, 2.0f);
        theme::drawSymbol (g, plugin.isInstrument ? "pianokeys" : "slider.horizontal.3", area.removeFromLeft (12.0f), 8.0f, secondary);
        area.removeFromLeft (4.0f);
        const auto format = utf8 (plugin.formatLabel());
        const auto formatFont = theme::font (8.0f);
        const auto formatWidth = formatFont.getStringWidthFloat (format) + 4.0f;
        g.setFont (theme::font (10.0f));
        g.setColour (juce::Colours::white.withAlpha (0.9f));
        const auto nameFont = theme::font (10.0f);
        const auto name = utf8 (plugin.name);
        // The format label is served first and the name gets what is left. In a row 300 wide,
        // margins, icon and gap leave 252; with a format width of 24 the name may take 224. A name
        // measuring 100 gets 102, one measuring 300 is cut to 224, and the outer jmax keeps a very
        // narrow row from giving a negative width.
        const auto nameWidth = juce::jmax (0.0f, juce::jmin (area.getWidth() - formatWidth - 4.0f, nameFont.getStringWidthFloat (name) + 2.0f));
        shown = fittedText (name, nameFont, nameWidth);
        // A name shown whole needs no hover text, so the help is emptied; this also undoes an
        // earlier cut once the row has grown.
        help.setText (shown == name ? juce::String() : name);
        g.drawText (shown, area.removeFromLeft (nameWidth), juce::Justification::centredLeft, false);
        area.removeFromLeft (4.0f);
        g.setFont (formatFont);
        g.setColour (secondary.withMultipliedAlpha (0.6f));
        g.drawText (format, area.removeFromLeft (formatWidth), juce::Justification::centredLeft, false);
    }
    // paint() reads the hover state, so entering and leaving each need a repaint to add or remove
    // the highlight.
    void mouseEnter (const juce::MouseEvent&) override { repaint(); }
    void mouseExit (const juce::MouseEvent&) override { repaint(); }
    void mouseDrag (const juce::MouseEvent& e) override
    {
        dragFrom (*this, e, PluginDragItem::dragType, PluginDragItem::of (plugin).encode());
    }
    AvailablePluginInfo plugin;

private:
    /** The text cut to the width with an ellipsis at its end, or whole when it fits. */
    static juce::String fittedText (const juce::String& text, const juce::Font& font, float width)
    {
        if (font.getStringWidthFloat (text) <= width)
            return text;
        const juce::String ellipsis = juce::String::charToString ((juce::juce_wchar) 0x2026);
        auto kept = text;
        // Drops one character at a time until the rest fits together with the ellipsis. Trailing
        // spaces are trimmed first, so a cut after "Big " reads "Big…". If not even the ellipsis
        // fits, the loop ends on empty text and the ellipsis alone is returned.
        while (kept.isNotEmpty() && font.getStringWidthFloat (kept.trimEnd() + ellipsis) > width)
            kept = kept.dropLastCharacters (1);
        return kept.trimEnd() + ellipsis;
    }
    juce::String shown;
    InstantHelp help { *this, {} };
};

// Shows a structure's name and summary, or an edit field in place of the name. Which of the two is
// settled at construction, so a rename begins and ends with a rebuild. The reference to the
// browser stays valid because the browser owns its rows.
class BrowserView::StructureRow final : public juce::Component
{
public:
    StructureRow (BrowserView& owner, const SavedStructure& s, bool renaming) : browser (owner),
                                                                                structure (s)
    {
        setComponentID ("library.structure." + utf8 (structure.id));
        setTitle (utf8 (structure.name));
        if (renaming)
        {
            field = std::make_unique<juce::TextEditor>();
            field->setComponentID ("library.structure.renameField");
            field->setFont (theme::font (10.0f));
            field->setTextToShowWhenEmpty ("Name", secondary);
            field->setText (utf8 (structure.name), false);
            field->setColour (juce::TextEditor::backgroundColourId, juce::Colours::transparentBlack);
            field->setColour (juce::TextEditor::outlineColourId, juce::Colours::transparentBlack);
            field->setColour (juce::TextEditor::textColourId, juce::Colours::white);
            // Both key callbacks run inside the field, and commitRename() receives this row's id
            // by reference. The row therefore has to survive until they return.
            field->onReturnKey = [this] { browser.commitRename (structure.id, field->getText()); };
            field->onEscapeKey = [this] { browser.cancelRename(); };
            addAndMakeVisible (*field);
        }
    }
    void takeFocusSoon()
    {
        if (field == nullptr)
            return;
        // The row may be replaced before the delay is over, so the field is held weakly and
        // checked again. It can take the keyboard focus only while it is on screen.
        juce::Component::SafePointer<juce::TextEditor> editor (field.get());
        juce::Timer::callAfterDelay (100, [editor] {
            if (editor != nullptr && editor->isShowing())
            {
                editor->grabKeyboardFocus();
                // With everything selected, typing replaces the old name.
                editor->selectAll();
            }
        });
    }
    void resized() override
    {
        if (field != nullptr)
            field->setBounds (getLocalBounds().reduced (6, 3).removeFromTop (16));
    }
    void paint (juce::Graphics& g) override
    {
        // A row 36 high splits into the name at 3 to 17, a gap of 2 and the summary at 19 to 33.
        // The rename field covers 3 to 19, so it ends where the summary begins.
        auto area = getLocalBounds().toFloat().reduced (10.0f, 3.0f);
        auto first = area.removeFromTop (14.0f);
        area.removeFromTop (2.0f);
        if (field == nullptr)
        {
            g.setColour (juce::Colours::white.withAlpha (0.9f));
            g.setFont (theme::font (10.0f));
            g.drawText (utf8 (structure.name), first, juce::Justification::centredLeft, true);
        }
        g.setColour (secondary);
        g.setFont (theme::font (9.0f));
        g.drawText (utf8 (LibraryBrowser::sectionSummary (structure)), area, juce::Justification::centredLeft, true);
    }
    void mouseDown (const juce::MouseEvent& e) override
    {
        if (! e.mods.isPopupMenu())
            return;
        juce::PopupMenu menu;
        // The menu is shown asynchronously and a choice may come after this row was replaced. Its
        // items therefore hold a weak pointer to the browser and a copy of the id, nothing of the
        // row.
        juce::Component::SafePointer<BrowserView> owner (&browser);
        const auto id = structure.id;
        menu.addItem ("Rename", [owner, id] {
            if (owner != nullptr)
                owner->beginRename (id);
        });
        menu.addItem ("Delete", [owner, id] {
            // No rebuild is asked for here; the store's change notice brings it.
            if (owner != nullptr)
                owner->structures.remove (id);
        });
        menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (this));
    }
    void mouseDrag (const juce::MouseEvent& e) override
    {
        // A popup-menu press that moves a little must not turn into a drag.
        if (! e.mods.isPopupMenu())
            dragFrom (*this, e, StructureDragItem::dragType, StructureDragItem (structure.id).encode());
    }

    BrowserView& browser;
    SavedStructure structure;
    std::unique_ptr<juce::TextEditor> field;
};

BrowserView::BrowserView (LibraryBrowserModel& libraryModel, SavedStructureStore& store)
    : library (libraryModel),
      structures (store)
{
    setComponentID ("library.browser");
    searchField.setComponentID ("library.search");
    searchField.setTextToShowWhenEmpty ("Search...", secondary);
    searchField.setFont (theme::font (10.0f));
    searchField.setColour (juce::TextEditor::backgroundColourId, juce::Colours::transparentBlack);
    searchField.setColour (juce::TextEditor::outlineColourId, juce::Colours::transparentBlack);
    searchField.setColour (juce::TextEditor::focusedOutlineColourId, juce::Colours::transparentBlack);
    searchField.setColour (juce::TextEditor::textColourId, juce::Colours::white);
    searchField.setIndents (2, 3);
    // resized() follows the rebuild because the category column gives its space to the list as
    // soon as there is text, and takes it back when the text is gone.
    searchField.onTextChange = [this] {
        clearButton.setVisible (searchField.getText().isNotEmpty());
        rebuildRows();
        resized();
    };
    addAndMakeVisible (searchField);
    clearButton.setComponentID ("library.search.clear");
    clearButton.setButtonText ("Clear");
    clearButton.setColour (juce::TextButton::buttonColourId, juce::Colours::transparentBlack);
    clearButton.setColour (juce::TextButton::textColourOffId, secondary);
    // The button is not one of the rows, so the direct rebuild in setSearchText() does not destroy
    // it.
    clearButton.onClick = [this] { setSearchText ({}); };
    addChildComponent (clearButton);

    pluginsButton = std::make_unique<CategoryButton> (Category::plugins);
    structuresButton = std::make_unique<CategoryButton> (Category::structures);
    for (auto* b : { pluginsButton.get(), structuresButton.get() })
    {
        b->onClick = [this, b] { selectCategory (b->category); };
        addAndMakeVisible (*b);
    }
    list.setComponentID ("library.list");
    // With false the viewport does not take ownership; rows is a member and must not be deleted by
    // it.
    list.setViewedComponent (&rows, false);
    list.setScrollBarsShown (true, false);
    list.setScrollBarThickness (8);
    addAndMakeVisible (list);

    // Later, not at once: a rename's own field is one of the rows replaced.
    storeChanged = structures.structures.onChange ([this] (const auto&) {
        juce::Component::SafePointer<BrowserView> self (this);
        juce::MessageManager::callAsync ([self] {
            if (self != nullptr)
                self->rebuildRows();
        });
    });
    // Comes last because rebuilding the rows dereferences both category buttons and measures the
    // list.
    reloadCatalogue();
}

BrowserView::~BrowserView() = default;

juce::var BrowserView::dragDescription (const char* type, const std::string& payload)
{
    juce::DynamicObject::Ptr description (new juce::DynamicObject());
    description->setProperty ("type", juce::String (type));
    // The payload as an object, so a receiver reads its fields ("pluginName",
    // "pluginId", "structureId") straight from the description.
    description->setProperty ("payload", juce::JSON::parse (utf8 (payload)));
    // The returned var holds a reference of its own, so the object lives on after the local
    // pointer is gone.
    return juce::var (description.get());
}

std::optional<std::string> BrowserView::dragPayload (const juce::var& description, const char* type)
{
    // A description that is no object, or has no type, yields an empty string here and is turned
    // down like one of another type.
    if (description.getProperty ("type", {}).toString() != juce::String (type))
        return std::nullopt;
    const auto payload = description.getProperty ("payload", {});
    // A string payload is returned as it is; an object is written back as JSON on one line. The
    // fields survive the round trip, but the spacing may differ from the text first packed.
    return (payload.isString() ? payload.toString() : juce::JSON::toString (payload, true)).toStdString();
}

void BrowserView::reloadCatalogue()
{
    availablePlugins = library.loadCatalogue();
    rebuildRows();
}

void BrowserView::visibilityChanged()
{
    // Being on screen depends on this component and on its parents, so both notifications share
    // one check.
    parentHierarchyChanged();
}

void BrowserView::parentHierarchyChanged()
{
    const bool showing = isShowing();
    // Only the change from hidden to showing reads the catalogue again. Calls that arrive while
    // the browser stays on screen cost nothing.
    if (showing && ! wasShowing)
        reloadCatalogue();
    wasShowing = showing;
}

void BrowserView::selectCategory (Category c)
{
    if (category == c)
        return;
    category = c;
    rebuildRows();
}

void BrowserView::setSearchText (const juce::String& text)
{
    // The rest of this method does what onTextChange does, so button, rows and layout fit the text
    // by the time it returns, whenever the field's own notice is delivered.
    searchField.setText (text, true);
    clearButton.setVisible (text.isNotEmpty());
    rebuildRows();
    resized();
}

// Rebuilds at once, so it must not be called from inside a row; the context menu calls it after
// the press on the row has ended. Where the list does not show the structure, no row matches and
// no field takes the focus.
void BrowserView::beginRename (const std::string& structureId)
{
    renamingStructureId = structureId;
    rebuildRows();
    for (auto& row : rowComponents)
        if (auto* s = dynamic_cast<StructureRow*> (row.get()); s != nullptr && s->structure.id == structureId)
            s->takeFocusSoon();
}

void BrowserView::commitRename (const std::string& id, const juce::String& typed)
{
    const auto name = LibraryBrowser::trimmedName (typed.toStdString());
    // Cleared before the store is touched, so a rebuild after the rename shows the plain name and
    // not the field again.
    renamingStructureId.reset();
    // A name with nothing left after trimming is dropped and the structure keeps its old one.
    if (! name.empty())
        structures.rename (id, name);
    // Posted in either case: an empty name changes nothing in the store, and without this the
    // field would stay.
    juce::Component::SafePointer<BrowserView> self (this);
    // The field that called back is one of the rows being replaced.
    juce::MessageManager::callAsync ([self] {
        if (self != nullptr)
            self->rebuildRows();
    });
}

void BrowserView::cancelRename()
{
    // The store does not change on a cancel, so no notice would take the field away; the rebuild
    // has to be posted from here.
    renamingStructureId.reset();
    juce::Component::SafePointer<BrowserView> self (this);
    juce::MessageManager::callAsync ([self] {
        if (self != nullptr)
            self->rebuildRows();
    });
}

// Builds the list anew from the current state. Search text comes first and looks through both
// kinds whatever the category; otherwise the chosen category decides. Call it directly only from
// code that no row is running.
void BrowserView::rebuildRows()
{
    pluginsButton->setToggleState (category == Category::plugins, juce::dontSendNotification);
    structuresButton->setToggleState (category == Category::structures, juce::dontSendNotification);
    // The raw text counts, so even a single space switches to searching.
    const bool searching = searchField.getText().isNotEmpty();
    pluginsButton->setVisible (! searching);
    structuresButton->setVisible (! searching);

    // rows only refers to the components while rowComponents owns them, so they are detached
    // before they are destroyed.
    rows.removeAllChildren();
    rowComponents.clear();
    // The order of the calls is the order on screen, since layoutRows() walks rowComponents from
    // top to bottom.
    auto add = [this] (std::unique_ptr<juce::Component> c) {
        rows.addAndMakeVisible (*c);
        rowComponents.push_back (std::move (c));
    };
    auto addStructure = [&] (const SavedStructure& s) {
        // An empty optional equals no id, so without a rename under way no row gets a field.
        add (std::make_unique<StructureRow> (*this, s, renamingStructureId == s.id));
    };

    if (searching)
    {
        const auto query = searchField.getText().toStdString();
        const auto foundStructures = LibraryBrowser::matchingStructures (structures.structures, query);
        const auto foundPlugins = LibraryBrowser::matchingPlugins (availablePlugins, query);
        if (! foundStructures.empty())
        {
            add (std::make_unique<SectionHeader> ("Structures"));
            for (const auto& s : foundStructures)
                addStructure (s);
        }
        if (! foundPlugins.empty())
        {
            add (std::make_unique<SectionHeader> ("Plugins"));
            for (const auto& p : foundPlugins)
                add (std::make_unique<PluginRow> (p));
        }
        // A section without matches has no header, and this message appears only when both
        // sections are empty.
        if (foundStructures.empty() && foundPlugins.empty())
            add (std::make_unique<Message> ("No results for \"" + searchField.getText() + "\""));
    }
    else if (category == Category::structures)
    {
        // With an empty store these two messages are the whole list, as the loop below then adds
        // nothing.
        if (structures.structures->empty())
        {
            add (std::make_unique<Message> ("No saved structures"));
            add (std::make_unique<Message> ("Analyze a clip's song structure to save it here."));
        }
        for (const auto& s : structures.structures.get())
            addStructure (s);
    }
    else if (auto message = LibraryBrowser::pluginListMessage (library.catalogueRead(), availablePlugins.empty()))
        add (std::make_unique<Message> (utf8 (*message)));
    else
        for (const auto& group : LibraryBrowser::groupByManufacturer (availablePlugins))
        {
            // Open groups are remembered by manufacturer name, outside the components, so they
            // stay open across rebuilds and catalogue reloads. A group not in the set is closed.
            const bool open = expandedManufacturers.count (group.manufacturer) > 0;
            auto header = std::make_unique<GroupHeader> (group.manufacturer, open);
            header->onClick = [this, name = group.manufacturer] {
                // erase returns how many entries it removed. On the first click that is 0, so the
                // name is inserted and the group opens; on the second it is 1 and the group
                // closes.
                if (! expandedManufacturers.erase (name))
                    expandedManufacturers.insert (name);
                juce::Component::SafePointer<BrowserView> self (this);
                juce::MessageManager::callAsync ([self] {
                    if (self != nullptr)
                        self->rebuildRows();
                });
            };
            add (std::move (header));
            if (open)
                for (const auto& p : group.plugins)
                    add (std::make_unique<PluginRow> (p));
        }
    layoutRows();
}

void BrowserView::layoutRows()
{
    // The scroll bar lies over the right edge, so a list 300 wide that scrolls gives its rows 292.
    const int width = juce::jmax (0, list.getWidth() - (list.canScrollVertically() ? list.getScrollBarThickness() : 0));
    // The emptiness test is needed because all_of is true for an empty range.
    const bool centred = rowComponents.size() <= 2 && ! rowComponents.empty()
                         && std::all_of (rowComponents.begin(), rowComponents.end(), [] (const auto& c) { return dynamic_cast<Message*> (c.get()) != nullptr; });
    int y = 4;
    // Two messages in a list 400 high start at 400 / 2 - 40 = 160. In a list only 60 high the
    // result would be negative, and the usual top margin of 4 applies.
    if (centred)
        y = juce::jmax (4, list.getHeight() / 2 - 20 * (int) rowComponents.size());
    for (auto& c : rowComponents)
    {
        // The default is the height of a manufacturer header, the one row type without a case
        // below; a new row type would get it too.
        int h = 20;
        if (dynamic_cast<StructureRow*> (c.get()) != nullptr)
            h = 36;
        else if (dynamic_cast<SectionHeader*> (c.get()) != nullptr)
            h = 24;
        else if (dynamic_cast<Message*> (c.get()) != nullptr)
            h = searchField.getText().isNotEmpty() ? 80 : 32;
        else if (dynamic_cast<PluginRow*> (c.get()) != nullptr)
            h = 18;
        c->setBounds (0, y, width, h);
        y += h;
    }
    // Leaves 8 below the last row. An open group with two plugins ends at 4 + 20 + 18 + 18 = 60,
    // which makes the content 68 high.
    rows.setSize (width, y + 8);
}

void BrowserView::paint (juce::Graphics& g)
{
    g.fillAll (theme::colours::sessionBackground);
    // The same insets as in resized(); the two have to change together.
    auto panel = getLocalBounds().toFloat().withTrimmedLeft (4.0f).withTrimmedRight (4.0f).withTrimmedBottom (4.0f);
    g.setColour (theme::colours::panelBackground);
    g.fillRoundedRectangle (panel, 4.0f);
    // The search field's own rounded ground.
    g.setColour (juce::Colours::white.withAlpha (0.06f));
    // The clear button's area counts even while it is hidden, so the ground keeps its width when
    // typing starts. The negative trim widens it by 20 to the left, under the magnifier, which
    // starts 16 left of the field and is 12 wide.
    g.fillRoundedRectangle (searchField.getBounds().getUnion (clearButton.getBounds()).toFloat().withTrimmedLeft (-20.0f).expanded (0.0f, 1.0f), 4.0f);
    theme::drawSymbol (g, "magnifyingglass", searchField.getBounds().toFloat().withX ((float) searchField.getX() - 16.0f).withWidth (12.0f), 9.0f, secondary);
    g.setColour (juce::Colours::white.withAlpha (0.08f));
    // The field ends at 26 and the line is drawn at 30, in the one pixel resized() keeps free
    // below the search strip.
    g.fillRect (panel.getX(), (float) searchField.getBottom() + 4.0f, panel.getWidth(), 1.0f);
    // The divider and the caption belong to the category column, which is absent during a search.
    if (searchField.getText().isEmpty())
    {
        g.setColour (juce::Colours::white.withAlpha (0.06f));
        g.fillRect ((float) list.getX() - 1.0f, (float) list.getY(), 1.0f, (float) list.getHeight());
        g.setColour (secondary);
        g.setFont (theme::font (9.0f, theme::Weight::semibold));
        g.drawText ("LIBRARY", juce::Rectangle<float> (panel.getX() + 8.0f, (float) list.getY() + 6.0f, 100.0f, 14.0f), juce::Justification::centredLeft, false);
    }
}

void BrowserView::resized()
{
    auto panel = getLocalBounds().withTrimmedLeft (4).withTrimmedRight (4).withTrimmedBottom (4);
    auto top = panel.removeFromTop (30).reduced (6, 4);
    clearButton.setBounds (top.removeFromRight (40));
    // Room for the magnifier that paint() draws to the left of the field.
    top.removeFromLeft (22);
    searchField.setBounds (top);
    panel.removeFromTop (1);
    // In a browser 400 wide the panel has 392. The column and its divider take 111 and leave 281
    // for the list, while a search gives it all 392. The hidden buttons keep their old bounds
    // meanwhile.
    if (searchField.getText().isEmpty())
    {
        auto column = panel.removeFromLeft (110);
        // Keeps the buttons clear of the caption, which paint() draws from 6 to 20 below the top
        // of the list.
        column.removeFromTop (6 + 18);
        pluginsButton->setBounds (column.removeFromTop (22));
        structuresButton->setBounds (column.removeFromTop (22));
        panel.removeFromLeft (1);
    }
    list.setBounds (panel);
    // The rows take their width from the list, so they are placed again after its bounds change.
    layoutRows();
}

} // namespace korimbale
