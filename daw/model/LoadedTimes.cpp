/*
 * Brings the times of a loaded Edit's clips, notes and controllers within the session limits,
 * directly in its state and without undo. clampLoadedTimes walks the tracks and hands each known
 * clip to one Clamper, then the sequences of MIDI clips. Each value changed adds a line of text to
 * the Clamper, and these lines are the result; an empty list means nothing was altered.
 */
#include "daw/model/LoadedTimes.h"
#include "daw/model/Clip.h"
#include "daw/model/Identifiers.h"
#include "daw/model/PackedEvents.h"
#include "daw/model/PropertyValues.h"
#include "daw/model/SessionLimits.h"
#include "daw/model/Track.h"

#include <cmath>
#include <limits>
#include <vector>

namespace daw
{

namespace
{
class Clamper
{
public:
    juce::StringArray lines;

    /** Brings one time within [low, high] and answers what the model will
        read from it (0 when it is not there). */
    double clamp (juce::ValueTree& v, const juce::Identifier& id, double low, double high)
    {
        const auto* raw = v.getPropertyPointer (id);
        // An absent property stays absent; the 0 only serves limits worked out from it, such as
        // that of a length.
        if (raw == nullptr)
            return 0.0;

        // The NaN fallback equals nothing, itself included, so when it comes back the test below
        // fails and the value is replaced and reported.
        const double read = readExactDouble (*raw, std::numeric_limits<double>::quiet_NaN());
        const double value = finiteWithin (read, low, high);
        if (value == read)
            return value;

        // Must come before setProperty, which replaces the value raw points to.
        lines.add (describe (v) + " " + id.toString() + " " + raw->toString().substring (0, 32) + " is outside what a session holds; read as "
                   + exactVar (value).toString());
        v.setProperty (id, exactVar (value), nullptr);
        return value;
    }

    void clip (juce::ValueTree& c, bool isMidi)
    {
        const double start = clamp (c, IDs::start, -maximumEditSeconds, maximumEditSeconds);
        // The limit is on the clip's end: a start 10 s below the maximum leaves at most 10 s of
        // length, while a negative start leaves the whole maximum. start is already clamped, so
        // this limit can't fall below 0.
        clamp (c, IDs::length, 0.0, maximumEditSeconds - std::max (0.0, start));
        // Audio can't start before the beginning of its file.
        clamp (c, IDs::offset, isMidi ? -maximumEditSeconds : 0.0, maximumEditSeconds);
        clamp (c, IDs::loopStart, 0.0, maximumEditSeconds);
        clamp (c, IDs::loopLength, 0.0, maximumEditSeconds);
        clamp (c, IDs::loopStartBeats, -maximumEditBeats, maximumEditBeats);
        clamp (c, IDs::loopLengthBeats, 0.0, maximumEditBeats);
        clamp (c, IDs::fadeIn, 0.0, maximumEditSeconds);
        clamp (c, IDs::fadeOut, 0.0, maximumEditSeconds);
    }

    void sequence (const juce::ValueTree& s)
    {
        // Packed notes stay packed unless one of them needs bringing within
        // the limits: then they become elements and are clamped as elements.
        if (auto* packed = packedEventsOf (s);
            packed != nullptr && (packed->hasTimesPlainlyWithinLimits() || ! needsClamping (*packed)))
            return;
        // Also reached by a sequence that has no packed events. The loop below sees only child
        // elements, so packed ones must be expanded first.
        expandPackedEvents (s);

        for (auto event : s)
        {
            if (event.hasType (IDs::NOTE))
            {
                const double start = clamp (event, IDs::b, -maximumEditBeats, maximumEditBeats);
                clamp (event, IDs::l, 0.0, maximumEditBeats - std::max (0.0, start));
            }
            else if (event.hasType (IDs::CONTROL))
            {
                clamp (event, IDs::b, -maximumEditBeats, maximumEditBeats);
            }
        }
    }

private:
    /** Whether clamp would change any time of the packed elements. */
    static bool needsClamping (const PackedEvents& packed)
    {
        // The limits here, and the 0 for an absent time, repeat those of sequence and clamp.
        // Change them together, or a sequence that needs clamping may stay packed and be passed
        // over.
        bool needed = false;
        auto outside = [] (const PackedEvents::Element& e, int name, double low, double high) {
            if (e.text (name) == nullptr)
                return std::pair { false, 0.0 };
            const double read = readExactDouble (e.values[(size_t) name], std::numeric_limits<double>::quiet_NaN());
            const double value = finiteWithin (read, low, high);
            return std::pair { value != read, value };
        };
        // Once one element is found the rest return at once; otherwise a later one within the
        // limits would set needed back to false.
        packed.forEach ([&] (const PackedEvents::Element& e) {
            if (needed)
                return;
            // Names 1 and 2 are b and l (PackedEvents::nameOf).
            const auto [startOutside, start] = outside (e, 1, -maximumEditBeats, maximumEditBeats);
            needed = startOutside
                     || (e.kind == PackedEvents::note && outside (e, 2, 0.0, maximumEditBeats - std::max (0.0, start)).first);
        });
        return needed;
    }

    static juce::String describe (const juce::ValueTree& v)
    {
        const auto id = v[IDs::id].toString();
        return v.getType().toString() + (id.isNotEmpty() ? " " + id.substring (0, 24) : juce::String());
    }
};
} // namespace

juce::StringArray clampLoadedTimes (juce::ValueTree& editState)
{
    Clamper clamper;

    // Tracks hold clips and sub-tracks; plug-in elements, and anything else
    // the model doesn't read, are left as they are.
    std::vector<juce::ValueTree> tracks;
    for (const auto& child : editState)
        if (TrackList::isTrackTag (child.getType()))
            tracks.push_back (child);

    // A stack of its own instead of recursion, so deeply nested tracks don't use up the call
    // stack. The track pushed last is handled first, so the lines don't follow the order of the
    // document.
    while (! tracks.empty())
    {
        // A copy, because pop_back destroys the element and push_back below may move the vector's
        // storage.
        const auto track = tracks.back();
        tracks.pop_back();

        for (auto child : track)
        {
            if (TrackList::isTrackTag (child.getType()))
            {
                tracks.push_back (child);
                continue;
            }
            const auto type = TrackItem::xmlTagToType (child.getType());
            if (type == TrackItem::Type::unknown)
                continue;

            clamper.clip (child, type == TrackItem::Type::midi);
            if (type == TrackItem::Type::midi)
                for (const auto& s : child)
                    if (s.hasType (IDs::SEQUENCE))
                        clamper.sequence (s);
        }
    }
    return clamper.lines;
}

} // namespace daw
