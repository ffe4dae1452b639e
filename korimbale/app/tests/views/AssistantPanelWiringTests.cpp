// The assistant panel bound to a real prompt view model over the fake bridge,
// in virtual time: what a person does in the panel reaches the conversation
// and the session, and every field of a message reaches its row. A recording
// provider answers; the real executor runs the reply's actions.
#include "Utils/FaderLaw.h"
#include "ViewModels/MainWindowViewModel.h"
#include "ViewModels/MixerViewModel.h"
#include "ViewModels/PromptViewModel.h"
#include "Views/Conversation/Prompt/PromptPanelWiring.h"
#include "support/ComponentSearch.h"
#include "support/PromptViewModelFixture.h"
#include "support/ScriptedProvider.h"
#include "support/FakeHttpServer.h"
#include "support/MessageLoop.h"

#include "Platform/HttpClient.h"
#include "Utils/Reactive/NotificationCenter.h"

#include <gtest/gtest.h>

#include <deque>

using namespace korimbale;

namespace
{
using RecordingProvider = test::ScriptedProvider;

// Only the message text is set, the rest of the answer stays at its defaults. Actions travel
// inside that text: a line such as "ACTION: mixing_operation|set_volume|1|-12" is what the
// executor later acts on.
AIResponse reply (std::string message)
{
    AIResponse r;
    r.message = std::move (message);
    return r;
}

/** A click's release at a point of the component. */
void releaseAt (juce::Component& c, juce::Point<float> p)
{
    // The event names the same component as target and origin, and uses one point both for the
    // release and for the mouse-down, so it reads as a click without a drag. The point is in the
    // component's own coordinates. The handler is called directly: no message loop turn is needed,
    // and the caller refreshes the panel itself.
    const juce::MouseEvent e (juce::Desktop::getInstance().getMainMouseSource(), p, {}, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &c, &c, juce::Time::getCurrentTime(), p,
                              juce::Time::getCurrentTime(), 1, false);
    c.mouseUp (e);
}

// Two clocks meet here. Requests, replies and animations run on the virtual time of the queue,
// moved by settle() or queue.advance(), while JUCE button clicks and text changes need real turns
// of the message loop, given by click() and type(). A click alone therefore leaves a request in
// progress until the test settles.
struct AssistantPanelWiring : ::testing::Test, test::PromptViewModelFixture
{
    test::FakeHttpServer server;
    std::optional<User> user = User ("u1", "a@example.org", std::nullopt, std::nullopt, OAuthProvider::auth0, "TOKEN", std::nullopt, std::nullopt);
    // Each call builds a new service from the user as it is at that moment, so a test that changes
    // the user affects later calls and not a service already handed out.
    std::function<std::shared_ptr<ChatHistoryService>()> history = [this] {
        return std::make_shared<ChatHistoryService> (server.baseURL(), user, CurlHttpClient::shared(), std::chrono::seconds (2));
    };
    std::shared_ptr<RecordingProvider> provider = std::make_shared<RecordingProvider>();
    MainWindowViewModel layout { analytics };
    Published<bool> signedIn { true };
    GeneratedAudioOutput output { "NoSuchDeviceType" };
    std::unique_ptr<PromptView> panel;
    // Provider work parked while holdProviderCalls is true. Nothing runs it on its own: a test
    // calls a task by hand to let a reply arrive late, or clears the queue to drop it.
    std::deque<Task> providerCalls;
    bool holdProviderCalls = false;
    /** The auto-mix agent's sign-in (none: signed out for it). */
    std::optional<std::string> agentToken;

