/*
 * Checks what the voice service publishes when untouched, and what it keeps and logs when handed a
 * music context. Contexts built by contextWith go in through setMusicContext and are judged by
 * currentMusicContext and by the log lines that serviceLines picks out. No test here connects or
 * streams, so the published state is expected to stay at its starting values.
 */
#include "../../Assistant/RealtimeAudioService.h"

#include "support/LogCapture.h"

#include <gtest/gtest.h>

namespace korimbale
{
namespace
{

std::vector<std::string> serviceLines (const test::LogCapture& log)
{
    std::vector<std::string> lines;
    // With a start position of 0, rfind can match only at the beginning of the line, so a line
    // that merely mentions the service further on is left out.
    for (const auto& line : log.lines())
        if (line.rfind ("RealtimeAudioService: ", 0) == 0)
            lines.push_back (line);
    return lines;
}

// The two lists are independent: plugins keeps its order, while withParameters only decides which
// names get a parameter set, each with the same single placeholder entry.
MusicContext contextWith (std::vector<std::string> plugins, std::vector<std::string> withParameters)
{
    MusicContext c;
    c.availablePlugins = std::move (plugins);
    for (const auto& name : withParameters)
        c.pluginParameters[name] = json::Json { { "gain", 0.5 } };
    return c;
}

TEST (RealtimeAudioService, StartsIdleAndDisconnectedWithNothingToSay)
{
    // Made before the service, so that anything logged during construction is captured too.
    test::LogCapture log;
    RealtimeAudioService voice;
    EXPECT_FALSE (voice.isConnected.get());
    EXPECT_FALSE (voice.isStreaming.get());
    EXPECT_EQ (voice.connectionStatus.get(), "Disconnected");
    EXPECT_FALSE (voice.errorMessage.get().has_value());
    EXPECT_FALSE (voice.newUserMessage.get().has_value());
    EXPECT_FALSE (voice.newAssistantMessage.get().has_value());
    EXPECT_FALSE (voice.updatedAssistantMessage.get().has_value());
    EXPECT_FALSE (voice.currentMusicContext().has_value());
    EXPECT_TRUE (serviceLines (log).empty()) << "making the service logged something";
}

TEST (RealtimeAudioService, EachContextIsKeptAndLoggedByWhatItCarries)
{
    struct Case
    {
        const char* what;
        std::optional<MusicContext> context;
        std::vector<std::string> lines;
    };
    // The last case passes EQ before Compressor but expects "Compressor, EQ", because the names
    // are read from the map by key. Without parameter sets the second line is absent altogether.
    const std::vector<Case> cases {
        { "no context", std::nullopt, { "RealtimeAudioService: Set music context with 0 plugins and 0 plugin parameter sets" } },
        { "plug-ins without parameters",
          contextWith ({ "EQ", "Compressor", "Reverb" }, {}),
          { "RealtimeAudioService: Set music context with 3 plugins and 0 plugin parameter sets" } },
        { "parameters of two plug-ins, in the map's order",
          contextWith ({ "EQ", "Compressor" }, { "EQ", "Compressor" }),
          { "RealtimeAudioService: Set music context with 2 plugins and 2 plugin parameter sets",
            "RealtimeAudioService: Plugin parameters available for: Compressor, EQ" } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        RealtimeAudioService voice;
        // Made after the service here, so the expected lines come from setMusicContext alone.
        test::LogCapture log;
        voice.setMusicContext (c.context);
        EXPECT_EQ (serviceLines (log), c.lines);
        EXPECT_EQ (voice.currentMusicContext().has_value(), c.context.has_value());
        // Handing it a context changes none of what it publishes.
        EXPECT_EQ (voice.connectionStatus.get(), "Disconnected");
        EXPECT_FALSE (voice.isStreaming.get());
        EXPECT_FALSE (voice.newAssistantMessage.get().has_value());
    }
}

TEST (RealtimeAudioService, ALaterContextReplacesTheFirstAndNoneClearsIt)
{
    RealtimeAudioService voice;
    voice.setMusicContext (contextWith ({ "EQ" }, {}));
    // Shares no plug-in with the first context, so a merge of the two would show up as a leftover
    // "EQ".
    voice.setMusicContext (contextWith ({ "Delay", "Chorus" }, { "Delay" }));
    ASSERT_TRUE (voice.currentMusicContext().has_value());
    EXPECT_EQ (voice.currentMusicContext()->availablePlugins, (std::vector<std::string> { "Delay", "Chorus" }));
    EXPECT_EQ (voice.currentMusicContext()->pluginParameters.count ("Delay"), 1u);
    voice.setMusicContext (std::nullopt);
    EXPECT_FALSE (voice.currentMusicContext().has_value());
}

} // namespace
} // namespace korimbale
