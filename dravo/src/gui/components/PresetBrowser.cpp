/*
 * Groups a preset catalogue by engine and category, and lets the user pick from it by menu or by
 * stepping. The pure static functions turn a catalogue into groups, an order, a text or a menu,
 * and the instance methods apply them to the processor's catalogue. Both the menu and the arrows
 * end in loadPresetAtIndex, which takes a catalogue index, not a position in the display order. A
 * timer follows preset changes that come from elsewhere, so the shown name keeps up.
 */
#include "gui/components/PresetBrowser.h"

#include "DravoProcessor.h"
#include "ParameterIDs.h"
#include "gui/DravoLookAndFeel.h"

namespace
{
struct SamplerRow
{
    const char* caption;
    std::initializer_list<const char*> tags;
};

// Maps instrument tags to menu captions. Tags must be lowercase, because categoryOf lowercases the
// category before comparing. Row order does not reach the menu: the captions become keys of a
// sorted map, so "Bass" comes before "Keys".
const SamplerRow samplerRows[] = {
    { "Keys", { "acoustic-piano", "electric-piano", "keys", "clavinet", "harpsichord", "celeste" } },
    { "Guitar", { "acoustic-guitar", "electric-guitar", "banjo", "mandolin", "ukulele", "sitar", "koto", "shamisen" } },
    { "Bass", { "acoustic-bass", "electric-bass", "synth-bass", "double-bass" } },
    { "Strings", { "strings", "synth-strings", "violin", "viola", "cello", "fiddle", "pizzicato", "harp" } },
    { "Brass", { "trumpet", "trombone", "tuba", "french-horn", "synth-brass" } },
    { "Woodwinds", { "flute", "clarinet", "oboe", "bassoon", "piccolo", "recorder", "english-horn", "saxophone", "pan-flute", "shakuhachi", "shenai", "ocarina", "harmonica", "whistle", "bagpipes", "bottle" } },
    { "Mallet & Perc", { "marimba", "vibraphone", "xylophone", "glockenspiel", "steel-drums", "tubular-bells", "bell", "music-box", "kalimba", "dulcimer", "timpani", "taiko", "tom", "synth-drum" } },
    { "Ensemble", { "orchestral", "ensemble", "choir", "layered" } },
    { "Reed", { "accordion", "bandoneon" } },
};

// Walks the map in key order, the same walk addSection makes, so stepping matches the menu from
// top to bottom.
void appendGroups (std::vector<int>& order, const PresetBrowser::Groups& groups)
{
    for (const auto& [category, indices] : groups)
        order.insert (order.end(), indices.begin(), indices.end());
}

void addSection (juce::PopupMenu& menu, const char* title, const PresetBrowser::Groups& groups,
                 const std::vector<Preset>& catalogue, int currentIndex)
{
    menu.addSectionHeader (title);
    for (const auto& [category, indices] : groups)
    {
        // A category with a single preset becomes a direct item, which spares the user a submenu
        // with one entry.
        if (indices.size() == 1)
        {
            const int i = indices.front();
            // Item ids are the catalogue index plus one, because a popup menu reports 0 when it is
            // dismissed. Preset 0 therefore has id 1, and showPresetMenu subtracts the one again.
            menu.addItem (i + 1, catalogue[static_cast<size_t> (i)].name, true, i == currentIndex);
            continue;
        }
        juce::PopupMenu sub;
        bool ticked = false;
        for (const int i : indices)
        {
            sub.addItem (i + 1, catalogue[static_cast<size_t> (i)].name, true, i == currentIndex);
            // The submenu entry is ticked as well, so the current preset can be traced without
            // opening each submenu.
            ticked = ticked || i == currentIndex;
        }
        menu.addSubMenu (category, sub, true, nullptr, ticked, 0);
    }
}
} // namespace

PresetBrowser::PresetBrowser (DravoProcessor& p)
    : processor (p)
{
    prevButton.onClick = [this] { step (-1); };
    nextButton.onClick = [this] { step (1); };
    addAndMakeVisible (prevButton);
    addAndMakeVisible (nextButton);

    nameLabel.setJustificationType (juce::Justification::centred);
    nameLabel.setColour (juce::Label::textColourId, DravoLookAndFeel::getTextColour());
    nameLabel.setFont (DravoLookAndFeel::font (14.0f));
    nameLabel.setInterceptsMouseClicks (true, false);
    addAndMakeVisible (nameLabel);
    // Clicks on the label go to the label, not to this component, so it must listen to them;
    // mouseDown then opens the menu.
    nameLabel.addMouseListener (this, false);

    menuButton.setButtonText ("...");
    menuButton.onClick = [this] { showPresetMenu(); };
    addAndMakeVisible (menuButton);

    updateDisplay();
    startTimerHz (10);
}