    void SetUp() override
    {
        bindTwoTracksAndMixer();

        // The service is made by a factory with the recording provider as its one AI provider and
        // no audio provider. Its last argument decides when provider work runs.
        PromptViewModel::Services services { queue, analytics, settings, [this]() -> std::unique_ptr<AIService> {
                                                return std::make_unique<AIService> (std::vector<std::shared_ptr<AIProvider>> { provider },
                                                                                    std::vector<std::shared_ptr<AudioProvider>> {}, settings, queue,
                                                                                    [this] (Task t) {
                                                                                        // The flag is read as each task is handed over, so a
                                                                                        // test can change it after SetUp. Turning it off
                                                                                        // does not release tasks already parked.
                                                                                        if (holdProviderCalls)
                                                                                            providerCalls.push_back (std::move (t));
                                                                                        else
                                                                                            t();
                                                                                    });
                                            } };
        // Work meant for another thread runs inside the call, which keeps the order of events the
        // same on every run.
        services.runOffMessageThread = [] (Task t) { t(); };
        services.chatHistory = history;
        services.makeAutoMixService = [this] {
            ZorviAutoMixService::Services agent;
            // The token is read when asked for, so assigning agentToken in the middle of a test
            // signs the agent in without building the view model again.
            agent.accessToken = [this] { return agentToken; };
            agent.mainQueue = &queue;
            return std::make_shared<ZorviAutoMixService> (agent);
        };
        settings.set (AIService::primaryProviderSetting, SettingValue (std::string ("claude")));
        makePrompt (std::move (services));

        // The history fetch has two stages. The outer call takes a service for the current user,
        // and the returned closure holds a shared pointer to it, so the service lives until the
        // fetch is over even if the panel has gone on to something else.
        auto bindings = promptPanelBindings (*prompt, layout, signedIn, [this] {
            auto now = history();
            return [now] { return now->fetchSessions (20, 0); };
        });
        // The panel's delays and its clock use the same queue as the view model, so one advance
        // moves both and no animation waits in real time.
        bindings.scheduler = &queue;
        bindings.clock = &queue;
        bindings.audioOutput = &output;
        // The panel reads and writes the prompt, the layout and the sign-in flag of this fixture
        // through its bindings, so these must exist before it and outlive it.
        panel = std::make_unique<PromptView> (std::move (bindings));
        panel->setSize (450, 900);
        panel->refresh();
    }

    void TearDown() override
    {
        // The panel goes first because its bindings still lead to the view model that
        // releasePrompt() lets go.
        panel.reset();
        releasePrompt();
    }

    void settle (double seconds = 5.0)
    {
        // The qualified name calls the base fixture's version; a plain settle() would call this
        // one again without end. The refresh afterwards brings the rows up to what the settled
        // work changed.
        PromptViewModelFixture::settle (seconds);
        if (panel != nullptr)
            panel->refresh();
    }

    juce::Component* find (const juce::String& id) { return test::findComponentById (*panel, id); }
    juce::Button& sendButton() { return panel->composer().sendButton(); }

    /** A click on the button: told on a later turn of the message loop, as a person's is. */
    void click (juce::Button& button)
    {
        // triggerClick() only posts the click, so the loop must turn before the handler runs. The
        // virtual queue is not advanced here, which lets a test look at the panel between the
        // click and the reply.
        button.triggerClick();
        test::pumpMessagesFor (20);
        panel->refresh();
    }
    void click (const juce::String& id)
    {
        // A missing component and one that is not a button both give null here and fail the same
        // check. The assertion leaves this helper only; the calling test goes on.
        auto* button = dynamic_cast<juce::Button*> (find (id));
        ASSERT_NE (button, nullptr) << id;
        click (*button);
    }

    /** Types the text into the composer's field, as a person would. */
    void type (const juce::String& text)
    {
        // This replaces the whole text instead of adding to it, and true asks the field to tell
        // its listeners.
        panel->composer().field().setText (text, true);
        // The field tells its change on a later turn of the message loop.
        test::pumpMessagesFor (30);
        panel->refresh();
    }

    // The stored volumes are fader positions, so they are converted before a step given in dB can
    // be checked.
    float db (const std::string& id) { return levelDbForFaderPosition (volumes[id]); }

    // Gives the conversation as "role: text" lines, oldest first, so that a failed comparison
    // prints readable text. A role other than user is written as assistant.
    std::vector<std::string> contents() const
    {
        std::vector<std::string> out;
        for (const auto& m : prompt->conversationHistory.get())
            out.push_back ((m.role == ConversationMessage::MessageRole::user ? "user: " : "assistant: ") + m.content);
        return out;
    }
};
} // namespace

