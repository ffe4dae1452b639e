// Requests typed in the assistant pane, as people type them, through the
// prompt view model on the real bridge and engine (null device), the model's
// reply scripted on a messages provider faked on 127.0.0.1: what the model is
// told for a request that shapes the sound in words of its own (a pass, a
// cut, a frequency) without naming any plug-in, and what the person then
// reads: the filter's mode as the engine plays it, the reply's own caveats
// beside the results, names and units rather than ids and formats.
#include "Utils/Json.h"
#include "support/RealBridgePromptFixture.h"

#include <gtest/gtest.h>

#include <functional>

using namespace korimbale;

namespace
{
constexpr const char* filter = "Low/High-Pass Filter";
/** The line of the action prompt that teaches the filter's mode. */
constexpr const char* modeTaught = R"("mode" ("lowpass" or "highpass"))";

struct RealBridgePluginRequests : test::RealBridgePromptFixture
{
    const std::vector<std::string> names { "Vocal", "BGV", "Guitar", "Keys" };

    void SetUp() override
    {
        startPrompt();
        for (std::size_t i = 0; i < names.size(); ++i)
            ASSERT_TRUE (manager->newAudioTrack());
        ASSERT_TRUE (test::pumpMessagesUntil ([this] { return vm->tracks->size() == names.size() && mixer->tracks->size() == names.size(); }, 5000));
        for (std::size_t i = 0; i < names.size(); ++i)
            engine->setTrackName (id (i), names[i]);
        manager->refreshTimeline();
        ASSERT_TRUE (test::pumpMessagesUntil ([this] { return vm->tracks->size() == names.size() && vm->tracks.get()[3].name == "Keys"; }, 5000));
        connectPrompt();
    }

    std::size_t positionOf (const std::string& name) const
    {
        return (std::size_t) (std::find (names.begin(), names.end(), name) - names.begin());
    }

    json::Json chain (const std::string& track) const
    {
        return json::parse (engine->pluginsForTrack (id (positionOf (track))).value_or ("[]")).value_or (json::Json::array());
    }

    /** The mode the filter on the track plays, as the engine reports it; empty without a filter. */
    std::string modeOn (const std::string& track) const
    {
        for (const auto& e : chain (track))
            if (e.value ("name", "") == filter)
            {
                const auto held = json::parse (engine->getPluginParametersForTrack (id (positionOf (track)), e["id"].get<std::string>()).value_or ("{}"));
                return held && held->contains ("mode") ? (*held)["mode"].get<std::string>() : std::string ("(no mode)");
            }
        return {};
    }

    std::string shown() const
    {
        const auto all = contents();
        return all.empty() ? std::string() : all.back();
    }

    /** The system prompt the model was sent with the latest request. */
    std::string systemPromptSent()
    {
        const auto requests = server.requests();
        if (requests.empty())
            return {};
        return json::parse (requests.back().body).value_or (json::Json::object()).value ("system", std::string());
    }
};
} // namespace

