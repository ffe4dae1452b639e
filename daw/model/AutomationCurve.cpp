/*
 * Keeps a parameter's automation as POINT children of a ValueTree and computes values between
 * them. Edits work directly on the children through the undo manager, while getValueAt(),
 * getLength() and getPointsInRegion() work on the sorted copy that getPoints() builds on each
 * call. Other kinds of children may sit among the points; they are skipped and left in place.
 */
#include "daw/model/AutomationCurve.h"
#include "daw/model/Identifiers.h"
#include "daw/model/PropertyValues.h"

#include <cmath>

namespace daw
{

namespace
{
double readTime (const juce::ValueTree& p)
{
    // A time that isn't finite counts as 0, so sorting and comparing never meet a NaN.
    const double t = readExactDouble (p.getProperty (IDs::t), 0.0);
    return std::isfinite (t) ? t : 0.0;
}

// The shape between two points: curve 0 is a straight line; towards +1 the
// line bows up (rises early), towards -1 it bows down (rises late).
float interpolate (float from, float to, float curve, double alpha)
{
    curve = juce::jlimit (-1.0f, 1.0f, curve);
    double shaped = alpha;
    if (curve != 0.0f)
    {
        // The exponent runs from 4 (curve -1) to 1/4 (curve 1). Halfway along, alpha 0.5 becomes
        // 0.0625 or about 0.84, while 0 and 1 stay put, so the line still meets both points.
        const double exponent = std::pow (4.0, (double) -curve);
        shaped = std::pow (alpha, exponent);
    }
    return from + (to - from) * (float) shaped;
}
} // namespace

AutomationCurve::AutomationCurve (const juce::ValueTree& v, juce::UndoManager* um) : state (v),
                                                                                     undoManager (um) {}

juce::ValueTree AutomationCurve::getOrCreateCurveState (juce::ValueTree& pluginState, const juce::String& paramID,
                                                        juce::UndoManager* um)
{
    for (auto child : pluginState)
        if (child.hasType (IDs::AUTOMATIONCURVE) && child[IDs::paramID].toString() == paramID)
            return child;

    juce::ValueTree v (IDs::AUTOMATIONCURVE, { { IDs::paramID, paramID } });
    // Added through the undo manager, so undo can take the new element away again.
    pluginState.appendChild (v, um);
    return v;
}

juce::ValueTree AutomationCurve::getPointState (int index) const
{
    int n = 0;
    // n goes up only for POINT children, because the type test comes first.
    for (auto child : state)
        if (child.hasType (IDs::POINT) && n++ == index)
            return child;
    return {};
}

int AutomationCurve::getNumPoints() const
{
    int n = 0;
    for (const auto& child : state)
        if (child.hasType (IDs::POINT))
            ++n;
    return n;
}

AutomationCurve::AutomationPoint AutomationCurve::getPoint (int index) const
{
    auto p = getPointState (index);
    // An index without a point gives a default one, at time 0 with value 0.
    if (! p.isValid())
        return {};
    return { TimePosition::fromSeconds (readTime (p)), (float) p.getProperty (IDs::v, 0.0f), (float) p.getProperty (IDs::c, 0.0f) };
}

std::vector<AutomationCurve::AutomationPoint> AutomationCurve::getPoints() const
{
    // The sort below is stable, so points at the same time keep their child order, which decides
    // how a jump reads.
    std::vector<AutomationPoint> result;
    for (const auto& p : state)
        if (p.hasType (IDs::POINT))
            result.push_back ({ TimePosition::fromSeconds (readTime (p)), (float) p.getProperty (IDs::v, 0.0f),
                                (float) p.getProperty (IDs::c, 0.0f) });

    // Files written by hand may hold points out of order.
    std::stable_sort (result.begin(), result.end(), [] (auto& a, auto& b) { return a.time < b.time; });
    return result;
}

juce::Array<int> AutomationCurve::getPointsInRegion (TimeRange r) const
{
    juce::Array<int> result;
    const auto points = getPoints();
    for (int i = 0; i < (int) points.size(); ++i)
        if (points[(size_t) i].time >= r.getStart() && points[(size_t) i].time < r.getEnd())
            result.add (i);
    return result;
}

int AutomationCurve::addPoint (TimePosition time, float value, float curve)
{
    if (! state.isValid() || ! std::isfinite (time.inSeconds()) || ! std::isfinite (value))
        return -1;

    // Two counters are needed: index counts points only, childIndex counts all children, as
    // addChild() expects. With one other child followed by points at 1 s and 3 s, a point at 2 s
    // gets index 1 but child position 2.
    int index = 0, childIndex = 0;
    for (const auto& child : state)
    {
        if (child.hasType (IDs::POINT))
        {
            if (readTime (child) > time.inSeconds())
                break;
            ++index;
        }
        ++childIndex;
    }

    juce::ValueTree p (IDs::POINT, { { IDs::t, exactVar (time.inSeconds()) }, { IDs::v, value }, { IDs::c, juce::jlimit (-1.0f, 1.0f, curve) } });
    state.addChild (p, childIndex, undoManager);
    return index;
}

void AutomationCurve::removePoint (int index)
{
    auto p = getPointState (index);
    if (p.isValid())
        state.removeChild (p, undoManager);
}

int AutomationCurve::movePoint (int index, TimePosition newTime)
{
    const auto p = getPoint (index);
    if (! getPointState (index).isValid())
        return -1;
    // The old point is gone before the new index is counted: with points at 1, 2 and 3 s, moving
    // index 0 to 2.5 s answers 1.
    removePoint (index);
    return addPoint (newTime, p.value, p.curve);
}

void AutomationCurve::setPointValue (int index, float value)
{
    auto p = getPointState (index);
    if (p.isValid() && std::isfinite (value))
        p.setProperty (IDs::v, value, undoManager);
}

void AutomationCurve::clear()
{
    // Runs backwards, since each removal shifts the children after it.
    for (int i = state.getNumChildren(); --i >= 0;)
        if (state.getChild (i).hasType (IDs::POINT))
            state.removeChild (i, undoManager);
}

void AutomationCurve::shiftAllPoints (TimeDuration d)
{
    // Equal shifts keep the order, so no child has to move. Times may become negative.
    for (auto p : state)
        if (p.hasType (IDs::POINT))
            p.setProperty (IDs::t, exactVar (readTime (p) + d.inSeconds()), undoManager);
}

float AutomationCurve::getValueAt (TimePosition time, float defaultValue) const
{
    const auto points = getPoints();
    if (points.empty())
        return defaultValue;

    if (time <= points.front().time)
        return points.front().value;
    if (time >= points.back().time)
        return points.back().value;

    for (size_t i = 0; i + 1 < points.size(); ++i)
    {
        const auto& a = points[i];
        const auto& b = points[i + 1];
        // The end is exclusive, so at a jump between the first and last point the later of two
        // points at the same time gives the value from that time on.
        if (time >= a.time && time < b.time)
        {
            const double span = (b.time - a.time).inSeconds();
            if (span <= 0.0)
                return b.value;
            return interpolate (a.value, b.value, a.curve, (time - a.time).inSeconds() / span);
        }
    }
    return points.back().value;
}

TimePosition AutomationCurve::getLength() const
{
    const auto points = getPoints();
    // Measured from time zero, not from the first point: points at 2 s and 5 s give 5 s.
    return points.empty() ? TimePosition() : points.back().time;
}

} // namespace daw
