/*
 * Draws the tool steps of a reply as a header that opens into one row per step, and the fading bar
 * that follows streaming text. New steps enter through setSteps, which stores them in current,
 * passes their completeness to settle, and then updates the rows and the header. The header copies
 * nothing: it reads the steps, the summary and the expanded flag back from the view whenever it
 * paints. settle gets refresh() as its callback, so the header can change its look later without
 * new steps arriving.
 */
#include "ToolCallStepsView.h"

#include "../../Utils/Log.h"

namespace korimbale
{
using namespace AssistantPanelRules;

namespace
{
constexpr int headerHeight = 30;
constexpr int rowHeight = 24;
} // namespace

class ToolCallStepsView::Header final : public juce::Button
{
public:
    explicit Header (ToolCallStepsView& o) : juce::Button ("steps header"),
                                             owner (o)
    {
        addChildComponent (spinner);
    }

    void paintButton (juce::Graphics& g, bool, bool) override
    {
        auto area = getLocalBounds().toFloat();
        g.setColour (juce::Colours::white.withAlpha (0.04f));
        g.fillRoundedRectangle (area, 8.0f);
        auto content = getLocalBounds().reduced (12, 7);
        const auto icon = content.removeFromLeft (16).withSizeKeepingCentre (16, 16);
        spinner.setBounds (icon);
        // The spinner follows the settled state and not the steps themselves, so it keeps turning
        // for a while after the rows already show their final marks.
        spinner.setVisible (! owner.displayedComplete());
        if (owner.displayedComplete())
        {
            // One failed step is enough to turn the whole header into the warning triangle.
            const bool failed = failedCount (owner.current) > 0;
            theme::drawSymbol (g, failed ? "exclamationmark.triangle" : "checkmark", icon.toFloat(), 11.0f,
                               failed ? panelstyle::systemOrange : panelstyle::successGreen);
        }
        content.removeFromLeft (8);
        const auto chevron = content.removeFromRight (12);
        g.setColour (panelstyle::secondary);
        g.setFont (panelstyle::system (13.0f));
        g.drawText (owner.summary(), content, juce::Justification::centredLeft, true);
        // Pointing right while collapsed, down while expanded.
        juce::Graphics::ScopedSaveState state (g);
        // The symbol is drawn pointing down, so a quarter turn backwards about its own centre
        // makes it point right.
        if (! owner.isExpanded())
            g.addTransform (juce::AffineTransform::rotation (-juce::MathConstants<float>::halfPi, chevron.toFloat().getCentreX(),
                                                             chevron.toFloat().getCentreY()));
        theme::drawSymbol (g, "chevron.down", chevron.toFloat(), 10.0f, panelstyle::secondary);
    }

private:
    ToolCallStepsView& owner;
    panelstyle::Spinner spinner;
};

class ToolCallStepsView::Row final : public juce::Component
{
public:
    explicit Row (ToolCallStep s) : step (std::move (s))
    {
        addChildComponent (spinner);
        // Clicks pass through the rows, so only the header toggles the list.
        setInterceptsMouseClicks (false, false);
    }

    void set (ToolCallStep s)
    {
        step = std::move (s);
        // success counts only once the step is complete; until then the value is "running"
        // whatever success holds.
        getProperties().set ("accessibilityValue", step.isComplete ? (step.success ? "succeeded" : "failed") : "running");
        setTitle (utf8 (step.label));
        repaint();
    }

    void paint (juce::Graphics& g) override
    {
        auto content = getLocalBounds().reduced (12, 5);
        const auto icon = content.removeFromLeft (14).withSizeKeepingCentre (14, 14);
        spinner.setBounds (icon);
        spinner.setVisible (! step.isComplete);
        if (step.isComplete)
            theme::drawSymbol (g, step.success ? "checkmark" : "xmark", icon.toFloat(), 10.0f,
                               step.success ? panelstyle::successGreen : panelstyle::systemRed);
        content.removeFromLeft (8);
        g.setColour (panelstyle::secondary);
        g.setFont (panelstyle::system (12.0f));
        g.drawText (utf8 (step.label), content, juce::Justification::centredLeft, true);
    }

