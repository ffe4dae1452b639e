#pragma once

#include "daw/model/Clip.h"

namespace daw
{

class Edit;
class SelectionManager;

/** The markers of an Edit: the MARKERCLIPs of its marker track. */
class MarkerManager
{
public:
    explicit MarkerManager (Edit&);

    /** Every marker in the order of the marker track (none without the track). */
    juce::ReferenceCountedArray<MarkerClip> getMarkers() const;

    /** The lowest marker number from startID upwards that no marker uses. */
    int getNextUniqueID (int startID = 1) const;

    /** Creates the marker track if needed and a marker named "Marker <number>",
        following bars and beats. Null when the track is full. */
    MarkerClip::Ptr createMarker (int markerID, TimePosition, TimeDuration length, SelectionManager* = nullptr);

    MarkerClip* getMarkerByID (int markerID) const;

private:
    Edit& edit;
};

} // namespace daw
