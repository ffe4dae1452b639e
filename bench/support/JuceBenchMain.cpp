// The main() of the benchmarks that need nothing but JUCE brought up around
// the run: Google Benchmark's flags, then every registered benchmark. A
// benchmark names it on its "// links:" line (bench_juce_main).
#include "JuceBenchMain.h"

#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

#include <vector>

namespace
{
std::vector<std::function<void()>>& releases()
{
    static std::vector<std::function<void()>> list;
    return list;
}
} // namespace

void bench::releaseBeforeJuceShutdown (std::function<void()> release) { releases().push_back (std::move (release)); }

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    benchmark::Initialize (&argc, argv);
    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    for (auto it = releases().rbegin(); it != releases().rend(); ++it)
        (*it)();
    releases().clear();
    return 0;
}
