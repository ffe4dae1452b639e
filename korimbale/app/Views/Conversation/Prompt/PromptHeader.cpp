/*
 * Draws the chat tab strip with its buttons, and the popover that lists earlier sessions. State
 * comes in through setState, which rebuilds the tabs only when their list changed and otherwise
 * refreshes them; clicks go out through the callbacks in Actions. Opening the history gives the
 * popover a snapshot of session ids and a fetch, whose blocking part runs on a worker thread and
 * whose result is applied on the message thread. A picked session returns through the header,
 * which closes the popover before it asks for the restore.
 */
#include "PromptHeader.h"

#include "../../../Layout/Assistant/AssistantPanelRules.h"
#include "../../../Utils/Log.h"
#include "../AttachmentViews.h"

namespace korimbale
{
using namespace AssistantPanelRules;

namespace
{
// One thread shared by the history popovers: a fetch blocks, so a second one waits its turn here
// instead of holding up the message thread. The pool is built on the first call and kept until the
// program ends.
juce::ThreadPool& historyWorkers()
{
    static juce::ThreadPool pool (1);
    return pool;
}
} // namespace

// ---- History popover ----------------------------------------------------------

class ChatHistoryPopover::Row final : public juce::Component
{
public:
    Row (ChatHistoryPopover& o, ChatSession s) : owner (o),
                                                 session (std::move (s))
    {
        setTitle (utf8 (session.title.value_or ("Untitled Session")));
        setMouseCursor (juce::MouseCursor::PointingHandCursor);
    }

    void paint (juce::Graphics& g) override
    {
        if (owner.hoveredSessionId == session.id)
        {
            g.setColour (juce::Colours::white.withAlpha (0.08f));
            g.fillRoundedRectangle (getLocalBounds().toFloat(), 6.0f);
        }
        auto area = getLocalBounds().reduced (8, 6);
        g.setColour (panelstyle::primary);
        g.setFont (panelstyle::system (12.0f));
        g.drawText (utf8 (session.title.value_or ("Untitled Session")), area.removeFromTop (15), juce::Justification::centredLeft, true);
        if (const auto date = session.updatedAt.has_value() ? session.updatedAt : session.createdAt)
        {
            area.removeFromTop (2);
            g.setColour (panelstyle::secondary);
            g.setFont (panelstyle::system (10.0f));
            const auto now = juce::Time::currentTimeMillis() / 1000.0;
            // The offset is date minus now in seconds, so it is negative for the past: a session
            // updated 90 seconds ago passes -90.
            g.drawText (utf8 (relativeDateText (date->unixSeconds() - now)), area.removeFromTop (13), juce::Justification::centredLeft, true);
        }
    }
    // With a date this is 6 + 15 + 2 + 13 + 6 = 42, without one 6 + 15 + 6 = 27. Sizes and the
    // date test must match paint, or the date line is cut off or leaves a gap.
    int idealHeight() const { return 6 + 15 + ((session.updatedAt || session.createdAt) ? 2 + 13 : 0) + 6; }

    void mouseEnter (const juce::MouseEvent&) override
    {
        owner.hoveredSessionId = session.id;
        // The whole list is repainted, not just this row, because the row that had the highlight
        // before must lose it too.
        owner.rows.repaint();
    }
    void mouseExit (const juce::MouseEvent&) override
    {
        // Entering the next row first is not undone by leaving this one.
        if (owner.hoveredSessionId == session.id)
            owner.hoveredSessionId.reset();
        owner.rows.repaint();
    }
    void mouseUp (const juce::MouseEvent& e) override
    {
        // The choice may close the popover and this row with it: what it
        // needs is copied first.
        if (getLocalBounds().contains (e.getPosition()) && owner.onSelect)
        {
            const auto select = owner.onSelect;
            const auto chosen = session;
            select (chosen);
        }
    }