TEST_F (AssistantPanelWiring, ARequestTypedAndSentChangesTheSessionAndShowsTheReply)
{
    EXPECT_EQ (panel->shownState(), "empty");
    // The reply must be queued before the request is sent. Its first line is for the reader; the
    // second raises track number 1 by 3 dB, which shows up under the volume id "11".
    provider->replies.push_back (reply ("Turning the drums up.\nACTION: mixing_operation|adjust_volume|1|increase|3"));
    const float before = db ("11");
    type ("turn up the drums by 3 dB");
    EXPECT_EQ (prompt->promptText.get(), "turn up the drums by 3 dB") << "the field writes the view model's text";
    EXPECT_EQ (sendButton().getProperties()["accessibilityValue"].toString(), "arrow.up");

    click (sendButton());
    // The virtual queue has not moved since the click, so the request is still pending. The status
    // row and the stop symbol can be seen only in this window, before settle().
    EXPECT_TRUE (prompt->isProcessing.get());
    EXPECT_EQ (panel->shownState(), "conversation");
    ASSERT_NE (panel->conversation().statusRow(), nullptr);
    EXPECT_EQ (dynamic_cast<juce::Label*> (panel->conversation().statusRow())->getText(), juce::String::fromUTF8 ("Thinking\xE2\x80\xA6"));
    EXPECT_EQ (sendButton().getProperties()["accessibilityValue"].toString(), "stop.fill") << "while it runs, send is stop";

    settle();
    // The small tolerance allows for the conversions between dB and fader position.
    EXPECT_NEAR (db ("11"), before + 3.0f, 0.05f) << "the drums are louder in the engine";
    EXPECT_FALSE (prompt->isProcessing.get());
    EXPECT_EQ (panel->conversation().statusRow(), nullptr);
    ASSERT_EQ (contents().size(), 2u);
    auto* userRow = find ("assistant.message.0");
    auto* replyRow = find ("assistant.message.1");
    ASSERT_NE (userRow, nullptr);
    ASSERT_NE (replyRow, nullptr);
    EXPECT_EQ (userRow->getProperties()["accessibilityValue"].toString(), "user");
    EXPECT_EQ (replyRow->getProperties()["accessibilityValue"].toString(), "assistant");
    EXPECT_EQ (dynamic_cast<ConversationMessageView*> (replyRow)->message(), prompt->conversationHistory->back()) << "the row holds the conversation's own message";

    // Return sends the text in the field, and never while a request runs.
    provider->replies.push_back (reply ("It is in C."));
    type ("what key is this?");
    EXPECT_EQ (prompt->promptText.get(), "what key is this?");
    // The key goes straight to the panel's handler, so the test needs neither keyboard focus nor a
    // turn of the loop. A true result means the key was taken.
    EXPECT_TRUE (panel->handleComposerKey (juce::KeyPress (juce::KeyPress::returnKey), true));
    EXPECT_TRUE (prompt->isProcessing.get());
    settle();
    // Two messages from the first request and two from this one. The assertion stops the test
    // before indexes 2 and 3 are read from a shorter list.
    ASSERT_EQ (contents().size(), 4u);
    EXPECT_EQ (contents()[2], "user: what key is this?");
    EXPECT_EQ (contents()[3], "assistant: It is in C.");
}

TEST_F (AssistantPanelWiring, KeysTypedBeforeARefreshAreKept)
{
    // The field tells an edit on a later turn; a refresh for something else
    // can come first, and must not put the old text back.
    panel->composer().field().setText ("turn up", true);
    // The loop has not turned since the edit, so the field holds "turn up" before its change has
    // been told. type() cannot be used for this, since it turns the loop and closes that gap.
    prompt->suggestions = std::vector<std::string> { "Something else changed" };
    panel->refresh();
    EXPECT_EQ (panel->composer().field().getText(), "turn up");
    // The refresh itself hands the pending edit to the view model, without waiting for the field's
    // own message.
    EXPECT_EQ (prompt->promptText.get(), "turn up");
    // Now the field's late message arrives too. It carries the same text and must leave it as it
    // is.
    test::pumpMessagesFor (30);
    panel->refresh();
    EXPECT_EQ (prompt->promptText.get(), "turn up");

    // A change of the view model's own still reaches the field.
    prompt->promptText = std::string ("turn up the drums");
    panel->refresh();
    EXPECT_EQ (panel->composer().field().getText(), "turn up the drums");
}

