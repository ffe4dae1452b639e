/*
 * Shows the audio devices, channels, sample rate and buffer size, and hands the person's choices
 * to the settings view model. The menus do not keep a choice themselves: their handlers call the
 * view model, and refresh() reads back what it holds. Changes reported by the view model are
 * bundled into one refresh posted to the message thread. Device watching is tied to the tab being
 * shown, from tabShown() to tabHidden() or destruction. A refresh that finds channels rebuilds the
 * whole channel table, so its rows are short-lived.
 */
#include "AudioSettingsView.h"

#include "../Utils/PaintedButton.h"

namespace korimbale
{
namespace
{
using settingsui::secondary;
using settingsui::styleLabel;
using settingsui::text;
using theme::Weight;

// Shared by the table's heightNeeded() and resized(), which must agree; a row takes 28 with its
// spacing.
constexpr int rowHeight = 22, rowSpacing = 6, headerHeight = 16;

/** One channel: its name, its direction, its default marker and the menu of
    its stereo pair. */
class ChannelRow final : public juce::Component
{
public:
    // Keeps a copy of the channel as it was when the row was built. The row is not updated later;
    // a change shows when the table is rebuilt. Without a callback the row has no menu.
    ChannelRow (const AudioChannelInfo& c, std::function<void (bool)> onSetStereoPair) : channel (c),
                                                                                         setStereoPair (std::move (onSetStereoPair))
    {
        setComponentID ("settings.audio.channel." + text (c.id));
        name.setText (text (c.name), juce::dontSendNotification);
        styleLabel (name, 12.0f);
        name.setJustificationType (juce::Justification::centredLeft);
        type.setText (c.direction == AudioChannelInfo::Direction::output ? "Output" : "Input", juce::dontSendNotification);
        styleLabel (type, 12.0f, Weight::regular, secondary);
        type.setJustificationType (juce::Justification::centredLeft);
        const bool output = c.direction == AudioChannelInfo::Direction::output;
        // Being the default is tested first, so a channel that is the default and could also be
        // set as such is shown as the default. A channel that is neither gets an empty marker.
        marker.setText (c.isDefault ? (output ? "Default wave output" : "Default wave input") : c.canSetDefault ? "(Set as default)"
                                                                                                                : "",
                        juce::dontSendNotification);
        styleLabel (marker, 12.0f, Weight::regular, c.isDefault ? theme::colours::accent : secondary);
        marker.setJustificationType (juce::Justification::centredLeft);
        for (auto* l : { &name, &type, &marker })
            addAndMakeVisible (*l);
        if (setStereoPair)
        {
            menu = std::make_unique<PaintedButton> ("settings.audio.channel." + text (c.id) + ".menu", "Channel options",
                                                    [] (juce::Graphics& g, juce::Rectangle<float> area, bool highlighted, bool) {
                                                        theme::drawSymbol (g, "ellipsis.circle", area, 15.0f,
                                                                           highlighted ? juce::Colours::white : secondary);
                                                    });
            menu->getProperties().set ("accessibilityValue", c.isStereoPair == true ? "stereo pair" : "single");
            menu->onClick = [this] { showMenu(); };
            addAndMakeVisible (*menu);
        }
    }

    void resized() override
    {
        // The widths 180, 10, 70 and 10 repeat those of the table's header, which keeps the
        // columns under their titles. The menu is taken from the right before the marker gets the
        // rest.
        auto area = getLocalBounds();
        name.setBounds (area.removeFromLeft (180));
        area.removeFromLeft (10);
        type.setBounds (area.removeFromLeft (70));
        area.removeFromLeft (10);
        if (menu != nullptr)
            menu->setBounds (area.removeFromRight (18).withSizeKeepingCentre (18, 18));
        marker.setBounds (area);
    }

private:
    void showMenu()
    {
        // The state at the moment of opening decides both the tick and the result: choosing the
        // item asks for the opposite.
        const bool paired = channel.isStereoPair == true;
        juce::PopupMenu popup;
        popup.addItem (1, "Treat as Stereo Channel Pair", true, paired);
        // The menu returns at once and answers later, and by then a rebuild may have deleted this
        // row, hence the SafePointer and the copied flag. Dismissing the menu gives 0, which
        // changes nothing.
        popup.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (menu.get()),
                             [safe = juce::Component::SafePointer<ChannelRow> (this), paired] (int chosen) {
                                 if (chosen == 1 && safe != nullptr && safe->setStereoPair)
                                     safe->setStereoPair (! paired);
                             });
    }

