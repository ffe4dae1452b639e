#pragma once
// What the kernels of the engine's own effects share; each kernel has a file
// pair of its own (ChorusDsp, PhaserDsp, FeedbackDelayDsp, CutoffFilterDsp,
// GrainPitchShifter). Each one is sized in prepare() on the message thread;
// process() then works in place on any number of frames without allocating,
// locking or logging. Settings come in per block as plain numbers that the
// caller has already limited to what the kernel accepts (clampSetting).
#include "daw/plugins/dsp/DelayLine.h"
#include "daw/plugins/dsp/Smoothing.h"

namespace daw::effects
{

/** Limits a setting for the audio side: NaN and infinities become the
    fallback, everything else is held inside [lo, hi]. */
float clampSetting (float value, float lo, float hi, float fallback) noexcept;

using dsp::Glide;
using dsp::SampleHistory;

} // namespace daw::effects