    ToolCallStep step;

private:
    panelstyle::Spinner spinner;
};

ToolCallStepsView::ToolCallStepsView (std::vector<ToolCallStep> steps, juce::String idPrefix, Scheduler& scheduler)
    : current (std::move (steps)),
      prefix (std::move (idPrefix)),
      settle (scheduler, [this] { refresh(); })
{
    setComponentID (prefix);
    // The header has to exist before rebuildRows() and refresh() run, because both reach it
    // without a null check.
    header = std::make_unique<Header> (*this);
    header->setComponentID (prefix + ".header");
    header->onClick = [this] { setExpanded (! expanded); };
    addAndMakeVisible (*header);
    // A message restored with finished steps shows its final look at once.
    settle.appear (allComplete (current));
    rebuildRows();
    refresh();
}

ToolCallStepsView::~ToolCallStepsView() = default;

// An equal list returns before settle is told, so sending the same steps again changes nothing.
void ToolCallStepsView::setSteps (std::vector<ToolCallStep> steps)
{
    if (steps == current)
        return;
    // Measured before current is replaced, since the height depends on the step count. Expanded,
    // going from 2 to 3 steps grows it from 88 to 112 and calls onHeightChanged; collapsed it
    // stays 38 and nobody is told.
    const auto heightBefore = idealHeight();
    current = std::move (steps);
    settle.update (allComplete (current));
    rebuildRows();
    refresh();
    if (idealHeight() != heightBefore && onHeightChanged)
        onHeightChanged();
}

void ToolCallStepsView::setExpanded (bool shouldExpand)
{
    if (expanded == shouldExpand)
        return;
    expanded = shouldExpand;
    rebuildRows();
    refresh();
    if (onHeightChanged)
        onHeightChanged();
}

juce::String ToolCallStepsView::summary() const { return utf8 (stepsSummary (current, settle.displayedComplete())); }

// Must add up to what resized() lays out: 4 above and below, the header, then a gap of 2 and the
// rows while expanded.
int ToolCallStepsView::idealHeight() const
{
    return 4 + headerHeight + (expanded ? 2 + rowHeight * static_cast<int> (current.size()) : 0) + 4;
}

// Keeps the rows that still have a step, drops surplus ones from the end and appends new ones, so
// row i always shows step i and its id stays right. While collapsed no rows exist at all.
void ToolCallStepsView::rebuildRows()
{
    const auto wanted = expanded ? current.size() : 0;
    while (rows.size() > wanted)
        rows.pop_back();
    for (std::size_t i = 0; i < wanted; ++i)
    {
        if (i == rows.size())
        {
            rows.push_back (std::make_unique<Row> (current[i]));
            rows.back()->setComponentID (prefix + ".row." + juce::String (static_cast<int> (i)));
            addAndMakeVisible (*rows.back());
        }
        // New rows need this too: their constructor stores the step but sets no title or
        // accessibility value.
        rows[i]->set (current[i]);
    }
    resized();
}

// Repainting is enough to switch between spinner and symbol, because paintButton decides which of
// them shows.
void ToolCallStepsView::refresh()
{
    header->getProperties().set ("accessibilityValue", summary());
    header->setTitle (summary());
    header->repaint();
}

void ToolCallStepsView::resized()
{
    auto area = getLocalBounds().reduced (0, 4);
    header->setBounds (area.removeFromTop (headerHeight));
    area.removeFromTop (2);
    area.removeFromLeft (20);
    for (auto& row : rows)
        row->setBounds (area.removeFromTop (rowHeight));
}

StreamingCursorView::StreamingCursorView()
{
    setComponentID ("assistant.streamingCursor");
    setInterceptsMouseClicks (false, false);
    setSize (2, 16);
}

void StreamingCursorView::paint (juce::Graphics& g)
{
    g.setColour (theme::colours::accent.withAlpha (opacity));
    g.fillRect (getLocalBounds().withSizeKeepingCentre (2, 16));
}

// Being hidden and being moved to another parent can both change isShowing(), so both events share
// one check and the timer runs only while the bar is on screen.
void StreamingCursorView::visibilityChanged() { parentHierarchyChanged(); }

void StreamingCursorView::parentHierarchyChanged()
{
    if (isShowing())
        startTimerHz (30);
    else
        stopTimer();
}

void StreamingCursorView::timerCallback()
{
    // Fades out and in for ever, half a second each way, easing at both ends.
    const auto t = std::fmod ((juce::Time::getMillisecondCounterHiRes() - startedAt) / 500.0, 2.0);
    // Folds t, which runs from 0 to 2, into a rise and fall between 0 and 1. At 500 ms t is 1 and
    // the opacity 0; at 750 ms t is 1.5, the phase 0.5 and the opacity 0.5.
    const auto phase = t < 1.0 ? t : 2.0 - t;
    opacity = static_cast<float> (0.5 + 0.5 * std::cos (phase * juce::MathConstants<double>::pi));
    repaint();
}

} // namespace korimbale
