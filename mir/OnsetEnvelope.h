#pragma once
// The tempo's onset envelope, open to the tests so they can hold its values
// alike however many threads compute it.
#include "Algorithm.h"

#include <vector>

namespace mir::detail
{
/** One value per 256-sample hop of a mono signal at `rate`: how much its log
    mel bands rose since the previous frame, the slow trend removed, scaled
    to unit deviation. The frames' bands are computed on up to `workers`
    threads; the values do not depend on how many. */
std::vector<double> onsetEnvelope (const std::vector<Real>& signal, double rate, unsigned workers);
} // namespace mir::detail
