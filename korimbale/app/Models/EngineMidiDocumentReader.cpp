// The MIDI track document in the shape the engine writes it, read in one pass
// over the text: no tree of objects, no key looked up in a map. Whatever is
// not that shape (another spelling, a number as text, a value of another type,
// a missing id, a key it does not know, a repeated key) makes it give up, and
// the general reader decides; so whatever it accepts, the general reader
// accepts with the same value.
#include "EngineMidiDocuments.h"
#include "../Utils/Utf8.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <cstring>

namespace korimbale
{
namespace
{
class ShapeReader
{
public:
    explicit ShapeReader (std::string_view text) : p (text.data()),
                                                   end (text.data() + text.size()) {}

    std::optional<EngineMidiTrackData> track()
    {
        static constexpr std::array<std::string_view, 9> keys { "trackId", "trackName", "tags", "loopStart", "loopEnd",
                                                                "loopStartAbs", "loopEndAbs", "clips", "numClips" };
        EngineMidiTrackData t;
        bool haveCount = false;
        const bool read = object (keys, [&] (int key) {
            switch (key)
            {
                case 0:
                    return text (t.trackId) && ! t.trackId.empty();
                case 1:
                    return text (t.trackName);
                case 2:
                    return array ([&] { return text (t.tags.emplace_back()); });
                case 3:
                    return number (t.loopStart);
                case 4:
                    return number (t.loopEnd);
                case 5:
                    return number (t.loopStartAbs);
                case 6:
                    return number (t.loopEndAbs);
                case 7:
                    return array ([&] { return clip (t.clips.emplace_back()); });
                case 8:
                    return (haveCount = true) && integer (t.numClips);
                default:
                    return false;
            }
        });
        skipBlanks();
        if (! read || p != end || t.trackId.empty())
            return std::nullopt;
        if (! haveCount)
            t.numClips = (std::int64_t) t.clips.size();
        return t;
    }

private:
    bool clip (EngineMidiClip& c)
    {
        static constexpr std::array<std::string_view, 7> keys { "clipId", "startTime", "endTime", "sourceDuration", "isLooping", "numNotes", "notes" };
        bool haveDuration = false;
        const bool read = object (keys, [&] (int key) {
            switch (key)
            {
                case 0:
                    return text (c.clipId) && ! c.clipId.empty();
                case 1:
                    return number (c.startTime);
                case 2:
                    return number (c.endTime);
                case 3:
                    return (haveDuration = true) && number (c.sourceDuration);
                case 4:
                    return flag (c.isLooping);
                case 5:
                {
                    if (! integer (c.numNotes))
                        return false;
                    // A hint only, never more than the rest of the text could hold.
                    const auto room = (std::int64_t) (end - p) / 64;
                    c.notes.reserve ((std::size_t) std::clamp<std::int64_t> (c.numNotes, 0, room));
                    return true;
                }
                case 6:
                    return array ([&] { return note (c.notes.emplace_back()); });
                default:
                    return false;
            }
        });
        if (! read || c.clipId.empty())
            return false;
        if (! haveDuration)
            c.sourceDuration = std::max (0.0, c.endTime - c.startTime);
        return true;
    }

    bool note (EngineMidiNote& n)
    {
        // In the order the engine writes them.
        static constexpr std::array<std::string_view, 20> keys {
            "index", "noteId", "uid", "pitch", "velocity", "startBeat", "endBeat", "lengthBeats",
            "startTime", "endTime", "length", "startBarsBeats", "endBarsBeats", "startBars", "startBeats",
            "startTicks", "endBars", "endBeats", "endTicks", "isOnGrid"
        };
        const bool read = object (keys, [&] (int key) {
            switch (key)
            {
                case 0:
                    return integer (n.index);
                case 1:
                    return text (n.noteId) && ! n.noteId.empty();
                case 2:
                {
                    std::int64_t uid = 0;
                    if (! integer (uid))
                        return false;
                    if (uid > 0)
                        n.uid = uid;
                    return true;
                }
                case 3:
                    return integer (n.pitch);
                case 4:
                    return integer (n.velocity);
                case 5:
                    return number (n.startBeat);
                case 6:
                    return number (n.endBeat);
                case 7:
                    return number (n.lengthBeats);
                case 8:
                    return number (n.startTime.emplace());
                case 9:
                    return number (n.endTime.emplace());
                case 10:
                    return number (n.length.emplace());
                case 11:
                    return text (n.startBarsBeats.emplace());
                case 12:
                    return text (n.endBarsBeats.emplace());
                case 13:
                    return integer (n.startBars.emplace());
                case 14:
                    return integer (n.startBeats.emplace());
                case 15:
                    return integer (n.startTicks.emplace());
                case 16:
                    return integer (n.endBars.emplace());
                case 17:
                    return integer (n.endBeats.emplace());
                case 18:
                    return integer (n.endTicks.emplace());
                case 19:
                    return flag (n.isOnGrid.emplace());
                default:
                    return false;
            }
        });
        return read && ! n.noteId.empty();
    }

