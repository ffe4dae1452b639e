#include "../FuzzTargets.h"

namespace korimbale::fuzz
{

// In every library of targets: each has its own table.
const Target* findTarget (std::string_view name)
{
    for (const auto& t : allTargets())
        if (name == t.name)
            return &t;
    return nullptr;
}

} // namespace korimbale::fuzz
