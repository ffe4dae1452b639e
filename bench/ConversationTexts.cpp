// links: korimbale_app_core bench_juce_main
//
// The texts built for every request and every reply, at a large session's
// size: both system prompts for 200 tracks and 5,000 clips (the clip list is
// cut to 60 lines, the track list is not), and the display filter of an
// agent's 200 kB commentary. Each should stay well under one 60 Hz frame
// (16.7 ms) on the message thread.
#include "Assistant/ConversationPrompts.h"
#include "Utils/Reactive/ManualScheduler.h"
#include "ViewModels/ConversationTextRules.h"
#include "ViewModels/PromptViewModel.h"

#include <benchmark/benchmark.h>

using namespace korimbale;

namespace
{
MusicContext largeSession()
{
    MusicContext c;
    c.sessionInfo.name = "Large";
    c.tempo = 128.0;
    for (int i = 0; i < 200; ++i)
        c.tracks.push_back ({ i, "Track " + std::to_string (i + 1), i % 2 == 0 ? "audio" : "midi" });
    for (int i = 0; i < 5000; ++i)
    {
        ClipInfo clip;
        clip.name = "Clip " + std::to_string (i);
        clip.startTime = i * 0.5;
        clip.duration = 2.0;
        clip.trackId = i % 200;
        c.allClips.push_back (clip);
    }
    c.selectedTrackIndices = { 3, 7 };
    return c;
}

std::string commentary (std::size_t bytes)
{
    std::string text = "Mix notes\n\n";
    int track = 1;
    while (text.size() < bytes)
    {
        text += std::to_string (track) + ". **Track " + std::to_string (track) + " (Synth)**:\n- Cut 300 Hz by 3 dB\n- Boost 5 kHz by 2 dB\n"
                                                                                 "The pad appears to be masking the vocal, so a gentle cut helps the balance. ";
        ++track;
    }
    return text;
}

void ActionSystemPrompt (benchmark::State& state)
{
    const auto context = largeSession();
    for (auto _ : state)
        benchmark::DoNotOptimize (assistant::actionSystemPrompt (context));
}

void AgentSystemPrompt (benchmark::State& state)
{
    ManualScheduler queue;
    InMemorySettingsStore store;
    EnvUserDefaults settings (store, "bench");
    struct Quiet final : Analytics
    {
        void track (const std::string&, const json::OrderedJson&) override {}
    } analytics;
    PromptViewModel prompt (PromptViewModel::Services { queue, analytics, settings, {} }, nullptr, nullptr, std::nullopt, nullptr);
    prompt.isRealtimeStreaming = true;
    const auto context = largeSession();
    for (auto _ : state)
        benchmark::DoNotOptimize (prompt.buildAgentSystemPrompt (context));
}

void FilterLargeCommentary (benchmark::State& state)
{
    const auto text = commentary (200 * 1024);
    for (auto _ : state)
        benchmark::DoNotOptimize (ConversationTextRules::filterResponseForDisplay (text));
}
} // namespace

BENCHMARK (ActionSystemPrompt)->Unit (benchmark::kMillisecond);
BENCHMARK (AgentSystemPrompt)->Unit (benchmark::kMillisecond);
BENCHMARK (FilterLargeCommentary)->Unit (benchmark::kMillisecond);