PresetBrowser::~PresetBrowser()
{
    nameLabel.removeMouseListener (this);
}

// The second "instrument" tag is preferred as the category, then the first, then "Other". For the
// sampler, the category is looked up in samplerRows: "violin" gives "Strings", and a tag found in
// no row gives "Other". For the other engines only the first letter is raised, so "bass" becomes
// "Bass".
juce::String PresetBrowser::categoryOf (const Preset& preset)
{
    juce::String category = "Other";
    if (const auto it = preset.tags.find ("instrument"); it != preset.tags.end())
    {
        if (it->second.size() > 1)
            category = it->second[1];
        else if (it->second.size() == 1)
            category = it->second[0];
    }

    if (preset.engine == EngineType::Sampler)
    {
        const auto key = category.toLowerCase();
        for (const auto& row : samplerRows)
            for (const char* tag : row.tags)
                if (key == tag)
                    return row.caption;
        return "Other";
    }

    // An empty tag stays an empty category instead of becoming "Other".
    if (category.isEmpty())
        return category;
    return category.substring (0, 1).toUpperCase() + category.substring (1);
}

// Stores catalogue indices rather than presets, in ascending order within each category because
// the catalogue is walked from the front.
PresetBrowser::EngineGroups PresetBrowser::group (const std::vector<Preset>& catalogue)
{
    EngineGroups groups;
    for (size_t i = 0; i < catalogue.size(); ++i)
    {
        const auto& preset = catalogue[i];
        Groups* target = nullptr;
        switch (preset.engine)
        {
            case EngineType::Synth:
                target = &groups.synth;
                break;
            case EngineType::Drums:
                target = &groups.drums;
                break;
            case EngineType::Sampler:
                target = &groups.sampler;
                break;
        }
        // A preset whose engine matches no case is left out of the groups, and so out of the menu
        // and the stepping order too.
        if (target != nullptr)
            (*target)[categoryOf (preset)].push_back (static_cast<int> (i));
    }
    return groups;
}

// Synth comes first, then drums, then sampler, as in buildMenu; the two must agree for the arrows
// to follow the menu. With presets 0 and 2 as synths of one category, 1 as drums and 3 as sampler,
// the order is 0, 2, 1, 3.
std::vector<int> PresetBrowser::displayOrder (const std::vector<Preset>& catalogue)
{
    const auto groups = group (catalogue);
    std::vector<int> order;
    appendGroups (order, groups.synth);
    appendGroups (order, groups.drums);
    appendGroups (order, groups.sampler);
    return order;
}

juce::String PresetBrowser::displayText (const std::vector<Preset>& catalogue, int index)
{
    // This also covers an empty catalogue, where the initial index 0 is already out of range.
    if (index < 0 || static_cast<size_t> (index) >= catalogue.size())
        return "No Preset";
    const auto& preset = catalogue[static_cast<size_t> (index)];
    juce::String prefix;
    switch (preset.engine)
    {
        case EngineType::Drums:
            prefix = "DRM: ";
            break;
        case EngineType::Sampler:
            prefix = "SMP: ";
            break;
        case EngineType::Synth:
            prefix = "SYN: ";
            break;
    }
    return prefix + preset.name;
}

juce::PopupMenu PresetBrowser::buildMenu (const std::vector<Preset>& catalogue, int currentIndex)
{
    const auto groups = group (catalogue);
    juce::PopupMenu menu;
    bool first = true;
    const std::pair<const char*, const Groups*> sections[] = { { "SYNTH", &groups.synth },
                                                               { "DRUMS", &groups.drums },
                                                               { "SAMPLER", &groups.sampler } };
    for (const auto& [title, groupsOfEngine] : sections)
    {
        if (groupsOfEngine->empty())
            continue;
        // Breaks go only between sections that have presets, so an engine without any leaves no
        // blank column.
        if (! first)
            menu.addColumnBreak();
        first = false;
        addSection (menu, title, *groupsOfEngine, catalogue, currentIndex);
    }
    return menu;
}

std::vector<int> PresetBrowser::buildDisplayOrder() const
{
    return displayOrder (processor.getPresetManager().getPresetCatalog());
}

