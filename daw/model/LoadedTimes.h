#pragma once

#include <juce_data_structures/juce_data_structures.h>

namespace daw
{

/** Brings the times of clips, notes and controller events in an Edit state
    read from outside within what a session holds (SessionLimits.h): a time
    that is no number becomes 0, a negative length 0, a start or length
    beyond the longest timeline the limit, and a clip or note that would end
    beyond it is shortened to end there. Values already within the limits
    are left exactly as they were written. Answers one line for each value
    changed, for the load's log. */
juce::StringArray clampLoadedTimes (juce::ValueTree& editState);

} // namespace daw
