#include "EditRecording.h"

namespace korimbale
{

void EditRecording::clearPreview()
{
    recordingWaveformData = std::vector<float> {};
    recordingWaveformLeft = std::nullopt;
    recordingWaveformRight = std::nullopt;
}

} // namespace korimbale
