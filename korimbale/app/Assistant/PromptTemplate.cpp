/*
 * Looks up prompt texts embedded in the program and fills their named slots. fillPromptTemplate
 * and promptTemplateSlots both walk from one "{{" to the next and leave it to slotAt to decide
 * whether a slot starts there, so they agree on what a slot is.
 */
#include "PromptTemplate.h"

#include <algorithm>
#include <cstddef>
#include <set>

namespace korimbale::assistant
{
// The table the build makes from korimbale/resources/prompts (cmake/EmbedPromptTexts.cmake).
namespace embedded
{
// The three arrays run in parallel: one index gives a text's name, its bytes and its size, and the
// count bounds them all.
extern const int promptTextCount;
extern const char* const promptTextNames[];
extern const char* const promptTextData[];
extern const std::size_t promptTextSizes[];
} // namespace embedded

namespace
{
bool isNameCharacter (char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

/** The slot whose "{{" starts at `at`: its name and the index past its "}}",
    or an empty name when the braces hold no slot. */
std::pair<std::string_view, std::size_t> slotAt (std::string_view text, std::size_t at)
{
    auto end = at + 2;
    while (end < text.size() && isNameCharacter (text[end]))
        ++end;
    // Without a name or closing braces, the scan resumes just past the two opening ones. In
    // "{{{tempo}}" the third brace is no name character and only one brace is left after the skip,
    // so the whole stays plain text.
    if (end == at + 2 || text.substr (end, 2) != "}}")
        return { {}, at + 2 };
    return { text.substr (at + 2, end - at - 2), end + 2 };
}
} // namespace

std::string fillPromptTemplate (std::string_view templateName, std::string_view text, const PromptSlots& slots)
{
    std::string out;
    out.reserve (text.size() + 4096);
    std::set<std::string_view> used;
    std::size_t from = 0;
    for (auto at = text.find ("{{"); at != std::string_view::npos; at = text.find ("{{", from))
    {
        const auto [name, next] = slotAt (text, at);
        if (name.empty())
        {
            out.append (text.substr (from, next - from));
            from = next;
            continue;
        }
        const auto value = slots.find (name);
        if (value == slots.end())
            throw PromptTemplateError (std::string (templateName) + ": the slot {{" + std::string (name) + "}} has no value");
        out.append (text.substr (from, at - from));
        // The value goes straight to the output and the search goes on in the template, so a
        // "{{name}}" inside a value, such as a style guide, is copied as it stands.
        out += value->second;
        used.insert (name);
        from = next;
    }
    out.append (text.substr (from));
    // The reverse check: each value must have been used at least once. A slot that occurs twice is
    // filled twice from one value.
    for (const auto& [name, value] : slots)
        if (used.count (name) == 0)
            throw PromptTemplateError (std::string (templateName) + ": a value was given for {{" + name + "}}, which the text does not hold");
    return out;
}

std::vector<std::string> promptTemplateSlots (std::string_view text)
{
    std::vector<std::string> names;
    for (auto at = text.find ("{{"); at != std::string_view::npos;)
    {
        const auto [name, next] = slotAt (text, at);
        if (! name.empty() && std::find (names.begin(), names.end(), name) == names.end())
            names.emplace_back (name);
        at = text.find ("{{", next);
    }
    return names;
}

std::string_view promptResource (std::string_view fileName)
{
    for (int i = 0; i < embedded::promptTextCount; ++i)
    {
        if (fileName != embedded::promptTextNames[i])
            continue;
        // The view points into the embedded table, so it stays valid for the program's whole run
        // and callers need no copy.
        std::string_view text (embedded::promptTextData[i], embedded::promptTextSizes[i]);
        // Only one line feed goes; a text that ends in an empty line keeps the other.
        if (! text.empty() && text.back() == '\n')
            text.remove_suffix (1);
        return text;
    }
    throw PromptTemplateError ("no prompt text " + std::string (fileName) + " among the program's resources");
}

std::string linesAfterHeading (const std::vector<std::string>& lines)
{
    std::string out;
    for (const auto& line : lines)
        out += "\n" + line;
    return out;
}

} // namespace korimbale::assistant
