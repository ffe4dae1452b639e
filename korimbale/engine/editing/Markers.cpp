// Section markers: the marker clips of the Edit's marker track.
#include "editing/Markers.h"

#include "ZorviEngine.h"

#include "core/EngineInternals.h"
#include "core/EngineJson.h"
#include "core/EngineLog.h"
#include "editing/Guarded.h"

#include <cmath>

namespace
{

// Lists, adds, removes and edits the marker clips of an Edit, named to callers by the text of
// their clip id. Each operation is a free function on an Edit plus a ZorviEngine method that
// fetches the Edit, lets haveEdit log a missing one and forwards. The free functions run inside
// guardedCall, so an exception is logged and becomes "[]", an empty string or false. Removing and
// editing first resolve the id through findMarker, which logs why it answers null. An operation
// that goes through ends by marking the Edit as changed.
daw::MarkerClip* findMarker (daw::Edit& edit, const char* clipId, const char* method)
{
    const auto prefix = zorvi::methodPrefix (method);
    const auto text = zorvi::textOf (clipId);
    const auto id = daw::EditItemID::fromString (text);
    if (! id.isValid())
    {
        ZORVI_LOG (prefix << "Invalid clip ID: " << text);
        return nullptr;
    }
    auto* clip = daw::findClipForID (edit, id);
    if (clip == nullptr)
    {
        ZORVI_LOG (prefix << "Clip not found: " << text);
        return nullptr;
    }
    // The id may belong to a clip of another kind; the cast then gives null, which is logged and
    // returned like an unknown id.
    auto* marker = dynamic_cast<daw::MarkerClip*> (clip);
    if (marker == nullptr)
        ZORVI_LOG (prefix << "Clip is not a marker: " << text);
    return marker;
}

// The engine's lead for its marker methods: false (with the log line) when
// there is no Edit.
bool haveEdit (daw::Edit* edit, const char* method)
{
    if (edit != nullptr)
        return true;
    ZORVI_LOG (zorvi::methodPrefix (method) << "Edit is null");
    return false;
}
} // namespace

