/*
 * Finds and creates markers directly on the edit's marker track, with no list of its own: each
 * lookup collects the track's marker clips afresh through getMarkers.
 */
#include "daw/model/MarkerManager.h"
#include "daw/model/Edit.h"

namespace daw
{

MarkerManager::MarkerManager (Edit& e) : edit (e) {}

juce::ReferenceCountedArray<MarkerClip> MarkerManager::getMarkers() const
{
    juce::ReferenceCountedArray<MarkerClip> result;
    if (auto* track = edit.getMarkerTrack())
        for (auto* c : track->getClips())
            if (auto* m = dynamic_cast<MarkerClip*> (c))
                result.add (m);
    return result;
}

int MarkerManager::getNextUniqueID (int startID) const
{
    auto markers = getMarkers();
    // A startID below 1 counts as 1. With markers 1, 2 and 4, startID 0 gives 3 and startID 4
    // gives 5.
    for (int id = juce::jmax (1, startID);; ++id)
    {
        bool used = false;
        for (auto* m : markers)
            used = used || m->getMarkerID() == id;
        if (! used)
            return id;
    }
}

MarkerClip* MarkerManager::getMarkerByID (int markerID) const
{
    // If two markers share a number, the first in track order wins. The array's references end
    // here, so the returned pointer relies on the track keeping the clip.
    for (auto* m : getMarkers())
        if (m->getMarkerID() == markerID)
            return m;
    return nullptr;
}

MarkerClip::Ptr MarkerManager::createMarker (int markerID, TimePosition position, TimeDuration length, SelectionManager*)
{
    auto* track = edit.ensureMarkerTrack();
    if (track == nullptr)
        return {};

    juce::ValueTree v (IDs::MARKERCLIP);
    // The number is taken as given, even if already used; getNextUniqueID finds a free one.
    v.setProperty (IDs::markerID, markerID, nullptr);
    v.setProperty (IDs::sync, (int) Clip::syncBarsBeats, nullptr);

    auto c = track->insertClipWithState (v, "Marker " + juce::String (markerID), TrackItem::Type::marker,
                                         { TimeRange (position, length), {} });
    return dynamic_cast<MarkerClip*> (c.get());
}

} // namespace daw
