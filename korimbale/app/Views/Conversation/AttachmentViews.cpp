/*
 * Builds the cards that sit under a conversation message: a MIDI clip preview, a grid of plug-in
 * choices and a scrolling list of actions. The preview asks for its drag file when it is really on
 * screen, and a mouse drag is ignored until that file is there. A click in the plug-in grid goes
 * out through a callback, and the grid changes its look when setSelected is called. All sizes are
 * fixed pixel sums, so the painted text and the child bounds must be changed together.
 */
#include "AttachmentViews.h"

#include "../../Assistant/AIModels.h"
#include "../../Platform/Analytics.h"
#include "../../Services/SessionDirectoryManager.h"
#include "../../Utils/Log.h"

namespace korimbale
{
using namespace AssistantPanelRules;

// Built on the first call and shared from then on, so each card that takes the default argument
// works with the same set of files.
AssistantPanelRules::MidiDragFiles& sharedMidiDragFiles()
{
    static MidiDragFiles files (SessionDirectoryManager::korimbaleRoot().getChildFile ("MIDI"));
    return files;
}

// The roll is made from the member notes, not from the parameter, which has been moved from by
// then. This relies on notes being declared before roll in the class.
MidiPreviewView::MidiPreviewView (std::string id, std::vector<MidiNote> n, double length, std::optional<std::string> desc,
                                  std::optional<std::string> trackColour, juce::String idPrefix, MidiDragFiles& f)
    : messageId (std::move (id)),
      notes (std::move (n)),
      clipLength (length),
      description (std::move (desc)),
      colour (theme::srgb (0.45f, 0.45f, 0.45f)),
      files (f),
      roll (notes, static_cast<float> (length))
{
    setComponentID (idPrefix);
    // The neutral grey set above stays when there is no track colour or its hex text does not
    // parse.
    if (trackColour.has_value())
        if (const auto argb = argbFromHexColour (*trackColour))
            colour = juce::Colour (*argb);
    addAndMakeVisible (roll);
    // Setting the size also runs resized(), which places the roll.
    setSize (previewWidth, height);
    setTitle (utf8 (description.value_or ("MIDI Clip")));
}

juce::String MidiPreviewView::summary() const { return utf8 (midiSummaryText (notes.size(), clipLength)); }

void MidiPreviewView::paint (juce::Graphics& g)
{
    const juce::Rectangle<float> clip (0, 0, previewWidth, clipHeight);
    g.setColour (colour);
    g.fillRoundedRectangle (clip, 6.0f);
    g.setColour (colour.withMultipliedAlpha (0.85f));
    g.fillRect (clip.withHeight (headerHeight));
    g.setColour (juce::Colours::black);
    g.setFont (panelstyle::caption2());
    g.drawText (utf8 (description.value_or ("MIDI Clip")), juce::Rectangle<int> (8, 2, previewWidth - 16, headerHeight - 4),
                juce::Justification::centredLeft, true);
    // The summary starts 4 px under the clip and is 14 px high, so it ends at 78 of the card's 80
    // px.
    auto line = juce::Rectangle<float> (0, clipHeight + 4, previewWidth, 14);
    theme::drawSymbol (g, "music.note", line.removeFromLeft (12), 10.0f, panelstyle::secondary);
    line.removeFromLeft (6);
    g.setColour (panelstyle::secondary);
    g.setFont (panelstyle::caption2());
    g.drawText (summary(), line, juce::Justification::centredLeft, true);
}

void MidiPreviewView::resized() { roll.setBounds (0, headerHeight, previewWidth, clipHeight - headerHeight); }

// Showing depends on the card's own visibility as well as on its parents', so both notifications
// lead to the same check.
void MidiPreviewView::visibilityChanged() { parentHierarchyChanged(); }

void MidiPreviewView::parentHierarchyChanged()
{
    // An empty tempFile also means that an earlier attempt gave no file, so the next notification
    // while showing tries again.
    if (isShowing() && ! tempFile.has_value())
        createTempFile();
}

void MidiPreviewView::createTempFile()
{
    tempFile = files.fileFor (messageId, notes, clipLength, description);
    getProperties().set ("accessibilityValue", tempFile.has_value() ? tempFile->getFullPathName() : juce::String());
}

// The drag starts after 6 px of movement, so a plain click does nothing. The dragging flag stops
// the further mouse moves of the same gesture from starting a second external drag.
void MidiPreviewView::mouseDrag (const juce::MouseEvent& e)
{
    // Draggable only once its file exists.
    if (dragging || ! tempFile.has_value() || e.getDistanceFromDragStart() < 6)
        return;
    dragging = true;
    // The false argument says that the receiver may not move the file away, since the card goes on
    // offering the same path.
    juce::DragAndDropContainer::performExternalDragDropOfFiles ({ tempFile->getFullPathName() }, false, this,
                                                                [self = juce::Component::SafePointer<MidiPreviewView> (this)] {
                                                                    // The card can be deleted while the external drag is
                                                                    // still running, so the callback goes through a
                                                                    // SafePointer before it clears the flag.
                                                                    if (self != nullptr)
                                                                        self->dragging = false;
                                                                });
}

// One cell of the grid. It holds its own copy of the option and a chosen flag that setSelected
// writes; painting reads both.
class PluginSelectionButtons::OptionButton final : public juce::Button
{
public:
    // The base class is initialised before the members, so the display name is read before c is
    // moved into choice.
    OptionButton (PluginOption c) : juce::Button (utf8 (c.displayName)),
                                    choice (std::move (c))
    {
        setTitle (utf8 (choice.displayName));
    }

