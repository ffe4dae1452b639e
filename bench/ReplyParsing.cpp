// links: korimbale_app_core bench_juce_main
//
// A model reply at the size bound (512 KB), built to be as costly as it can:
//  - fence removal over a reply of nothing but fenced actions and stray fences
//    (30,000 fences took 5 s when each removal moved the rest of the text);
//  - folding the sums of a MIDI payload of notes whose times are all sums
//    (100,000 notes took 177 s when each fold rebuilt the whole text).
// Both now build their text front to back in one pass, so the time grows
// with the reply's length; a reply over the bound is not read at all.
#include "Assistant/AIResponseParser.h"

#include <benchmark/benchmark.h>

using namespace korimbale;

namespace
{
std::string fencedReply (std::size_t bytes)
{
    std::string reply;
    while (reply.size() < bytes)
        reply += "ACTION: ```mixing_operation|set_volume|1|-3```\n``````\n";
    reply.resize (bytes);
    return reply;
}

std::string sums (std::size_t bytes)
{
    std::string payload = "{\"notes\": [";
    while (payload.size() < bytes)
        payload += "{\"startTime\": 1 + 0.5, \"velocity\": 100 - 20},";
    payload += "{}]}";
    return payload;
}

void FenceRemovalAtTheSizeBound (benchmark::State& state)
{
    const auto reply = fencedReply ((std::size_t) state.range (0));
    for (auto _ : state)
        benchmark::DoNotOptimize (AIResponseParser::extractActions (reply));
    state.SetBytesProcessed ((std::int64_t) state.iterations() * (std::int64_t) reply.size());
}
BENCHMARK (FenceRemovalAtTheSizeBound)->Arg (64 << 10)->Arg (AIResponseParser::maximumReplyBytes)->Unit (benchmark::kMillisecond);

void SumFoldingAtTheSizeBound (benchmark::State& state)
{
    const auto payload = sums ((std::size_t) state.range (0));
    for (auto _ : state)
        benchmark::DoNotOptimize (AIResponseParser::normalizeSimpleArithmeticNumberExpressions (payload));
    state.SetBytesProcessed ((std::int64_t) state.iterations() * (std::int64_t) payload.size());
}
BENCHMARK (SumFoldingAtTheSizeBound)->Arg (64 << 10)->Arg (AIResponseParser::maximumReplyBytes)->Unit (benchmark::kMillisecond);
} // namespace
