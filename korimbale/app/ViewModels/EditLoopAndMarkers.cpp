/*
 * Each function stores a document and returns true only when it differs from the stored one; an
 * absent document equals an absent one, so a first nullopt returns false.
 */
#include "EditLoopAndMarkers.h"

namespace korimbale
{

bool EditLoopAndMarkers::takeLoopDocument (const std::optional<std::string>& document)
{
    if (document == loopDocument)
        return false;
    loopDocument = document;
    return true;
}

bool EditLoopAndMarkers::takeMarkersDocument (const std::optional<std::string>& document)
{
    if (document == markersDocument)
        return false;
    markersDocument = document;
    return true;
}

} // namespace korimbale
