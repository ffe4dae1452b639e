#pragma once

#include "../../../Assistant/ChatHistoryService.h"
#include "../../Utils/InstantHelp.h"
#include "../PanelStyle.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <optional>
#include <set>

namespace korimbale
{

/** Asked on the message thread each time the popover loads, so it reads who
    is signed in there; answers the fetch of that user's recent stored
    conversations, which blocks, so the popover runs it off the message
    thread. */
using FetchChatSessions = std::function<std::function<ChatHistoryService::Result<std::vector<ChatSession>>()>()>;

/** "Recent sessions": the stored conversations not open in a tab (and,
    when the music session keeps a list, only its own), fetched each time
    it is shown. Ids: `assistant.history`, `assistant.history.row.<n>`,
    `assistant.history.message`. */
class ChatHistoryPopover final : public juce::Component
{
public:
    static constexpr int width = 280, height = 260;

    ChatHistoryPopover (std::set<std::string> existingSessionIds, std::optional<std::set<std::string>> allowedSessionIds,
                        std::function<void (const ChatSession&)> onSelectSession, FetchChatSessions fetch);
    ~ChatHistoryPopover() override;

    /** Fetches again (done when it is created). */
    void loadSessions();
    bool isLoading() const noexcept { return loading; }
    const std::optional<std::string>& errorMessage() const noexcept { return error; }
    const std::vector<ChatSession>& sessions() const noexcept { return listed; }
    /** What the content shows: the spinner, the error, "No previous sessions" or the rows. */
    juce::String shownText() const;

    void paint (juce::Graphics&) override;
    void resized() override;

private:
    class Row;
    void rebuildRows();

    std::set<std::string> existing;
    std::optional<std::set<std::string>> allowed;
    std::function<void (const ChatSession&)> onSelect;
    FetchChatSessions fetch;
    std::vector<ChatSession> listed;
    bool loading = true;
    std::optional<std::string> error;
    std::optional<std::string> hoveredSessionId;
    panelstyle::Spinner spinner;
    juce::Label message;
    juce::Viewport viewport;
    juce::Component rows;
    std::vector<std::unique_ptr<Row>> rowViews;
    std::shared_ptr<std::atomic<bool>> alive = std::make_shared<std::atomic<bool>> (true);
};

/** One chat tab as the header shows it. */
struct ChatTabValue
{
    std::string id;
    std::string title;
    bool operator== (const ChatTabValue&) const = default;
};

/** The strip across the top of the panel: one tab per chat (switch, close
    on hover), then new chat, the history popover and the actions popover.
    Ids: `assistant.header.tab.<n>` (value "active" on the active one),
    `assistant.header.tab.<n>.close`, `assistant.header.newChat`,
    `assistant.header.history`, `assistant.header.actions`. */
class PromptHeader final : public juce::Component
{
public:
    static constexpr int height = 52;

    struct Actions
    {
        std::function<void (const std::string&)> onSelectChat;
        std::function<void()> onNewChat;
        std::function<void (const std::string&)> onCloseChat;
        std::function<void (const ChatSession&)> onRestoreSession;
        std::function<std::set<std::string>()> existingSessionIds;
        std::function<std::optional<std::set<std::string>>()> allowedSessionIds;
        FetchChatSessions fetchSessions;
    };

    explicit PromptHeader (Actions actions);
    ~PromptHeader() override;

    void setState (bool isProcessing, std::vector<ChatTabValue> chatThreads, std::string activeChatId);
    bool isShowingHistoryPopover() const;
    bool isShowingAvailableActionsPopover() const;
    void toggleHistoryPopover();
    void toggleAvailableActionsPopover();
    ChatHistoryPopover* historyPopover() const;
    const std::optional<std::string>& hoveredChatId() const noexcept { return hovered; }
    void setHoveredChat (std::optional<std::string> id);
    void tabExited (const std::string& id);

    void resized() override;

private:
    class Tab;
    class IconButton;
    void rebuildTabs();

    Actions actions;
    bool processing = false;
    std::vector<ChatTabValue> threads;
    std::string active;
    std::optional<std::string> hovered;
    juce::Viewport strip;
    juce::Component tabs;
    std::vector<std::unique_ptr<Tab>> tabViews;
    std::unique_ptr<IconButton> newChat, history, actionsButton;
    std::unique_ptr<InstantHelp> newChatHelp, historyHelp, actionsHelp;
    juce::Component::SafePointer<juce::CallOutBox> historyBox, actionsBox;
    /** Set while a popover is shown without a window (the view tests). */
    std::unique_ptr<juce::Component> detachedHistory, detachedActions;
};

} // namespace korimbale
