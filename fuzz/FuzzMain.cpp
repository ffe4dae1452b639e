// One libFuzzer program per target (KORIMBALE_FUZZ_TARGET names it). An
// input that breaks what must hold aborts, which libFuzzer reports as a
// finding and keeps.

#include "FuzzTargets.h"

#include <juce_events/juce_events.h>

#include <cstdio>
#include <cstdlib>

namespace
{
const korimbale::fuzz::Target* target = nullptr;
}

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    // The engine posts to the message thread: this one, for the whole run.
    static juce::ScopedJuceInitialiser_GUI juce;
    target = korimbale::fuzz::findTarget (KORIMBALE_FUZZ_TARGET);
    if (target == nullptr)
    {
        std::fprintf (stderr, "no fuzz target named %s\n", KORIMBALE_FUZZ_TARGET);
        std::abort();
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    const auto result = target->run (data, size);
    if (! result.violation.empty())
    {
        std::fprintf (stderr, "finding in %s: %s\n", target->name, result.violation.c_str());
        std::abort();
    }
    return 0;
}
