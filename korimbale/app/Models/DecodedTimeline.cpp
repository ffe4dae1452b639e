#include "DecodedTimeline.h"

#include <juce_core/juce_core.h>

#include <charconv>
#include <functional>
#include <mutex>
#include <string>
#include <unordered_map>

namespace korimbale
{

namespace
{
/** What stands in the JSON for a lifted list: a string no document can hold
    (a control character, which JSON text carries only escaped, and the
    escape is refused below), followed by the list's index. */
constexpr std::string_view placeholderPrefix = "\x01peaks:";
constexpr std::string_view placeholderEscape = "\\u0001";
constexpr auto npos = std::string_view::npos;

bool isJsonSpace (char c) noexcept { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool isDigit (char c) noexcept { return c >= '0' && c <= '9'; }

std::size_t skipSpace (std::string_view t, std::size_t i) noexcept
{
    while (i < t.size() && isJsonSpace (t[i]))
        ++i;
    return i;
}

/** The index after the string that starts with the quote at i, or npos. */
std::size_t stringEnd (std::string_view t, std::size_t i) noexcept
{
    for (auto j = i + 1; j < t.size(); ++j)
    {
        if (t[j] == '\\')
            ++j;
        else if (t[j] == '"')
            return j + 1;
    }
    return npos;
}

/** One number of the JSON grammar at i (and nothing looser): its value and
    the index after it, or npos. */
std::size_t numberEnd (std::string_view t, std::size_t i, double& value) noexcept
{
    auto j = i;
    const auto n = t.size();
    if (j < n && t[j] == '-')
        ++j;
    if (j >= n)
        return npos;
    if (t[j] == '0')
        ++j;
    else if (t[j] >= '1' && t[j] <= '9')
        while (j < n && isDigit (t[j]))
            ++j;
    else
        return npos;
    const auto digitsFrom = [&t, n] (std::size_t k) {
        const auto first = k;
        while (k < n && isDigit (t[k]))
            ++k;
        return k > first ? k : npos;
    };
    if (j < n && t[j] == '.' && (j = digitsFrom (j + 1)) == npos)
        return npos;
    if (j < n && (t[j] == 'e' || t[j] == 'E'))
    {
        ++j;
        if (j < n && (t[j] == '+' || t[j] == '-'))
            ++j;
        if ((j = digitsFrom (j)) == npos)
            return npos;
    }
    // Correctly rounded, as the JSON reader's own conversion; a value out
    // of the double range is left to it.
    const auto read = std::from_chars (t.data() + i, t.data() + j, value);
    return read.ec == std::errc() && read.ptr == t.data() + j ? j : npos;
}

/** The array of numbers that starts with the bracket at i read into `list`:
    the index after it, or npos when it holds anything but numbers. */
std::size_t numberArrayEnd (std::string_view t, std::size_t i, std::vector<float>& list)
{
    auto j = skipSpace (t, i + 1);
    if (j < t.size() && t[j] == ']')
        return j + 1;
    while (j < t.size())
    {
        double value = 0.0;
        if ((j = numberEnd (t, j, value)) == npos)
            return npos;
        list.push_back ((float) value);
        j = skipSpace (t, j);
        if (j >= t.size())
            return npos;
        if (t[j] == ']')
            return j + 1;
        if (t[j] != ',')
            return npos;
        j = skipSpace (t, j + 1);
    }
    return npos;
}

/** The text with every list of numbers under a waveform key replaced by
    its placeholder, the lists in `lists` (a text met again shares the block
    read the first time). */
std::string liftPeakLists (std::string_view t, std::vector<PeakList::Block>& lists)
{
    std::string out;
    std::size_t copiedTo = 0, i = 0;
    std::vector<float> list;
    std::unordered_map<std::string_view, std::size_t> listOfText;
    while (i < t.size())
    {
        if (t[i] != '"')
        {
            ++i;
            continue;
        }
        const auto end = stringEnd (t, i);
        if (end == npos)
            break;
        const auto key = t.substr (i + 1, end - i - 2);
        i = end;
        auto k = skipSpace (t, end);
        if (k >= t.size() || t[k] != ':' || key.find ('\\') != npos || ! DecodedTimeline::namesWaveform (key))
            continue;
        k = skipSpace (t, k + 1);
        if (k >= t.size() || t[k] != '[')
            continue;
        // A list of numbers holds no bracket before its end: its text is
        // up to the first closing one.
        const auto close = t.find (']', k);
        if (close == npos)
            continue;
        const auto listText = t.substr (k, close + 1 - k);
        auto arrayEnd = close + 1;
        PeakList::Block block;
        if (const auto seen = listOfText.find (listText); seen != listOfText.end())
            block = lists[seen->second];
        else
        {
            list.clear();
            if (numberArrayEnd (t, k, list) != arrayEnd)
                continue;
            block = std::make_shared<const std::vector<float>> (std::move (list));
            list = {};
            listOfText.emplace (listText, lists.size());
        }
        if (out.empty())
            out.reserve (t.size() / 8 + 1024);
        out.append (t.substr (copiedTo, k - copiedTo));
        out += "\"\\u0001peaks:";
        out += std::to_string (lists.size());
        out += '"';
        lists.push_back (std::move (block));
        copiedTo = i = arrayEnd;
    }
    if (lists.empty())
        return {};
    out.append (t.substr (copiedTo));
    return out;
}

json::Json withoutWaveformKeys (const json::Json& value)
{
    if (value.is_object())
    {
        auto result = json::Json::object();
        for (const auto& [key, child] : value.items())
            if (! DecodedTimeline::namesWaveform (key))
                result[key] = withoutWaveformKeys (child);
        return result;
    }
    if (value.is_array())
    {
        auto result = json::Json::array();
        for (const auto& child : value)
            result.push_back (withoutWaveformKeys (child));
        return result;
    }
    return value;
}
} // namespace

bool DecodedTimeline::namesWaveform (std::string_view key)
{
    constexpr std::string_view word = "waveform";
    for (std::size_t i = 0; i + word.size() <= key.size(); ++i)
    {
        std::size_t k = 0;
        while (k < word.size() && (key[i + k] | 0x20) == word[k])
            ++k;
        if (k == word.size())
            return true;
    }
    return false;
}

std::shared_ptr<const DecodedTimeline> DecodedTimeline::decode (std::string_view text)
{
    std::shared_ptr<DecodedTimeline> decoded (new DecodedTimeline());
    std::string lifted;
    if (text.find (placeholderEscape) == npos)
        lifted = liftPeakLists (text, decoded->lists);
    auto parsed = json::parse (lifted.empty() ? text : std::string_view (lifted));
    if (! parsed)
        return nullptr;
    decoded->root = std::move (*parsed);
    return decoded;
}

std::shared_ptr<const DecodedTimeline> DecodedTimeline::of (std::string_view text)
{
    struct Kept
    {
        std::size_t size = 0, hash = 0;
        bool valid = false;
        std::shared_ptr<const DecodedTimeline> decoded;
    };
    static std::mutex lock;
    static Kept kept;

    const auto hash = std::hash<std::string_view>() (text);
    {
        std::scoped_lock guard (lock);
        if (kept.valid && kept.size == text.size() && kept.hash == hash)
            return kept.decoded;
    }
    auto decoded = decode (text);
    std::scoped_lock guard (lock);
    kept = { text.size(), hash, true, decoded };
    return decoded;
}

PeakList DecodedTimeline::peaks (const json::Json& value) const
{
    if (lists.empty() || ! value.is_string())
        return {};
    const auto& s = value.get_ref<const std::string&>();
    if (s.compare (0, placeholderPrefix.size(), placeholderPrefix) != 0)
        return {};
    std::size_t index = 0;
    const auto* digits = s.data() + placeholderPrefix.size();
    const auto read = std::from_chars (digits, s.data() + s.size(), index);
    return read.ec == std::errc() && read.ptr == s.data() + s.size() && index < lists.size() ? PeakList (lists[index]) : PeakList();
}

json::Json DecodedTimeline::withoutWaveforms() const { return withoutWaveformKeys (root); }

} // namespace korimbale