void PresetBrowser::updateDisplay()
{
    nameLabel.setText (displayText (processor.getPresetManager().getPresetCatalog(), currentIndex),
                       juce::dontSendNotification);
}

// An index outside the catalogue is ignored before any state changes, so callers may pass one
// unchecked.
void PresetBrowser::loadPresetAtIndex (int index)
{
    auto& manager = processor.getPresetManager();
    if (index < 0 || static_cast<size_t> (index) >= manager.getNumPresets())
        return;

    currentIndex = index;
    // The preset is applied here, once; the processor takes the index written
    // below as already applied instead of applying it again on the audio thread.
    processor.notePresetAppliedByEditor (index);
    manager.loadPresetByIndex (index);
    // Hosts work with normalised values, so the index is converted to the parameter's 0 to 1 range
    // before it is sent.
    if (auto* parameter = processor.getAPVTS().getParameter (ParameterIDs::presetIndex))
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (static_cast<float> (index)));
    updateDisplay();
}

void PresetBrowser::step (int direction)
{
    const auto order = buildDisplayOrder();
    if (order.empty())
        return;
    const auto size = static_cast<int> (order.size());
    // If the current preset is not in the order, stepping starts from position 0: forward loads
    // the second entry, back loads the last.
    int position = 0;
    for (int i = 0; i < size; ++i)
        if (order[static_cast<size_t> (i)] == currentIndex)
        {
            position = i;
            break;
        }
    // Wraps at both ends. Adding size keeps the left side of % from going negative: with three
    // entries at position 0, back gives (0 - 1 + 3) % 3 = 2.
    const int next = direction < 0 ? (position - 1 + size) % size : (position + 1) % size;
    loadPresetAtIndex (order[static_cast<size_t> (next)]);
}

void PresetBrowser::showPresetMenu()
{
    auto menu = buildMenu (processor.getPresetManager().getPresetCatalog(), currentIndex);
    // The menu is asynchronous, so this component may be deleted while it is open; the safe
    // pointer then reads as null and the choice is dropped.
    juce::Component::SafePointer<PresetBrowser> safe (this);
    menu.showMenuAsync (juce::PopupMenu::Options()
                            .withTargetComponent (&nameLabel)
                            .withPreferredPopupDirection (juce::PopupMenu::Options::PopupDirection::downwards)
                            .withMinimumWidth (180),
                        [safe] (int id) {
                            if (safe != nullptr && id > 0)
                                safe->loadPresetAtIndex (id - 1);
                        });
}

// Only the index and the label follow the processor's preset here; nothing is loaded. An empty id
// or one absent from the catalogue leaves the display as it was.
void PresetBrowser::timerCallback()
{
    const auto id = processor.getPresetManager().getCurrentPresetId();
    if (id.isEmpty())
        return;
    const auto& catalogue = processor.getPresetManager().getPresetCatalog();
    // The usual case ends here, so the catalogue is searched only after a change.
    if (currentIndex >= 0 && static_cast<size_t> (currentIndex) < catalogue.size()
        && catalogue[static_cast<size_t> (currentIndex)].id == id)
        return;
    for (size_t i = 0; i < catalogue.size(); ++i)
        if (catalogue[i].id == id)
        {
            currentIndex = static_cast<int> (i);
            updateDisplay();
            return;
        }
}

void PresetBrowser::paint (juce::Graphics& g)
{
    const auto bounds = getLocalBounds().toFloat();
    g.setColour (DravoLookAndFeel::getKnobColour());
    g.fillRoundedRectangle (bounds, 1.5f);
    g.setColour (juce::Colour (0xff4a4a4a));
    g.drawRoundedRectangle (bounds, 1.5f, 1.0f);
}

void PresetBrowser::resized()
{
    auto area = getLocalBounds().reduced (2);
    // Each call cuts from what is left, so the order sets the layout: the second cut from the
    // right puts the menu button left of ">". A width of 300 leaves 212 for the name.
    prevButton.setBounds (area.removeFromLeft (28));
    nextButton.setBounds (area.removeFromRight (28));
    menuButton.setBounds (area.removeFromRight (28));
    nameLabel.setBounds (area);
}

void PresetBrowser::mouseDown (const juce::MouseEvent& e)
{
    // Clicks on this component's own border arrive here too and are ignored.
    if (e.originalComponent == &nameLabel)
        showPresetMenu();
}
