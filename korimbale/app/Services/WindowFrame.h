#pragma once

#include "../Platform/SettingsStore.h"

#include <optional>
#include <vector>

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

/** Whether a person can reach a window at that frame: the piece of it where
    it is taken hold of (its top-left corner, up to 100 by 30 points) lies on
    the screens' visible areas. */
bool liesOnAScreen (Frame frame, const std::vector<Frame>& screens);

/** The remembered frame when its width and height are above 0 and at most
    1.1 times those of the main screen's visible area (the first of the
    screens); none otherwise, and the window then fills the visible area.
    Its position is kept only where it lies on a screen: a window left off
    them (by a window manager that stopped, or a screen since removed) keeps
    its size, centred on the main screen. */
std::optional<Frame> restore (const EnvUserDefaults& settings, const std::vector<Frame>& screens);
} // namespace WindowFrame

} // namespace korimbale
