/*
 * Converts a channel's direction to and from its text form and constructs the channel and option
 * values.
 */
#include "AudioChannelInfo.h"

namespace korimbale
{

// The views refer to string literals, so they stay valid for the whole run.
std::string_view AudioChannelInfo::toText (Direction d) noexcept
{
    return d == Direction::input ? "input" : "output";
}

std::optional<AudioChannelInfo::Direction> AudioChannelInfo::directionFromText (std::string_view text) noexcept
{
    // The match is exact, so "Input" or " input" gives none, and the caller decides what that
    // means.
    if (text == "input")
        return Direction::input;
    if (text == "output")
        return Direction::output;
    return std::nullopt;
}

// Strings are taken by value and moved into place, so a caller passing temporaries pays for no
// copy.
AudioChannelInfo::AudioChannelInfo (std::string id_, std::string name_, Direction direction_, bool isEnabled_, bool isDefault_,
                                    bool canSetDefault_, std::optional<std::string> deviceId_, std::optional<std::int64_t> channelIndex_,
                                    std::optional<bool> isStereoPair_)
    : id (std::move (id_)),
      name (std::move (name_)),
      direction (direction_),
      isEnabled (isEnabled_),
      isDefault (isDefault_),
      canSetDefault (canSetDefault_),
      deviceId (std::move (deviceId_)),
      channelIndex (channelIndex_),
      isStereoPair (isStereoPair_)
{
}

IOOption::IOOption (std::string label_, std::string selector_) : label (std::move (label_)),
                                                                 selector (std::move (selector_)) {}

} // namespace korimbale
