// What the auto-mix agent and the voice service publish, mirrored into the
// conversation: their errors, user messages, assistant messages and reply
// fragments (eight publishers), driven by a scripted run over the fake
// bridge; a voice reply's actions run through the real executor.
#include "Utils/FaderLaw.h"
#include "ViewModels/PromptViewModel.h"
#include "support/LogCapture.h"
#include "support/PromptViewModelFixture.h"

#include <gtest/gtest.h>

using namespace korimbale;

namespace
{
using Role = ConversationMessage::MessageRole;

// It reports itself available yet answers each prompt with an error, so an assistant message seen
// in these tests can only have come through a binding.
class SilentProvider final : public AIProvider
{
public:
    std::string name() const override { return "Claude"; }
    bool isAvailable() const override { return true; }
    AIResult processPrompt (const std::string&, const ContextSystemPrompt&, const AIOptions&, std::shared_ptr<const CancellationToken>) override
    {
        return AIError::invalidResponse ("not asked in these tests");
    }
};

// The view model lives in the fixture base, while the provider, the chains and the log belong to
// this struct. C++ destroys a derived struct's members before its bases, so the prompt has to be
// released in TearDown, while the things its callbacks reach still exist.
struct PromptRealtimeBindings : ::testing::Test, test::PromptViewModelFixture
{
    // Held as a shared pointer because the service factory in SetUp may hand the same provider to
    // each service it makes.
    std::shared_ptr<SilentProvider> provider = std::make_shared<SilentProvider>();
    /** The fake engine's plug-in chains: (id, name) per track id. */
    std::map<std::string, std::vector<std::pair<std::string, std::string>>> chains;
    // One counter serves all tracks, so an id is unique across chains. The first plug-in added in
    // a test gets "100", the next "101".
    int nextPluginId = 100;
    test::LogCapture log;

    // The engine handlers go in first, then the tracks are bound and the prompt is made, so
    // anything asked of the engine during construction already gets an answer.
    void SetUp() override
    {
        fake->on.getAvailablePlugins = [] {
            return std::optional<std::string> (R"([{"name":"Compressor","type":"Built-In"},{"name":"Reverb","type":"Built-In"}])");
        };
        // Indexing the map creates an empty chain for a track not seen before, so such a track
        // reports an empty JSON array and not a missing answer.
        fake->on.pluginsForTrack = [this] (auto track) {
            auto out = json::Json::array();
            for (const auto& [id, name] : chains[std::string (track.value_or (""))])
                out.push_back ({ { "id", id }, { "name", name }, { "type", "vst" }, { "enabled", true } });
            return std::optional<std::string> (out.dump());
        };
        // Adding appends to the same chain that pluginsForTrack reads, so a caller that looks
        // again after adding finds the new plug-in and its id. It accepts any name and reports
        // success each time.
        fake->on.addPluginToTrack = [this] (auto track, auto name) {
            chains[std::string (track.value_or (""))].push_back ({ std::to_string (nextPluginId++), std::string (name.value_or ("")) });
            return true;
        };
        bindTwoTracksAndMixer();
        // The factory makes a service with one text provider and no audio providers. It captures
        // this fixture, which must therefore outlive the prompt.
        PromptViewModel::Services services { queue, analytics, settings, [this]() -> std::unique_ptr<AIService> {
                                                return std::make_unique<AIService> (std::vector<std::shared_ptr<AIProvider>> { provider },
                                                                                    std::vector<std::shared_ptr<AudioProvider>> {}, settings, queue,
                                                                                    [] (Task t) { t(); });
                                            } };
        // Work meant for another thread runs inline on the caller, so results do not depend on
        // thread timing.
        services.runOffMessageThread = [] (Task t) { t(); };
        // Written before makePrompt, so that the view model and its service find the choice
        // already in the settings.
        settings.set (AIService::primaryProviderSetting, SettingValue (std::string ("claude")));
        makePrompt (std::move (services));
        // Last, because the tests count log lines: whatever set-up wrote must not add to those
        // counts.
        log.clear();
    }

    void TearDown() override { releasePrompt(); }

    // Call it afresh after each publish. A publish may grow the vector or replace a message, so
    // the tests copy an id or a time they want to compare later and keep no reference to an
    // element.
    const std::vector<ConversationMessage>& history() const { return prompt->conversationHistory.get(); }

