// An action line's positional fields to the keys of its word, and the line
// written back from the keys, both from the word's layout in the table.
#include "../../Utils/NumberText.h"
#include "../AIResponseParser.h"
#include "ActionTableParts.h"

#include <algorithm>
#include <cmath>

namespace korimbale::actions
{
namespace
{
using Field = std::optional<std::string>;

// Only ASCII A to Z changes, by adding 32 ('A' 65 becomes 'a' 97); every other byte, UTF-8
// sequences included, passes through untouched.
std::string lowered (std::string_view text)
{
    std::string out (text);
    for (auto& c : out)
        c = (char) ((c >= 'A' && c <= 'Z') ? c + 32 : c);
    return out;
}

// Compares the whole field without trimming; an absent field or a null keyword matches nothing.
bool sameWord (const Field& field, const char* word) { return field.has_value() && word != nullptr && lowered (*field) == lowered (word); }

// Stands in for words without a layout of their own: the first three fields become target, param1
// and param2, and later fields are dropped. Being static, it can be handed out by reference.
const LineLayout& genericLayout()
{
    static const LineLayout layout { {},
                                     { LineForm { -1, nullptr, { LineSlot { "target", LineSlotKind::text, 0 }, LineSlot { "param1", LineSlotKind::text, 1 }, LineSlot { "param2", LineSlotKind::text, 2 } } } } };
    return layout;
}

const LineLayout& layoutOf (std::string_view word)
{
    const auto* e = entryForWord (word);
    return e != nullptr && e->layout != nullptr ? *e->layout : genericLayout();
}

/** The form a line takes: the first whose keyword stands in its field. */
const LineForm* formOfLine (const LineLayout& layout, const Field (&fields)[6])
{
    // Order matters: a form without a keyword matches at once, so any form listed after it is
    // unreachable. The check on keywordField keeps its -1 from being used as an index.
    for (const auto& f : layout.forms)
        if (f.keyword == nullptr || (f.keywordField >= 0 && sameWord (fields[f.keywordField], f.keyword)))
            return &f;
    return nullptr;
}

// Reads one slot into its key. A field that is missing without a default, or that does not parse,
// leaves the key out instead of storing a placeholder.
void readSlot (const LineSlot& s, const Field (&fields)[6], json::Json& out)
{
    // Looks at the keys read so far, so the slot named by onlyWith must come earlier in the
    // reading order.
    if (s.onlyWith != nullptr && ! out.contains (s.onlyWith))
        return;
    // A constant ignores the line altogether. Otherwise a present field wins even when it is
    // empty, and whenAbsent steps in only for a field that is not there.
    const Field source = s.kind == LineSlotKind::constantInteger ? Field (s.whenAbsent)
                         : fields[s.field]                       ? fields[s.field]
                         : s.whenAbsent != nullptr               ? Field (s.whenAbsent)
                                                                 : std::nullopt;
    // For this kind whenAbsent is the word to match, not a default. The test therefore uses the
    // field itself; going by source, a missing field would appear to hold the word and set the
    // flag.
    if (s.kind == LineSlotKind::flagWhenWord)
    {
        if (sameWord (fields[s.field], s.whenAbsent))
            out[s.key] = s.flagValue;
        return;
    }
    if (! source)
        return;
    switch (s.kind)
    {
        case LineSlotKind::text:
            out[s.key] = *source;
            break;
        case LineSlotKind::nonEmptyText:
            if (! source->empty())
                out[s.key] = *source;
            break;
        case LineSlotKind::integer:
        case LineSlotKind::constantInteger:
            if (const auto v = parseInteger (*source))
                out[s.key] = *v;
            break;
        case LineSlotKind::integerOrText:
            // "12" is stored as the number 12 and "Lead" as text; an empty field stores nothing.
            if (const auto v = parseInteger (*source))
                out[s.key] = *v;
            else if (! source->empty())
                out[s.key] = *source;
            break;
        case LineSlotKind::real32:
            if (const auto v = parseFiniteDecimalFloat (*source))
                out[s.key] = json::floatForJson (*v);
            break;
        case LineSlotKind::real64:
            if (const auto v = parseFiniteDecimal (*source))
                out[s.key] = *v;
            break;
        case LineSlotKind::object:
            // Text that fails to parse, nests too deeply or is JSON other than an object is kept
            // raw under the unread key, so it is not silently lost. A blank field sets neither
            // key.
            if (auto parsed = json::parse (*source, AIResponseParser::maximumJsonDepth); parsed && parsed->is_object())
                out[s.key] = std::move (*parsed);
            else if (source->find_first_not_of (" \t\r\n") != std::string::npos)
                out[unreadKeyOf (s.key)] = *source;
            break;
        case LineSlotKind::flagWhenWord:
            break;
    }
}

//==============================================================================
// Writing a line back

/** Objects as the prompts write them: ": " after a key, ", " between members. */
std::string spacedJson (const json::Json& v)
{
    if (v.is_object())
    {
        std::string out = "{";
        bool first = true;
        for (const auto& [k, value] : v.items())
        {
            // Keys go through json::write for quoting and escaping. An object with a = 1 and b =
            // [2, 3] comes out as {"a": 1, "b": [2, 3]}.
            out += (first ? "" : ", ") + json::write (json::Json (k)) + ": " + spacedJson (value);
            first = false;
        }
        return out + "}";
    }
    if (v.is_array())
    {
        std::string out = "[";
        for (std::size_t i = 0; i < v.size(); ++i)
            out += (i > 0 ? ", " : "") + spacedJson (v[i]);
        return out + "]";
    }
    if (v.is_number_float())
        return lineNumber (v.get<double>());
    return json::write (v);
}

// The reverse of readSlot: a value whose JSON type does not suit the slot gives nothing, and
// lineOf then leaves the field unset.
std::optional<std::string> fieldText (const LineSlot& s, const json::Json& v)
{
    switch (s.kind)
    {
        case LineSlotKind::text:
        case LineSlotKind::nonEmptyText:
            if (v.is_string())
                return v.get<std::string>();
            return std::nullopt;
        case LineSlotKind::integer:
            if (v.is_number_integer())
                return std::to_string (v.get<std::int64_t>());
            // A whole number held as floating point is accepted: 4.0 gives "4", 4.5 gives nothing.
            // The bound stays under 2^53, where doubles still hold every integer exactly, and also
            // rejects infinity before the cast.
            if (v.is_number() && v.get<double>() == std::trunc (v.get<double>()) && std::abs (v.get<double>()) < 9.0e15)
                return std::to_string ((std::int64_t) v.get<double>());
            return std::nullopt;
        case LineSlotKind::integerOrText:
            if (v.is_number_integer())
                return std::to_string (v.get<std::int64_t>());
            if (v.is_string() && ! v.get<std::string>().empty())
                return v.get<std::string>();
            return std::nullopt;
        case LineSlotKind::real32:
            // The cast picks the float overload of lineNumber; as a double, a stored 0.1f would
            // carry its widened digits, 0.10000000149 and so on.
            if (v.is_number())
                return lineNumber ((float) v.get<double>());
            return std::nullopt;
        case LineSlotKind::real64:
            if (v.is_number())
                return lineNumber (v.get<double>());
            return std::nullopt;
        case LineSlotKind::object:
            if (v.is_object())
                return spacedJson (v);
            if (v.is_string())
                return v.get<std::string>();
            return std::nullopt;
        case LineSlotKind::constantInteger:
        case LineSlotKind::flagWhenWord:
            break;
    }
    return std::nullopt;
}

/** A keyword form is the line's when a key only it writes is there. */
bool formHolds (const LineForm& form, const LineForm& fallback, const json::Json& p)
{
    for (const auto& s : form.slots)
    {
        if (! p.contains (s.key))
            continue;
        // A key the fallback form writes too proves nothing about this form. The string_view makes
        // this a comparison of text, not of pointers.
        if (std::any_of (fallback.slots.begin(), fallback.slots.end(), [&s] (const LineSlot& f) { return std::string_view (f.key) == s.key; }))
            continue;
        if (s.kind == LineSlotKind::flagWhenWord && ! (p[s.key].is_boolean() && p[s.key].get<bool>() == s.flagValue))
            continue;
        return true;
    }
    return false;
}

/** The default a slot reads a missing field as, in the text the line would hold. */
std::optional<std::string> defaultText (const LineSlot& s)
{
    // For flags and constants whenAbsent is not a default, so there is none to report.
    if (s.whenAbsent == nullptr || s.kind == LineSlotKind::flagWhenWord || s.kind == LineSlotKind::constantInteger)
        return std::nullopt;
    json::Json read = json::Json::object();
    // With all six fields absent, readSlot has to take whenAbsent, and fieldText then spells it as
    // lineOf would, so the two texts compare equal. A slot with onlyWith reads nothing from the
    // empty object and so has no default here.
    const Field none[6] {};
    readSlot (s, none, read);
    return read.contains (s.key) ? fieldText (s, read[s.key]) : std::nullopt;
}
} // namespace

std::string unreadKeyOf (std::string_view key) { return std::string (key) + "Unread"; }

// The target is field 0 and is always present, though perhaps empty, so a default on field 0 never
// applies; params 0 to 4 become fields 1 to 5.
json::Json keysFromLine (std::string_view word, const std::string& targetText, const std::optional<std::string> (&params)[5])
{
    auto out = json::Json::object();
    const Field fields[6] = { targetText, params[0], params[1], params[2], params[3], params[4] };
    const auto& layout = layoutOf (word);
    // Common slots go first, so a form's slots can depend on their keys through onlyWith and
    // overwrite a key they share.
    for (const auto& s : layout.common)
        readSlot (s, fields, out);
    if (const auto* form = formOfLine (layout, fields))
        for (const auto& s : form->slots)
            readSlot (s, fields, out);
    return out;
}

std::optional<std::string> lineOf (const AIAction& action)
{
    const auto& p = action.parameters;
    if (! p.is_object() || ! p.contains ("operation") || ! p["operation"].is_string())
        return std::nullopt;
    const auto word = p["operation"].get<std::string>();
    const auto* e = entryForWord (word);
    const auto& layout = e != nullptr ? *e->layout : genericLayout();

    const LineForm* form = nullptr;
    // The last form serves as the fallback for formHolds; with no forms the loop body, and so
    // back(), is never reached.
    for (const auto& f : layout.forms)
        if (f.keyword == nullptr || formHolds (f, layout.forms.back(), p))
        {
            form = &f;
            break;
        }
    std::optional<std::string> fields[6];
    std::vector<std::optional<std::string>> defaults (6);
    // A word with no slots at all is complete by itself. For any other, at least one slot must be
    // written or no line is returned.
    bool any = layout.common.empty() && (form == nullptr || form->slots.empty());
    const auto write = [&] (const LineSlot& s) {
        // Nothing goes into the line, since readSlot supplies the constant without looking at the
        // fields.
        if (s.kind == LineSlotKind::constantInteger)
        {
            any = true;
            return;
        }
        if (! p.contains (s.key))
            return;
        if (s.kind == LineSlotKind::flagWhenWord)
        {
            if (p[s.key].is_boolean() && p[s.key].get<bool>() == s.flagValue)
            {
                fields[s.field] = s.whenAbsent;
                any = true;
            }
            return;
        }
        if (auto text = fieldText (s, p[s.key]))
        {
            fields[s.field] = std::move (text);
            defaults[(std::size_t) s.field] = defaultText (s);
            any = true;
        }
    };
    for (const auto& s : layout.common)
        write (s);
    if (form != nullptr)
    {
        // The keyword has no recorded default, so the trimming below stops at it and the form can
        // be recognised when the line is read.
        if (form->keyword != nullptr)
            fields[form->keywordField] = form->keyword;
        for (const auto& s : form->slots)
            write (s);
    }
    if (! any)
        return std::nullopt;

    // A field that only repeats what its absence reads as is left out when
    // nothing follows it, and so is an empty target at the end.
    int last = -1;
    for (int i = 0; i < 6; ++i)
        if (fields[i])
            last = i;
    // Example: fields "2", unset, "1", where "1" is the last one's default. Trimming drops the
    // "1", then the gap, and stops at "2", so the line ends in "|2".
    while (last >= 0)
    {
        const auto& f = fields[last];
        const bool repeatsDefault = f && defaults[(std::size_t) last] && *defaults[(std::size_t) last] == *f;
        const bool emptyTarget = last == 0 && f && f->empty();
        if (f && ! repeatsDefault && ! emptyTarget)
            break;
        --last;
    }
    std::string line = "ACTION: " + std::string (AIAction::rawValue (action.type)) + "|" + word;
    // An unset field before the last one is written empty to keep later fields in position: "2",
    // unset, "x" gives "|2||x".
    for (int i = 0; i <= last; ++i)
        line += "|" + fields[i].value_or (std::string());
    return line;
}

// Drops a closing ".0", so "3.0" becomes "3" while "-6.5" stays. The size test keeps the
// subtraction from wrapping around on short text.
std::string lineNumber (double value)
{
    auto text = shortestText (value);
    if (text.size() > 2 && text.compare (text.size() - 2, 2, ".0") == 0)
        text.erase (text.size() - 2);
    return text;
}

std::string lineNumber (float value)
{
    auto text = shortestText (value);
    if (text.size() > 2 && text.compare (text.size() - 2, 2, ".0") == 0)
        text.erase (text.size() - 2);
    return text;
}

} // namespace korimbale::actions
