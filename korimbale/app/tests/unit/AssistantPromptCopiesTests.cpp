// Every system prompt the program builds, rendered for one small session and
// compared with its kept copy under tests/fixtures/prompts, so that a change
// to any prompt's wording shows in review as a change to a copy.
//
// To renew the copies after an intended change, run the test with
// KORIMBALE_WRITE_PROMPT_COPIES=1 and review the difference before committing.
#include "Assistant/Actions/ActionTable.h"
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
    expectKeptCopy ("action.txt", PromptViewModel::buildActionSystemPrompt (session));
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
