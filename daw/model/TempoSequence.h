#pragma once

#include "daw/model/SessionLimits.h"

#include "daw/model/TimeTypes.h"

#include <juce_data_structures/juce_data_structures.h>

#include <vector>

namespace daw
{

class Edit;
class TempoSequence;

/** A tempo from a beat onwards (element TEMPO). The curve (-1..1) is kept as
    stored; every tempo holds as a step until the next one. */
class TempoSetting
{
public:
    TempoSetting (TempoSequence&, const juce::ValueTree&);

    juce::ValueTree state;

    BeatPosition getStartBeat() const;
    double getBpm() const;
    float getCurve() const;

    /** Keeps the tempo within 20..300 bpm. Clips that follow bars and beats
        keep their beat positions (their times change). */
    void setBpm (double bpm);
    void setCurve (float);
    void setStartBeat (BeatPosition);

    TimePosition getStartTime() const;

    static constexpr double minBPM = 20.0, maxBPM = 300.0;
    static_assert (maximumEditBeats == maximumEditSeconds * maxBPM / 60.0);

private:
    TempoSequence& sequence;
};

/** A time signature from a whole beat onwards (element TIMESIG). A time
    signature always begins a new bar. */
class TimeSigSetting
{
public:
    TimeSigSetting (TempoSequence&, const juce::ValueTree&);

    juce::ValueTree state;

    BeatPosition getStartBeat() const;
    int getNumerator() const;
    int getDenominator() const;
    /** Written only when the value differs or the attribute is missing. */
    void setNumerator (int);
    void setDenominator (int);
    void setStartBeat (BeatPosition);

    TimePosition getStartTime() const;

private:
    TempoSequence& sequence;
};

/** The tempo and time-signature changes of an Edit and the exact conversions
    between seconds, beats and bars-and-beats they imply.

    A beat is one count of the time signature: a bar of n/d holds n beats, and a
    tempo of b bpm makes each beat last 60/b seconds whatever the denominator.
    Before the first setting the first setting holds; positions before 0 extend
    the first section backwards. */
class TempoSequence : private juce::ValueTree::Listener
{
public:
    TempoSequence (Edit&, const juce::ValueTree& tempoSequenceState);
    ~TempoSequence() override;

    Edit& edit;
    juce::ValueTree state;

    /** The tempo settings in beat order; there is always at least one. */
    const std::vector<std::unique_ptr<TempoSetting>>& getTempos() const noexcept { return tempos; }
    const std::vector<std::unique_ptr<TimeSigSetting>>& getTimeSigs() const noexcept { return timeSigs; }
    int getNumTempos() const noexcept { return (int) tempos.size(); }
    int getNumTimeSigs() const noexcept { return (int) timeSigs.size(); }
    TempoSetting* getTempo (int index) const;
    TimeSigSetting* getTimeSig (int index) const;

    /** The setting in force at a time or beat. */
    TempoSetting& getTempoAt (TimePosition) const;
    TempoSetting& getTempoAtBeat (BeatPosition) const;
    TimeSigSetting& getTimeSigAt (TimePosition) const;
    TimeSigSetting& getTimeSigAtBeat (BeatPosition) const;
    double getBpmAt (TimePosition) const;

    /** Adds a tempo point (or changes the one already at that beat) through
        the undo manager. */
    TempoSetting* insertTempo (BeatPosition, double bpm, float curve);
    TempoSetting* insertTempo (BeatPosition, double bpm, float curve, juce::UndoManager*);

    /** Adds a time signature at the time's beat rounded to the nearest whole
        beat, copying the signature in force there; answers the existing
        setting when one already starts at that beat. */
    TimeSigSetting* insertTimeSig (TimePosition);
    TimeSigSetting* insertTimeSig (BeatPosition);

    /** Removing the last remaining setting of a kind is refused. */
    void removeTempo (int index);
    void removeTimeSig (int index);

    TimePosition toTime (BeatPosition) const;
    BeatPosition toBeats (TimePosition) const;
    TimePosition toTime (BarsAndBeats) const;
    BarsAndBeats toBarsAndBeats (TimePosition) const;
    BeatPosition toBeats (BarsAndBeats) const;
    BarsAndBeats toBarsAndBeats (BeatPosition) const;

    /** A cursor over the sequence, for reading what holds at a time. */
    class Position
    {
    public:
        explicit Position (const TempoSequence& s) : sequence (&s) {}
        void set (TimePosition t) { time = t; }
        void set (BeatPosition b) { time = sequence->toTime (b); }
        TimePosition getTime() const noexcept { return time; }
        BeatPosition getBeats() const { return sequence->toBeats (time); }
        BarsAndBeats getBarsBeats() const { return sequence->toBarsAndBeats (time); }
        double getTempo() const { return sequence->getBpmAt (time); }
        const TimeSigSetting& getTimeSignature() const { return sequence->getTimeSigAt (time); }

    private:
        const TempoSequence* sequence;
        TimePosition time;
    };

    /** Called by the settings: re-reads the sections and lets clips that follow
        bars and beats keep their beats. */
    void settingsChanged();

    /** Adds missing TEMPO and TIMESIG elements (120 bpm, 4/4 at beat 0) without undo. */
    static void ensureDefaults (juce::ValueTree& tempoSequenceState);

private:
    std::vector<std::unique_ptr<TempoSetting>> tempos;
    std::vector<std::unique_ptr<TimeSigSetting>> timeSigs;

    struct TempoSection
    {
        double startBeat, startTime, secondsPerBeat;
    };
    struct BarSection
    {
        double startBeat;
        int startBar;
        int numerator;
    };
    std::vector<TempoSection> tempoSections;
    std::vector<BarSection> barSections;

    void rebuildSettings();
    void rebuildSections();

    void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override;
    void valueTreeChildAdded (juce::ValueTree&, juce::ValueTree&) override;
    void valueTreeChildRemoved (juce::ValueTree&, juce::ValueTree&, int) override;
    void valueTreeChildOrderChanged (juce::ValueTree&, int, int) override;
};

/** A cursor over a tempo sequence. */
inline TempoSequence::Position createPosition (const TempoSequence& s) { return TempoSequence::Position (s); }

} // namespace daw