TEST_F (AssistantPanelWiring, StopDuringASlowReplyLeavesTheSessionAndThePanelAsTheyWere)
{
    holdProviderCalls = true;
    provider->replies.push_back (reply ("ACTION: mixing_operation|set_volume|1|-12"));
    // The raw position is kept, not dB, because the later check is for exact equality: the fader
    // must not be written at all.
    const float before = volumes["11"];
    type ("set the drums to -12 dB");
    click (sendButton());
    // Long enough for the request to reach the provider's executor, where it is parked, so the
    // stop comes while the reply is outstanding.
    settle (0.5);
    ASSERT_EQ (providerCalls.size(), 1u);
    EXPECT_EQ (panel->shownState(), "conversation");

    click (sendButton()); // the stop control
    EXPECT_FALSE (prompt->isProcessing.get());
    EXPECT_EQ (panel->shownState(), "empty") << "the request's bubble goes";
    EXPECT_EQ (panel->composer().field().getText(), "set the drums to -12 dB") << "the text returns to the field";
    EXPECT_EQ (sendButton().getProperties()["accessibilityValue"].toString(), "arrow.up");

    // The reply that comes after the stop changes nothing.
    providerCalls.front()();
    providerCalls.clear();
    // Gives anything the late reply may have queued the time to run. Without it the checks below
    // would pass before a wrong change could happen.
    settle();
    EXPECT_EQ (volumes["11"], before);
    EXPECT_TRUE (contents().empty());
    EXPECT_EQ (panel->shownState(), "empty");
}

