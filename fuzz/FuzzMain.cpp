// One libFuzzer program per target: KORIMBALE_FUZZ_TARGET names it and
// KORIMBALE_FUZZ_ENTRY is the function it drives. An input that breaks what
// must hold aborts, which libFuzzer reports as a finding and keeps.

#include "targets/EngineTargets.h"

#include <juce_events/juce_events.h>

#include <cstdio>
#include <cstdlib>

namespace
{
juce::ScopedJuceInitialiser_GUI* juceRuntime = nullptr;

// A DeletedAtShutdown made and deleted at once, so JUCE's list of them (a
// function-local static) exists before the exit handler below is registered
// and is destroyed only after that handler has run: JUCE's shutdown walks it.
struct ShutdownListMaker : juce::DeletedAtShutdown
{
};

void shutDownAtExit()
{
#if KORIMBALE_FUZZ_ENGINE
    korimbale::fuzz::releaseTargetEngines();
#endif
    delete juceRuntime;
    juceRuntime = nullptr;
}
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    // The engine posts to the message thread: this one, for the whole run.
    // JUCE is shut down by the exit handler, before the statics it uses go,
    // and the engines are let go of before JUCE.
    juceRuntime = new juce::ScopedJuceInitialiser_GUI();
    delete new ShutdownListMaker();
    std::atexit (shutDownAtExit);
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
