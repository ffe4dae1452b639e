#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace korimbale
{

/** The session's musical time as the engine keeps it: its tempo changes and
    its time-signature changes, and every conversion between seconds, beats
    and bars that follows from them.

    A beat is one count of the time signature: a bar of n/d holds n beats,
    and a tempo of b bpm makes each beat last 60/b seconds whatever the
    denominator. Each tempo holds as a step until the next one (the engine
    plays its tempo changes as steps). A time signature starts on a whole
    beat and always begins a new bar, so the bar before a signature that
    starts inside it is a short one. Bars and beats within a bar count from
    0 here, as the engine's loop and marker positions do; what a person sees
    adds 1. Positions before 0 extend the first tempo and signature backwards. */
class MusicalTimeMap
{
public:
    struct Tempo
    {
        double startBeat = 0.0;
        double bpm = 120.0;
        bool operator== (const Tempo&) const = default;
    };

    struct Signature
    {
        double startBeat = 0.0;
        int numerator = 4;
        int denominator = 4;
        bool operator== (const Signature&) const = default;
    };

    /** A bar from 0 and the beat within it from 0. */
    struct BarBeat
    {
        std::int64_t bar = 0;
        double beat = 0.0;
        bool operator== (const BarBeat&) const = default;
    };

    /** 120 bpm and 4/4 throughout. */
    MusicalTimeMap();
    /** From changes in any order: the first of each kind also holds before its
        start, a later change on the same beat replaces an earlier one, a tempo
        equal to the one before it is folded in, and signatures start on whole
        beats. Tempos that are not positive and finite, and signatures below
        1/1, are left out; with none left the defaults hold. */
    MusicalTimeMap (std::vector<Tempo> tempos, std::vector<Signature> signatures);

    /** One tempo and one time signature, the tempo kept as given (a map of a
        tempo that is not positive and finite is not `isDrawable`). */
    static MusicalTimeMap uniform (double bpm, int numerator = 4, int denominator = 4);

    /** The engine's tempo-curve document, [[start beat, bpm, curve], ...]:
        none when it holds no usable tempo. */
    static std::optional<std::vector<Tempo>> temposFromCurve (std::string_view json);
    /** The engine's time-signature document: its "signatures" list,
        [[start beat, numerator, denominator], ...], or the one signature of
        its "numerator" and "denominator" when it has no usable list; none when
        it gives neither. */
    static std::optional<std::vector<Signature>> signaturesFromDocument (std::string_view json);

    const std::vector<Tempo>& getTempos() const noexcept { return tempos; }
    const std::vector<Signature>& getSignatures() const noexcept { return signatures; }
    bool hasOneTempo() const noexcept { return tempos.size() <= 1; }
    bool hasOneSignature() const noexcept { return signatures.size() <= 1; }
    /** Every tempo positive and finite. */
    bool isDrawable() const noexcept;

    /** The same signatures with one tempo throughout. */
    MusicalTimeMap withOneTempo (double bpm) const;
    /** The tempo in force at `seconds` set to `bpm`, as the engine's tempo
        entry changes it. */
    MusicalTimeMap withTempoAt (double seconds, double bpm) const;

    double secondsAt (double beat) const noexcept;
    double beatsAt (double seconds) const noexcept;
    double bpmAt (double seconds) const noexcept;
    /** The time `beats` beats after (before, when negative) `seconds`. */
    double secondsAfter (double seconds, double beats) const noexcept { return secondsAt (beatsAt (seconds) + beats); }
    /** The highest tempo in force anywhere between two times. */
    double highestBpmBetween (double fromSeconds, double toSeconds) const noexcept;

    const Signature& signatureAt (double beat) const noexcept;
    int beatsPerBarAt (double beat) const noexcept { return signatureAt (beat).numerator; }
    /** The fewest beats per bar anywhere between two beats. */
    int fewestBeatsPerBarBetween (double fromBeat, double toBeat) const noexcept;

    BarBeat barBeatAt (double beat) const noexcept;
    /** The bar and beat a time lies in, as a person counts them: a time
        within a tick of a beat counts as that beat (`onBeatWithinTick`), so
        a time kept in single precision, or summed from a start and a length,
        that falls a hair short of its beat is on it and not in the beat
        before. */
    BarBeat barBeatAtSeconds (double seconds) const noexcept { return barBeatAt (onBeatWithinTick (beatsAt (seconds))); }

    /** The engine's resolution of a beat: a MIDI tick is 1/960 of one. */
    static constexpr double ticksPerBeat = 960.0;
    /** The whole beat a beat lies closer than one tick to, else the beat as
        it is (one tick away is a position of its own). */
    static double onBeatWithinTick (double beat) noexcept;
    /** The beat a bar starts on. */
    double beatOfBar (std::int64_t bar) const noexcept;
    /** The beat of a bar and a beat within it (a beat past the bar's end runs on into the next). */
    double beatAt (BarBeat position) const noexcept { return beatOfBar (position.bar) + position.beat; }
    /** The beats of one bar: the numerator, or fewer for the bar before a signature that starts inside it. */
    double beatsInBar (std::int64_t bar) const noexcept { return beatOfBar (bar + 1) - beatOfBar (bar); }

    /** The nearest grid line to a beat, the grid steps counted from the start
        of each bar (every bar line is a grid line). */
    double nearestGridBeat (double beat, double stepBeats) const noexcept;

    bool operator== (const MusicalTimeMap&) const = default;

private:
    std::vector<Tempo> tempos { Tempo {} };
    std::vector<Signature> signatures { Signature {} };
    std::vector<double> tempoStartSeconds { 0.0 };

    struct BarSection
    {
        double startBeat;
        std::int64_t startBar;
        int numerator;
        bool operator== (const BarSection&) const = default;
    };
    std::vector<BarSection> barSections { BarSection { 0.0, 0, 4 } };

    void index();
    std::size_t tempoIndexAtBeat (double beat) const noexcept;
    std::size_t tempoIndexAtSeconds (double seconds) const noexcept;
    std::size_t barSectionAtBeat (double beat) const noexcept;
};

} // namespace korimbale