TEST_F (AssistantPanelWiring, EveryFieldOfAMessageReachesItsRowAndItsControlsReachTheViewModel)
{
    auto choice = ConversationMessage::make (ConversationMessage::MessageRole::assistant, "Which Compressor?");
    // A default-constructed juce::Uuid is a new random one, so the two options can be told apart
    // by id.
    const juce::Uuid first, second;
    choice.pluginOptions = std::vector<PluginOption> { { first, "Compressor", "Compressor", "2", "Compressor" },
                                                       { second, "Comp Pro", "Comp Pro", "2", "Compressor" } };
    auto steps = ConversationMessage::make (ConversationMessage::MessageRole::assistant, "");
    auto midi = ConversationMessage::make (ConversationMessage::MessageRole::assistant, "Here is a bass line.");
    midi.midiNotes = std::vector<MidiNote> { MidiNote (36, 0.0, 0.5, 100), MidiNote (38, 0.5, 0.5, 90) };
    midi.midiClipLength = 2.0;
    midi.midiDescription = "Bass / Verse 1";
    auto audio = ConversationMessage::make (ConversationMessage::MessageRole::assistant, "Your loop.");
    audio.audioURL = "/nonexistent/loop.wav";
    audio.audioFormat = "wav";
    auto streaming = ConversationMessage::make (ConversationMessage::MessageRole::assistant, "Mixing");
    streaming.isStreaming = true;
    auto user = ConversationMessage::make (ConversationMessage::MessageRole::user, "make a bass line");
    user.selectionContextLabel = "MIDI 2  Bar 3";
    // This order fixes the row ids used below: 0 user, 1 MIDI, 2 audio, 3 plug-in choice, 4
    // streaming, 5 steps. The steps message has to stay last, because a tool call's step goes to
    // the last assistant message.
    prompt->conversationHistory = std::vector<ConversationMessage> { user, midi, audio, choice, streaming, steps };
    const juce::TemporaryFile root;
    panel->refresh();
    panel->conversation().resized();

    EXPECT_NE (find ("assistant.message.0.label"), nullptr) << "the user's selection label";
    EXPECT_NE (find ("assistant.message.1.midi"), nullptr) << "the MIDI card";
    EXPECT_NE (find ("assistant.message.2.audio"), nullptr) << "the audio card";
    EXPECT_NE (find ("assistant.message.3.plugins.option.1"), nullptr) << "the plug-in choices";
    // A message without steps gets no steps view; it appears with the first step.
    EXPECT_EQ (find ("assistant.message.5.steps"), nullptr);

    // A tool call's step shows on the last assistant message as it runs and completes.
    prompt->handleToolCallStep ("Set Track Volume", false, true);
    panel->refresh();
    auto* stepsView = dynamic_cast<ToolCallStepsView*> (find ("assistant.message.5.steps"));
    ASSERT_NE (stepsView, nullptr);
    EXPECT_EQ (stepsView->summary(), "Running 0/1 actions...");
    // The same name with the second argument now true completes the running step instead of adding
    // another, so 0/1 becomes 1 completed. The view found earlier is read again, so the refresh
    // must update it in place.
    prompt->handleToolCallStep ("Set Track Volume", true, true);
    panel->refresh();
    queue.advance (1.0);
    EXPECT_EQ (stepsView->summary(), "1 actions completed");

    // The streaming flag: the cursor follows the text until it ends.
    auto* streamingRow = dynamic_cast<ConversationMessageView*> (find ("assistant.message.4"));
    ASSERT_NE (streamingRow, nullptr);
    EXPECT_TRUE (streamingRow->message().isStreaming);

    // A plug-in chosen: marked on its message and asked for without a user bubble.
    provider->replies.push_back (reply ("Added Comp Pro."));
    const auto messagesBefore = prompt->conversationHistory->size();
    click ("assistant.message.3.plugins.option.1");
    // The mark is set by the click itself and does not wait for the reply, which arrives in
    // settle().
    EXPECT_EQ (prompt->conversationHistory.get()[3].selectedPluginOptionId, std::optional<juce::Uuid> (second));
    settle();
    ASSERT_FALSE (provider->prompts.empty());
    // The request is made from the chosen option: its name "Comp Pro" and its track "2".
    EXPECT_EQ (provider->prompts.back(), "Add Comp Pro to track 2");
    EXPECT_EQ (prompt->conversationHistory->size(), messagesBefore + 1) << "only the reply, no user message";
    // The option that was not chosen is checked, since choosing one must lock the others too.
    EXPECT_FALSE (dynamic_cast<juce::Button*> (find ("assistant.message.3.plugins.option.0"))->isEnabled()) << "one choice per message";
    root.getFile().deleteRecursively();
}

TEST_F (AssistantPanelWiring, TheMixSwitchAndTheTypewriterSetsAreTheViewModels)
{
    auto mixed = ConversationMessage::make (ConversationMessage::MessageRole::assistant, "Mix complete.");
    mixed.isMixingComplete = true;
    prompt->conversationHistory = std::vector<ConversationMessage> { mixed };
    panel->refresh();
    panel->conversation().resized();
    // The panel is not on a desktop in this test, so the typewriter is told by hand that it is
    // showing. It is the parent of the text component.
    if (auto* text = find ("assistant.message.0.text"))
        if (auto* typewriter = dynamic_cast<TypewriterTextView*> (text->getParentComponent()))
            typewriter->showingChanged (true);
    queue.advance (2.0);
    // The view model keeps two sets: ids whose reveal was begun and ids whose reveal has ended.
    // The next refresh relies on the second one to show the comparison switch.
    EXPECT_EQ (prompt->typewriterAnimatedMessageIds.count (mixed.id), 1u);
    EXPECT_EQ (prompt->typewriterFinishedMessageIds->count (mixed.id), 1u);
    panel->refresh();
    auto* mixSwitch = find ("assistant.message.0.switch");
    ASSERT_NE (mixSwitch, nullptr) << "after the reveal the comparison shows";
    EXPECT_EQ (mixSwitch->getProperties()["accessibilityValue"].toString(), "MIXED");
    // With no engine mix to compare the view model keeps its state, and the switch shows it.
    releaseAt (*mixSwitch, { 30.0f, 10.0f });
    // The expected word is taken from the view model, so the check is that switch and state agree,
    // whichever state that is.
    EXPECT_EQ (mixSwitch->getProperties()["accessibilityValue"].toString(), prompt->isAutoMixEnabled.get() ? "MIXED" : "ORIGINAL");
}

