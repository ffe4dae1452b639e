#pragma once

#include <functional>

namespace bench
{
/** Runs `release` after the last benchmark, while JUCE is still up. A
    fixture kept in a function's static would otherwise be destroyed after
    main() returned, when the message loop it pumps is gone. */
void releaseBeforeJuceShutdown (std::function<void()> release);
} // namespace bench
