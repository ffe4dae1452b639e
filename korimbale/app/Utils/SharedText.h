#pragma once

#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>

namespace korimbale
{

/** A text that is never changed, held once however many keep it: a copy
    shares the characters. A large session's timeline document is tens of
    megabytes, and the engine's facade and the edit view model each held
    their own copy of it. A new text is a new value. */
class SharedText
{
public:
    SharedText() = default;
    SharedText (std::string value) : text (std::make_shared<const std::string> (std::move (value))) {}
    SharedText (const char* value) : SharedText (std::string (value)) {}

    const std::string& str() const noexcept { return text != nullptr ? *text : none(); }
    operator const std::string&() const noexcept { return str(); }
    operator std::string_view() const noexcept { return str(); }

    bool empty() const noexcept { return str().empty(); }
    /** Whether both hold the very same characters (not merely equal ones). */
    bool sharesWith (const SharedText& other) const noexcept { return text != nullptr && text == other.text; }

    friend bool operator== (const SharedText& a, const SharedText& b) noexcept { return a.sharesWith (b) || a.str() == b.str(); }
    friend bool operator== (const SharedText& a, const std::string& b) noexcept { return a.str() == b; }
    friend bool operator== (const SharedText& a, const char* b) noexcept { return a.str() == b; }
    friend std::ostream& operator<< (std::ostream& out, const SharedText& t) { return out << t.str(); }

private:
    static const std::string& none() noexcept
    {
        static const std::string empty;
        return empty;
    }

    std::shared_ptr<const std::string> text;
};

} // namespace korimbale
