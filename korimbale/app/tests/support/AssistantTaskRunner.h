#pragma once

#include "Assistant/AssistantTask.h"
#include "Utils/Reactive/ManualScheduler.h"

#include <functional>
#include <optional>
#include <type_traits>

namespace korimbale::test
{

/** Starts an assistant step and turns the manual scheduler (and `pump`, for
    a fake's waiting answers) until it has finished or nothing more happens.
    None when it did not finish. */
template <typename T>
auto runUntilDone (ManualScheduler& scheduler, assistant::AssistantTask<T> task, std::function<int()> pump = {})
{
    using Stored = std::conditional_t<std::is_void_v<T>, bool, T>;
    std::optional<Stored> out;
    if constexpr (std::is_void_v<T>)
        std::move (task).start ([&out] { out = true; });
    else
        std::move (task).start ([&out] (T value) { out.emplace (std::move (value)); });

    for (int idle = 0; ! out && idle < 3;)
    {
        const int ran = scheduler.runPending() + (pump ? pump() : 0);
        idle = ran == 0 ? idle + 1 : 0;
    }
    return out;
}

} // namespace korimbale::test