    void paintButton (juce::Graphics& g, bool, bool down) override
    {
        const auto box = getLocalBounds().toFloat().reduced (0.75f);
        g.setColour (theme::srgb (0.2f, 0.2f, 0.22f).withAlpha (down ? 0.85f : 1.0f));
        g.fillRoundedRectangle (box, 8.0f);
        g.setColour (juce::Colours::white.withAlpha (down ? 0.18f : 0.10f));
        g.drawRoundedRectangle (box, 8.0f, 1.0f);
        // The 47 px cell is used up exactly: 8 of margin, 14 for the name, 4 of gap, 13 for the
        // track and 8 of margin.
        auto text = getLocalBounds().reduced (12, 8);
        g.setColour (juce::Colours::white);
        g.setFont (panelstyle::caption (theme::Weight::medium));
        g.drawText (utf8 (choice.displayName), text.removeFromTop (14), juce::Justification::centredLeft, true);
        text.removeFromTop (4);
        g.setColour (juce::Colours::white.withAlpha (0.8f));
        g.setFont (panelstyle::caption2());
        g.drawText ("Track " + utf8 (choice.trackIdentifier), text.removeFromTop (13), juce::Justification::centredLeft, true);
        if (chosen)
        {
            theme::drawSymbol (g, "checkmark.circle.fill", juce::Rectangle<float> (static_cast<float> (getWidth()) - 10 - 16, 8, 16, 16), 14.0f,
                               panelstyle::selectionBlue);
            g.setColour (panelstyle::selectionBlue.withAlpha (0.55f));
            g.drawRoundedRectangle (box, 8.0f, 1.5f);
        }
    }