    //==============================================================================
    // The grammar, with JSON's own rules; anything doubtful gives up.
    void skipBlanks()
    {
        while (p != end && (*p == ' ' || *p == '\n' || *p == '\r' || *p == '\t'))
            ++p;
    }

    bool take (char c)
    {
        skipBlanks();
        if (p == end || *p != c)
            return false;
        ++p;
        return true;
    }

    /** An object of the keys given, each at most once, every value read by
        `member` (given the key's place in the list); false at the first
        member it cannot read. */
    template <std::size_t count, typename Member>
    bool object (const std::array<std::string_view, count>& keys, Member&& member)
    {
        static_assert (count <= 32);
        if (! take ('{'))
            return false;
        if (take ('}'))
            return true;
        std::uint32_t seen = 0;
        std::size_t next = 0;
        do
        {
            const auto key = keyAmong (keys, next);
            if (key < 0 || (seen & (1u << key)) != 0 || ! take (':') || ! member (key))
                return false;
            seen |= 1u << key;
        } while (take (','));
        return take ('}');
    }

    /** The place of the key at the text in the list (tried first where the
        previous key's successor stands), or -1: keys with escapes or of
        other names are left to the general reader. */
    template <std::size_t count>
    int keyAmong (const std::array<std::string_view, count>& keys, std::size_t& next)
    {
        if (! take ('"'))
            return -1;
        const auto rest = (std::size_t) (end - p);
        const auto at = [&] (std::size_t i) { return rest > keys[i].size() && p[keys[i].size()] == '"' && sameBytes (p, keys[i]); };
        std::size_t found = count;
        if (next < count && at (next))
            found = next;
        else
            for (std::size_t i = 0; i < count && found == count; ++i)
                if (at (i))
                    found = i;
        if (found == count)
            return -1;
        p += keys[found].size() + 1;
        next = found + 1;
        return (int) found;
    }

    /** The key's bytes at `at`, compared a word at a time (keys are short). */
    static bool sameBytes (const char* at, std::string_view key)
    {
        const auto n = key.size();
        const auto word = [] (const char* from, std::size_t bytes) {
            std::uint64_t w = 0;
            std::memcpy (&w, from, bytes);
            return w;
        };
        if (n >= 8 && n <= 16)
            return word (at, 8) == word (key.data(), 8) && word (at + n - 8, 8) == word (key.data() + n - 8, 8);
        if (n >= 4 && n < 8)
            return word (at, 4) == word (key.data(), 4) && word (at + n - 4, 4) == word (key.data() + n - 4, 4);
        return std::string_view (at, n) == key;
    }

    template <typename Element>
    bool array (Element&& element)
    {
        if (! take ('['))
            return false;
        if (take (']'))
            return true;
        do
        {
            if (! element())
                return false;
        } while (take (','));
        return take (']');
    }

    bool text (std::string& out)
    {
        if (! take ('"'))
            return false;
        out.clear();
        for (;;)
        {
            const char* run = p;
            while (p != end)
            {
                const auto c = (unsigned char) *p;
                if (c == '"' || c == '\\' || c < 0x20 || c >= 0x80)
                    break;
                ++p;
            }
            out.append (run, (std::size_t) (p - run));
            if (p == end)
                return false;
            const auto c = (unsigned char) *p;
            if (c == '"')
            {
                ++p;
                return true;
            }
            if (c < 0x20)
                return false;
            if (c >= 0x80)
            {
                if (! utf8Sequence (out))
                    return false;
                continue;
            }
            if (! escape (out))
                return false;
        }
    }

