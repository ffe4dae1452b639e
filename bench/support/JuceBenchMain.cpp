// The main() of the benchmarks that need nothing but JUCE brought up around
// the run: Google Benchmark's flags, then every registered benchmark. A
// benchmark names it on its "// links:" line (bench_juce_main).
#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    benchmark::Initialize (&argc, argv);
    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
