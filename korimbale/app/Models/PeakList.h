#pragma once

#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

namespace korimbale
{

/** A clip's peaks of one channel, or none: read as an optional list, held
    as one block shared by every copy and never changed once made. A large
    session's clips of one file stretch (copies, loops, one sample used all
    over) hold the one block the timeline document gave for it, and a clip
    copied into a view, a ghost or a drag preview copies no numbers.

    Made from a list (`std::vector<float>`) or `std::nullopt` as an optional
    would be; equal when both are none or both hold the same numbers. */
class PeakList
{
public:
    using Block = std::shared_ptr<const std::vector<float>>;

    PeakList() noexcept = default;
    PeakList (std::nullopt_t) noexcept {}
    PeakList (std::vector<float> peaks) : block (std::make_shared<const std::vector<float>> (std::move (peaks))) {}
    PeakList (std::optional<std::vector<float>> peaks)
    {
        if (peaks)
            block = std::make_shared<const std::vector<float>> (std::move (*peaks));
    }
    /** The block itself, shared (none when null). */
    explicit PeakList (Block shared) noexcept : block (std::move (shared)) {}

    bool has_value() const noexcept { return block != nullptr; }
    explicit operator bool() const noexcept { return has_value(); }
    const std::vector<float>& operator*() const noexcept { return *block; }
    const std::vector<float>* operator->() const noexcept { return block.get(); }
    const std::vector<float>& value() const
    {
        if (block == nullptr)
            throw std::bad_optional_access();
        return *block;
    }

    /** The numbers, or an empty list when there are none. */
    const std::vector<float>& orEmpty() const noexcept
    {
        static const std::vector<float> none;
        return block != nullptr ? *block : none;
    }

    /** Whether the two hold the very same block. */
    bool sharesWith (const PeakList& other) const noexcept { return block != nullptr && block == other.block; }

    friend bool operator== (const PeakList& a, const PeakList& b)
    {
        return a.block == b.block || (a.block != nullptr && b.block != nullptr && *a.block == *b.block);
    }
    friend bool operator== (const PeakList& a, const std::vector<float>& b) { return a.block != nullptr && *a.block == b; }
    friend bool operator== (const PeakList& a, std::nullopt_t) noexcept { return a.block == nullptr; }

private:
    Block block;
};

} // namespace korimbale
