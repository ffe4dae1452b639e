/*
 * Shows one message, either as a right-aligned bubble or as the assistant's stack of optional
 * parts. rebuild() creates, updates or drops child components to match the message; the
 * constructor and update() both go through it. layout() does the arithmetic for measuring as well
 * as for placing, so heightForWidth and resized agree. When a part changes height later,
 * heightChanged tells the owner, which measures the row again and sets its bounds. Choices and
 * finished reveals go out through the callbacks of the shared context.
 */
#include "ConversationMessageView.h"

#include "../../Utils/Log.h"

namespace korimbale
{
using namespace AssistantPanelRules;

namespace
{
const juce::Colour errorText = theme::srgb (1.0f, 0.78f, 0.78f);
const juce::Colour errorFill = theme::srgb (0.22f, 0.06f, 0.06f);
const juce::Colour bubbleFill = juce::Colours::white.withAlpha (0.12f);

std::vector<std::string> splitLines (const std::string& text) { return typewriterLines (text); }
} // namespace

// Shows and flips the auto-mix state without storing it: enabled() asks the context whenever the
// state is needed, and without that callback the switch reads MIXED. refreshSwitch() makes and
// removes it.
class ConversationMessageView::MixSwitch final : public juce::Component
{
public:
    explicit MixSwitch (ConversationMessageView& o) : owner (o) {}

    bool enabled() const { return owner.context.isAutoMixEnabled ? owner.context.isAutoMixEnabled() : true; }

    void paint (juce::Graphics& g) override
    {
        const bool mixed = enabled();
        auto area = getLocalBounds();
        g.setFont (panelstyle::caption (theme::Weight::medium));
        const auto originalWidth = juce::roundToInt (g.getCurrentFont().getStringWidthFloat ("ORIGINAL")) + 2;
        g.setColour (mixed ? panelstyle::secondary : panelstyle::primary);
        g.drawText ("ORIGINAL", area.removeFromLeft (originalWidth), juce::Justification::centredLeft, false);
        area.removeFromLeft (12);
        // Taking the knob out of `toggle` below shrinks the rectangle, so the track has to be
        // filled first. The knob's share is 20 of the 38, drawn 16 across after the inset of 2 on
        // each side.
        toggle = area.removeFromLeft (38).withSizeKeepingCentre (38, 20);
        g.setColour (mixed ? theme::colours::accent : juce::Colours::white.withAlpha (0.2f));
        g.fillRoundedRectangle (toggle.toFloat(), 10.0f);
        g.setColour (juce::Colours::white);
        const auto knob = mixed ? toggle.removeFromRight (20) : toggle.removeFromLeft (20);
        g.fillEllipse (knob.toFloat().reduced (2.0f));
        area.removeFromLeft (12);
        g.setColour (mixed ? panelstyle::primary : panelstyle::secondary);
        g.drawText ("MIXED", area, juce::Justification::centredLeft, false);
    }

    // The whole component takes the click, labels included. A release outside it leaves the state
    // alone.
    void mouseUp (const juce::MouseEvent& e) override
    {
        // The value shown is the view model's; a flip only asks it to toggle.
        if (getLocalBounds().contains (e.getPosition()) && owner.context.toggleAutoMix)
            owner.context.toggleAutoMix();
        refresh();
    }