// Requests that shape the sound with a filter in words of their own: the
// model is taught the filter's mode with each, and every answer that adds or
// changes the filter says the mode it plays, set by the reply or not.
TEST_F (RealBridgePluginRequests, AFilterRequestInWordsOfItsOwnIsTaughtTheModeAndTheAnswerSaysTheModeThatPlays)
{
    struct Row
    {
        const char* request;
        const char* track;
        const char* settings;
        const char* mode;
        const char* alsoShown;
    };
    const Row rows[] = {
        { "High-pass the BGV at 120 Hz", "BGV", R"({"frequency": 120, "mode": "highpass"})", "highpass", "frequency 120 Hz" },
        // The reply does not set the mode: the answer says what plays.
        { "put a high-pass at 100 on the vocal", "Vocal", R"({"frequency": 100})", "lowpass", "frequency 100 Hz" },
        { "filter the rumble out of the guitar below 90", "Guitar", R"({"frequency": 90, "mode": "High Pass"})", "highpass", "frequency 90 Hz" },
        { "make the keys darker above 6 kHz", "Keys", R"({"frequency": 6000, "mode": "lowpass"})", "lowpass", "frequency 6 kHz" },
        // Changing the filter that is there, the mode left as it was.
        { "take a bit more bottom out of the guitar, up to 150", "Guitar", R"({"frequency": 150})", "highpass", "frequency 150 Hz" },
        { "roll the lows off the vocal instead", "Vocal", R"({"mode": "high-pass"})", "highpass", "mode highpass" },
        { "HPF the keys at 2k", "Keys", R"({"frequency": 2000, "mode": "highpass"})", "highpass", "frequency 2 kHz" },
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.request);
        ask (std::string ("ACTION: plugin_operation|add_plugin_with_settings|") + row.track + "|" + filter + "|" + row.settings, row.request);

        const auto system = systemPromptSent();
        EXPECT_NE (system.find (std::string ("- ") + filter + ": "), std::string::npos) << "the filter's settings went with the request";
        EXPECT_NE (system.find (modeTaught), std::string::npos) << "the model was told the mode's words";

        EXPECT_EQ (modeOn (row.track), row.mode) << "what the engine plays";
        const auto answer = shown();
        EXPECT_NE (answer.find (std::string ("mode ") + row.mode), std::string::npos) << answer;
        EXPECT_NE (answer.find (row.alsoShown), std::string::npos) << answer;
        EXPECT_EQ (chain (row.track).size(), 1u) << "one filter, changed where it stands";
    }

    // A filter added by name alone plays its default, and the answer says which.
    ask (std::string ("ACTION: plugin_operation|add_plugin|BGV|") + filter, "and put another cut on the BGV");
    EXPECT_NE (shown().find ("mode highpass"), std::string::npos) << shown() << ": the one there, as it plays";
    ask (std::string ("ACTION: plugin_operation|add_plugin|1|Delay\nACTION: plugin_operation|remove_plugin|2|") + filter + "\nACTION: plugin_operation|add_plugin|2|" + filter,
         "swap the BGV's filter for a fresh one and give the vocal an echo");
    EXPECT_EQ (modeOn ("BGV"), "lowpass");
    EXPECT_NE (shown().find ("Added " + std::string (filter) + " to BGV (mode lowpass)"), std::string::npos) << shown();
}

// A request that names no plug-in, no filter and no sound carries no
// plug-in settings: the prompt stays as it was for the requests that need none.
TEST_F (RealBridgePluginRequests, ARequestThatTouchesNoPlugInIsSentWithoutTheirSettings)
{
    ask ("ACTION: mixing_operation|mute_track|Keys", "mute the keys");
    EXPECT_TRUE (engine->isMuted (id (3)));
    const auto system = systemPromptSent();
    ASSERT_FALSE (system.empty());
    EXPECT_EQ (system.find (modeTaught), std::string::npos);
}

// The reply's own sentences, in words of its own, stand beside what the
// actions did; a sentence the results already say is not said twice.
TEST_F (RealBridgePluginRequests, AReplysOwnCaveatIsShownBesideTheResultsWhateverItsWords)
{
    struct Row
    {
        const char* request;
        const char* reply;
        std::vector<std::string> shownInOrder;
        std::vector<std::string> notShown;
    };
    const Row rows[] = {
        { "set the tempo to 100 and the time signature to 6/8",
          "Tempo set to 100.\nTime signatures are outside what I am able to touch from here, so 6/8 is yours to set in the transport bar.\n"
          "ACTION: tempo_operation|set_tempo|100",
          { "Set tempo to 100 BPM", "Time signatures are outside what I am able to touch from here, so 6/8 is yours to set in the transport bar." },
          { "Tempo set to 100.", "ACTION" } },
        { "mute the horns and swing the hats",
          "Swing is a groove setting I have no handle on, so the hats stay straight.\nACTION: mixing_operation|mute_track|Horns",
          { "I couldn't complete that request. ", "Horns", "Swing is a groove setting I have no handle on, so the hats stay straight." },
          { "ACTION" } },
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.request);
        ask (row.reply, row.request);
        const auto answer = shown();
        std::size_t from = 0;
        for (const auto& part : row.shownInOrder)
        {
            const auto at = answer.find (part, from);
            EXPECT_NE (at, std::string::npos) << "\"" << part << "\" in order in: " << answer;
            from = at == std::string::npos ? from : at + part.size();
        }
        for (const auto& part : row.notShown)
            EXPECT_EQ (answer.find (part), std::string::npos) << part << " in: " << answer;
    }
    EXPECT_NEAR (engine->getBpm(), 100.0f, 1e-3f);
}