    AudioChannelInfo channel;
    std::function<void (bool)> setStereoPair;
    juce::Label name, type, marker;
    std::unique_ptr<PaintedButton> menu;
};
} // namespace

/** The header, a rule, then the output rows and the input rows, on a faint
    rounded panel. */
class AudioSettingsView::ChannelTable final : public juce::Component
{
public:
    explicit ChannelTable (SettingsViewModel& model) : vm (model)
    {
        setComponentID ("settings.audio.channels");
        for (const auto& [label, title] :
             { std::pair<juce::Label*, const char*> { &nameHeader, "Name" }, { &typeHeader, "Type" }, { &defaultHeader, "Default" } })
        {
            label->setText (title, juce::dontSendNotification);
            styleLabel (*label, 12.0f, Weight::medium, secondary);
            label->setJustificationType (juce::Justification::centredLeft);
            addAndMakeVisible (*label);
        }
        addAndMakeVisible (rule);
    }

    // Replaces the rows instead of matching old ones to new. Deleting a row also takes it out of
    // this component, so clearing the vector is enough. Outputs come first, then inputs.
    void rebuild()
    {
        rows.clear();
        // The callback takes its own copy of the channel, because the loop's reference does not
        // last as long as the row.
        for (const auto& c : vm.displayAudioOutputChannels())
            rows.push_back (std::make_unique<ChannelRow> (c, [this, c] (bool on) { vm.setTreatOutputChannelAsStereoPair (c, on); }));
        for (const auto& c : vm.displayAudioInputChannels())
            rows.push_back (std::make_unique<ChannelRow> (c, [this, c] (bool on) { vm.setTreatInputChannelAsStereoPair (c, on); }));
        for (auto& r : rows)
            addAndMakeVisible (*r);
        // The table's bounds may be unchanged, in which case nothing else would place the new
        // rows.
        resized();
    }

    // The 6 at either end is the vertical inset in resized(). The total is 35 plus 28 a row, so
    // four channels need 147.
    int heightNeeded() const { return 6 + headerHeight + rowSpacing + 1 + (int) rows.size() * (rowHeight + rowSpacing) + 6; }

    void paint (juce::Graphics& g) override
    {
        g.setColour (secondary.withAlpha (0.06f));
        g.fillRoundedRectangle (getLocalBounds().toFloat(), 8.0f);
    }

    void resized() override
    {
        auto area = getLocalBounds().reduced (8, 6);
        auto header = area.removeFromTop (headerHeight);
        nameHeader.setBounds (header.removeFromLeft (180));
        header.removeFromLeft (10);
        typeHeader.setBounds (header.removeFromLeft (70));
        header.removeFromLeft (10);
        defaultHeader.setBounds (header);
        area.removeFromTop (rowSpacing);
        rule.setBounds (area.removeFromTop (1));
        for (auto& r : rows)
        {
            area.removeFromTop (rowSpacing);
            r->setBounds (area.removeFromTop (rowHeight));
        }
    }

private:
    SettingsViewModel& vm;
    juce::Label nameHeader, typeHeader, defaultHeader;
    settingsui::Divider rule;
    std::vector<std::unique_ptr<ChannelRow>> rows;
};

