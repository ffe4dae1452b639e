#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace korimbale
{

/** One channel of an audio device as the audio settings list it. All fields
    are fixed; equality compares all nine, an absent optional differing from
    any present value (an absent stereo flag is not false). */
struct AudioChannelInfo
{
    enum class Direction
    {
        input,
        output
    };

    static std::string_view toText (Direction) noexcept;
    /** Exact, case-sensitive "input" or "output". */
    static std::optional<Direction> directionFromText (std::string_view) noexcept;

    AudioChannelInfo (std::string id, std::string name, Direction direction, bool isEnabled, bool isDefault, bool canSetDefault,
                      std::optional<std::string> deviceId, std::optional<std::int64_t> channelIndex, std::optional<bool> isStereoPair);

    std::string id;
    std::string name;
    Direction direction;
    bool isEnabled;
    bool isDefault;
    bool canSetDefault;
    std::optional<std::string> deviceId;
    std::optional<std::int64_t> channelIndex;
    std::optional<bool> isStereoPair;

    bool operator== (const AudioChannelInfo&) const = default;
};

/** One entry of a track's input menu: the text shown and the engine's text
    handed back when it is chosen. Rows are keyed by `selector` (rowKey);
    equality and hashing take both fields. */
struct IOOption
{
    IOOption (std::string label, std::string selector);

    std::string label;
    std::string selector;

    const std::string& rowKey() const noexcept { return selector; }
    bool operator== (const IOOption&) const = default;
};

} // namespace korimbale

template <>
struct std::hash<korimbale::IOOption>
{
    std::size_t operator() (const korimbale::IOOption& o) const noexcept
    {
        const auto a = std::hash<std::string> {}(o.label);
        const auto b = std::hash<std::string> {}(o.selector);
        return a ^ (b + 0x9e3779b97f4a7c15ull + (a << 6) + (a >> 2));
    }
};
