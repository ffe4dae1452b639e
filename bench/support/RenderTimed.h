#pragma once
// An offline render as the benchmarks time it. The render reports its file
// complete at once (its completion, on the render thread) and only then
// gives back what it used of its own (the clips' mapped files, its helpers'
// threads, the file's writer), on the same thread, before that thread ends.
// A person waits for the first; the second is still the render's processor
// time.
#include "daw/render/Renderer.h"

#include <juce_events/juce_events.h>

#include <chrono>

namespace bench
{
struct TimedRender
{
    daw::RenderResult result;
    double completeSeconds = 0; // from the call to the file being complete (the completion)
    double endSeconds = 0;      // from the call to the render thread's end
};

/** Renders and waits for the render thread's end, as renderBlocking does; the message thread is not pumped. */
inline TimedRender renderTimed (const daw::Renderer::Parameters& p)
{
    using Clock = std::chrono::steady_clock;
    TimedRender t;
    juce::WaitableEvent reported;
    Clock::time_point completed;
    const auto start = Clock::now();
    auto handle = daw::EditRenderer::render (p, [&] (const daw::RenderResult& r) {
        completed = Clock::now();
        t.result = r;
        reported.signal();
    });
    reported.wait (-1);
    handle->waitForCompletion (-1);
    const auto ended = Clock::now();
    t.completeSeconds = std::chrono::duration<double> (completed - start).count();
    t.endSeconds = std::chrono::duration<double> (ended - start).count();
    return t;
}
} // namespace bench