TEST_F (AssistantPanelWiring, TheAutoMixButtonStartsAndStopsTheRun)
{
    // The reference is held through all the runs below, so the button has to stay the same object
    // across refreshes.
    auto& button = panel->composer().autoMixButton();
    ASSERT_EQ (find ("assistant.composer.autoMix"), &button);

    // Signed out for the agent: the mode is chosen, the reason shown, nothing runs.
    EXPECT_TRUE (button.isEnabled());
    click (button);
    EXPECT_EQ (prompt->mode.get(), "auto-mix");
    EXPECT_EQ (prompt->errorMessage.get(), std::optional<std::string> (PromptViewModel::autoMixSignInText));
    EXPECT_FALSE (prompt->isRealtimeStreaming.get());
    EXPECT_TRUE (provider->prompts.empty());

    // Signed in: a run; its passes keep the panel busy, yet the button stops it.
    agentToken = "t";
    // Parking the first pass keeps the run going while its state is checked; answered at once, it
    // could be over before the stop is clicked.
    holdProviderCalls = true;
    click (button);
    settle (0.5);
    EXPECT_TRUE (prompt->isRealtimeStreaming.get());
    EXPECT_TRUE (prompt->isProcessing.get());
    EXPECT_EQ (providerCalls.size(), 1u) << "the first pass is on its way";
    EXPECT_TRUE (button.isEnabled()) << "the run's own passes do not lock its stop";
    click (button);
    settle (0.5);
    EXPECT_FALSE (prompt->isRealtimeStreaming.get());
    EXPECT_FALSE (prompt->isProcessing.get());
    EXPECT_EQ (prompt->mode.get(), "auto-mix") << "stopping keeps the mode";

    // A run to its end: one pass whose reply says it is done.
    holdProviderCalls = false;
    // Drops the stopped run's parked pass without running it, so that the reply queued next can go
    // only to the new run.
    providerCalls.clear();
    // The closing words "Auto-mix complete." end the run after this one pass and mark the message
    // as a finished mix.
    provider->replies.push_back (reply ("Balanced the drums. Auto-mix complete."));
    click (button);
    settle();
    EXPECT_FALSE (prompt->isRealtimeStreaming.get());
    EXPECT_EQ (provider->prompts.back(), "Begin auto-mix.");
    ASSERT_FALSE (prompt->conversationHistory->empty());
    EXPECT_TRUE (prompt->conversationHistory->back().isMixingComplete);
    EXPECT_TRUE (button.isEnabled());

    // A request of the person's own disables it.
    holdProviderCalls = true;
    // The mode stays at auto-mix after a run, so it is put back to chat before an ordinary request
    // is sent.
    prompt->mode = std::string ("chat");
    type ("turn up the drums by 3 dB");
    click (sendButton());
    settle (0.2);
    EXPECT_TRUE (prompt->isProcessing.get());
    // The button is locked by an ordinary request but not by the run's own passes, although
    // isProcessing is true in both cases.
    EXPECT_FALSE (button.isEnabled());
}

