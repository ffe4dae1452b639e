// Every system prompt the program builds, rendered for one small session and
// compared with its kept copy under tests/fixtures/prompts, so that a change
// to any prompt's wording shows in review as a change to a copy.
//
// To renew the copies after an intended change, run the test with
// KORIMBALE_WRITE_PROMPT_COPIES=1 and review the difference before committing.
#include "Assistant/Actions/ActionTable.h"
#include "Assistant/ConversationPrompts.h"
#include "Assistant/MusicContext.h"
#include "ViewModels/PromptViewModel.h"
#include "Utils/Reactive/ManualScheduler.h"
#include "support/EditViewModelFixture.h"
#include "support/MusicContextValues.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>

using namespace korimbale;

namespace
{
using test::clipOn;
using test::track;

/** A small song: three tracks (one selected), a key, chords, two markers,
    clips towards the end, and two instrument presets. */
MusicContext fixtureSession()
{
    MusicContext c;
    c.sessionInfo.name = "Fixture Song";
    c.sessionInfo.duration = 40.0;
    c.tempo = 96.0;
    c.timeMap = MusicalTimeMap::uniform (96.0);
    c.key = "D minor";
    c.chordProgression = MusicContext::ChordProgression { std::nullopt, { { "Dm", 0.0 }, { "A#", 2.5 }, { "F", 5.0 }, { "C", 7.5 } }, std::nullopt };
    c.tracks = { track (0, "Drums", "audio", { "Compressor" }), track (1, "Bass", "midi", { "Dravo" }), track (2, "Keys", "midi") };
    c.selectedTrackIndices = { 1 };
    c.allClips = { clipOn (0, "Beat", 0.0, 20.0), clipOn (1, "Bassline", 10.0, 20.0), clipOn (2, "Chords", 20.0, 10.0) };
    c.sectionMarkers = { SectionMarker ("m1", 1, "Intro", 0.0, 10.0, 10.0, 0, 0), SectionMarker ("m2", 2, "Verse", 10.0, 30.0, 20.0, 4, 0) };
    c.availablePlugins = { "Compressor", "Reverb", "Dravo" };
    c.pluginPresets["Dravo"] = { json::Json { { "name", "Rock Kit" }, { "index", 0 } }, json::Json { { "name", "Growl Bass" }, { "index", 3 } } };
    return c;
}

std::string keptCopyPath (const std::string& name)
{
    return std::string (KORIMBALE_APP_SOURCE_DIR) + "/tests/fixtures/prompts/" + name;
}

std::vector<std::string> linesOf (const std::string& text)
{
    std::vector<std::string> out;
    std::istringstream in (text);
    for (std::string line; std::getline (in, line);)
        out.push_back (line);
    return out;
}

/** The lines where the two texts part, with a little context either side. */
std::string difference (const std::string& kept, const std::string& rendered)
{
    const auto a = linesOf (kept);
    const auto b = linesOf (rendered);
    std::size_t first = 0;
    while (first < a.size() && first < b.size() && a[first] == b[first])
        ++first;
    std::size_t tailA = a.size(), tailB = b.size();
    while (tailA > first && tailB > first && a[tailA - 1] == b[tailB - 1])
        --tailA, --tailB;
    std::ostringstream out;
    out << "@@ line " << (first + 1) << " @@\n";
    for (std::size_t i = first >= 2 ? first - 2 : 0; i < first; ++i)
        out << "  " << a[i] << "\n";
    for (std::size_t i = first; i < tailA && i < first + 20; ++i)
        out << "- " << a[i] << "\n";
    for (std::size_t i = first; i < tailB && i < first + 20; ++i)
        out << "+ " << b[i] << "\n";
    return out.str();
}

void expectKeptCopy (const std::string& name, const std::string& rendered)
{
    const auto path = keptCopyPath (name);
    if (const char* write = std::getenv ("KORIMBALE_WRITE_PROMPT_COPIES"); write != nullptr && std::string (write) == "1")
    {
        std::ofstream (path, std::ios::binary) << rendered;
        return;
    }
    std::ifstream in (path, std::ios::binary);
    ASSERT_TRUE (in.good()) << "no kept copy at " << path;
    const std::string kept ((std::istreambuf_iterator<char> (in)), std::istreambuf_iterator<char>());
    EXPECT_TRUE (kept == rendered) << name << " differs from its kept copy (- kept, + rendered):\n"
                                   << difference (kept, rendered);
}
} // namespace

TEST (AssistantPromptCopies, EveryPromptMatchesItsKeptCopy)
{
    const auto session = fixtureSession();
    ManualScheduler queue;
    test::RecordingAnalytics analytics;
    InMemorySettingsStore store;
    EnvUserDefaults settings (store, "tests");
    PromptViewModel p (PromptViewModel::Services { queue, analytics, settings, {} }, nullptr, nullptr, std::nullopt, nullptr);

    ASSERT_TRUE (MusicContext::midiStyleGuideText().empty()) << "the test program finds no installed style guide";
    expectKeptCopy ("music-context.txt", session.systemPrompt());
    expectKeptCopy ("action.txt", assistant::actionSystemPrompt (session));
    expectKeptCopy ("agent.txt", p.buildAgentSystemPrompt (session));
    p.isRealtimeStreaming = true;
    expectKeptCopy ("agent-auto-mix.txt", p.buildAgentSystemPrompt (session));
}

