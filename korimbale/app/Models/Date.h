#pragma once

#include <compare>
#include <optional>
#include <string>
#include <string_view>

namespace korimbale
{

/** A point in time with sub-second precision, kept as seconds since
    1 January 2001 00:00:00 UTC: the number the stored records write for a
    date ("tokenExpiresAt", "createdAt"). */
struct Date
{
    static constexpr double referenceDateUnixSeconds = 978307200.0;

    double secondsSinceReferenceDate = 0.0;

    static Date fromUnixSeconds (double seconds) { return { seconds - referenceDateUnixSeconds }; }
    double unixSeconds() const noexcept { return secondsSinceReferenceDate + referenceDateUnixSeconds; }

    auto operator<=> (const Date&) const = default;
};

/** ISO 8601 in UTC to whole seconds with the designator Z, for example
    2025-01-31T09:15:00Z (the fraction is dropped). */
std::string toIso8601 (Date date);

/** Reads YYYY-MM-DDTHH:MM:SS followed by Z or an offset (+HH:MM, -HH:MM);
    none for any other text (a fraction of a second included). */
std::optional<Date> fromIso8601 (std::string_view text);

} // namespace korimbale
