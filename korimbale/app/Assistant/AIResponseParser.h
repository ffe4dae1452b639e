#pragma once

#include "AIModels.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korimbale
{

/** Reads model replies: the "ACTION:" lines and the "MIDI_NOTES:" payload.
    Holds nothing between calls, so one object serves every thread at once. */
class AIResponseParser
{
public:
    using Field = std::optional<std::string>;

    /** The largest reply read at all (a model's reply is tens of kilobytes):
        a longer one yields no actions and no payload. */
    static constexpr std::size_t maximumReplyBytes = 512 * 1024;
    /** How deep objects and arrays may nest in the JSON of a reply (the
        MIDI payload, plug-in settings); deeper JSON is refused as it is read. */
    static constexpr int maximumJsonDepth = 16;

    /** Why the reply is not read, or none when it may be. */
    static std::optional<std::string> refusalOf (std::string_view reply);

    /** The reply with its actions (in the order of their blocks, the MIDI
        payload attached) and its confidence: 0.9 with actions, 0.3 without.
        Every other field is kept. The prompt only describes a MIDI creation
        action. */
    static AIResponse parseResponse (const AIResponse& response, const std::optional<std::string>& userPrompt = {});

    /** Every usable "ACTION:" block of the text as an action, in order. */
    static std::vector<AIAction> extractActions (std::string_view text);

    /** The texts that may start an action, in the order they are looked
        for in a block. */
    static const std::array<std::string_view, 13>& operationTypePrefixes() noexcept;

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

    /** The JSON object behind "MIDI_NOTES:", as decoded. */
    struct MidiNotesPayload
    {
        /** One object per note, unexamined. */
        std::vector<json::Json> notes;
        std::optional<double> clipLength;
        std::optional<std::string> sfzFile;
    };

    /** The payload after the first "MIDI_NOTES:": the first "{" after it to
        its matching "}" (every brace counts, inside strings too), without
        comments and with two-term sums folded; none (and the reason logged)
        when there is no marker or the payload is unusable. */
    static std::optional<MidiNotesPayload> extractMidiNotesPayload (std::string_view text);

    /** The JSON text without "//" and block comments outside strings. */
    static std::string stripComments (std::string_view json);

    /** Each member value of the form number + number or number - number
        replaced by its result, in at most six passes. */
    static std::string normalizeSimpleArithmeticNumberExpressions (std::string_view json);

    /** A folded result: a whole number when within 1e-9 of one, else at most
        nine decimals without trailing zeros. */
    static std::string formatFoldedNumber (double value);

    /** Completes the first MIDI creation action of the list with the reply's
        payload, or appends one when the list has none and the reply has a
        payload. */
    static void attachMidiPayload (std::vector<AIAction>& actions, std::string_view message, const std::optional<std::string>& userPrompt);
};

} // namespace korimbale