    /** One well-formed UTF-8 sequence (no overlong form, no surrogate, at
        most U+10FFFF), copied as it stands. */
    bool utf8Sequence (std::string& out)
    {
        const auto b0 = (unsigned char) *p;
        int length = 0;
        unsigned char low = 0x80, high = 0xbf;
        if (b0 >= 0xc2 && b0 <= 0xdf)
            length = 2;
        else if (b0 >= 0xe0 && b0 <= 0xef)
        {
            length = 3;
            if (b0 == 0xe0)
                low = 0xa0;
            else if (b0 == 0xed)
                high = 0x9f;
        }
        else if (b0 >= 0xf0 && b0 <= 0xf4)
        {
            length = 4;
            if (b0 == 0xf0)
                low = 0x90;
            else if (b0 == 0xf4)
                high = 0x8f;
        }
        else
            return false;
        if (end - p < length)
            return false;
        for (int i = 1; i < length; ++i)
        {
            const auto b = (unsigned char) p[i];
            if (i == 1 ? (b < low || b > high) : (b < 0x80 || b > 0xbf))
                return false;
        }
        out.append (p, (std::size_t) length);
        p += length;
        return true;
    }

    bool hex4 (std::uint32_t& value)
    {
        if (end - p < 4)
            return false;
        value = 0;
        for (int i = 0; i < 4; ++i)
        {
            const char c = *p++;
            value <<= 4;
            if (c >= '0' && c <= '9')
                value |= (std::uint32_t) (c - '0');
            else if (c >= 'a' && c <= 'f')
                value |= (std::uint32_t) (c - 'a' + 10);
            else if (c >= 'A' && c <= 'F')
                value |= (std::uint32_t) (c - 'A' + 10);
            else
                return false;
        }
        return true;
    }

    bool escape (std::string& out)
    {
        ++p; // the backslash
        if (p == end)
            return false;
        const char c = *p++;
        switch (c)
        {
            case '"':
            case '\\':
            case '/':
                out += c;
                return true;
            case 'b':
                out += '\b';
                return true;
            case 'f':
                out += '\f';
                return true;
            case 'n':
                out += '\n';
                return true;
            case 'r':
                out += '\r';
                return true;
            case 't':
                out += '\t';
                return true;
            case 'u':
                break;
            default:
                return false;
        }
        std::uint32_t code = 0;
        if (! hex4 (code))
            return false;
        if (code >= 0xdc00 && code <= 0xdfff)
            return false; // a low surrogate without its high one
        if (code >= 0xd800 && code <= 0xdbff)
        {
            std::uint32_t low = 0;
            if (end - p < 2 || p[0] != '\\' || p[1] != 'u')
                return false;
            p += 2;
            if (! hex4 (low) || low < 0xdc00 || low > 0xdfff)
                return false;
            code = 0x10000 + ((code - 0xd800) << 10) + (low - 0xdc00);
        }
        appendUtf8 (out, code);
        return true;
    }

    /** One JSON number, scanned and valued in the same pass: its digits
        while there are at most 19 (leading zeros of a fraction count among
        them), how many digits it has, the power of ten they stand under, and
        whether it is written as an integer. */
    struct Number
    {
        std::string_view token;
        std::uint64_t digits = 0;
        int count = 0; // more than 19: `digits` is not the value
        int exponent = 0;
        bool negative = false, integral = true;
    };

    /** Eight ASCII digits at `at`: their value, else -1. */
    static std::int64_t eightDigits (const char* at)
    {
        std::uint64_t w = 0;
        std::memcpy (&w, at, 8);
        // Every byte 0x30..0x39: none below 0x30, none above 0x39 (adding
        // 0x46 carries into the top bit from 0x3a on).
        if ((((w + 0x4646464646464646ull) | (w - 0x3030303030303030ull)) & 0x8080808080808080ull) != 0)
            return -1;
        w -= 0x3030303030303030ull;
        w = (w * 10) + (w >> 8); // two digits a byte pair
        w = (((w & 0x000000ff000000ffull) * (100 + (1000000ull << 32))) + (((w >> 16) & 0x000000ff000000ffull) * (1 + (10000ull << 32)))) >> 32;
        return (std::int64_t) (std::uint32_t) w;
    }

