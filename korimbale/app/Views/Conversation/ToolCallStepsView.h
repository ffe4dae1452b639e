#pragma once

#include "../../Layout/Assistant/AssistantPanelTimers.h"
#include "PanelStyle.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

namespace korimbale
{

/** The tool calls of an agent reply: a header with a status icon and
    "Running 2/5 actions..." that a click expands into one row per step.
    The finished look waits until every step has stayed complete for
    0.8 s. Ids: `<prefix>.header`, `<prefix>.row.<n>`; the header's
    accessibility value is its summary. */
class ToolCallStepsView final : public juce::Component
{
public:
    ToolCallStepsView (std::vector<ToolCallStep> steps, juce::String idPrefix, Scheduler& scheduler = Scheduler::shared());
    ~ToolCallStepsView() override;

    void setSteps (std::vector<ToolCallStep> steps);
    const std::vector<ToolCallStep>& steps() const noexcept { return current; }

    bool isExpanded() const noexcept { return expanded; }
    void setExpanded (bool);
    bool displayedComplete() const noexcept { return settle.displayedComplete(); }
    juce::String summary() const;

    /** The height the view wants: header, and the rows while expanded. */
    int idealHeight() const;
    /** Told when the ideal height changes (rows shown or hidden). */
    std::function<void()> onHeightChanged;

    void resized() override;

private:
    class Header;
    class Row;
    void rebuildRows();
    void refresh();

    std::vector<ToolCallStep> current;
    juce::String prefix;
    AssistantPanelRules::StepCompletionSettle settle;
    bool expanded = false;
    std::unique_ptr<Header> header;
    std::vector<std::unique_ptr<Row>> rows;
};

/** The blinking bar after a reply's text while it streams in. */
class StreamingCursorView final : public juce::Component,
                                  private juce::Timer
{
public:
    StreamingCursorView();
    void paint (juce::Graphics&) override;
    void visibilityChanged() override;
    void parentHierarchyChanged() override;
    float currentOpacity() const noexcept { return opacity; }

private:
    void timerCallback() override;
    double startedAt = juce::Time::getMillisecondCounterHiRes();
    float opacity = 1.0f;
};

} // namespace korimbale