    PluginOption choice;
    bool chosen = false;
};

PluginSelectionButtons::PluginSelectionButtons (std::vector<PluginOption> o, std::optional<juce::Uuid> s,
                                                std::function<void (const PluginOption&)> callback, juce::String idPrefix)
    : options (std::move (o)),
      onPluginSelected (std::move (callback))
{
    setComponentID (idPrefix);
    for (std::size_t i = 0; i < options.size(); ++i)
    {
        auto button = std::make_unique<OptionButton> (options[i]);
        button->setComponentID (idPrefix + ".option." + juce::String (static_cast<int> (i)));
        // The index stays valid because options is not changed after construction, and the buttons
        // are owned by this object.
        button->onClick = [this, i] { select (options[i]); };
        addAndMakeVisible (*button);
        buttons.push_back (std::move (button));
    }
    // Comes last because it walks the buttons, which must all exist to receive their mark and
    // enabled state.
    setSelected (std::move (s));
}

PluginSelectionButtons::~PluginSelectionButtons() = default;

// Passing no id clears the mark and enables every button again.
void PluginSelectionButtons::setSelected (std::optional<juce::Uuid> s)
{
    selected = std::move (s);
    for (auto& b : buttons)
    {
        b->chosen = selected.has_value() && *selected == b->choice.id;
        // One choice per message: after it every button is off.
        b->setEnabled (! selected.has_value());
        b->getProperties().set ("accessibilityValue", b->chosen ? "chosen" : "");
        b->repaint();
    }
}

// Logs and reports the choice, then hands it to the callback. It does not mark or disable anything
// itself; that happens when setSelected is called with the option's id.
void PluginSelectionButtons::select (const PluginOption& option)
{
    logLine (juce::String::fromUTF8 ("\xf0\x9f\x94\x8c User selected plugin: ") + utf8 (option.name) + " for track " + utf8 (option.trackIdentifier));
    json::OrderedJson properties;
    properties["plugin_name"] = option.name;
    properties["track_index"] = -1;
    Analytics::shared().track ("plugin_selected", properties);
    if (onPluginSelected)
        onPluginSelected (option);
}

// The width is ignored because rows have a fixed height. Three options make two rows: 30 for the
// heading, 2 * 47 for the cells and 8 between them give 132. With no options the jmax keeps the
// gap term from going negative, and the result is 30.
int PluginSelectionButtons::heightForWidth (int) const
{
    const auto rowCount = static_cast<int> ((buttons.size() + 1) / 2);
    return 8 + 14 + 8 + rowCount * 47 + juce::jmax (0, rowCount - 1) * 8;
}

void PluginSelectionButtons::paint (juce::Graphics& g)
{
    g.setColour (panelstyle::secondary);
    g.setFont (panelstyle::caption (theme::Weight::medium));
    g.drawText ("Select a plugin:", juce::Rectangle<int> (0, 8, getWidth(), 14), juce::Justification::centredLeft, true);
}

void PluginSelectionButtons::resized()
{
    // At a width of 300 each column is 146 wide. Option 3 then falls in row 1, column 1, at x 154
    // and y 85. These offsets must agree with heightForWidth.
    const int columnWidth = (getWidth() - 8) / 2;
    for (std::size_t i = 0; i < buttons.size(); ++i)
    {
        const auto row = static_cast<int> (i / 2), column = static_cast<int> (i % 2);
        buttons[i]->setBounds (column * (columnWidth + 8), 8 + 14 + 8 + row * (47 + 8), columnWidth, 47);
    }
}

AvailableActionsPopover::AvailableActionsPopover()
{
    setComponentID ("assistant.actions");
    setSize (width, height);
    for (const auto type : AIAction::allTypes())
    {
        auto* label = labels.add (new juce::Label());
        const auto raw = utf8 (AIAction::rawValue (type));
        label->setComponentID ("assistant.actions.row." + raw);
        label->setText (utf8 (actionRowLabel (AIAction::rawValue (type))), juce::dontSendNotification);
        label->setFont (panelstyle::body());
        label->setColour (juce::Label::textColourId, panelstyle::primary);
        label->setBorderSize ({});
        rows.addAndMakeVisible (label);
    }
    // The false argument leaves ownership of rows with this object; the viewport must not delete a
    // member.
    viewport.setViewedComponent (&rows, false);
    viewport.setScrollBarsShown (true, false);
    addAndMakeVisible (viewport);
    // The setSize call above ran the layout while there were no labels yet, and the size does not
    // change again, so the layout is run by hand.
    resized();
}

AvailableActionsPopover::~AvailableActionsPopover() = default;

juce::StringArray AvailableActionsPopover::rowLabels() const
{
    juce::StringArray out;
    for (auto* l : labels)
        out.add (l->getText());
    return out;
}

void AvailableActionsPopover::paint (juce::Graphics& g)
{
    g.fillAll (panelstyle::popoverBackground);
    g.setColour (panelstyle::primary);
    g.setFont (panelstyle::headline());
    g.drawText ("Available actions", juce::Rectangle<int> (14, 14, width - 28, 17), juce::Justification::centredLeft, false);
    g.setColour (panelstyle::separator);
    g.fillRect (14, 14 + 17 + 10, width - 28, 1);
}

void AvailableActionsPopover::resized()
{
    // Repeats the heights that paint() uses for the title and the separator, plus a 10 px gap, so
    // the list starts at 52.
    const int top = 14 + 17 + 10 + 1 + 10;
    viewport.setBounds (14, top, width - 28, height - top - 14);
    const int rowHeight = 17;
    // Rows repeat every 23 px and the last one has no gap below it, hence the 6 taken off.
    rows.setSize (viewport.getMaximumVisibleWidth(), static_cast<int> (labels.size()) * (rowHeight + 6) - 6);
    for (int i = 0; i < labels.size(); ++i)
        labels[i]->setBounds (0, i * (rowHeight + 6), rows.getWidth(), rowHeight);
}

} // namespace korimbale
