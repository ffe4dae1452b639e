#pragma once

#include "AppProperties.h"

#include <optional>
#include <string>

namespace korimbale
{

/** The maker's staff e-mail domain, which decides whether the settings
    window lists its Developer section: the property "StaffEmailDomain",
    lower-cased and without a leading "@"; none when it is not set. */
std::optional<std::string> staffEmailDomain (const AppProperties& properties = AppProperties::shared());

} // namespace korimbale
