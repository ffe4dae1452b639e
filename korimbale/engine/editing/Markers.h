#pragma once
// Section markers over an Edit, without an engine: the marker clips of the
// Edit's marker track. ZorviEngine's marker methods forward here once they
// have an Edit. Message thread.
#include "daw/model/Edit.h"

#include <string>

namespace zorvi
{
/** Every marker as a JSON array (keys in alphabetical order). */
std::string getMarkers (daw::Edit&);
/** The new marker's clip id, or "" when the numbers or the name are refused. */
std::string addMarker (daw::Edit&, const char* name, double position, double length);
bool removeMarker (daw::Edit&, const char* clipId);
/** Sets the name (when given), a start of 0 or more and a length above 0. */
bool editMarker (daw::Edit&, const char* clipId, const char* name, double position, double length);
} // namespace zorvi