    ChatHistoryPopover& owner;
    ChatSession session;
};

ChatHistoryPopover::ChatHistoryPopover (std::set<std::string> e, std::optional<std::set<std::string>> a, std::function<void (const ChatSession&)> select,
                                        FetchChatSessions f)
    : existing (std::move (e)),
      allowed (std::move (a)),
      onSelect (std::move (select)),
      fetch (std::move (f))
{
    setComponentID ("assistant.history");
    setSize (width, height);
    message.setComponentID ("assistant.history.message");
    message.setFont (panelstyle::system (12.0f));
    message.setColour (juce::Label::textColourId, panelstyle::secondary);
    message.setJustificationType (juce::Justification::centred);
    addChildComponent (message);
    addChildComponent (spinner);
    viewport.setViewedComponent (&rows, false);
    viewport.setScrollBarsShown (true, false);
    addChildComponent (viewport);
    loadSessions();
}

// A job still waiting or running holds its own share of the flag, so it can read it after the
// popover is gone and then drop its result.
ChatHistoryPopover::~ChatHistoryPopover() { alive->store (false); }

juce::String ChatHistoryPopover::shownText() const
{
    if (loading)
        return "loading";
    if (error.has_value())
        return utf8 (*error);
    if (listed.empty())
        return "No previous sessions";
    juce::StringArray titles;
    for (const auto& s : listed)
        titles.add (utf8 (s.title.value_or ("Untitled Session")));
    return titles.joinIntoString ("\n");
}

// Runs on the message thread, as it touches components. An earlier list stays in listed until a
// new one arrives, so sessions() can still return it while the spinner shows.
void ChatHistoryPopover::loadSessions()
{
    loading = true;
    error.reset();
    rebuildRows();
    if (! fetch)
    {
        loading = false;
        error = "Not signed in";
        rebuildRows();
        return;
    }
    juce::Component::SafePointer<ChatHistoryPopover> self (this);
    auto job = fetch();
    if (! job)
    {
        loading = false;
        error = "Not signed in";
        rebuildRows();
        return;
    }
    // self is only tested and followed on the message thread; on the worker the flag alone tells
    // whether the popover still exists.
    historyWorkers().addJob ([self, job = std::move (job), flag = alive] {
        // A fetch that fails on the worker is shown as the error it is,
        // never a spinner that turns for ever.
        ChatHistoryService::Result<std::vector<ChatSession>> result = ChatHistoryService::ChatHistoryError (ChatHistoryService::ChatHistoryError::Kind::invalidResponse);
        try
        {
            result = job();
        }
        catch (const std::exception& e)
        {
            result = ChatHistoryService::ChatHistoryError (ChatHistoryService::ChatHistoryError::Kind::requestFailed,
                                                           std::string ("The sessions could not be read: ") + e.what());
        }
        catch (...)
        {
            result = ChatHistoryService::ChatHistoryError (ChatHistoryService::ChatHistoryError::Kind::requestFailed, "The sessions could not be read");
        }
        // Saves posting a result nobody will see. The popover may still go between this test and
        // the callback, which is why self is tested again there.
        if (! flag->load())
            return;
        juce::MessageManager::callAsync ([self, result = std::move (result)] {
            if (self == nullptr)
                return;
            // The filter can leave nothing of a successful fetch, which then shows as "No previous
            // sessions" and not as an error.
            if (const auto* fetched = std::get_if<std::vector<ChatSession>> (&result))
                self->listed = listedHistorySessions (*fetched, self->existing, self->allowed);
            else
                self->error = std::get<ChatHistoryService::ChatHistoryError> (result).description();
            self->loading = false;
            self->rebuildRows();
        });
    });
}

// Shows exactly one of spinner, message and viewport, chosen from loading, error and listed; a
// change to one of these appears only after this call.
void ChatHistoryPopover::rebuildRows()
{
    rowViews.clear();
    spinner.setVisible (loading);
    const bool showMessage = ! loading && (error.has_value() || listed.empty());
    message.setVisible (showMessage);
    message.setText (error.has_value() ? utf8 (*error) : juce::String ("No previous sessions"), juce::dontSendNotification);
    viewport.setVisible (! loading && ! showMessage);
    if (! loading && ! showMessage)
        for (std::size_t i = 0; i < listed.size(); ++i)
        {
            rowViews.push_back (std::make_unique<Row> (*this, listed[i]));
            rowViews.back()->setComponentID ("assistant.history.row." + juce::String (static_cast<int> (i)));
            rows.addAndMakeVisible (*rowViews.back());
        }
    getProperties().set ("accessibilityValue", shownText());
    // The popover's own size has not changed, so JUCE would not call this; without it the new rows
    // keep empty bounds.
    resized();
    repaint();
}

void ChatHistoryPopover::paint (juce::Graphics& g)
{
    g.fillAll (panelstyle::popoverBackground);
    g.setColour (panelstyle::primary);
    g.setFont (panelstyle::headline());
    g.drawText ("Recent sessions", juce::Rectangle<int> (14, 14, width - 28, 17), juce::Justification::centredLeft, false);
    g.setColour (panelstyle::separator);
    g.fillRect (14, 14 + 17 + 10, width - 28, 1);
}

void ChatHistoryPopover::resized()
{
    // The top offset is 14 + 17 + 10 + 1 + 10 = 52 and must follow the numbers in paint. At 280 by
    // 260 the content is 252 wide and 260 - 52 - 14 = 194 high.
    const auto content = juce::Rectangle<int> (14, 14 + 17 + 10 + 1 + 10, width - 28, height - (14 + 17 + 10 + 1 + 10) - 14);
    spinner.setBounds (content.withSizeKeepingCentre (16, 16));
    message.setBounds (content);
    viewport.setBounds (content);
    int y = 0;
    const auto rowWidth = viewport.getMaximumVisibleWidth();
    for (auto& row : rowViews)
    {
        row->setBounds (0, y, rowWidth, row->idealHeight());
        y += row->idealHeight() + 2;
    }
    // Takes off the gap after the last row: three dated rows give y = 3 * 44 = 132 and a height of
    // 130. With no rows, y - 2 is held at 0.
    rows.setSize (rowWidth, juce::jmax (0, y - 2));
}

// ---- Header -------------------------------------------------------------------

class PromptHeader::Tab final : public juce::Component
{
public:
    class Close final : public juce::Button
    {
    public:
        explicit Close (Tab& t) : juce::Button ("Close chat"),
                                  tab (t)
        {
        }
        void paintButton (juce::Graphics& g, bool, bool) override
        {
            g.setColour (tab.isActive ? theme::srgb (0.12f, 0.12f, 0.12f) : juce::Colours::black);
            g.fillRoundedRectangle (getLocalBounds().toFloat(), 5.0f);
            theme::drawSymbol (g, "xmark", getLocalBounds().toFloat(), 10.0f, juce::Colours::white);
        }
        Tab& tab;
    };

