#pragma once

#include "../Utils/Reactive/Published.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace korimbale
{

/** The edit view model's running recording: whether it runs, where it
    started, the clip that grows while it runs and the live preview of its
    waveform. The record command and the notes played into the clip stay the
    edit view model's. */
class EditRecording
{
public:
    explicit EditRecording (Signal<>& changed)
        : isRecording { false, changed },
          recordingStartTime { 0.0f, changed },
          recordingWaveformData { {}, changed },
          recordingWaveformLeft { std::nullopt, changed },
          recordingWaveformRight { std::nullopt, changed },
          recordingPreviewInterval { meterPreviewInterval, changed }
    {
    }

    EditRecording (const EditRecording&) = delete;
    EditRecording& operator= (const EditRecording&) = delete;

    Published<bool> isRecording;
    /** Where the running recording started, in seconds. */
    Published<float> recordingStartTime;
    /** The mono preview of the running recording's waveform. */
    Published<std::vector<float>> recordingWaveformData;
    Published<std::optional<std::vector<float>>> recordingWaveformLeft;
    Published<std::optional<std::vector<float>>> recordingWaveformRight;
    /** Seconds between two values of the preview: the level meter's tick
        until the take's own peaks come, then the take's peak spacing. */
    Published<double> recordingPreviewInterval;
    static constexpr double meterPreviewInterval = 0.05;

    /** The clip that grows while recording (the placeholder "Recording" until
        the engine's own clip comes). */
    const std::optional<std::string>& recordingClipId() const noexcept { return clipId; }
    void setRecordingClipId (std::string id) { clipId = std::move (id); }
    /** Channels of the recording input. */
    std::int64_t recordingChannelCount() const noexcept { return channelCount; }
    /** The track whose level meter feeds the preview. */
    const std::optional<std::string>& waveformRecordingTrackId() const noexcept { return previewTrackId; }
    /** The preview's accumulation, mono and per channel. */
    const std::vector<float>& waveformBuffer() const noexcept { return buffer; }
    const std::vector<float>& waveformBufferLeft() const noexcept { return bufferLeft; }
    const std::vector<float>& waveformBufferRight() const noexcept { return bufferRight; }
    /** Spaces the preview's publications. */
    std::int64_t waveformUpdateCounter() const noexcept { return updateCounter; }

    /** An empty preview for a new recording clip. */
    void clearPreview();

    /** The track and kind the running recording was started on, kept from
        the start to the stop: the stop ends what was started, whatever is
        armed by then. */
    struct Target
    {
        std::int64_t trackId = 0; // the index in `tracks`
        std::string engineTrackId;
        bool isAudio = false;
    };
    const std::optional<Target>& target() const noexcept { return runningTarget; }
    void start (Target t, std::int64_t channels)
    {
        runningTarget = std::move (t);
        channelCount = channels == 2 ? 2 : 1;
        previewTrackId = runningTarget->isAudio ? std::optional<std::string> (runningTarget->engineTrackId) : std::nullopt;
        nextPeak = 0;
    }
    /** Ends the running recording: no target, no clip, an empty preview. */
    void finish();
    /** The index of the running take's next peak the preview has not shown. */
    std::int64_t nextPeakIndex() const noexcept { return nextPeak; }
    /** Appends peaks of the running take (one list per channel) to the
        preview; `peaksPerSecond`, when given and usable, spaces them. */
    void appendPeaks (const std::vector<std::vector<float>>& peaks, std::optional<double> peaksPerSecond = std::nullopt);

private:
    std::optional<std::string> clipId;
    std::int64_t channelCount = 1;
    std::optional<std::string> previewTrackId;
    std::vector<float> buffer, bufferLeft, bufferRight;
    std::int64_t updateCounter = 0;
    std::optional<Target> runningTarget;
    std::int64_t nextPeak = 0;
};

} // namespace korimbale
