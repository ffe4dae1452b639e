/*
 * Checks an Edit after an input and reports the first broken rule as text, an empty string meaning
 * that all holds. One check walks the clips, notes and controller events for times out of range;
 * the other saves the Edit, loads that text into a second Edit and compares the two saves. Neither
 * changes the Edit it is given.
 */
#include "Invariants.h"

#include "daw/model/Clip.h"
#include "daw/model/MidiList.h"
#include "daw/model/SessionLimits.h"

#include <cmath>

namespace korimbale::fuzz
{

namespace
{
// Both ends count as inside; NaN and infinities are outside.
bool within (double v, double low, double high) { return std::isfinite (v) && v >= low && v <= high; }
} // namespace

std::string timesOutsideSessionLimits (const daw::Edit& edit)
{
    constexpr double seconds = daw::maximumEditSeconds, beats = daw::maximumEditBeats;
    for (auto* clip : daw::getAllClips (edit))
    {
        const auto pos = clip->getPosition();
        const auto what = clip->state.getType().toString().toStdString() + " " + clip->itemID.toString().toStdString();
        // The end is tested too, since start and length can each pass while their sum does not:
        // with a limit of 100, start 80 and length 50 pass, but the end at 130 fails.
        if (! within (pos.getStart().inSeconds(), -seconds, seconds) || ! within (pos.getLength().inSeconds(), 0.0, seconds)
            || ! within (pos.getEnd().inSeconds(), -seconds, seconds) || ! within (pos.getOffset().inSeconds(), -seconds, seconds))
            return what + " lies outside the longest timeline";

        if (auto* midi = dynamic_cast<daw::MidiClip*> (clip))
        {
            for (auto* note : midi->getSequence().getNotes())
                if (! within (note->getStartBeat().inBeats(), -beats, beats) || ! within (note->getLengthBeats().inBeats(), 0.0, beats)
                    || ! within (note->getEndBeat().inBeats(), -beats, beats))
                    return what + " holds a note outside the longest timeline";
            for (auto* event : midi->getSequence().getControllerEvents())
                if (! within (event->getBeatPosition().inBeats(), -beats, beats))
                    return what + " holds a controller event outside the longest timeline";
        }
    }
    return {};
}

std::string saveAndLoadProblem (daw::Engine& engine, const daw::Edit& edit)
{
    const auto saved = edit.toXmlString();
    juce::String error;
    auto again = daw::createEditFromXml (engine, saved, error, daw::Edit::EditRole::forExamining);
    if (again == nullptr)
        return "what it saves does not load again: " + error.toStdString();
    const auto savedAgain = again->toXmlString();
    if (savedAgain != saved)
    {
        // Where the two first part, with a little of each around it, so a
        // finding says what changed.
        const auto first = saved.toStdString(), second = savedAgain.toStdString();
        size_t at = 0;
        // Stops at the end of the shorter text if one is a prefix of the other.
        while (at < first.size() && at < second.size() && first[at] == second[at])
            ++at;
        // Begins up to 60 bytes before the difference: at 100 gives 40, at 10 gives 0, where a
        // plain subtraction would wrap. It never passes the end of either text, so substr cannot
        // throw.
        const auto from = at > 60 ? at - 60 : 0;
        return "what it saves loads as something else, from byte " + std::to_string (at) + ": saved \""
               + first.substr (from, 120) + "\", then \"" + second.substr (from, 120) + "\"";
    }
    return {};
}

} // namespace korimbale::fuzz
