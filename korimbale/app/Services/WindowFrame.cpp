/*
 * Keeps the window's frame in the settings as four numbers and turns them back into a frame that
 * suits the screens at hand. Restoring refuses a size that is empty or too large, then fitting
 * picks a screen, shrinks the frame to it and moves or centres it. The first screen in the list
 * counts as the main one throughout, so callers must keep that order.
 */
#include "WindowFrame.h"

#include <algorithm>

namespace korimbale::WindowFrame
{
namespace
{
const std::string prefix = "sessionWindow";

// The edges count as inside, so a point on the border between two adjoining screens lies on both.
bool onSomeScreen (double x, double y, const std::vector<Frame>& screens)
{
    return std::any_of (screens.begin(), screens.end(),
                        [x, y] (const Frame& s) { return x >= s.x && y >= s.y && x <= s.x + s.width && y <= s.y + s.height; });
}
} // namespace

void save (EnvUserDefaults& settings, Frame frame)
{
    settings.set (prefix + "X", frame.x);
    settings.set (prefix + "Y", frame.y);
    settings.set (prefix + "Width", frame.width);
    settings.set (prefix + "Height", frame.height);
}

bool liesOnAScreen (Frame frame, const std::vector<Frame>& screens)
{
    // Each corner of the piece on some screen: screens side by side carry a
    // window across their edge.
    const auto right = frame.x + std::min (frame.width, 100.0);
    const auto bottom = frame.y + std::min (frame.height, 30.0);
    return onSomeScreen (frame.x, frame.y, screens) && onSomeScreen (right, frame.y, screens) && onSomeScreen (frame.x, bottom, screens)
           && onSomeScreen (right, bottom, screens);
}

Frame fitted (Frame frame, const std::vector<Frame>& screens)
{
    if (screens.empty())
        return frame;
    const auto overlap = [&frame] (const Frame& s) {
        const auto w = std::min (frame.x + frame.width, s.x + s.width) - std::max (frame.x, s.x);
        const auto h = std::min (frame.y + frame.height, s.y + s.height) - std::max (frame.y, s.y);
        return w > 0.0 && h > 0.0 ? w * h : 0.0;
    };
    const bool onScreens = liesOnAScreen (frame, screens);
    const auto* screen = &screens.front();
    if (onScreens)
        for (const auto& s : screens)
            if (overlap (s) > overlap (*screen))
                screen = &s;
    // Shrinking comes before moving, because std::clamp needs an upper bound no lower than its
    // lower one, and a frame wider than the screen would break that.
    frame.width = std::min (frame.width, screen->width);
    frame.height = std::min (frame.height, screen->height);
    if (onScreens)
    {
        // Moved no farther than it takes to bring its far edges in.
        frame.x = std::clamp (frame.x, screen->x, screen->x + screen->width - frame.width);
        frame.y = std::clamp (frame.y, screen->y, screen->y + screen->height - frame.height);
    }
    else
    {
        // A frame 800 wide on a screen 1440 wide that starts at 0 lands at x = 320.
        frame.x = screen->x + (screen->width - frame.width) / 2.0;
        frame.y = screen->y + (screen->height - frame.height) / 2.0;
    }
    return frame;
}

std::optional<Frame> restore (const EnvUserDefaults& settings, const std::vector<Frame>& screens)
{
    if (screens.empty())
        return std::nullopt;
    const auto& main = screens.front();
    const auto read = [&settings] (const char* name) { return settings.number (prefix + name).value_or (0.0); };
    const Frame saved { read ("X"), read ("Y"), read ("Width"), read ("Height") };
    // A number that was not stored reads as 0, so a missing width or height ends here. With a main
    // screen 1440 wide the limit is 1584: a width of 1500 passes and is shrunk by the fitting.
    if (saved.width <= 0.0 || saved.height <= 0.0 || saved.width > 1.1 * main.width || saved.height > 1.1 * main.height)
        return std::nullopt;
    return fitted (saved, screens);
}

} // namespace korimbale::WindowFrame
