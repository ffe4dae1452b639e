// links: korimbale_app_core korimbale_app_platform bench_juce_main
//
// Answers from a generation server at the largest size an answer may have
// (64 MB, the audio limit), as the client reads them:
//  - a 200 answer of arrays nested 32 million deep (66 MB of them took
//    6.2 s and 2.48 GB when the answer was parsed without a depth bound);
//  - a 200 answer of one flat array of 32 million numbers;
//  - a 400 whose "detail" is a text of 64 MB (it became a message of 64.8
//    million characters, and 2.2 GB in the conversation, before every
//    server's text was cut to 300 characters).
// Each is now refused or cut while it is read, in time and memory that do
// not grow with what the answer holds past its bounds. "peak_MB" is the
// process's peak so far: run one benchmark alone (--benchmark_filter) for
// its own.
//
// On the shared 15-core development machine (RelWithDebInfo, load 8 to 11),
// each alone, before the bounds and after:
//   nested arrays   7.7 s, peak 2.45 GB  ->  0.03 ms, peak 140 MB
//   flat array      5.5 s, peak 1.13 GB  ->  5 to 8 ms, peak 132 to 140 MB
//   64 MB detail    a message of 67.1 million bytes  ->  354 bytes, 0.8 to
//                   1.2 s (the body itself is still read: peak 268 MB)
// (About 130 MB of each peak is the making of the benchmark's own answer.)
#include "Assistant/StabilityAudioService.h"
#include "Assistant/ZorviGenerateAudioService.h"

#include <benchmark/benchmark.h>

#include <sys/resource.h>

namespace
{
using namespace korimbale;

constexpr std::size_t answerBytes = HttpRequest::maximumAudioBytes - 16;

double peakMemoryMB()
{
    rusage usage {};
    getrusage (RUSAGE_SELF, &usage);
    return (double) usage.ru_maxrss / 1024.0;
}

HttpResponse jsonAnswer (std::string body)
{
    HttpResponse response;
    response.status = 200;
    response.headers = { { "Content-Type", "application/json" } };
    response.body = std::move (body);
    return response;
}

void GenerationAnswerOfNestedArrays (benchmark::State& state)
{
    const auto answer = jsonAnswer (std::string (answerBytes / 2, '[') + std::string (answerBytes / 2, ']'));
    for (auto _ : state)
        benchmark::DoNotOptimize (ZorviGenerateAudioService::parseAudioResponse (answer));
    state.counters["peak_MB"] = peakMemoryMB();
}
BENCHMARK (GenerationAnswerOfNestedArrays)->Unit (benchmark::kMillisecond);

void GenerationAnswerOfAFlatArray (benchmark::State& state)
{
    std::string body = "{\"extra\":[0";
    while (body.size() + 3 < answerBytes)
        body += ",0";
    body += "]}";
    const auto answer = jsonAnswer (std::move (body));
    for (auto _ : state)
        benchmark::DoNotOptimize (ZorviGenerateAudioService::parseAudioResponse (answer));
    state.counters["peak_MB"] = peakMemoryMB();
}
BENCHMARK (GenerationAnswerOfAFlatArray)->Unit (benchmark::kMillisecond);

void RefusalWithADetailOf64MB (benchmark::State& state)
{
    const auto body = "{\"detail\":\"" + std::string (answerBytes - 20, 'x') + "\"}";
    std::size_t shown = 0;
    for (auto _ : state)
        shown = StabilityAudioService::errorForStatus (400, body).description().size();
    state.counters["message_bytes"] = (double) shown;
    state.counters["peak_MB"] = peakMemoryMB();
}
BENCHMARK (RefusalWithADetailOf64MB)->Unit (benchmark::kMillisecond);
} // namespace
