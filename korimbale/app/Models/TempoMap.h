#pragma once

#include <optional>
#include <string_view>
#include <vector>

namespace korimbale
{

/** The session's tempo over time, as the engine keeps it: a tempo from a
    beat onwards, each holding until the next one (the engine plays its
    tempo changes as steps). Converts between seconds and beats counted
    from the start of the session; with one tempo it is the plain
    beats = seconds × bpm / 60. */
class TempoMap
{
public:
    struct Change
    {
        double startBeat = 0.0;
        double bpm = 120.0;
        bool operator== (const Change&) const = default;
    };

    /** One tempo for the whole session (120 for one that is not finite). */
    static TempoMap constant (double bpm);
    /** From the engine's tempo-curve document, [[start beat, bpm, curve], ...]:
        none when it holds no usable tempo. Entries that are not three finite
        numbers with a positive tempo are skipped; the first tempo also holds
        before its start beat. */
    static std::optional<TempoMap> fromCurve (std::string_view json);

    bool isConstant() const noexcept { return changes.size() <= 1; }
    const std::vector<Change>& getChanges() const noexcept { return changes; }

    double secondsAt (double beats) const noexcept;
    double beatsAt (double seconds) const noexcept;
    double bpmAt (double seconds) const noexcept;

    bool operator== (const TempoMap&) const = default;

private:
    std::vector<Change> changes { Change {} };
    std::vector<double> startSeconds { 0.0 }; // of each change
    void index();
};

} // namespace korimbale
