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

/** The frame moved, and shrunk where it is larger, until the whole of it
    lies on one screen: the screen holding most of it when it lies on the
    screens, else (a window left off them by a window manager that stopped,
    or on a screen since removed) the main screen (the first), centred. A
    frame that lies whole on a screen stays where it is. */
Frame fitted (Frame frame, const std::vector<Frame>& screens);

/** The remembered frame when its width and height are above 0 and at most
    1.1 times those of the main screen's visible area (the first of the
    screens), fitted to the screens; none otherwise, and the window then
    fills the visible area. */
std::optional<Frame> restore (const EnvUserDefaults& settings, const std::vector<Frame>& screens);
} // namespace WindowFrame

} // namespace korimbale