    /** Dates the last message far back, so a kept time stamp is told from a new one. */
    juce::Time ageLastMessage()
    {
        // JUCE counts months from zero, so this is noon on 1 January 2020.
        const auto old = juce::Time (2020, 0, 1, 12, 0);
        // Needs at least one message, since back() on an empty vector is undefined.
        prompt->conversationHistory.modify ([&] (std::vector<ConversationMessage>& h) { h.back().timestamp = old; });
        return old;
    }

    ConversationItemText item (std::string id, std::string text) const { return { std::move (id), std::move (text) }; }
};
} // namespace

// The steps build on one another: each index and size below counts on the messages the earlier
// steps left, so a step moved or removed shifts the ones after it.
TEST_F (PromptRealtimeBindings, AScriptedRunThroughTheEightBindings)
{
    // Assigning to a property of these two objects is the publish itself; the view model's
    // bindings react to it.
    auto& agent = prompt->autoMixAgent();
    auto& voice = prompt->realtimeVoice();
    // A real UUID, because step 5 expects the view model to parse it and give the same text back.
    const std::string mixId = juce::Uuid().toDashedString().toStdString();

    // 1. The agent's error.
    agent.errorMessage = std::string ("Agent connection lost");
    EXPECT_EQ (prompt->errorMessage.get(), std::optional<std::string> ("Agent connection lost"));

    // 2. The agent's user message, once per id.
    agent.newUserMessage = item ("u1", "Mix it");
    agent.newUserMessage = item ("u1", "Mix it");
    // Both publishes reached the handler, as the two log lines below show, so it is the view model
    // that drops the repeat and not the property.
    ASSERT_EQ (history().size(), 1u);
    EXPECT_EQ (history()[0].role, Role::user);
    EXPECT_EQ (log.countContaining ("PromptViewModel: Received user message from Zorvi Auto Mix: Mix it (id: u1)"), 2u);

    // 3. The agent's reply: shown without its action lines, which it does not run.
    const std::string heard = "Listening to the mix now: the drums' volume is too loud against the bass.";
    // The spoken part is 73 characters and the whole is 114, so the 100-character cut in the log
    // falls inside the action line. That shows the log takes the raw text, before the filtering
    // that the message content goes through.
    const std::string heardWithAction = heard + "\nACTION: mixing_operation|set_volume|1|-6";
    agent.newAssistantMessage = item (mixId, heardWithAction);
    ASSERT_EQ (history().size(), 2u);
    EXPECT_EQ (history()[1].role, Role::assistant);
    EXPECT_EQ (history()[1].content, heard);
    EXPECT_TRUE (history()[1].isListeningMessage);
    EXPECT_FALSE (history()[1].isMixingComplete);
    EXPECT_TRUE (log.contains ("PromptViewModel: Received assistant message from Zorvi Auto Mix: " + heardWithAction.substr (0, 100) + "..."))
        << "its first 100 characters";
    // Gives any queued action time to run; without the wait the volume check could pass merely
    // because nothing had happened yet.
    settle (1.0);
    EXPECT_EQ (volumes["11"], 0.5f) << "the agent's own replies carry no actions to run";

    // 4. The agent's fragment grows that reply in place.
    prompt->handleToolCallStep ("Listen", false, true);
    // The step just added hangs on this reply, so the fragment below has something to lose if it
    // rebuilt the message instead of extending it.
    const auto replyId = history()[1].id;
    const auto replyTime = ageLastMessage();
    // The id matches no message: the fragment goes to the last reply whatever id it carries. The
    // text is appended as it is, hence the leading space.
    agent.updatedAssistantMessage = item ("ignored", " Bass next.");
    ASSERT_EQ (history().size(), 2u);
    EXPECT_EQ (history()[1].content, heard + " Bass next.");
    EXPECT_EQ (history()[1].id, replyId);
    EXPECT_EQ (history()[1].timestamp, replyTime);
    ASSERT_EQ (history()[1].toolCallSteps.size(), 1u);
    EXPECT_EQ (history()[1].toolCallSteps[0].label, "Listen");

    // 5. The same id again replaces the reply: its time, flags from the new text, its id remembered.
    agent.newAssistantMessage = item (mixId, "Mixing complete.");
    ASSERT_EQ (history().size(), 2u);
    EXPECT_EQ (history()[1].content, "Mixing complete.");
    // A replacement takes a new message id but keeps the time, whereas a fragment keeps both.
    EXPECT_NE (history()[1].id, replyId);
    EXPECT_EQ (history()[1].timestamp, replyTime);
    EXPECT_TRUE (history()[1].isMixingComplete);
    EXPECT_FALSE (history()[1].isListeningMessage);
    // The arrow reaches the optional inside the property. The assertion stops the test here if it
    // is empty, before value() is called on it.
    ASSERT_TRUE (prompt->autoMixMessageId->has_value());
    EXPECT_EQ (prompt->autoMixMessageId->value().toDashedString().toStdString(), mixId);

    // 6. The voice service's error.
    voice.errorMessage = std::string ("Microphone unavailable");
    EXPECT_EQ (prompt->errorMessage.get(), std::optional<std::string> ("Microphone unavailable"));

    // 7. The voice service's user messages: a new one, then the same words
    //    under another id, then that id again.
    voice.newUserMessage = item ("v1", "Make the drums louder");
    // This one is dropped for its text, yet its id is remembered: the third publish is reported as
    // a duplicate of v2, although no message was added for v2.
    voice.newUserMessage = item ("v2", "Make the drums louder");
    voice.newUserMessage = item ("v2", "Make the drums louder");
    ASSERT_EQ (history().size(), 3u);
    EXPECT_EQ (history()[2].content, "Make the drums louder");
    EXPECT_TRUE (log.contains ("PromptViewModel: Adding user message to conversation (total: 3)"));
    EXPECT_TRUE (log.contains ("PromptViewModel: Skipping duplicate content user message"));
    EXPECT_TRUE (log.contains ("PromptViewModel: Skipping duplicate user message: v2"));

    // 8. The voice service's reply: shown filtered, its actions run by the
    //    executor and read back from the engine, the added plug-in kept for
    //    the before/after switch.
    const std::string turning = "Turning the drums up, with a compressor to hold their volume steady.";
    // Track 1 in an action line is the engine's track "11". The first action moves that track's
    // fader, the second adds the first plug-in of this test, which gets id "100".
    voice.newAssistantMessage = item ("v3", turning + "\nACTION: mixing_operation|set_volume|1|-6\nACTION: plugin_operation|add_plugin|1|Compressor");
    ASSERT_EQ (history().size(), 4u);
    EXPECT_EQ (history()[3].content, turning);
    settle (2.0);
    // The action speaks in decibels while the engine stores a fader position, so the expected
    // value goes through the fader law.
    EXPECT_FLOAT_EQ (volumes["11"], faderPositionForLevelDb (-6.0f)) << "the engine's fader at -6 dB";
    ASSERT_EQ (chains["11"].size(), 1u);
    // Each entry pairs a track id with the id the engine gave the plug-in, here "11" and "100",
    // and not with the plug-in's name.
    EXPECT_EQ (prompt->autoMixAddedPlugins(), (std::vector<std::pair<std::string, std::string>> { { "11", chains["11"][0].first } }));
    EXPECT_TRUE (log.contains ("PromptViewModel: Found 2 actions in realtime response"));
    EXPECT_TRUE (log.contains ("PromptViewModel: Executed 2 actions from realtime response"));
    EXPECT_EQ (log.countContaining ("PromptViewModel: \xE2\x9C\x85 Action succeeded: "), 2u);
    EXPECT_TRUE (log.contains ("PromptViewModel: \xF0\x9F\x93\x9D Tracked plugin for auto-mix: trackId=11, pluginId=" + chains["11"][0].first));
    EXPECT_TRUE (log.contains ("PromptViewModel: Adding assistant message to conversation (total: 4)"));

    // 9. The voice service's fragment, then its reply again: the same text
    //    changes nothing, another text replaces it.
    voice.updatedAssistantMessage = item ("v3", " Done.");
    EXPECT_EQ (history()[3].content, turning + " Done.");
    // The message id tells the two outcomes apart: an identical text leaves it alone, a different
    // one replaces the message and changes it.
    const auto shownId = history()[3].id;
    voice.newAssistantMessage = item ("v3", turning + " Done.");
    EXPECT_EQ (history()[3].id, shownId) << "nothing new to show";
    EXPECT_TRUE (log.contains ("PromptViewModel: Updating existing assistant message: v3"));
    // This text has no action lines, so it is also the case where the search for actions finds
    // none.
    voice.newAssistantMessage = item ("v3", "Drums are up 3 dB.");
    EXPECT_EQ (history()[3].content, "Drums are up 3 dB.");
    EXPECT_NE (history()[3].id, shownId);
    EXPECT_TRUE (log.contains ("PromptViewModel: Updated assistant message at index 3"));
    settle (1.0);
    EXPECT_TRUE (log.contains ("PromptViewModel: No actions found in realtime response"));

    // The active chat holds what the panel shows.
    EXPECT_EQ (prompt->chatThreads.get()[0].conversationHistory, history());
}