    bool scanNumber (Number& n)
    {
        skipBlanks();
        // Locals throughout, so the digits stay in registers.
        const char* q = p;
        std::uint64_t digits = 0;
        int count = 0, exponent = 0;
        bool negative = false, integral = true;
        // A run of digits: eight at a time where it can, kept while there
        // are at most 19; answers how many there were.
        const auto run = [&] {
            int length = 0;
            for (std::int64_t eight = 0; end - q >= 8 && (eight = eightDigits (q)) >= 0; q += 8, length += 8, count += 8)
                if (count + 8 <= 19)
                    digits = digits * 100000000ull + (std::uint64_t) eight;
            for (; q != end && *q >= '0' && *q <= '9'; ++q, ++length, ++count)
                if (count < 19)
                    digits = digits * 10 + (std::uint64_t) (*q - '0');
            return length;
        };
        if (q != end && *q == '-')
        {
            negative = true;
            ++q;
        }
        if (q == end)
            return false;
        if (*q == '0')
        {
            ++q;
            count = 1;
        }
        else if (*q >= '1' && *q <= '9')
            run();
        else
            return false;
        if (q != end && *q == '.')
        {
            integral = false;
            ++q;
            const auto fraction = run();
            if (fraction == 0)
                return false;
            exponent = -fraction;
        }
        if (q != end && (*q == 'e' || *q == 'E'))
        {
            integral = false;
            ++q;
            const bool down = q != end && *q == '-';
            if (q != end && (*q == '+' || *q == '-'))
                ++q;
            const char* first = q;
            int e = 0;
            for (; q != end && *q >= '0' && *q <= '9'; ++q)
                e = std::min (e * 10 + (*q - '0'), 100000);
            if (q == first)
                return false;
            exponent += down ? -e : e;
        }
        n = { std::string_view (p, (std::size_t) (q - p)), digits, count, exponent, negative, integral };
        p = q;
        return true;
    }

    /** Integers of up to 18 digits: the general reader holds every one of
        them as the same 64-bit integer. */
    bool integer (std::int64_t& value)
    {
        Number n;
        if (! scanNumber (n) || ! n.integral || n.count > 18)
            return false;
        value = n.negative ? -(std::int64_t) n.digits : (std::int64_t) n.digits;
        return true;
    }

    bool number (double& value)
    {
        static constexpr double powers[] = { 1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10, 1e11,
                                             1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22 };
        Number n;
        if (! scanNumber (n))
            return false;
        if (n.integral && n.count <= 18)
        {
            value = (double) (n.negative ? -(std::int64_t) n.digits : (std::int64_t) n.digits);
            return true;
        }
        // Leading zeros count among the 19 digits kept, so zeros there say
        // nothing of a longer fraction ("0.000...0001").
        if (! n.integral && n.digits == 0 && n.count <= 19)
        {
            value = n.negative ? -0.0 : 0.0;
            return true;
        }
        // Digits within 53 bits under a power of ten up to 22: both are
        // doubles exactly, so one multiplication or division rounds the value
        // correctly (the engine writes nearly every number so).
        if (! n.integral && n.count <= 19 && n.digits <= (std::uint64_t) 1 << 53 && n.exponent >= -22 && n.exponent <= 22)
        {
            const auto magnitude = n.exponent < 0 ? (double) n.digits / powers[-n.exponent] : (double) n.digits * powers[n.exponent];
            value = n.negative ? -magnitude : magnitude;
            return true;
        }
        // Correctly rounded, as the general reader's conversion; a value out
        // of range either way is left to it.
        const auto res = std::from_chars (n.token.data(), n.token.data() + n.token.size(), value);
        return res.ec == std::errc() && res.ptr == n.token.data() + n.token.size();
    }

    bool flag (bool& value)
    {
        skipBlanks();
        if (end - p >= 4 && std::memcmp (p, "true", 4) == 0)
        {
            p += 4;
            value = true;
            return true;
        }
        if (end - p >= 5 && std::memcmp (p, "false", 5) == 0)
        {
            p += 5;
            value = false;
            return true;
        }
        return false;
    }

    const char* p;
    const char* end;
};
} // namespace

std::optional<EngineMidiTrackData> EngineMidiTrackData::decodeEngineShape (std::string_view text)
{
    return ShapeReader (text).track();
}

} // namespace korimbale
