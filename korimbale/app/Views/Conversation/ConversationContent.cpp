/*
 * Lays out the messages as a scrolling column and moves the scroll position towards the newest
 * one. setMessages turns the published list into entries and carries existing row views over by
 * message id; relayout then gives each entry a position from a measured or estimated height.
 * updateVisibleRows creates and drops row views as the visible area moves, and calls relayout
 * again when it changed something. Scrolls are posted through the scheduler, look their target up
 * again when they run, and are animated by the timer.
 */
#include "ConversationContent.h"

#include "../../Utils/Log.h"

namespace korimbale
{
using namespace AssistantPanelRules;

// Passes each change of the visible area on to updateVisibleRows, so a scroll by the user or by
// the animation builds the rows that come near.
class ConversationContent::ListViewport final : public juce::Viewport
{
public:
    explicit ListViewport (ConversationContent& o) : owner (o) {}
    void visibleAreaChanged (const juce::Rectangle<int>&) override { owner.updateVisibleRows(); }

private:
    ConversationContent& owner;
};

ConversationContent::ConversationContent (MessageRowContext& c) : context (c),
                                                                  viewportHolder (std::make_unique<ListViewport> (*this)),
                                                                  view (*viewportHolder)
{
    setComponentID ("assistant.conversation");
    view.setComponentID ("assistant.conversation.scroll");
    view.setScrollBarsShown (true, false);
    view.setScrollBarThickness (8);
    view.setViewedComponent (&content, false);
    addAndMakeVisible (view);
    status.setComponentID ("assistant.status");
    status.setFont (panelstyle::body());
    status.setColour (juce::Label::textColourId, panelstyle::secondary);
    status.setBorderSize ({});
    status.setJustificationType (juce::Justification::topLeft);
    status.setMinimumHorizontalScale (1.0f);
    content.addChildComponent (status);
    auto follow = context.onTextUpdate;
    context.onTextUpdate = [this, follow] {
        followText();
        if (follow)
            follow();
    };
}

ConversationContent::~ConversationContent()
{
    for (auto& e : entries)
        e.view.reset();
}

int ConversationContent::rowWidth() const { return juce::jmax (40, view.getMaximumVisibleWidth() - 2 * sideMargin); }

int ConversationContent::estimateHeight (const ConversationMessage& m, int width) const
{
    // A guess for rows not built yet; a row that is built measures itself.
    const auto font = panelstyle::body();
    const auto perLine = juce::jmax (1.0f, static_cast<float> (width - 32));
    int lines = 0;
    for (const auto& line : typewriterLines (m.content))
        lines += 1 + static_cast<int> (font.getStringWidthFloat (utf8 (line)) / perLine);
    int height = 8 + lines * juce::roundToInt (font.getHeight());
    if (m.role != ConversationMessage::Role::assistant)
        return height + 24 + (m.selectionContextLabel.has_value() && ! m.selectionContextLabel->empty() ? 18 : 0);
    // A player reports its loading height until its file is loaded. The 24 is the padding of 8
    // above and below it plus the gap of 8 that layout() puts between parts.
    if (m.audioURL.has_value())
        height += AudioPlayerView::loadingHeight + 24;
    if (showsMidiPreview (m))
        height += MidiPreviewView::height + 24;
    if (! m.toolCallSteps.empty())
        height += 46;
    if (showsPluginChoices (m))
        height += 40 + 55 * static_cast<int> ((m.pluginOptions->size() + 1) / 2);
    return height;
}

void ConversationContent::setMessages (const std::vector<ConversationMessage>& messages)
{
    const auto countBefore = entries.size();
    bool listChanged = messages.size() != entries.size();
    // Views are moved out of the old entries by id, so a message that changed position keeps its
    // row. What is left in `kept` after the loop belongs to messages that are gone.
    std::map<juce::Uuid, std::unique_ptr<ConversationMessageView>> kept;
    std::map<juce::Uuid, std::pair<int, int>> keptHeights;
    for (auto& e : entries)
    {
        keptHeights[e.message.id] = { e.height, e.measuredAtWidth };
        if (e.view != nullptr)
            kept[e.message.id] = std::move (e.view);
    }
    std::vector<Entry> next;
    next.reserve (messages.size());
    for (std::size_t i = 0; i < messages.size(); ++i)
    {
        Entry e;
        e.message = messages[i];
        // Compares by position with the old entries, which must therefore stay in place until the
        // loop ends. A message that moved counts as changed: it keeps its view but not its height.
        const bool same = i < entries.size() && entries[i].message == messages[i];
        listChanged = listChanged || ! same;
        if (auto h = keptHeights.find (e.message.id); h != keptHeights.end() && same)
            std::tie (e.height, e.measuredAtWidth) = h->second;
        if (auto v = kept.find (e.message.id); v != kept.end())
        {
            e.view = std::move (v->second);
            kept.erase (v);
        }
        next.push_back (std::move (e));
    }
    entries = std::move (next);
    // Rebuilt before the rows are updated, because update() reports through a callback that finds
    // its entry in this map.
    indexById.clear();
    for (std::size_t i = 0; i < entries.size(); ++i)
        indexById[entries[i].message.id] = i;
    kept.clear();

    // Rows keep their views while their messages keep their ids: update them in place.
    for (std::size_t i = 0; i < entries.size(); ++i)
        if (entries[i].view != nullptr)
        {
            const auto before = entries[i].view->message();
            entries[i].view->update (entries[i].message, static_cast<int> (i), i + 1 == entries.size());
            if (! (before == entries[i].message))
                entries[i].measuredAtWidth = -1;
        }
    relayout();
    // A message that arrives near the visible area has its row at once,
    // whether or not a scroll follows.
    updateVisibleRows();

    if (! shown)
    {
        shown = true;
        return;
    }
    // A changed count also sets listChanged, so going from 3 to 4 messages posts two scrolls, at
    // 0.1 and at 0.05 s. The later one starts from wherever the earlier one has got to.
    if (entries.size() != countBefore)
    {
        if (processing)
            scrollToLoading (0.1, 0.3);
        else
            scrollToLatest (0.1);
    }
    if (listChanged)
    {
        if (processing)
            scrollToLoading (0.05, 0.3);
        else
            scrollToLatest (0.05);
    }
}

void ConversationContent::setProcessing (bool isProcessing, const std::string& statusText)
{
    // The text is replaced even when the state stays the same. No layout is needed for that, since
    // the status row's height comes from the font and not from the text.
    status.setText (utf8 (statusText), juce::dontSendNotification);
    if (isProcessing == processing)
        return;
    processing = isProcessing;
    status.setVisible (processing);
    statusShimmer.setActive (processing);
    relayout();
    if (processing)
        scrollToLoading (0.1, 0.3);
    else
        scrollToLatest (0.3);
}

void ConversationContent::refreshSwitches()
{
    for (auto& e : entries)
        if (e.view != nullptr)
            e.view->refreshSwitch();
}

// Null both for an unknown id and for a message whose row is not built at present.
ConversationMessageView* ConversationContent::rowFor (const juce::Uuid& messageId) const
{
    const auto found = indexById.find (messageId);
    return found == indexById.end() ? nullptr : entries[found->second].view.get();
}

int ConversationContent::builtRowCount() const
{
    int count = 0;
    for (const auto& e : entries)
        count += e.view != nullptr ? 1 : 0;
    return count;
}

void ConversationContent::relayout()
{
    if (inLayout)
        return;
    // Resizing `content` can change the visible area and so call updateVisibleRows from inside
    // this method. The flag makes that call, and a nested relayout, return at once; setMessages
    // and resized therefore call updateVisibleRows themselves afterwards.
    const juce::ScopedValueSetter<bool> guard (inLayout, true);
    const auto width = rowWidth();
    int y = 8;
    for (std::size_t i = 0; i < entries.size(); ++i)
    {
        auto& e = entries[i];
        if (i > 0)
            y += rowSpacing;
        // A built row is measured once per width, until measuredAtWidth is reset to -1. An unbuilt
        // row keeps a height measured earlier at this width, else it is estimated again, and the
        // estimate is not recorded as a measurement. Rows of 50 and 100 land at y = 8 and 66;
        // without a status row the content is then 194 high.
        if (e.view != nullptr && e.measuredAtWidth != width)
        {
            e.height = e.view->heightForWidth (width);
            e.measuredAtWidth = width;
        }
        else if (e.view == nullptr && e.measuredAtWidth != width)
            e.height = estimateHeight (e.message, width);
        e.y = y;
        if (e.view != nullptr)
            e.view->setBounds (sideMargin, y, width, e.height);
        y += e.height;
    }
    if (status.isVisible())
    {
        y += entries.empty() ? 0 : rowSpacing;
        const auto statusHeight = juce::jmax (18, juce::roundToInt (panelstyle::body().getHeight()) + 2);
        status.setBounds (sideMargin, y + 12, width, statusHeight);
        y += 12 + statusHeight + 12;
    }
    y += 8 + 20;
    content.setSize (view.getMaximumVisibleWidth(), y);
}

void ConversationContent::updateVisibleRows()
{
    if (inLayout || entries.empty())
        return;
    const auto visible = view.getViewArea();
    // Rows are built within 400 of the visible area but dropped only beyond 1600, so small scrolls
    // back and forth do not rebuild them. With 1000 to 1600 visible, rows are built from 600 to
    // 2000 and kept from -600 to 3200.
    const auto near = visible.expanded (0, 400);
    const auto keep = visible.expanded (0, 1600);
    bool changed = false;
    for (std::size_t i = 0; i < entries.size(); ++i)
    {
        auto& e = entries[i];
        const juce::Range<int> span (e.y, e.y + juce::jmax (1, e.height));
        if (e.view == nullptr && span.intersects ({ near.getY(), near.getBottom() }))
        {
            e.view = std::make_unique<ConversationMessageView> (e.message, static_cast<int> (i), i + 1 == entries.size(), context);
            // The callback captures the id, not the entry or its index: setMessages replaces the
            // entries, and the same view may then sit at another index.
            const auto id = e.message.id;
            e.view->onHeightChanged = weakSelf.bind ([id] (ConversationContent& self) {
                if (const auto found = self.indexById.find (id); found != self.indexById.end())
                    self.entries[found->second].measuredAtWidth = -1;
                self.relayout();
            });
            content.addAndMakeVisible (*e.view);
            e.measuredAtWidth = -1;
            changed = true;
        }
        else if (e.view != nullptr && ! span.intersects ({ keep.getY(), keep.getBottom() }))
        {
            e.view.reset();
            changed = true;
        }
    }
    if (changed)
        relayout();
}

void ConversationContent::resized()
{
    view.setBounds (getLocalBounds());
    for (auto& e : entries)
        e.measuredAtWidth = -1;
    relayout();
    updateVisibleRows();
}

void ConversationContent::scrollToLatest (double delay)
{
    if (entries.empty())
        return;
    // The target is the message that is last now, even when more arrive.
    const auto target = entries.back().message.id;
    (*context.scheduler).postAfter (delay, weakSelf.bind ([target] (ConversationContent& self) {
        const auto found = self.indexById.find (target);
        if (found == self.indexById.end())
            return;
        // Building rows replaces estimates by measured heights and can shift what lies below, so
        // this runs before the position is read.
        self.updateVisibleRows();
        const auto& e = self.entries[found->second];
        self.scrollToBottomOf ({ 0, e.y, 1, e.height }, 0.3);
    }));
}

void ConversationContent::scrollToLoading (double delay, double duration)
{
    context.scheduler->postAfter (delay, weakSelf.bind ([duration] (ConversationContent& self) {
        if (! self.status.isVisible())
            return;
        self.scrollToBottomOf (self.status.getBounds(), duration);
    }));
}

void ConversationContent::followText()
{
    if (entries.empty())
        return;
    const auto target = entries.back().message.id;
    context.scheduler->postAfter (0.01, weakSelf.bind ([target] (ConversationContent& self) {
        const auto found = self.indexById.find (target);
        if (found == self.indexById.end())
            return;
        const auto& e = self.entries[found->second];
        self.scrollToBottomOf ({ 0, e.y, 1, e.height }, 0.1);
    }));
}

void ConversationContent::scrollToBottomOf (juce::Rectangle<int> target, double duration)
{
    const auto viewHeight = view.getMaximumVisibleHeight();
    const auto maximum = juce::jmax (0, content.getHeight() - viewHeight);
    // Aligns the target's bottom with the view's: a view of 600 over content of 2000 scrolls to
    // 1300 for a target ending at 1900. Content shorter than the view stays at 0. The extra 12
    // shows the padding relayout leaves under the status row.
    animationTo = juce::jlimit (0, maximum, target.getBottom() - viewHeight + (target == status.getBounds() ? 12 : 0));
    animationFrom = view.getViewPositionY();
    animationDuration = duration;
    animationStart = juce::Time::getMillisecondCounterHiRes() / 1000.0;
    if (duration <= 0 || ! isShowing())
    {
        view.setViewPosition (0, animationTo);
        return;
    }
    startTimerHz (60);
}

void ConversationContent::timerCallback()
{
    // Progress comes from the clock, so late ticks do not lengthen the scroll. From 100 to 500, a
    // quarter of the time gives 0.125, or position 150, and three quarters give 0.875, or 450. The
    // limit at 1 makes the last step land on animationTo.
    const auto t = juce::jlimit (0.0, 1.0, (juce::Time::getMillisecondCounterHiRes() / 1000.0 - animationStart) / animationDuration);
    const auto eased = t < 0.5 ? 2 * t * t : 1 - std::pow (-2 * t + 2, 2) / 2;
    view.setViewPosition (0, animationFrom + juce::roundToInt ((animationTo - animationFrom) * eased));
    if (t >= 1.0)
        stopTimer();
}

} // namespace korimbale
