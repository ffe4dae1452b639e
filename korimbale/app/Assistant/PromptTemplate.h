#pragma once
// The assistant's system prompts are texts among the program's resources
// (korimbale/resources/prompts, embedded at build time) with named slots such
// as {{tempo}}; one routine fills them. A slot left without a value, or a
// value given for no slot, is an error rather than a silent gap: the prompts'
// kept copies are rendered through the same routine, so either shows in a test.
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace korimbale::assistant
{

using PromptSlots = std::map<std::string, std::string, std::less<>>;

class PromptTemplateError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

/** The text with every "{{name}}" replaced by the slot's value; a name is
    letters, digits and "_". Anything else between braces is text. Throws
    PromptTemplateError naming the template and the slot when a slot has no
    value or a value has no slot. */
std::string fillPromptTemplate (std::string_view templateName, std::string_view text, const PromptSlots& slots);

/** The names of the template's slots in the order they first appear. */
std::vector<std::string> promptTemplateSlots (std::string_view text);

/** A prompt resource by its file name ("ActionPrompt.txt"), without the file's
    final line feed. Throws PromptTemplateError for a name the program does not
    ship. */
std::string_view promptResource (std::string_view fileName);

/** Each line of `lines` with a line feed before it: the form of a list slot
    that follows its heading ("## Tracks{{tracks}}"), empty for no lines. */
std::string linesAfterHeading (const std::vector<std::string>& lines);

} // namespace korimbale::assistant