namespace zorvi
{
std::string getMarkers (daw::Edit& edit)
{
    // The failure value is an empty JSON array, so a caller can parse the answer whether or not
    // the listing worked.
    return zorvi::guardedCall ("in ", "getMarkers", std::string ("[]"), [&] {
        auto list = zorvi::ordered_json::array();
        for (auto* m : edit.getMarkerManager().getMarkers())
        {
            const auto pos = m->getPosition();
            // Bars and beats describe the marker's start only and are worked out from the tempo
            // sequence at each call.
            const auto bb = edit.getTempoSequence().toBarsAndBeats (pos.getStart());
            // Keys in alphabetical order.
            zorvi::ordered_json o;
            // ordered_json writes keys in the order they are first assigned, so the alphabetical
            // output holds only while a new key is inserted at its place here.
            o["bars"] = bb.bars;
            o["beats"] = bb.beats;
            o["clipId"] = m->itemID.toString().toStdString();
            o["end"] = pos.getEnd().inSeconds();
            o["length"] = pos.getLength().inSeconds();
            o["markerID"] = m->getMarkerID();
            o["name"] = m->getName().toStdString();
            o["position"] = pos.getStart().inSeconds();
            // Every sync type other than syncAbsolute is reported as "barsBeats".
            o["syncType"] = m->getSyncType() == daw::Clip::syncAbsolute ? "absolute" : "barsBeats";
            list.push_back (std::move (o));
        }
        return zorvi::writeJson (list, 15);
    });
}

std::string addMarker (daw::Edit& edit, const char* name, double position, double length)
{
    const auto prefix = zorvi::methodPrefix ("addMarker");
    return zorvi::guardedCall ("in ", "addMarker", std::string(), [&] {
        if (! zorvi::areFiniteNumbers (position, length))
        {
            ZORVI_LOG (prefix << "Invalid position or length");
            return std::string();
        }
        if (! daw::isWellFormedUtf8 (name))
        {
            ZORVI_LOG (prefix << "The name is not UTF-8 text");
            return std::string();
        }
        // Comes after the checks on numbers and name, so a refused call doesn't create a marker
        // track.
        edit.ensureMarkerTrack();
        auto& mm = edit.getMarkerManager();
        // The number from getNextUniqueID is what getMarkers lists as "markerID". It is not the id
        // to pass to removeMarker or editMarker: they take the itemID returned below.
        auto marker = mm.createMarker (mm.getNextUniqueID (1), daw::TimePosition::fromSeconds (position), daw::TimeDuration::fromSeconds (length), nullptr);
        if (marker == nullptr)
        {
            ZORVI_LOG (prefix << "Failed to create marker");
            return std::string();
        }
        // A null or empty name leaves the marker with whatever name createMarker gave it.
        if (! zorvi::isEmptyText (name))
            marker->setName (zorvi::textOf (name));
        edit.markAsChanged();
        const auto id = marker->itemID.toString();
        ZORVI_LOG (prefix << "Created marker '" << zorvi::textOf (name) << "' at " << position << "s, clipId: " << id);
        return id.toStdString();
    });
}

bool removeMarker (daw::Edit& edit, const char* clipId)
{
    return zorvi::guardedCall ("in ", "removeMarker", false, [&] {
        // The counted pointer keeps the marker alive while removeFromParent detaches it from the
        // Edit.
        daw::MarkerClip::Ptr marker (findMarker (edit, clipId, "removeMarker"));
        if (marker == nullptr)
            return false;
        marker->removeFromParent();
        edit.markAsChanged();
        ZORVI_LOG ("ZorviEngine: removeMarker() - Removed marker: " << zorvi::textOf (clipId));
        return true;
    });
}

bool editMarker (daw::Edit& edit, const char* clipId, const char* name, double position, double length)
{
    const auto prefix = zorvi::methodPrefix ("editMarker");
    return zorvi::guardedCall ("in ", "editMarker", false, [&] {
        auto* marker = findMarker (edit, clipId, "editMarker");
        if (marker == nullptr)
            return false;
        // Checked before the first setter, so a refused name leaves position and length alone too.
        if (! daw::isWellFormedUtf8 (name))
        {
            ZORVI_LOG (prefix << "The name is not UTF-8 text");
            return false;
        }
        if (! zorvi::isEmptyText (name))
            marker->setName (zorvi::textOf (name));
        // NaN fails both tests and leaves the property as it is.
        if (zorvi::isTimelineSeconds (position))
            marker->setStart (daw::TimePosition::fromSeconds (position), true, true);
        // Each value is judged by itself: position -1 with length 4 keeps the start and changes
        // only the length.
        if (zorvi::isPositiveNumber (length))
            marker->setLength (daw::TimeDuration::fromSeconds (length), true);
        edit.markAsChanged();
        ZORVI_LOG (prefix << "Updated marker: " << zorvi::textOf (clipId));
        return true;
    });
}
} // namespace zorvi

//==============================================================================
std::string ZorviEngine::getMarkers()
{
    ZORVI_TRACE();
    auto* edit = getEdit();
    // The Edit is dereferenced only after haveEdit has answered true; the other methods below rely
    // on the same short circuit.
    return haveEdit (edit, "getMarkers") ? zorvi::getMarkers (*edit) : "[]";
}

std::string ZorviEngine::addMarker (const char* name, double position, double length)
{
    ZORVI_TRACE();
    auto* edit = getEdit();
    return haveEdit (edit, "addMarker") ? zorvi::addMarker (*edit, name, position, length) : std::string();
}

bool ZorviEngine::removeMarker (const char* clipId)
{
    ZORVI_TRACE();
    auto* edit = getEdit();
    return haveEdit (edit, "removeMarker") && zorvi::removeMarker (*edit, clipId);
}

bool ZorviEngine::editMarker (const char* clipId, const char* name, double position, double length)
{
    ZORVI_TRACE();
    auto* edit = getEdit();
    return haveEdit (edit, "editMarker") && zorvi::editMarker (*edit, clipId, name, position, length);
}
