#pragma once
// The failure value of every bridge method, from the method list: what the
// engine adapter answers when a call fails and what the fake answers until a
// test says otherwise. ZorviEngineBindingsFailures::getTimeline() is "{}".
#include "ZorviEngineBindings.h"

#include <utility>

namespace zorvi::bridge
{
/** Makes a Result from the failure column of the method list (nothing for
    void, else the value written in braces). */
template <typename Result>
struct FailureValue
{
    template <typename... Value>
    static Result make (Value&&... value)
    {
        return Result { std::forward<Value> (value)... };
    }
};

template <>
struct FailureValue<void>
{
    static void make() noexcept {}
};
} // namespace zorvi::bridge

struct ZorviEngineBindingsFailures
{
    using TextResult = ZorviEngineBindings::TextResult;
    using LevelMap = ZorviEngineBindings::LevelMap;
    using Spectrum = ZorviEngineBindings::Spectrum;
    using OptionalNumber = ZorviEngineBindings::OptionalNumber;
    using PluginView = ZorviEngineBindings::PluginView;
    using MidiNotesResult = ZorviEngineBindings::MidiNotesResult;

#define ZORVI_BRIDGE_FAILURE_OF(family, sent, Result, name, selector, params, args, ...) \
    static Result name() { return ::zorvi::bridge::FailureValue<Result>::make (__VA_ARGS__); }
    ZORVI_BRIDGE_METHODS (ZORVI_BRIDGE_FAILURE_OF)
    ZORVI_BRIDGE_CLASS_METHODS (ZORVI_BRIDGE_FAILURE_OF)
#undef ZORVI_BRIDGE_FAILURE_OF
};
