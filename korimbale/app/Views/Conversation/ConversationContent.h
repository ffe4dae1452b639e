#pragma once

#include "ConversationMessageView.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <map>
#include <memory>
#include <vector>

namespace korimbale
{

/** The conversation: one row per message, keyed by the message's id and
    updated in place, built only near the visible area, and under the last
    one, while a request runs, the shimmering status row ("Thinking…").
    It keeps the newest content in view: after a message arrives or changes,
    when the request starts and when it ends, after the delays of its
    change rules; a delayed scroll whose row has gone does nothing. Ids:
    `assistant.conversation`, `assistant.status`, and the rows'. */
class ConversationContent final : public juce::Component,
                                  private juce::Timer
{
public:
    static constexpr int rowSpacing = 8, sideMargin = 16;

    ConversationContent (MessageRowContext& context);
    ~ConversationContent() override;

    /** The conversation as published; the first call shows it without scrolling. */
    void setMessages (const std::vector<ConversationMessage>& messages);
    void setProcessing (bool isProcessing, const std::string& statusText);
    /** The typewriter's finished set or the auto-mix state changed. */
    void refreshSwitches();

    void scrollToLatest (double delay);
    void scrollToLoading (double delay, double animationDuration);
    /** Follows a reply being revealed (0.01 s later, to its last message). */
    void followText();

    juce::Viewport& viewport() noexcept { return view; }
    int builtRowCount() const;
    ConversationMessageView* rowFor (const juce::Uuid& messageId) const;
    juce::Component* statusRow() const noexcept { return status.isVisible() ? const_cast<juce::Label*> (&status) : nullptr; }
    int contentHeight() const noexcept { return content.getHeight(); }

    void resized() override;

private:
    class ListViewport;
    struct Entry
    {
        ConversationMessage message;
        int height = -1;
        int measuredAtWidth = -1;
        int y = 0;
        std::unique_ptr<ConversationMessageView> view;
    };

    int rowWidth() const;
    int estimateHeight (const ConversationMessage& message, int width) const;
    void relayout();
    void updateVisibleRows();
    void scrollToBottomOf (juce::Rectangle<int> target, double animationDuration);
    void timerCallback() override;

    MessageRowContext& context;
    std::unique_ptr<ListViewport> viewportHolder;
    juce::Viewport& view;
    juce::Component content;
    juce::Label status;
    Shimmer statusShimmer { status };
    std::vector<Entry> entries;
    std::map<juce::Uuid, std::size_t> indexById;
    bool shown = false;
    bool processing = false;
    bool inLayout = false;
    double animationStart = 0, animationDuration = 0;
    int animationFrom = 0, animationTo = 0;
    WeakSelf<ConversationContent> weakSelf { *this };
};

} // namespace korimbale
