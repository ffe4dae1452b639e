#pragma once

#include "MidiNote.h"
#include "PeakList.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace korimbale
{

/** One clip on a track (audio and MIDI alike), rebuilt from the engine's
    timeline after every refresh. Only the three selection fields change
    after construction; every other change is made in the engine and comes
    back as a new clip. `endTime` is always `startTime` + `duration`. */
struct AudioClip
{
    AudioClip (std::string id, std::int64_t trackId, std::string name, float startTime, float duration, float endTime,
               std::optional<std::string> filePath, std::optional<std::string> color, PeakList waveformData, PeakList waveformLeft, PeakList waveformRight,
               std::optional<std::vector<MidiNote>> midiNotes, std::optional<float> fullSourceDuration, bool isDisabled,
               double fadeIn, double fadeOut, std::int64_t fadeInType, std::int64_t fadeOutType, std::optional<float> selectionStart,
               std::optional<float> selectionEnd, bool isSelected);

    /** The timing fields from a start and an end, as the builders compute
        them: duration = end - start, endTime = start + duration. */
    struct Timing
    {
        float startTime, duration, endTime;
    };
    static Timing timingFromStartAndEnd (float start, float end) noexcept;

    std::string id;
    std::int64_t trackId;
    std::string name;
    float startTime;
    float duration;
    float endTime;
    std::optional<std::string> filePath;
    std::optional<std::string> color;
    /** The peaks, shared with every clip of the same peaks. */
    PeakList waveformData;
    PeakList waveformLeft;
    PeakList waveformRight;
    std::optional<std::vector<MidiNote>> midiNotes;
    std::optional<float> fullSourceDuration;
    bool isDisabled;
    double fadeIn;
    double fadeOut;
    std::int64_t fadeInType;
    std::int64_t fadeOutType;
    std::optional<float> selectionStart;
    std::optional<float> selectionEnd;
    bool isSelected;
    /** The file name of the clip's source as the engine gives it ("" for a
        clip without one): what generated clips are recorded under, while
        `name` is the name the session stores for the clip. */
    std::string sourceFileName;
};

/** One arrangement section marker. Equal when all eight fields are equal. */
struct SectionMarker
{
    SectionMarker (std::string id, std::int64_t markerID, std::string name, double position, double end, double length,
                   std::int64_t bars, double beats);

    std::string id;
    std::int64_t markerID;
    std::string name;
    double position;
    double end;
    double length;
    std::int64_t bars;
    /** Within the bar, from 0; may carry a fraction. */
    double beats;

    bool operator== (const SectionMarker&) const = default;
};

} // namespace korimbale
