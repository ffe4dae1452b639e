#pragma once

#include "AIModels.h"

#include <optional>
#include <string>
#include <string_view>

namespace korimbale
{

/** Reads model replies: the "ACTION:" lines and the "MIDI_NOTES:" payload.
    Holds nothing between calls, so one object serves every thread at once. */
class AIResponseParser
{
public:
    using Field = std::optional<std::string>;

    /** One action line's positional fields as named parameters: "operation"
        is the action word as written, the other keys are those of the word
        (compared without capitals), each number converted strictly in the C
        locale and left out when it does not convert. None when the operation
        type is no family's exact raw value. */
    static std::optional<AIAction> createActionFromComponents (std::string_view operationType,
                                                               std::string_view action,
                                                               std::string_view target,
                                                               const Field& param1 = {},
                                                               const Field& param2 = {},
                                                               const Field& param3 = {},
                                                               const Field& param4 = {},
                                                               const Field& param5 = {});
};

} // namespace korimbale
