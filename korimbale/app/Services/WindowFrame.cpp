#include "WindowFrame.h"

#include <algorithm>

namespace korimbale::WindowFrame
{
namespace
{
const std::string prefix = "sessionWindow";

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

std::optional<Frame> restore (const EnvUserDefaults& settings, const std::vector<Frame>& screens)
{
    if (screens.empty())
        return std::nullopt;
    const auto& main = screens.front();
    const auto read = [&settings] (const char* name) { return settings.number (prefix + name).value_or (0.0); };
    Frame saved { read ("X"), read ("Y"), read ("Width"), read ("Height") };
    if (saved.width <= 0.0 || saved.height <= 0.0 || saved.width > 1.1 * main.width || saved.height > 1.1 * main.height)
        return std::nullopt;
    if (! liesOnAScreen (saved, screens))
    {
        saved.x = main.x + std::max (0.0, (main.width - saved.width) / 2.0);
        saved.y = main.y + std::max (0.0, (main.height - saved.height) / 2.0);
    }
    return saved;
}

} // namespace korimbale::WindowFrame