// What decides is the role of the last message: an assistant reply grows, while a user message or
// an empty history gets a new reply after it.
TEST_F (PromptRealtimeBindings, AFragmentExtendsTheReplyInPlaceOrStartsOne)
{
    struct Case
    {
        const char* name;
        std::vector<std::pair<Role, std::string>> before;
        // Used twice: set on the reply before the fragment, and expected on the last message after
        // it.
        bool mixingComplete;
        std::string fragment;
        std::string content;
        // Judged on the joined text: "Levels set." plus " Now listening." turns the flag on,
        // although the reply had it off before.
        bool listening;
        bool extends;
    };
    const std::vector<Case> cases {
        { "after the prompt: a new reply", { { Role::user, "Mix it" } }, false, "I am listening", "I am listening", true, false },
        { "an empty conversation: a new reply", {}, false, "Hello", "Hello", false, false },
        { "after a reply: the same message grows", { { Role::user, "Mix it" }, { Role::assistant, "Levels set." } }, false, " Now listening.", "Levels set. Now listening.", true, true },
        { "a finished mix stays finished", { { Role::assistant, "Mixing complete." } }, true, " Enjoy.", "Mixing complete. Enjoy.", false, true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        std::vector<ConversationMessage> h;
        for (const auto& [role, text] : c.before)
            h.push_back (ConversationMessage::make (role, text));
        // Only a reply that will be extended gets a step and an old time, the two things a rebuilt
        // message would lose.
        if (! h.empty() && h.back().role == Role::assistant)
        {
            h.back().isMixingComplete = c.mixingComplete;
            h.back().toolCallSteps.push_back ({ juce::Uuid(), "Adjusting volume", true, true });
            h.back().timestamp = juce::Time (2020, 0, 1, 12, 0);
        }
        // The local copy stays as it was before the fragment, so the checks below can compare the
        // id, time and steps against it.
        prompt->conversationHistory = h;
        prompt->autoMixAgent().updatedAssistantMessage = item ("f", c.fragment);
        ASSERT_EQ (history().size(), c.extends ? h.size() : h.size() + 1);
        const auto& last = history().back();
        EXPECT_EQ (last.role, Role::assistant);
        EXPECT_EQ (last.content, c.content);
        EXPECT_EQ (last.isListeningMessage, c.listening);
        EXPECT_EQ (last.isMixingComplete, c.mixingComplete);
        if (c.extends)
        {
            EXPECT_EQ (last.id, h.back().id);
            EXPECT_EQ (last.timestamp, h.back().timestamp);
            EXPECT_EQ (last.toolCallSteps, h.back().toolCallSteps) << "the steps shown under the reply stay";
        }
        else
            EXPECT_TRUE (last.toolCallSteps.empty());
    }

    // Several fragments in a row: one message, one id, all the text.
    prompt->conversationHistory = std::vector<ConversationMessage> { ConversationMessage::make (Role::user, "Go") };
    // "A" follows a user message and starts the reply; "B" and "C" find that reply last and extend
    // it. These go through the voice service, where the cases above used the agent.
    for (const auto* piece : { "A", "B", "C" })
        prompt->realtimeVoice().updatedAssistantMessage = item ("f", piece);
    ASSERT_EQ (history().size(), 2u);
    EXPECT_EQ (history()[1].content, "ABC");
}

// An id that does not parse as a UUID is not remembered, but the message is still shown and
// flagged as complete.
TEST_F (PromptRealtimeBindings, AMixingCompleteReplyRemembersOnlyARealId)
{
    prompt->autoMixAgent().newAssistantMessage = item ("not-a-uuid", "Mixing complete.");
    EXPECT_FALSE (prompt->autoMixMessageId->has_value());
    ASSERT_EQ (history().size(), 1u) << "placed all the same";
    EXPECT_TRUE (history()[0].isMixingComplete);
}
