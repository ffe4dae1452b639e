#pragma once

#include "daw/model/TimeTypes.h"

#include <juce_data_structures/juce_data_structures.h>

#include <vector>

namespace daw
{

/** The automation of one parameter: points of (time in seconds, value, curve)
    kept sorted by time (element AUTOMATIONCURVE with POINT children: t, v, c).
    The curve of a point (-1..1) bends the line to the next point; 0 is
    straight. Every change goes through the undo manager given. */
class AutomationCurve
{
public:
    struct AutomationPoint
    {
        TimePosition time;
        float value = 0.0f;
        float curve = 0.0f;
        bool operator== (const AutomationPoint&) const = default;
    };

    AutomationCurve() = default;
    /** Over an existing AUTOMATIONCURVE element. */
    explicit AutomationCurve (const juce::ValueTree& curveState, juce::UndoManager* um = nullptr);

    /** Finds or creates the AUTOMATIONCURVE element for a parameter inside a
        plug-in's state (the plug-in's other content is left alone). */
    static juce::ValueTree getOrCreateCurveState (juce::ValueTree& pluginState, const juce::String& paramID,
                                                  juce::UndoManager*);

    juce::ValueTree state;
    juce::UndoManager* undoManager = nullptr;

    int getNumPoints() const;
    AutomationPoint getPoint (int index) const;
    std::vector<AutomationPoint> getPoints() const;
    /** Indexes of the points whose time lies in the range (start inclusive, end exclusive). */
    juce::Array<int> getPointsInRegion (TimeRange) const;

    /** Adds a point and answers its index; it goes after points at the same time. */
    int addPoint (TimePosition, float value, float curve);
    void removePoint (int index);
    /** Moves a point in time, keeping the list sorted; answers its new index. */
    int movePoint (int index, TimePosition newTime);
    void setPointValue (int index, float value);
    void clear();
    /** Shifts every point by the same amount of time. */
    void shiftAllPoints (TimeDuration);

    /** The value at a time: before the first point the first value, after the
        last the last value, between points the curve between them; with no
        points, defaultValue. */
    float getValueAt (TimePosition, float defaultValue = 0.0f) const;

    TimePosition getLength() const;

private:
    juce::ValueTree getPointState (int index) const;
};

} // namespace daw
