// Positional fields to the named keys their action word reads, from the one
// table of actions.
#include "AIResponseParser.h"

#include "Actions/ActionTable.h"

namespace korimbale
{

// Gives nullopt for an operation type that names no family, so such a line yields no action. The
// action word is not checked here: it picks the field names in keysFromLine and is then kept as
// written. The five fields are passed on by position, an absent one as an empty optional, so a
// later field keeps its place.
std::optional<AIAction> AIResponseParser::createActionFromComponents (std::string_view operationType,
                                                                      std::string_view action,
                                                                      std::string_view targetText,
                                                                      const Field& param1,
                                                                      const Field& param2,
                                                                      const Field& param3,
                                                                      const Field& param4,
                                                                      const Field& param5)
{
    const auto family = AIAction::typeFromRawValue (operationType);
    if (! family)
        return std::nullopt;

    AIAction result;
    result.type = *family;
    result.confidence = 0.9;
    const std::optional<std::string> params[5] = { param1, param2, param3, param4, param5 };
    result.parameters = actions::keysFromLine (action, std::string (targetText), params);
    // Set after keysFromLine, whose result replaces the whole of parameters; set earlier, the word
    // would be lost.
    result.parameters["operation"] = std::string (action);
    return result;
}

} // namespace korimbale