AudioSettingsView::AudioSettingsView (SettingsViewModel& model) : vm (model),
                                                                  table (std::make_unique<ChannelTable> (model))
{
    setComponentID ("settings.audio");
    for (const auto& [label, title] : { std::pair<juce::Label*, const char*> { &devicesTitle, "Audio Devices" },
                                        { &channelsTitle, "Channels" },
                                        { &formatTitle, "Sample Rate & Buffer Size" } })
    {
        label->setText (title, juce::dontSendNotification);
        styleLabel (*label, 16.0f, Weight::semibold);
        addAndMakeVisible (*label);
    }
    noChannels.setComponentID ("settings.audio.noChannels");
    noChannels.setText ("No channel information available", juce::dontSendNotification);
    styleLabel (noChannels, 13.0f, Weight::regular, secondary);
    addChildComponent (noChannels);
    refreshButton.setComponentID ("settings.audio.refresh");
    refreshButton.onClick = [this] { vm.refreshAudioDevices(); };
    addAndMakeVisible (refreshButton);
    for (auto* row : { &inputRow, &outputRow, &rateRow, &bufferRow })
        addAndMakeVisible (*row);
    addAndMakeVisible (divider);
    // The table and the line that replaces it both start hidden; refresh() shows one of them.
    addChildComponent (*table);

    // The menus pass the person's choice on; what they show comes back from
    // the view model, as the engine took it.
    inputMenu.onChoose = [this] (const juce::String& v) { vm.setAudioInputDevice (v.toStdString()); };
    outputMenu.onChoose = [this] (const juce::String& v) { vm.setAudioOutputDevice (v.toStdString()); };
    rateMenu.onChoose = [this] (const juce::String& v) { vm.setSampleRate (v.getLargeIntValue()); };
    bufferMenu.onChoose = [this] (const juce::String& v) { vm.setBufferSize (v.getLargeIntValue()); };
    // One action can report several changes, so the first posts a refresh and the rest are covered
    // by it. Posting also means that a row's menu callback, which may set off such a change, has
    // returned before the rebuild deletes that row.
    changes = vm.changed.connect ([this] {
        if (! pending)
        {
            pending = true;
            // The view may be gone by the time the message arrives, so it is reached through a
            // SafePointer.
            juce::MessageManager::callAsync ([safe = juce::Component::SafePointer<AudioSettingsView> (this)] {
                if (safe != nullptr)
                {
                    // Cleared before refreshing, so that a change reported during the refresh
                    // posts another one instead of being lost.
                    safe->pending = false;
                    safe->refresh();
                }
            });
        }
    });
    refresh();
}

AudioSettingsView::~AudioSettingsView()
{
    // Ends the device watching if the view is destroyed while shown; after an earlier tabHidden()
    // this does nothing.
    tabHidden();
}

void AudioSettingsView::tabShown()
{
    shown = true;
    vm.startAudioDeviceChangedCallback();
    // The lists are loaded when one of the four is empty; otherwise what the view model already
    // holds is shown again.
    if (vm.availableAudioInputDevices->empty() || vm.availableAudioOutputDevices->empty() || vm.availableSampleRates->empty()
        || vm.availableBufferSizes->empty())
        vm.loadAudioDevices();
    // Both directions must be empty before channels are loaded, since a device with only inputs or
    // only outputs is a normal case.
    if (vm.availableAudioInputChannels->empty() && vm.availableAudioOutputChannels->empty())
        vm.loadAudioChannels();
    refresh();
}

void AudioSettingsView::tabHidden()
{
    // Reads and clears the flag in one step, so a start is matched by a single stop even when
    // hiding is followed by the destructor.
    if (std::exchange (shown, false))
        vm.stopAudioDeviceChangedCallback();
}

