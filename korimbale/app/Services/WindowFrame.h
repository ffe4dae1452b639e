#pragma once

#include "../Platform/SettingsStore.h"

#include <optional>

namespace korimbale
{

/** The remembered frame of the window, shared by the start screen and the
    session window: origin and size as four numbers under the environment's
    prefix ("sessionWindowX", "...Y", "...Width", "...Height"). */
namespace WindowFrame
{
struct Frame
{
    double x = 0, y = 0, width = 0, height = 0;
    bool operator== (const Frame&) const = default;
};

void save (EnvUserDefaults& settings, Frame frame);

/** The remembered frame when its width and height are above 0 and at most
    1.1 times those of the screen's visible area (its origin may lie
    anywhere); none otherwise, and the window then fills the visible area. */
std::optional<Frame> restore (const EnvUserDefaults& settings, Frame visibleArea);
} // namespace WindowFrame

} // namespace korimbale
