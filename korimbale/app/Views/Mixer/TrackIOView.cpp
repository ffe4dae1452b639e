/*
 * Shows a strip's input and output as two painted rows and lets the user change them through
 * pop-up menus. The mixer holds the routing: loadIOData reads the current values and the choices
 * from it, and a menu choice is written to it and then read back. A reload also follows another
 * track, a change of the audio devices or a strip state that differs from the values shown. The
 * loading flag keeps a reload from starting another through the strip's state.
 */
#include "TrackIOView.h"

#include "../Utils/Theme.h"

#include <algorithm>

namespace korimbale
{

namespace
{
void styleMenuButton (juce::TextButton& b)
{
    b.setColour (juce::TextButton::buttonColourId, theme::colours::controlBackground);
    b.setColour (juce::TextButton::buttonOnColourId, theme::colours::controlBackground);
    b.setColour (juce::ComboBox::outlineColourId, juce::Colours::transparentBlack);
}

// The names are UTF-8, while juce::String's constructor from a plain char pointer expects ASCII,
// so accented bus or device names need this decoding.
juce::String utf (const std::string& s) { return juce::String::fromUTF8 (s.c_str()); }
} // namespace

TrackIOView::TrackIOView (MixerViewModel& m, const Track& t) : mixer (m),
                                                               track (t)
{
    const auto id = juce::String (t.engineTrackId);
    setComponentID ("mixer.io." + id);
    inputButton.setComponentID ("mixer.io.inputMenu." + id);
    outputButton.setComponentID ("mixer.io.outputMenu." + id);
    for (auto* b : { &inputButton, &outputButton })
    {
        styleMenuButton (*b);
        // The buttons draw nothing of their own: the labels are painted over them.
        b->setAlpha (0.0f);
        // A button with an alpha of 0 is still visible to JUCE and takes clicks; setVisible
        // (false) would make the row dead.
        addAndMakeVisible (*b);
    }
    inputButton.onClick = [this] { showInputMenu(); };
    outputButton.onClick = [this] { showOutputMenu(); };
    deviceChanges = NotificationCenter::shared().addObserver (notifications::audioDeviceChanged, [this] (const Notification&) { loadIOData(); });
    loadIOData();
}

// The track is copied even when its id is the same, so that a changed type reaches the menus. The
// component ids and the routing are renewed only for another engine track.
void TrackIOView::setTrack (const Track& t)
{
    const bool other = t.engineTrackId != track.engineTrackId;
    track = t;
    if (other)
    {
        const auto id = juce::String (t.engineTrackId);
        setComponentID ("mixer.io." + id);
        inputButton.setComponentID ("mixer.io.inputMenu." + id);
        outputButton.setComponentID ("mixer.io.outputMenu." + id);
        loadIOData();
    }
}

// Looked up at each use instead of stored, so a strip that has moved is still addressed by its
// present position. Gives -1 when the mixer has no strip for the track.
std::int64_t TrackIOView::index() const { return mixer.stripIndexForEngineTrackId (track.engineTrackId).value_or (-1); }

// Ties this view to the strip object the mixer now has for the track. It runs at the start of each
// load, so a replaced strip is picked up then; the same strip with a live connection is left
// alone. The weak pointer does not keep a strip alive.
void TrackIOView::observeStrip()
{
    auto now = mixer.strip (track.engineTrackId);
    if (now == observed.lock() && stripState.isConnected())
        return;
    observed = now;
    // The routing shown is the strip model's: the header shows the same labels.
    stripState = now != nullptr ? now->state.onChange ([this] (const StripState& s) {
        // currentOutput holds no output as an empty string, so the strip's token is turned into
        // that form first. Compared raw, an unrouted track would seem changed at each state change
        // and reload for nothing.
        const auto output = s.output == TrackRouting::noOutput ? std::string() : s.output;
        if (! loading && (s.input != currentInput || output != currentOutput))
            loadIOData();
    })
                                : Connection {};
}

void TrackIOView::loadIOData()
{
    observeStrip();
    // Reading can change the strip's state and so call the observer above in the middle of this
    // method. The flag makes it ignore that call, and the setter restores the old value on
    // leaving.
    const juce::ScopedValueSetter<bool> reading (loading, true);
    const auto i = index();
    // Read through the mixer, which hands the text to the strip: the header shows the same.
    currentInput = mixer.getInputForTrack (i, false);
    currentOutput = mixer.getOutputForTrack (i, false);
    if (currentOutput == TrackRouting::noOutput)
        currentOutput.clear();
    availableInputs = mixer.getAvailableInputOptionsForTrack (i, false);
    availableOutputs = mixer.getAvailableOutputsForTrack (i, false);
    availableBusses = mixer.getBusList();
    // The mixer returns a label, but the menu ticks devices by selector, so the selector is found
    // from the label. A bus is its own selector and is tried first: a device labelled like a bus
    // resolves to the bus.
    if (currentInput.empty() || currentInput == "None")
        currentInputSelector.clear();
    else if (std::find (availableBusses.begin(), availableBusses.end(), currentInput) != availableBusses.end())
        currentInputSelector = currentInput;
    else if (const auto o = std::find_if (availableInputs.begin(), availableInputs.end(), [this] (const IOOption& x) { return x.label == currentInput; });
             o != availableInputs.end())
        currentInputSelector = o->selector;
    // The buttons have no text of their own, so the label painted for each is stored with it as a
    // property.
    inputButton.getProperties().set ("accessibilityValue", inputLabel());
    outputButton.getProperties().set ("accessibilityValue", outputLabel());
    repaint();
}

juce::String TrackIOView::inputLabel() const { return currentInput.empty() ? juce::String ("No Input") : utf (currentInput); }
juce::String TrackIOView::outputLabel() const { return currentOutput.empty() ? juce::String ("No Output") : utf (currentOutput); }

void TrackIOView::resized()
{
    // The rows need 50 points of height: 2 + 20 + 6 + 20 + 2. The input row lies at 2 to 22, the
    // output row at 28 to 48.
    auto area = getLocalBounds().reduced (2);
    inputButton.setBounds (area.removeFromTop (20));
    area.removeFromTop (6);
    outputButton.setBounds (area.removeFromTop (20));
}

void TrackIOView::paint (juce::Graphics& g)
{
    // Drawn in the buttons' bounds, so what is seen and what is clicked stay together. In a row 76
    // wide the text runs from 3 to 61 and the chevron takes 62 to 76.
    const auto row = [&g] (juce::Rectangle<int> r, const juce::String& text, bool set) {
        g.setColour (theme::colours::controlBackground);
        g.fillRoundedRectangle (r.toFloat(), 3.0f);
        g.setColour (set ? juce::Colours::white : theme::colours::secondaryLabel);
        g.setFont (theme::font (10.0f, theme::Weight::medium));
        g.drawText (text, r.reduced (3, 2).withTrimmedRight (12), juce::Justification::centredLeft, true);
        theme::drawSymbol (g, "chevron.down", r.removeFromRight (14).toFloat(), 10.0f, theme::colours::secondaryLabel);
    };
    row (inputButton.getBounds(), inputLabel(), ! currentInput.empty());
    row (outputButton.getBounds(), outputLabel(), ! currentOutput.empty());
}

void TrackIOView::showInputMenu()
{
    juce::PopupMenu menu;
    // The menu is shown asynchronously, so this view may be gone when an item is chosen; the safe
    // pointer is then null and the action does nothing.
    juce::Component::SafePointer<TrackIOView> self (this);
    const auto choose = [self] (std::string shown, std::string selector) {
        return [self, shown, selector] {
            if (self == nullptr)
                return;
            // This selector stands if loadIOData finds neither a bus nor a device with the label
            // the mixer returns.
            self->currentInputSelector = selector;
            self->mixer.setInputForTrack (self->index(), false, selector);
            // What the engine then holds, in the one label every view shows.
            self->loadIOData();
            juce::ignoreUnused (shown);
        };
    };
    menu.addItem (juce::PopupMenu::Item ("No Input").setTicked (currentInputSelector.empty()).setColour (theme::colours::secondaryLabel).setAction (choose ({}, {})));
    // Only audio and aux tracks are offered buses as input, and an empty list adds no submenu.
    if (! availableBusses.empty() && (track.type == TrackType::audio || track.type == TrackType::aux))
    {
        juce::PopupMenu buses;
        for (const auto& bus : availableBusses)
            buses.addItem (juce::PopupMenu::Item (utf (bus)).setTicked (currentInput == bus).setAction (choose (bus, bus)));
        menu.addSubMenu ("Bus", buses);
    }
    if (! availableInputs.empty())
    {
        juce::PopupMenu inputs;
        for (const auto& o : availableInputs)
            inputs.addItem (juce::PopupMenu::Item (utf (o.label)).setTicked (currentInputSelector == o.selector).setAction (choose (o.label, o.selector)));
        menu.addSubMenu ("Input", inputs);
    }
    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&inputButton));
}

