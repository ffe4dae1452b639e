#pragma once

#include <juce_core/juce_core.h>

namespace korimbale
{

/** A value of the application's own types carried in a notification's user
    info: `payload (value)` makes the entry, `payloadOf<T> (entry)` reads it
    back, or gives null when the entry holds something else. */
template <typename T>
struct NotificationPayload final : juce::ReferenceCountedObject
{
    explicit NotificationPayload (T v) : value (std::move (v)) {}
    const T value;
};

template <typename T>
juce::var payload (T value)
{
    return juce::var (new NotificationPayload<T> (std::move (value)));
}

template <typename T>
const T* payloadOf (const juce::var& entry)
{
    if (auto* p = dynamic_cast<NotificationPayload<T>*> (entry.getObject()))
        return &p->value;
    return nullptr;
}

} // namespace korimbale
