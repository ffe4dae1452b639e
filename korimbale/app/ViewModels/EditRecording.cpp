#include "EditRecording.h"

#include <algorithm>
#include <cmath>

namespace korimbale
{

void EditRecording::clearPreview()
{
    recordingWaveformData = std::vector<float> {};
    recordingWaveformLeft = std::nullopt;
    recordingWaveformRight = std::nullopt;
    recordingPreviewInterval = meterPreviewInterval;
}

void EditRecording::finish()
{
    runningTarget.reset();
    clipId.reset();
    previewTrackId.reset();
    channelCount = 1;
    buffer.clear();
    bufferLeft.clear();
    bufferRight.clear();
    updateCounter = 0;
    nextPeak = 0;
    clearPreview();
}

void EditRecording::appendPeaks (const std::vector<std::vector<float>>& peaks, std::optional<double> peaksPerSecond)
{
    if (peaks.empty() || peaks[0].empty())
        return;
    // A take's peaks come a block of frames apart (1024 at 48 kHz is 21 ms),
    // not a meter tick apart: drawn at the tick's spacing the preview ran
    // more than twice as wide as the take.
    if (peaksPerSecond && std::isfinite (*peaksPerSecond) && *peaksPerSecond >= 1.0 && *peaksPerSecond <= 100000.0
        && recordingPreviewInterval.get() != 1.0 / *peaksPerSecond)
        recordingPreviewInterval = 1.0 / *peaksPerSecond;
    const auto n = peaks[0].size();
    nextPeak += (std::int64_t) n;
    if (channelCount == 2 && peaks.size() >= 2)
    {
        const auto& right = peaks[1];
        auto left = recordingWaveformLeft.get().value_or (std::vector<float> {});
        auto rightAll = recordingWaveformRight.get().value_or (std::vector<float> {});
        left.insert (left.end(), peaks[0].begin(), peaks[0].end());
        rightAll.insert (rightAll.end(), right.begin(), right.begin() + (std::ptrdiff_t) std::min (n, right.size()));
        recordingWaveformLeft = std::move (left);
        recordingWaveformRight = std::move (rightAll);
        return;
    }
    recordingWaveformData.modify ([&] (auto& mono) { mono.insert (mono.end(), peaks[0].begin(), peaks[0].end()); });
}

} // namespace korimbale