void TrackIOView::showOutputMenu()
{
    juce::PopupMenu menu;
    juce::Component::SafePointer<TrackIOView> self (this);
    const auto choose = [self] (std::string value) {
        return [self, value] {
            if (self == nullptr)
                return;
            // "No Output" is the engine's disconnect: the track is heard nowhere.
            self->mixer.setOutputForTrack (self->index(), false, value);
            self->loadIOData();
        };
    };
    menu.addItem (juce::PopupMenu::Item ("No Output")
                      .setTicked (currentOutput.empty() || currentOutput == TrackRouting::noOutput)
                      .setColour (theme::colours::secondaryLabel)
                      .setAction (choose (TrackRouting::noOutput)));
    // An aux track is offered no bus as output, though it may take one as input.
    if (! availableBusses.empty() && track.type != TrackType::aux)
    {
        juce::PopupMenu buses;
        for (const auto& bus : availableBusses)
            buses.addItem (juce::PopupMenu::Item (utf (bus)).setTicked (currentOutput == bus).setAction (choose (bus)));
        menu.addSubMenu ("Bus", buses);
    }
    if (! availableOutputs.empty())
    {
        juce::PopupMenu outputs;
        for (const auto& o : availableOutputs)
            outputs.addItem (juce::PopupMenu::Item (utf (o)).setTicked (currentOutput == o).setAction (choose (o)));
        menu.addSubMenu ("Output", outputs);
    }
    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&outputButton));
}

} // namespace korimbale
