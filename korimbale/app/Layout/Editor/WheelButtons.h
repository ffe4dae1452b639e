#pragma once

#include <optional>

namespace korimbale::WheelButtons
{
/** The horizontal wheel step an X pointer button stands for: button 6 (what
    a touchpad or a tilted wheel sends for left) scrolls toward the start,
    button 7 toward the end, by one notch of the vertical wheel (the step
    the toolkit gives buttons 4 and 5). Any other button is none. */
std::optional<float> horizontalDelta (int button) noexcept;
} // namespace korimbale::WheelButtons