    Tab (PromptHeader& o, ChatTabValue v) : owner (o),
                                            value (std::move (v)),
                                            close (*this)
    {
        // setInterceptsMouseClicks in refresh stops only the mouse; the keyboard or triggerClick
        // can still get here, so processing is tested as well.
        close.onClick = [this] {
            if (! owner.processing && owner.actions.onCloseChat)
                owner.actions.onCloseChat (value.id);
        };
        addChildComponent (close);
    }

    // Drawing takes 6 off each side, which leaves 2 more than the rounded text width, so rounding
    // down does not shorten the title: 60.4 gives 60 and a tab of 74.
    int idealWidth() const { return 6 + juce::roundToInt (panelstyle::system (12.0f).getStringWidthFloat (utf8 (value.title))) + 2 + 6; }

    void paint (juce::Graphics& g) override
    {
        if (isActive)
        {
            g.setColour (theme::srgb (0.16f, 0.16f, 0.16f));
            g.fillRoundedRectangle (getLocalBounds().toFloat(), 6.0f);
        }
        g.setColour (isActive ? panelstyle::primary : panelstyle::secondary);
        g.setFont (panelstyle::system (12.0f));
        g.drawText (utf8 (value.title), getLocalBounds().reduced (6, 3), juce::Justification::centredLeft, true);
    }

    void resized() override
    {
        const int side = 10 + 10;
        // Sits against the right edge over the title, whose width makes no room for it: in a tab
        // 74 wide and 24 high it is at x 54, y 2.
        close.setBounds (getWidth() - side, (getHeight() - side) / 2, side, side);
    }

    void refresh (bool active, bool hovered, bool processing)
    {
        isActive = active;
        close.setVisible (hovered);
        // While a request runs a click on the close control selects the tab.
        close.setInterceptsMouseClicks (! processing, false);
        getProperties().set ("accessibilityValue", active ? "active" : "");
        setTitle (utf8 (value.title));
        repaint();
    }

    void mouseEnter (const juce::MouseEvent&) override { owner.setHoveredChat (value.id); }
    void mouseExit (const juce::MouseEvent& e) override
    {
        // Moving onto the close control counts as leaving the tab, though the pointer is still
        // within its bounds. Ending the hover then would hide the control just as it is about to
        // be clicked.
        if (! getLocalBounds().contains (e.getEventRelativeTo (this).getPosition()))
            owner.tabExited (value.id);
    }
    void mouseUp (const juce::MouseEvent& e) override
    {
        if (getLocalBounds().contains (e.getEventRelativeTo (this).getPosition()) && owner.actions.onSelectChat)
            owner.actions.onSelectChat (value.id);
    }

