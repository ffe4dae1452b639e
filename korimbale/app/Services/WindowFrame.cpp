#include "WindowFrame.h"

namespace korimbale::WindowFrame
{
namespace
{
const std::string prefix = "sessionWindow";
}

void save (EnvUserDefaults& settings, Frame frame)
{
    settings.set (prefix + "X", frame.x);
    settings.set (prefix + "Y", frame.y);
    settings.set (prefix + "Width", frame.width);
    settings.set (prefix + "Height", frame.height);
}

std::optional<Frame> restore (const EnvUserDefaults& settings, Frame visibleArea)
{
    const auto read = [&settings] (const char* name) { return settings.number (prefix + name).value_or (0.0); };
    const Frame saved { read ("X"), read ("Y"), read ("Width"), read ("Height") };
    if (saved.width <= 0.0 || saved.height <= 0.0 || saved.width > 1.1 * visibleArea.width || saved.height > 1.1 * visibleArea.height)
        return std::nullopt;
    return saved;
}

} // namespace korimbale::WindowFrame
