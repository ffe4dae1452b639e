/*
 * Shows the MIDI inputs as switches and the key commands as a read-only table. The MIDI page keeps
 * no device state: changes to the view model's device list or its enabled set lead to `rebuild`,
 * which throws the switches away and makes new ones, and a click goes to the view model before the
 * switches are made again. The key page creates its labels once and uses one routine both to
 * measure and to place them.
 */
#include "MidiSettingsView.h"

#include "../../Layout/Settings/KeyCommandCards.h"

namespace korimbale
{
using settingsui::secondary;
using settingsui::styleLabel;
using settingsui::text;
using theme::Weight;

MidiSettingsView::MidiSettingsView (SettingsViewModel& model) : vm (model)
{
    setComponentID ("settings.midi");
    title.setText ("MIDI Input Devices", juce::dontSendNotification);
    styleLabel (title, 16.0f, Weight::semibold);
    empty.setComponentID ("settings.midi.empty");
    empty.setText ("No MIDI devices found", juce::dontSendNotification);
    styleLabel (empty, 13.0f, Weight::regular, secondary);
    empty.setJustificationType (juce::Justification::centred);
    refreshButton.setComponentID ("settings.midi.refresh");
    refreshButton.onClick = [this] { vm.refreshMidiDevices(); };
    for (auto* c : std::initializer_list<juce::Component*> { &title, &empty, &refreshButton, &divider })
        addAndMakeVisible (*c);
    // The list decides which switches exist and the enabled set decides which are on; either
    // change rebuilds them all.
    listChanges = vm.availableMidiDevices.onChange ([this] (const auto&) { rebuild(); });
    enabledChanges = vm.enabledMidiDevices.onChange ([this] (const auto&) { rebuild(); });
    rebuild();
}

// Destroying a JUCE component takes it out of its parent, so clearing the vector also removes the
// old switches from the page. It must therefore not run inside a switch's own click.
void MidiSettingsView::rebuild()
{
    devices.clear();
    int n = 0;
    for (const auto& name : vm.availableMidiDevices.get())
    {
        auto toggle = std::make_unique<juce::ToggleButton> (text (name));
        // The number is the position in the list, from 0, so a device's id can change when the
        // list does.
        toggle->setComponentID ("settings.midi.device." + juce::String (n++));
        toggle->getProperties().set ("accessibilityValue", text (name));
        toggle->setToggleState (vm.enabledMidiDevices->count (name) > 0, juce::dontSendNotification);
        // The switch asks; it then shows whatever the engine holds.
        toggle->onClick = [this, name] {
            // Changing the set can call `rebuild`, which deletes the switch whose `onClick` is
            // still running, so the work waits for the message loop. The page itself may be gone
            // by then, hence the safe pointer, and `name` is copied because the switch and the
            // list entry may be gone too.
            juce::MessageManager::callAsync ([safe = juce::Component::SafePointer<MidiSettingsView> (this), name] {
                if (safe != nullptr)
                {
                    safe->vm.toggleMidiDevice (name);
                    // The click has already flipped the switch, so it is rebuilt even if the
                    // enabled set stayed as it was.
                    safe->rebuild();
                }
            });
        };
        addAndMakeVisible (*toggle);
        devices.push_back (std::move (toggle));
    }
    empty.setVisible (devices.empty());
    // The number of switches sets the page's height, so the parent lays out first; the call after
    // it covers the case where the size stays the same.
    if (auto* parent = getParentComponent())
        parent->resized();
    resized();
}

// Three devices need 24 + 16 + (16 + 84) + 30 + 1 = 171, and an empty list needs 127. `resized`
// uses the same distances.
int MidiSettingsView::heightForWidth (int)
{
    return 24 + 16 + (devices.empty() ? 56 : 16 + (int) devices.size() * 28) + 30 + 1;
}

void MidiSettingsView::resized()
{
    auto area = getLocalBounds();
    auto top = area.removeFromTop (24);
    refreshButton.setBounds (top.removeFromRight (130).withSizeKeepingCentre (130, 24));
    title.setBounds (top);
    area.removeFromTop (16);
    if (devices.empty())
        empty.setBounds (area.removeFromTop (56).reduced (0, 20));
    else
    {
        area.removeFromTop (8);
        for (auto& d : devices)
            d->setBounds (area.removeFromTop (28).reduced (0, 2).withWidth (juce::jmin (area.getWidth(), 520)));
        area.removeFromTop (8);
    }
    area.removeFromTop (30);
    divider.setBounds (area.removeFromTop (1));
}

//==============================================================================
KeyboardShortcutsView::KeyboardShortcutsView()
{
    setComponentID ("settings.keys.commands");
    int sectionIndex = 0;
    for (const auto& section : KeyCommandCards::sections())
    {
        Card card;
        card.title = std::make_unique<juce::Label>();
        card.title->setText (text (section.title), juce::dontSendNotification);
        card.title->setComponentID ("settings.keyCommands.section." + juce::String (sectionIndex));
        styleLabel (*card.title, 16.0f, Weight::semibold);
        addAndMakeVisible (*card.title);
        int rowIndex = 0;
        for (const auto& row : section.rows)
        {
            auto keys = std::make_unique<juce::Label>();
            keys->setText (text (row.keys), juce::dontSendNotification);
            // The second row of the first section gets "settings.keyCommands.0.1.keys".
            keys->setComponentID ("settings.keyCommands." + juce::String (sectionIndex) + "." + juce::String (rowIndex) + ".keys");
            styleLabel (*keys, 13.0f, Weight::regular, secondary);
            // `styleLabel` sets a font of its own, so the monospaced one must come after it.
            keys->setFont (juce::Font (juce::Font::getDefaultMonospacedFontName(), 15.0f, juce::Font::plain));
            auto action = std::make_unique<juce::Label>();
            action->setText (text (row.action), juce::dontSendNotification);
            action->setComponentID ("settings.keyCommands." + juce::String (sectionIndex) + "." + juce::String (rowIndex) + ".action");
            styleLabel (*action, 13.0f);
            addAndMakeVisible (*keys);
            addAndMakeVisible (*action);
            card.rows.emplace_back (std::move (keys), std::move (action));
            ++rowIndex;
        }
        cards.push_back (std::move (card));
        // A divider follows each section but the last, so `dividers[i]` belongs below `cards[i]`.
        if (sectionIndex + 1 < (int) KeyCommandCards::sections().size())
            addAndMakeVisible (*dividers.emplace_back (std::make_unique<settingsui::Divider>()));
        ++sectionIndex;
    }
}

// Walks down the cards and returns the height used; components move only if `place` is true.
// Measuring and placing share this walk so that they cannot disagree.
int KeyboardShortcutsView::layOut (int width, bool place)
{
    int y = 0;
    for (std::size_t i = 0; i < cards.size(); ++i)
    {
        if (place)
            cards[i].title->setBounds (0, y, width, 22);
        y += 22 + 12;
        for (std::size_t r = 0; r < cards[i].rows.size(); ++r)
        {
            auto& [keys, action] = cards[i].rows[r];
            // Keys take 120 and the gap 16, so at width 400 the action gets 264, starting at 136.
            // Below 176 it stays 40 wide and runs past the edge.
            const auto actionWidth = juce::jmax (40, width - 120 - 16);
            // A long action wraps under itself; the row grows from its top.
            const auto h = juce::jmax (18, settingsui::wrappedHeight (action->getText(), action->getFont(), actionWidth)) + 4;
            if (place)
            {
                keys->setBounds (0, y + 2, 120, 18);
                action->setBounds (136, y + 2, actionWidth, h - 4);
            }
            // An action 36 high makes a row of 40, with 2 above and below the text; 8 more
            // separate it from the next row, but not after the last.
            y += h + (r + 1 < cards[i].rows.size() ? 8 : 0);
        }
        if (i < dividers.size())
        {
            y += 30;
            if (place)
                dividers[i]->setBounds (0, y, width, 1);
            y += 1 + 30;
        }
    }
    return y;
}

int KeyboardShortcutsView::heightForWidth (int width)
{
    return layOut (width, false);
}

void KeyboardShortcutsView::resized()
{
    layOut (getWidth(), true);
}

} // namespace korimbale