// What the person reads of markers and plug-ins: no engine ids, the track's
// name rather than the number the model used, parameters by their names,
// frequencies in Hz, no format words; a filter whose settings could not be
// read is not left playing its defaults.
TEST_F (RealBridgePluginRequests, TheAnswersNameTracksParametersAndUnitsAsAPersonDoes)
{
    struct Row
    {
        const char* request;
        const char* reply;
        std::vector<std::string> shown;
        std::vector<std::string> notShown;
        std::function<void()> then;
    };
    std::string markerId;
    const Row rows[] = {
        { "add a verse marker at bar 3", "ACTION: marker_operation|add_marker|Verse|bar_beat|3|1|2", { "Added section marker 'Verse'" }, { "(id", "clipId" }, [&] {
             ASSERT_EQ (vm->sectionMarkers->size(), 1u);
             markerId = vm->sectionMarkers.get()[0].id;
             EXPECT_EQ (shown().find (markerId), std::string::npos) << shown();
         } },
        { "which markers are there?", "ACTION: marker_operation|list_markers", { "Verse: bar 3" }, { "clipId", "(id" }, [&] { EXPECT_EQ (shown().find (markerId), std::string::npos) << shown(); } },
        { "take the compressor off the vocal", "ACTION: plugin_operation|remove_plugin|1|Compressor", { "Failed to remove Compressor from Vocal" }, { "from 1" }, [] {} },
        { "brighten the vocal up top by 3 dB", R"(ACTION: plugin_operation|add_plugin_with_settings|1|Equaliser|{"hiFreq": 10000, "hiGain": "+3dB"})", { "high frequency 10 kHz", "high gain (+3dB is not a number)" }, { "hiGain", "hiFreq", "JSON", "paramId", "finite" }, [] {} },
        { "high-pass the guitar at 150", R"(ACTION: plugin_operation|add_plugin_with_settings|3|Low/High-Pass Filter|{"frequency": 150, "mode": "highpass"})", { "Added Low/High-Pass Filter to Guitar with settings: frequency 150 Hz, mode highpass" }, { "150.0" }, [] {} },
        // Cut short: nothing of it is read, and no 4 kHz low-pass is left dulling the track.
        { "low-pass the keys at 5k", R"(ACTION: plugin_operation|add_plugin_with_settings|Keys|Low/High-Pass Filter|{"frequency": 5000, "mode": "lowpass")", { "Low/High-Pass Filter was not added to Keys", "could not be read" }, { "JSON", "stands at its defaults" }, [&] { EXPECT_TRUE (chain ("Keys").empty()) << chain ("Keys").dump(); } },
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.request);
        ask (row.reply, row.request);
        const auto answer = shown();
        for (const auto& part : row.shown)
            EXPECT_NE (answer.find (part), std::string::npos) << part << " in: " << answer;
        for (const auto& part : row.notShown)
            EXPECT_EQ (answer.find (part), std::string::npos) << part << " in: " << answer;
        row.then();
    }
}

// The agent's plug-in tool given a filter mode of 300 KB: it is JSON, too
// long to read, and the answer says so; nothing is added.
TEST_F (RealBridgePluginRequests, ASettingTooLongToReadIsAnsweredAsTooLongAndAddsNothing)
{
    json::Json arguments { { "operation", "add_plugin_with_settings" },
                           { "trackIdentifier", "BGV" },
                           { "pluginName", filter },
                           { "pluginSettings", { { "mode", std::string (300 * 1024, 'h') } } } };
    std::optional<PromptViewModel::AgentToolAnswer> answer;
    prompt->executeAgentToolCall ("plugin_operation", arguments.dump()).start ([&] (auto a) { answer = a; });
    ASSERT_TRUE (test::pumpMessagesUntil ([&] { return answer.has_value(); }, 30000));
    EXPECT_FALSE (answer->success);
    const auto result = json::parse (answer->resultJSON);
    ASSERT_TRUE (result && result->is_object()) << answer->resultJSON.substr (0, 400);
    const auto message = result->value ("message", std::string());
    EXPECT_NE (message.find ("too long"), std::string::npos) << message;
    EXPECT_NE (message.find ("KB"), std::string::npos) << message;
    EXPECT_EQ (message.find ("not JSON"), std::string::npos) << message;
    EXPECT_TRUE (chain ("BGV").empty()) << chain ("BGV").dump();
}
