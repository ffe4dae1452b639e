/*
 * Maps the two horizontal wheel buttons to a signed step; positive scrolls toward the start.
 */
#include "WheelButtons.h"

namespace korimbale::WheelButtons
{
std::optional<float> horizontalDelta (int button) noexcept
{
    constexpr float notch = 50.0f / 256.0f;
    if (button == 6)
        return notch;
    if (button == 7)
        return -notch;
    return std::nullopt;
}
} // namespace korimbale::WheelButtons
