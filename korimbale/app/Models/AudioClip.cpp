/*
 * Stores clips and section markers as they are handed over, and works out a clip's timing from a
 * start and an end.
 */
#include "AudioClip.h"

namespace korimbale
{

// Strings, peak lists and notes are taken by value and moved into the fields. Nothing is checked
// or derived here, so the caller must pass an `endTime` that equals `startTime` + `duration`.
// `sourceFileName` has no parameter and starts empty.
AudioClip::AudioClip (std::string id_, std::int64_t trackId_, std::string name_, float startTime_, float duration_, float endTime_,
                      std::optional<std::string> filePath_, std::optional<std::string> color_, PeakList waveformData_, PeakList waveformLeft_,
                      PeakList waveformRight_,
                      std::optional<std::vector<MidiNote>> midiNotes_, std::optional<float> fullSourceDuration_, bool isDisabled_,
                      double fadeIn_, double fadeOut_, std::int64_t fadeInType_, std::int64_t fadeOutType_, std::optional<float> selectionStart_,
                      std::optional<float> selectionEnd_, bool isSelected_)
    : id (std::move (id_)),
      trackId (trackId_),
      name (std::move (name_)),
      startTime (startTime_),
      duration (duration_),
      endTime (endTime_),
      filePath (std::move (filePath_)),
      color (std::move (color_)),
      waveformData (std::move (waveformData_)),
      waveformLeft (std::move (waveformLeft_)),
      waveformRight (std::move (waveformRight_)),
      midiNotes (std::move (midiNotes_)),
      fullSourceDuration (fullSourceDuration_),
      isDisabled (isDisabled_),
      fadeIn (fadeIn_),
      fadeOut (fadeOut_),
      fadeInType (fadeInType_),
      fadeOutType (fadeOutType_),
      selectionStart (selectionStart_),
      selectionEnd (selectionEnd_),
      isSelected (isSelected_)
{
}

// `endTime` is rebuilt from the rounded duration instead of being copied from `end`, so it may
// differ from `end` by a float rounding step. 2 and 5 give { 2, 3, 5 }. An end before the start is
// not clamped: 5 and 3 give { 5, -2, 3 }.
AudioClip::Timing AudioClip::timingFromStartAndEnd (float start, float end) noexcept
{
    const auto duration = end - start;
    return { start, duration, start + duration };
}

SectionMarker::SectionMarker (std::string id_, std::int64_t markerID_, std::string name_, double position_, double end_, double length_,
                              std::int64_t bars_, double beats_)
    : id (std::move (id_)),
      markerID (markerID_),
      name (std::move (name_)),
      position (position_),
      end (end_),
      length (length_),
      bars (bars_),
      beats (beats_)
{
}

} // namespace korimbale