    PromptHeader& owner;
    ChatTabValue value;
    bool isActive = false;
    Close close;
};

class PromptHeader::IconButton final : public juce::Button
{
public:
    explicit IconButton (juce::String s) : juce::Button (s),
                                           symbol (std::move (s))
    {
    }
    void paintButton (juce::Graphics& g, bool highlighted, bool) override
    {
        const auto colour = isEnabled() ? (highlighted ? panelstyle::primary : panelstyle::secondary) : panelstyle::secondary.withMultipliedAlpha (0.4f);
        theme::drawSymbol (g, symbol, getLocalBounds().toFloat(), 14.0f, colour);
    }
    juce::String symbol;
};

PromptHeader::PromptHeader (Actions a) : actions (std::move (a))
{
    setComponentID ("assistant.header");
    strip.setViewedComponent (&tabs, false);
    // No scroll bars are shown, but the last argument still allows horizontal scrolling, so tabs
    // that do not fit can be reached.
    strip.setScrollBarsShown (false, false, false, true);
    addAndMakeVisible (strip);
    newChat = std::make_unique<IconButton> ("plus");
    newChat->setComponentID ("assistant.header.newChat");
    newChat->onClick = [this] {
        if (actions.onNewChat)
            actions.onNewChat();
    };
    history = std::make_unique<IconButton> ("clock.arrow.circlepath");
    history->setComponentID ("assistant.header.history");
    history->onClick = [this] { toggleHistoryPopover(); };
    actionsButton = std::make_unique<IconButton> ("questionmark.circle.fill");
    actionsButton->setComponentID ("assistant.header.actions");
    actionsButton->onClick = [this] { toggleAvailableActionsPopover(); };
    for (auto* b : { newChat.get(), history.get(), actionsButton.get() })
        addAndMakeVisible (*b);
    newChatHelp = std::make_unique<InstantHelp> (*newChat, "New chat");
    historyHelp = std::make_unique<InstantHelp> (*history, "Session history");
    actionsHelp = std::make_unique<InstantHelp> (*actionsButton, "Show available actions");
}

// An open box is a child of the window, not of this header, and would stay on screen after it. The
// pointers turn null when their box goes.
PromptHeader::~PromptHeader()
{
    if (historyBox != nullptr)
        historyBox->dismiss();
    if (actionsBox != nullptr)
        actionsBox->dismiss();
}

void PromptHeader::setState (bool isProcessing, std::vector<ChatTabValue> chatThreads, std::string activeChatId)
{
    // Compared before threads is overwritten. Id, title and order all count, so a renamed chat
    // rebuilds the strip, while a new active chat or a change of processing keeps the tabs.
    const bool sameTabs = chatThreads == threads;
    processing = isProcessing;
    threads = std::move (chatThreads);
    active = std::move (activeChatId);
    for (auto* b : { newChat.get(), history.get(), actionsButton.get() })
        b->setEnabled (! processing);
    if (! sameTabs)
        rebuildTabs();
    // Needed after a rebuild too, since new tabs know nothing yet of the active chat or the hover.
    for (auto& t : tabViews)
        t->refresh (t->value.id == active, hovered == t->value.id, processing);
}

void PromptHeader::setHoveredChat (std::optional<std::string> id)
{
    hovered = std::move (id);
    for (auto& t : tabViews)
        t->refresh (t->value.id == active, hovered == t->value.id, processing);
}

void PromptHeader::tabExited (const std::string& id)
{
    // A leave that arrives after the next tab's enter leaves that tab alone.
    if (hovered == id)
        setHoveredChat (std::nullopt);
}

void PromptHeader::rebuildTabs()
{
    tabViews.clear();
    for (std::size_t i = 0; i < threads.size(); ++i)
    {
        tabViews.push_back (std::make_unique<Tab> (*this, threads[i]));
        tabViews.back()->setComponentID ("assistant.header.tab." + juce::String (static_cast<int> (i)));
        tabViews.back()->close.setComponentID ("assistant.header.tab." + juce::String (static_cast<int> (i)) + ".close");
        tabs.addAndMakeVisible (*tabViews.back());
    }
    resized();
}

bool PromptHeader::isShowingHistoryPopover() const { return historyBox != nullptr || detachedHistory != nullptr; }
bool PromptHeader::isShowingAvailableActionsPopover() const { return actionsBox != nullptr || detachedActions != nullptr; }

ChatHistoryPopover* PromptHeader::historyPopover() const
{
    if (detachedHistory != nullptr)
        return dynamic_cast<ChatHistoryPopover*> (detachedHistory.get());
    if (historyBox != nullptr)
        for (auto* c : historyBox->getChildren())
            if (auto* p = dynamic_cast<ChatHistoryPopover*> (c))
                return p;
    return nullptr;
}

// Opens the popover, or closes it when one is shown. dismiss is carried out later by a message, so
// historyBox can stay set for a moment after this returns.
void PromptHeader::toggleHistoryPopover()
{
    if (isShowingHistoryPopover())
    {
        if (historyBox != nullptr)
            historyBox->dismiss();
        detachedHistory.reset();
        return;
    }
    // The id sets are read now and not followed afterwards; a popover opened again gets fresh
    // ones. Without allowedSessionIds it gets no value, which means no limit.
    auto popover = std::make_unique<ChatHistoryPopover> (
        actions.existingSessionIds ? actions.existingSessionIds() : std::set<std::string>(),
        actions.allowedSessionIds ? actions.allowedSessionIds() : std::nullopt,
        [self = juce::Component::SafePointer<PromptHeader> (this)] (const ChatSession& picked) {
            if (self == nullptr)
                return;
            // The popover closes before the session is restored, and the
            // picked session (and this function) live in it: both are
            // copied before it goes.
            const auto session = picked;
            auto restore = self->actions.onRestoreSession;
            if (self->historyBox != nullptr)
                self->historyBox->dismiss();
            // Without a window this destroys the popover at once, so nothing from picked or self
            // is used after it, only the two local copies.
            self->detachedHistory.reset();
            if (restore)
                restore (session);
        },
        actions.fetchSessions);
    // No peer means no window to hold a call-out box, so the header keeps the popover itself and
    // isShowingHistoryPopover still reports it.
    if (getPeer() == nullptr)
    {
        detachedHistory = std::move (popover);
        return;
    }
    // Inside the window rather than on the desktop: a desktop without a
    // compositor would paint the box's transparent corners black.
    auto* window = getTopLevelComponent();
    // The box owns the popover and deletes itself when dismissed, hence the SafePointer. The
    // button's area is converted to the window's coordinates because the window is the box's
    // parent.
    historyBox = &juce::CallOutBox::launchAsynchronously (std::move (popover), window->getLocalArea (history.get(), history->getLocalBounds()), window);
}

void PromptHeader::toggleAvailableActionsPopover()
{
    if (isShowingAvailableActionsPopover())
    {
        if (actionsBox != nullptr)
            actionsBox->dismiss();
        detachedActions.reset();
        return;
    }
    auto popover = std::make_unique<AvailableActionsPopover>();
    if (getPeer() == nullptr)
    {
        detachedActions = std::move (popover);
        return;
    }
    auto* window = getTopLevelComponent();
    actionsBox = &juce::CallOutBox::launchAsynchronously (std::move (popover), window->getLocalArea (actionsButton.get(), actionsButton->getLocalBounds()), window);
}

void PromptHeader::resized()
{
    // Buttons are taken from the right and the strip gets the rest. At a width of 400 the inner
    // area runs from x 16 to 384: actions at 364, history at 334, new chat at 304 and a strip 278
    // wide.
    auto area = getLocalBounds().withTrimmedLeft (16).withTrimmedRight (16).withTrimmedTop (16).withTrimmedBottom (16);
    actionsButton->setBounds (area.removeFromRight (20).withSizeKeepingCentre (20, 20));
    area.removeFromRight (10);
    history->setBounds (area.removeFromRight (20).withSizeKeepingCentre (20, 20));
    area.removeFromRight (10);
    newChat->setBounds (area.removeFromRight (20).withSizeKeepingCentre (20, 20));
    area.removeFromRight (10);
    strip.setBounds (area);
    int x = 0;
    const int tabHeight = 12 + 3 * 2 + 6;
    for (auto& t : tabViews)
    {
        const auto w = t->idealWidth();
        t->setBounds (x, (area.getHeight() - tabHeight) / 2, w, tabHeight);
        x += w + 8;
    }
    // x - 8 drops the gap after the last tab. The content is never narrower than the strip, which
    // also covers an empty list, where x - 8 would be -8.
    tabs.setSize (juce::jmax (area.getWidth(), x - 8), area.getHeight());
}

} // namespace korimbale
