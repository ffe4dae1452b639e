// One libFuzzer program per target: KORIMBALE_FUZZ_TARGET names it and
// KORIMBALE_FUZZ_ENTRY is the function it drives. An input that breaks what
// must hold aborts, which libFuzzer reports as a finding and keeps.

#include "targets/EngineTargets.h"

#include <juce_events/juce_events.h>

#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    // The engine posts to the message thread: this one, for the whole run.
    static juce::ScopedJuceInitialiser_GUI juce;
#if KORIMBALE_FUZZ_ENGINE
    // Run at exit before JUCE shuts down (registered after it started).
    std::atexit (korimbale::fuzz::releaseTargetEngines);
#endif
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    const auto result = korimbale::fuzz::KORIMBALE_FUZZ_ENTRY (data, size);
    if (! result.violation.empty())
    {
        std::fprintf (stderr, "finding in %s: %s\n", KORIMBALE_FUZZ_TARGET, result.violation.c_str());
        std::abort();
    }
    return 0;
}