TEST (AssistantPromptCopies, TheMusicContextPromptListsTheActionTablesWords)
{
    // Every word of the table that is not left to example lines shows under
    // its family, once, so a word added to the table reaches the prompt.
    std::map<std::string, std::vector<std::string>> expected;
    for (const auto& e : actions::actionTable())
        if (e.availableRank != actions::ActionEntry::taughtByExamplesOnly)
            expected[std::string (AIAction::rawValue (e.family))].emplace_back (e.word);

    const auto lines = actions::availableActionLines();
    std::map<std::string, std::vector<std::string>> listed;
    std::string block = "AVAILABLE ACTIONS:\n";
    for (const auto& line : lines)
    {
        const auto colon = line.find (": ");
        ASSERT_EQ (line.rfind ("- ", 0), 0u) << line;
        ASSERT_NE (colon, std::string::npos) << line;
        const auto family = line.substr (2, colon - 2);
        EXPECT_EQ (listed.count (family), 0u) << family << " has one line";
        std::istringstream words (line.substr (colon + 2));
        for (std::string word; std::getline (words, word, ',');)
            listed[family].push_back (word.substr (word.front() == ' ' ? 1 : 0));
        block += "       " + line + "\n";
    }
    for (auto& [family, words] : expected)
    {
        auto got = listed[family];
        std::sort (got.begin(), got.end());
        std::sort (words.begin(), words.end());
        EXPECT_EQ (got, words) << family;
    }
    EXPECT_NE (fixtureSession().systemPrompt().find (block), std::string::npos) << block;
}

TEST (AssistantPromptCopies, TheMusicContextPromptTeachesEachLineShapeByItsOwnExample)
{
    // The example lines are the contract with the reply parser and the
    // model: one line of each shape the prompt teaches, exactly as written.
    // Where a shape's trailing fields have defaults the example gives other
    // values, so that the line reads back to itself.
    const char* const shapes[] = {
        R"(ACTION: mixing_operation|adjust_volume|1|increase|6)",
        R"(ACTION: mixing_operation|adjust_all_volumes|audio|increase|6)",
        R"(ACTION: mixing_operation|set_volume|1|-6)",
        R"(ACTION: mixing_operation|mute_track|1)",
        R"(ACTION: mixing_operation|pan_track|1|left)",
        R"(ACTION: mixing_operation|pan_track|1|50%|left)",
        R"(ACTION: track_operation|create_audio_track)",
        R"(ACTION: track_operation|delete_track|2)",
        R"(ACTION: track_operation|delete_all_tracks|audio)",
        R"(ACTION: plugin_operation|add_plugin|1|Reverb)",
        R"(ACTION: plugin_operation|add_plugin|master|EQ)",
        R"(ACTION: plugin_operation|add_plugin_with_settings|1|PluginName|{"param1": value1, "param2": value2})",
        R"(ACTION: plugin_operation|set_plugin_preset|1|PluginName|5)",
        R"(ACTION: plugin_operation|remove_plugin|2|Compressor)",
        R"(ACTION: plugin_operation|select_plugin|1|AUMatrixReverb)",
        R"(ACTION: tempo_operation|set_tempo|120)",
        R"(ACTION: midi_operation|create_midi|<description>)",
        R"(ACTION: clip_operation|count_clips|1)",
        R"(ACTION: clip_operation|split_clip_at_time|10.5|2)",
        R"(ACTION: clip_operation|split_all_clips_at_time|bar_beat|2|1)",
        R"(ACTION: clip_operation|split_clip_range|10.5|25.0|2)",
        R"(ACTION: clip_operation|split_clip_range|bar_beat|2|1|4|3|2)",
        R"(ACTION: clip_operation|select_clip_by_position|2|3)",
        R"(ACTION: clip_operation|select_clips_by_position_range|1|3|2)",
        R"(ACTION: clip_operation|paste_clip_at_bars_beats|4|2|3)",
        R"(ACTION: clip_operation|separate_stems|<clipId>|<trackId>)",
        R"(ACTION: clip_operation|separate_stems||<trackId>)",
        R"(ACTION: timeline_operation|set_cursor|15|3)",
        R"(ACTION: timeline_operation|set_cursor|bar_beat|4|2|3)",
        R"(ACTION: loop_operation|set_loop_range|bar_beat|2|1|4|3)",
        R"(ACTION: marker_operation|add_marker|Verse|bar_beat|5|1|8)",
        R"(ACTION: marker_operation|add_marker|Chorus|16.5|8.0)",
        R"(ACTION: marker_operation|edit_marker|<clipId>|New Name|bar_beat|9|1|4)",
        R"(ACTION: marker_operation|create_arrangement|intro:4,verse:8,chorus:8,verse:8,chorus:8,bridge:4,chorus:8,outro:4)",
        R"(ACTION: arrangement_operation|repeat_section|Verse|2)",
        R"(ACTION: arrangement_operation|delete_section|Intro|ripple)",
        R"(ACTION: arrangement_operation|move_section|Verse|bar_beat|17|1)",
        R"(ACTION: arrangement_operation|insert_empty_section|Breakdown|bar_beat|25|1|8)",
        R"(ACTION: arrangement_operation|insert_section|Pre-Chorus|before|Chorus|8)",
        R"(ACTION: arrangement_operation|copy_section_to|Chorus|bar_beat|33|1|no_ripple)",
        R"(ACTION: arrangement_operation|copy_section_to|Pre-Chorus 1|to|Pre-Chorus)",
        R"(ACTION: arrangement_operation|disable_clips_in_section|Intro|trackIdentifier|1)",
        R"(ACTION: arrangement_operation|fill_arrangement|Intro)",
    };
    const auto prompt = fixtureSession().systemPrompt();
    for (const auto* shape : shapes)
        EXPECT_NE (prompt.find (shape), std::string::npos) << shape;
}