TEST_F (AssistantPanelWiring, TabsSwitchAndCloseAndTheLastClosedHidesThePanel)
{
    provider->replies.push_back (reply ("It is in C."));
    type ("what key is this?");
    click (sendButton());
    settle();
    ASSERT_EQ (contents().size(), 2u);

    click ("assistant.header.newChat");
    ASSERT_EQ (prompt->chatThreads->size(), 2u);
    EXPECT_EQ (panel->shownState(), "empty");
    EXPECT_EQ (find ("assistant.header.tab.1")->getProperties()["accessibilityValue"].toString(), "active");

    releaseAt (*find ("assistant.header.tab.0"), { 5.0f, 5.0f });
    // releaseAt() does not refresh the panel as click() does, so the tab switch is brought into
    // view here.
    panel->refresh();
    EXPECT_EQ (prompt->activeChatId.get(), prompt->chatThreads.get()[0].id);
    EXPECT_EQ (contents(), (std::vector<std::string> { "user: what key is this?", "assistant: It is in C." })) << "its own conversation back";

    // The sidebar is shown and the keys are given to the prompt first, so that the last checks see
    // both of them change.
    layout.isRightSidebarVisible = true;
    layout.setKeyCommandContext (MainWindowViewModel::KeyCommandContext::prompt);
    click ("assistant.header.tab.0.close");
    ASSERT_EQ (prompt->chatThreads->size(), 1u);
    EXPECT_TRUE (layout.isRightSidebarVisible.get()) << "one of two closed: the panel stays";
    // Tab ids follow the position. With the first tab closed, the remaining one has become tab 0,
    // so the same id now closes the last tab.
    click ("assistant.header.tab.0.close");
    EXPECT_EQ (prompt->chatThreads->size(), 1u) << "the view model keeps one thread";
    EXPECT_FALSE (layout.isRightSidebarVisible.get()) << "the only one closed: the panel hides";
    EXPECT_FALSE (layout.isPromptKeyCommandContext()) << "and the keys go back to the editor";
}

TEST_F (AssistantPanelWiring, TheHistoryPopoverRestoresAStoredConversationOfTheSession)
{
    // The saved ids are stored under the session's name, here "Song". They list agent-7 alone, so
    // agent-9 from the server's answer must not appear in the popover.
    settings.set (std::string (PromptViewModel::chatSessionIdsKeyPrefix) + "Song", SettingValue (std::vector<std::string> { "agent-7" }));
    server.reply ("GET", "/korimbale/sessions", { 200, R"([{"session_id":"agent-7","title":"Drums"},{"session_id":"agent-9","title":"Other song"}])" });
    // The stored user text carries the prefix "User Request: ", which restoring removes: "User
    // Request: hi there" is shown as "hi there".
    server.reply ("GET", "/korimbale/sessions/messages",
                  { 200, R"({"messages":[{"id":"m1","role":"user","content":"User Request: hi there"},{"id":"m2","role":"assistant","content":"Hello!"}]})" });
    auto& header = panel->header();
    header.toggleHistoryPopover();
    ASSERT_NE (header.historyPopover(), nullptr);
    // The list is waited for on the real message loop, not in virtual time. The popover is asked
    // for again at each poll.
    ASSERT_TRUE (test::pumpMessagesUntil ([&] { return ! header.historyPopover()->isLoading(); }));
    EXPECT_EQ (header.historyPopover()->shownText(), "Drums") << "only the session's saved conversations";
    // The row is looked up from the popover itself and not through find(), which searches from the
    // panel.
    releaseAt (*test::findComponentById (*header.historyPopover(), "assistant.history.row.0"), { 5.0f, 5.0f });
    settle();
    // Restoring opens the conversation as a second thread and leaves the first in place.
    ASSERT_EQ (prompt->chatThreads->size(), 2u);
    EXPECT_EQ (prompt->chatThreads.get()[1].agentSessionId, "agent-7");
    EXPECT_EQ (contents(), (std::vector<std::string> { "user: hi there", "assistant: Hello!" }));
    EXPECT_EQ (panel->shownState(), "conversation");
    EXPECT_NE (find ("assistant.header.tab.1"), nullptr);
}

TEST_F (AssistantPanelWiring, SignedOutTheGateAsksForTheAccountPage)
{
    signedIn = false;
    panel->refresh();
    EXPECT_EQ (panel->shownState(), "signedOut");
    juce::var posted;
    // The observer copies the notification's data into posted. If nothing is sent, posted stays
    // void, its "section" property falls back to an empty value, and the comparison with "Account"
    // fails without a crash.
    auto observer = NotificationCenter::shared().addObserver (notifications::openSettingsSection, [&] (const Notification& n) { posted = n.userInfo; });
    click ("assistant.signIn");
    EXPECT_EQ (posted.getProperty ("section", {}).toString(), "Account");
}