void AudioSettingsView::refresh()
{
    // Builds pairs of shown title and value, the same text for devices. An empty list becomes a
    // single "No Device" entry, so the menu has something to show.
    const auto names = [] (const std::vector<std::string>& list) {
        std::vector<std::pair<juce::String, juce::String>> items;
        for (const auto& n : list)
            items.emplace_back (text (n), text (n));
        if (items.empty())
            items.emplace_back ("No Device", "No Device");
        return items;
    };
    // Here title and value differ: 48000 gives "48000 Hz" and "48000", and the plain number is
    // what the handlers can parse. An empty list offers the given fallback alone.
    const auto numbers = [] (const std::vector<std::int64_t>& list, const char* unit, std::int64_t whenEmpty) {
        std::vector<std::pair<juce::String, juce::String>> items;
        for (const auto v : list)
            items.emplace_back (juce::String (v) + unit, juce::String (v));
        if (items.empty())
            items.emplace_back (juce::String (whenEmpty) + unit, juce::String (whenEmpty));
        return items;
    };
    inputMenu.setItems (names (vm.availableAudioInputDevices.get()));
    inputMenu.showSelection (text (vm.audioInputDevice.get()), text (vm.audioInputDevice.get()));
    outputMenu.setItems (names (vm.availableAudioOutputDevices.get()));
    outputMenu.showSelection (text (vm.audioOutputDevice.get()), text (vm.audioOutputDevice.get()));
    rateMenu.setItems (numbers (vm.availableSampleRates.get(), " Hz", 44100));
    // Takes the value first and the title second, the reverse of the pairs in the item lists.
    rateMenu.showSelection (juce::String (vm.sampleRate.get()), juce::String (vm.sampleRate.get()) + " Hz");
    bufferMenu.setItems (numbers (vm.availableBufferSizes.get(), " Samples", 512));
    bufferMenu.showSelection (juce::String (vm.bufferSize.get()), juce::String (vm.bufferSize.get()) + " Samples");
    const bool anyChannels = ! vm.availableAudioInputChannels->empty() || ! vm.availableAudioOutputChannels->empty();
    noChannels.setVisible (! anyChannels);
    // heightForWidth() and resized() read this visibility to choose between table and text, so it
    // is set before the layout below.
    table->setVisible (anyChannels);
    // The rows must exist before the parent lays out, because the table's height is counted from
    // them.
    if (anyChannels)
        table->rebuild();
    if (auto* parent = getParentComponent())
        parent->resized();
    resized();
}

int AudioSettingsView::heightForWidth (int)
{
    // isVisible() gives the table's own flag whatever its parents do, so the height is right even
    // while the tab is hidden.
    const bool anyChannels = table->isVisible();
    // Mirrors resized(): 231 of fixed titles and gaps, the four menu rows, and the table or 20 for
    // the text. With four channels that is 378 plus the menu rows, without channels 251.
    return 24 + 16 + inputRow.heightNeeded() + 12 + outputRow.heightNeeded() + 30 + 24 + 12 + (anyChannels ? table->heightNeeded() : 20) + 30 + 1 + 30 + 24
           + 16 + rateRow.heightNeeded() + 12 + bufferRow.heightNeeded();
}

void AudioSettingsView::resized()
{
    auto area = getLocalBounds();
    auto titleRow = area.removeFromTop (24);
    // Taken from the title's line first, so the title gets the remaining width and cannot run
    // under the button.
    refreshButton.setBounds (titleRow.removeFromRight (80).withSizeKeepingCentre (80, 24));
    devicesTitle.setBounds (titleRow);
    area.removeFromTop (16);
    inputRow.setBounds (area.removeFromTop (inputRow.heightNeeded()));
    area.removeFromTop (12);
    outputRow.setBounds (area.removeFromTop (outputRow.heightNeeded()));
    area.removeFromTop (30);
    channelsTitle.setBounds (area.removeFromTop (24));
    area.removeFromTop (12);
    // The same test as in heightForWidth(); if they differed, everything from here down would be
    // shifted against the reserved height.
    if (table->isVisible())
        table->setBounds (area.removeFromTop (table->heightNeeded()));
    else
        noChannels.setBounds (area.removeFromTop (20));
    area.removeFromTop (30);
    divider.setBounds (area.removeFromTop (1));
    area.removeFromTop (30);
    formatTitle.setBounds (area.removeFromTop (24));
    area.removeFromTop (16);
    rateRow.setBounds (area.removeFromTop (rateRow.heightNeeded()));
    area.removeFromTop (12);
    bufferRow.setBounds (area.removeFromTop (bufferRow.heightNeeded()));
}

} // namespace korimbale
