#pragma once

// What must hold of an Edit after any input, loaded or refused.

#include "daw/engine/Engine.h"
#include "daw/model/Edit.h"

#include <string>

namespace korimbale::fuzz
{

/** Empty when every clip, note and controller event of the Edit lies within
    the session limits; otherwise what does not. */
std::string timesOutsideSessionLimits (const daw::Edit&);

/** Empty when the Edit's XML loads again into the same XML (what a save and
    an open do); otherwise why not. */
std::string saveAndLoadProblem (daw::Engine&, const daw::Edit&);

} // namespace korimbale::fuzz