    void refresh()
    {
        // The property holds a copy of the state, so a repaint alone would leave it behind.
        getProperties().set ("accessibilityValue", enabled() ? "MIXED" : "ORIGINAL");
        repaint();
    }

private:
    ConversationMessageView& owner;
    juce::Rectangle<int> toggle;
};

// onHeightChanged is still empty during this first rebuild, so nothing is reported; the owner
// marks a new row as unmeasured itself.
ConversationMessageView::ConversationMessageView (ConversationMessage m, int i, bool isLast, MessageRowContext& c) : current (std::move (m)),
                                                                                                                     index (i),
                                                                                                                     last (isLast),
                                                                                                                     context (c)
{
    rebuild();
}

ConversationMessageView::~ConversationMessageView() = default;

// Index 3 gives "assistant.message.3" for the row itself and "assistant.message.3.text" for its
// text.
juce::String ConversationMessageView::id (const juce::String& part) const
{
    return "assistant.message." + juce::String (index) + (part.isEmpty() ? juce::String() : "." + part);
}

void ConversationMessageView::update (const ConversationMessage& m, int i, bool isLast)
{
    // The owner calls this for each built row whenever messages are published, so an unchanged row
    // returns here without a rebuild or a new measurement. `isLast` is compared too, because the
    // shimmer depends on it.
    if (m == current && i == index && isLast == last)
        return;
    current = m;
    index = i;
    last = isLast;
    rebuild();
    // Comes after the rebuild, so that the owner measures the finished set of parts. It is sent
    // even when the height came out the same.
    heightChanged();
}

void ConversationMessageView::heightChanged()
{
    if (onHeightChanged)
        onHeightChanged();
}

bool ConversationMessageView::isShimmering() const { return shimmer != nullptr && shimmer->isActive(); }

void ConversationMessageView::refreshSwitch()
{
    // The switch needs a finished mix, a message that no longer streams and a reveal marked as
    // finished. Without a hasFinished callback it does not appear.
    const bool wantSwitch = current.role == ConversationMessage::Role::assistant && current.isMixingComplete && ! current.isStreaming && context.hasFinished
                            && context.hasFinished (current.id);
    if (wantSwitch != (mixSwitch != nullptr))
    {
        if (wantSwitch)
        {
            mixSwitch = std::make_unique<MixSwitch> (*this);
            mixSwitch->setComponentID (id ("switch"));
            addAndMakeVisible (*mixSwitch);
        }
        else
            mixSwitch.reset();
        // Sent only when the switch appears or goes. rebuild() gets here before the steps and
        // plug-in choices are brought up to date, so update() reports once more at its end.
        heightChanged();
    }
    if (mixSwitch != nullptr)
        mixSwitch->refresh();
}

void ConversationMessageView::rebuild()
{
    setComponentID (id ({}));
    getProperties().set ("accessibilityValue", current.role == ConversationMessage::Role::assistant ? "assistant" : (current.role == ConversationMessage::Role::user ? "user" : "system"));
    const bool assistant = current.role == ConversationMessage::Role::assistant;
    // Worked out again on each rebuild: it picks the text colour here, the inset and box in
    // layout(), and the background in paint().
    error = isErrorMessage (assistant, current.content);
    const auto textColour = error ? errorText : panelstyle::primary;

    if (! assistant)
    {
        audio.reset();
        midi.reset();
        textRow.reset();
        steps.reset();
        plugins.reset();
        mixSwitch.reset();
        if (bubbleText == nullptr)
        {
            bubbleText = std::make_unique<MessageTextView>();
            addAndMakeVisible (*bubbleText);
        }
        bubbleText->setComponentID (id ("text"));
        // The user's own words: verbatim, no markdown.
        bubbleText->setPlainText (current.content, juce::Colours::white, panelstyle::body(), juce::Justification::topRight);
        // An empty label counts as none. layout() goes by whether `label` exists, so it is dropped
        // and not just hidden.
        const bool hasLabel = current.selectionContextLabel.has_value() && ! current.selectionContextLabel->empty();
        if (hasLabel)
        {
            if (label == nullptr)
            {
                label = std::make_unique<juce::Label>();
                label->setFont (panelstyle::caption (theme::Weight::semibold));
                label->setColour (juce::Label::textColourId, panelstyle::selectionBlue);
                label->setBorderSize ({});
                label->setMinimumHorizontalScale (1.0f);
                addAndMakeVisible (*label);
            }
            label->setComponentID (id ("label"));
            label->setText (utf8 (*current.selectionContextLabel), juce::dontSendNotification);
        }
        else
            label.reset();
        resized();
        repaint();
        return;
    }

    bubbleText.reset();
    label.reset();

    // 1. Generated audio.
    if (current.audioURL.has_value())
    {
        const juce::File file (utf8 (*current.audioURL).fromFirstOccurrenceOf ("file://", false, false).isNotEmpty()
                                   ? juce::URL (utf8 (*current.audioURL)).getLocalFile()
                                   : juce::File (utf8 (*current.audioURL)));
        if (audio == nullptr)
        {
            audio = std::make_unique<AudioPlayerView> (file, current.audioFormat, id ("audio"), *context.audioOutput,
                                                       context.waveformPeaks ? context.waveformPeaks() : WaveformPeakReader {});
            // The player's ideal height goes from 40 to 122 once its file is loaded, and the row
            // has to be measured again.
            audio->onHeightChanged = [this] { heightChanged(); };
            addAndMakeVisible (*audio);
        }
    }
    else
        audio.reset();

    // 2. Generated MIDI.
    if (showsMidiPreview (current))
    {
        if (midi == nullptr)
        {
            // The notes and the clip length are dereferenced without a further test, which relies
            // on showsMidiPreview being true only when both are present.
            midi = std::make_unique<MidiPreviewView> (uuidText (current.id), *current.midiNotes, *current.midiClipLength, current.midiDescription, current.midiTrackColor,
                                                      id ("midi"), context.midiFiles != nullptr ? *context.midiFiles : sharedMidiDragFiles());
            addAndMakeVisible (*midi);
        }
    }
    else
        midi.reset();

    // 3. The text.
    if (showsText (current))
    {
        if (textRow == nullptr)
        {
            textRow = std::make_unique<juce::Component>();
            // Clicks on the row itself pass through to what lies behind it, while its children
            // still receive theirs.
            textRow->setInterceptsMouseClicks (false, true);
            addAndMakeVisible (*textRow);
            shimmer = std::make_unique<Shimmer> (*textRow);
        }
        // Text that is still arriving is shown directly, with a cursor after it; complete text
        // goes through the typewriter. The one not in use is dropped, and layout() measures the
        // one that exists.
        if (current.isStreaming)
        {
            typewriter.reset();
            if (streamingText == nullptr)
            {
                streamingText = std::make_unique<MessageTextView>();
                cursor = std::make_unique<StreamingCursorView>();
                textRow->addAndMakeVisible (*streamingText);
                textRow->addAndMakeVisible (*cursor);
            }
            streamingText->setComponentID (id ("text"));
            if (streamingText->shownText() != current.content)
                streamingText->setMarkdown (current.content, textColour, panelstyle::body());
        }
        else
        {
            streamingText.reset();
            cursor.reset();
            if (typewriter == nullptr)
            {
                // Captured by value, because the callbacks below run later, when update() may have
                // replaced `current`.
                const auto messageId = current.id;
                const bool animated = context.hasAnimated && context.hasAnimated (messageId);
                typewriter = std::make_unique<TypewriterTextView> (
                    current.content, false, animated,
                    TypewriterTextView::Callbacks { [this] {
                                                       if (context.onTextUpdate)
                                                           context.onTextUpdate();
                                                   },
                                                    [this, messageId] {
                                                        if (context.markAnimated)
                                                            context.markAnimated (messageId);
                                                    },
                                                    [this, messageId] {
                                                        // The mark comes before refreshSwitch(), which asks
                                                        // context.hasFinished; in the other order the switch
                                                        // would not appear until something else refreshed
                                                        // it.
                                                        if (context.markFinished)
                                                            context.markFinished (messageId);
                                                        refreshSwitch();
                                                    } },
                    *context.scheduler, *context.clock);
                // Text that is revealed can wrap onto a new line, so the row reports each change
                // and grows along with it.
                typewriter->onDisplayedChanged = [this] { heightChanged(); };
                textRow->addAndMakeVisible (*typewriter);
            }
            typewriter->textView().setComponentID (id ("text"));
            typewriter->setStyle (textColour, panelstyle::body());
            typewriter->setText (current.content);
        }
        // When another message follows, update() clears `last` and the shimmer stops.
        shimmer->setActive (current.isListeningMessage && last);
    }
    else
    {
        // The shimmer was made on textRow and the texts are its children, so they all go before
        // it.
        shimmer.reset();
        streamingText.reset();
        cursor.reset();
        typewriter.reset();
        textRow.reset();
    }

    // 4. The ORIGINAL/MIXED switch, once the reveal has finished.
    refreshSwitch();

    // 5. Tool-call steps.
    if (! current.toolCallSteps.empty())
    {
        if (steps == nullptr)
        {
            steps = std::make_unique<ToolCallStepsView> (current.toolCallSteps, id ("steps"), *context.scheduler);
            steps->onHeightChanged = [this] { heightChanged(); };
            addAndMakeVisible (*steps);
        }
        else
            steps->setSteps (current.toolCallSteps);
    }
    else
        steps.reset();

    // 6. Plug-in choices.
    if (showsPluginChoices (current))
    {
        if (plugins == nullptr)
        {
            const auto messageId = current.id;
            plugins = std::make_unique<PluginSelectionButtons> (
                *current.pluginOptions, current.selectedPluginOptionId,
                [this, messageId] (const PluginOption& option) {
                    if (context.onPluginSelected)
                        context.onPluginSelected (messageId, option);
                    else
                        logLine (juce::String::fromUTF8 ("\xf0\x9f\x94\x8c Plugin selected: ") + utf8 (option.name)
                                 + " for track " + utf8 (option.trackIdentifier));
                },
                id ("plugins"));
            addAndMakeVisible (*plugins);
        }
        else
            plugins->setSelected (current.selectedPluginOptionId);
    }
    else
        plugins.reset();

    // A component's resized() does not run when its bounds are set to the size it already has. New
    // or changed parts of a row whose size stays the same get their bounds through this call.
    resized();
    repaint();
}

// Runs layout() without applying it, so no child is moved and the areas paint() uses stay as they
// are.
int ConversationMessageView::heightForWidth (int width)
{
    int height = 0;
    layout (width, false, height);
    return height;
}

// Walks down the row once, adding to `y`. With `apply` it also sets the children's bounds and the
// areas paint() reads, bubbleBounds or errorBox. Spacing changed here therefore affects measuring
// and placing alike. The row keeps 4 free above and below.
void ConversationMessageView::layout (int width, bool apply, int& height)
{
    int y = 4;
    if (current.role != ConversationMessage::Role::assistant)
    {
        const auto font = panelstyle::body();
        float widest = 0;
        for (const auto& line : splitLines (current.content))
            widest = juce::jmax (widest, font.getStringWidthFloat (utf8 (line)));
        // The bubble is as wide as its longest line, up to the row's width: text 100 wide in a row
        // of 300 gives a bubble of 134 starting at x = 166, with 102 left for the text after 16 of
        // padding on each side.
        const int bubbleWidth = juce::jmin (width, juce::roundToInt (widest) + 32 + 2);
        const bool hasLabel = label != nullptr;
        const int textHeight = bubbleText != nullptr ? juce::jmax (juce::roundToInt (font.getHeight()), bubbleText->heightForWidth (bubbleWidth - 32)) : 0;
        // Without a label 12 is left under the text. With one it is 30: a gap of 6, the label's 14
        // and 10 below it. A text height of 16 thus gives a bubble of 40 or 58.
        const int bubbleHeight = 12 + textHeight + (hasLabel ? 30 : 12);
        if (apply)
        {
            bubbleBounds = { width - bubbleWidth, y, bubbleWidth, bubbleHeight };
            if (bubbleText != nullptr)
                bubbleText->setBounds (bubbleBounds.getX() + 16, y + 12, bubbleWidth - 32, textHeight);
            if (label != nullptr)
                label->setBounds (bubbleBounds.getX() + 16, bubbleBounds.getBottom() - 10 - 14, bubbleWidth - 32, 14);
        }
        height = y + bubbleHeight + 4;
        return;
    }

    // An error's parts move in by 16 at the sides and 12 at the top and bottom, while its box
    // spans the full row width.
    const int inset = error ? 16 : 0;
    const int innerWidth = juce::jmax (1, width - 2 * inset);
    const int top = y;
    y += error ? 12 : 0;
    bool first = true;
    // Puts a part below the previous one with a gap of 8, which the first part present does not
    // get; a null part takes no space. Text of 40 followed by the switch ends at 4 + 40 + 8 + 4 +
    // 20 = 76, so the row is 80 high.
    auto place = [&] (juce::Component* c, int h, int padTop, int padBottom) {
        if (c == nullptr)
            return;
        if (! first)
            y += 8;
        first = false;
        y += padTop;
        if (apply)
            c->setBounds (inset, y, innerWidth, h);
        y += h + padBottom;
    };
    if (audio != nullptr)
        place (audio.get(), audio->idealHeight(), 8, 8);
    if (midi != nullptr)
    {
        // The spacing is that of `place` with 8 above and below, but the preview has a fixed width
        // and does not fill the row.
        if (! first)
            y += 8;
        first = false;
        y += 8;
        if (apply)
            midi->setBounds (inset, y, MidiPreviewView::previewWidth, MidiPreviewView::height);
        y += MidiPreviewView::height + 8;
    }
    if (textRow != nullptr)
    {
        // A typewriter that shows nothing yet may have height 0, and at least 1 once it shows
        // text. Streaming text gets at least 16, the cursor's height, so the cursor has room
        // before the first characters arrive; it is measured 4 narrower to leave space beside it.
        int textHeight = 16;
        if (typewriter != nullptr)
            textHeight = juce::jmax (typewriter->displayedText().empty() ? 0 : 1, typewriter->heightForWidth (innerWidth));
        else if (streamingText != nullptr)
            textHeight = juce::jmax (16, streamingText->heightForWidth (innerWidth - 4));
        place (textRow.get(), textHeight, 0, 0);
        if (apply)
        {
            if (typewriter != nullptr)
                typewriter->setBounds (0, 0, innerWidth, textHeight);
            if (streamingText != nullptr)
            {
                // The bounds come first, because the width decides where the text wraps and so
                // where the last character's caret is.
                streamingText->setBounds (0, 0, innerWidth - 4, textHeight);
                const auto end = streamingText->getTotalNumChars() > 0 ? streamingText->getCaretRectangleForCharIndex (streamingText->getTotalNumChars())
                                                                       : juce::Rectangle<int> (0, 0, 2, 16);
                // The cursor stands one pixel right of the caret with its bottom aligned: a caret
                // ending at x = 100, y = 36 puts it at 101, 20. The limits keep it inside the text
                // row.
                cursor->setBounds (juce::jmin (innerWidth - 2, end.getRight() + 1), juce::jmax (0, end.getBottom() - 16), 2, 16);
            }
        }
    }
    if (mixSwitch != nullptr)
        place (mixSwitch.get(), 20, 4, 0);
    if (steps != nullptr)
        place (steps.get(), steps->idealHeight(), 0, 0);
    if (plugins != nullptr)
        place (plugins.get(), plugins->heightForWidth (innerWidth), 0, 0);
    // The bottom padding is added before the box is taken, so the box covers it; the last 4 stay
    // outside.
    y += error ? 12 : 0;
    if (apply)
        errorBox = error ? juce::Rectangle<int> (0, top, width, y - top) : juce::Rectangle<int>();
    height = y + 4;
}

void ConversationMessageView::resized()
{
    // The height is discarded here: the owner got it from heightForWidth before it set these
    // bounds.
    int height = 0;
    layout (getWidth(), true, height);
}

void ConversationMessageView::paint (juce::Graphics& g)
{
    if (current.role != ConversationMessage::Role::assistant)
    {
        g.setColour (bubbleFill);
        // The outline is made from the bubble's size alone, at the origin, and then moved to its
        // place in the row.
        g.fillPath (panelstyle::pathOf (userBubbleOutline (static_cast<float> (bubbleBounds.getWidth()), static_cast<float> (bubbleBounds.getHeight())))
                        .createPathWithRoundedCorners (0.0f),
                    juce::AffineTransform::translation (static_cast<float> (bubbleBounds.getX()), static_cast<float> (bubbleBounds.getY())));
        return;
    }
    if (error && ! errorBox.isEmpty())
    {
        g.setColour (errorFill);
        g.fillRoundedRectangle (errorBox.toFloat(), 12.0f);
        g.setColour (panelstyle::systemRed.withAlpha (0.35f));
        // Half a pixel of inset keeps the line, 1 wide and centred on its path, within the box.
        g.drawRoundedRectangle (errorBox.toFloat().reduced (0.5f), 12.0f, 1.0f);
    }
}

} // namespace korimbale
