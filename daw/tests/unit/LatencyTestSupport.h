#pragma once
// What the latency tests share: where a click comes out of a render or the
// device, an Edit rendered from its start, and the transport started on the
// null device.
#include "PlaybackTestSupport.h"

#include "daw/playback/EditPlaybackContext.h"
#include "daw/playback/TransportControl.h"
#include "daw/render/Renderer.h"

#include <cmath>

namespace daw::test
{

// Where a channel's click starts: the first sample above a tenth of the click.
inline int onsetOf (const juce::AudioBuffer<float>& b, int channel = 0, float click = 0.25f)
{
    for (int i = 0; i < b.getNumSamples(); ++i)
        if (std::abs (b.getSample (channel, i)) > 0.1f * click)
            return i;
    return -1;
}

// The first `seconds` of the Edit rendered into `file` (32-bit float, at `rate`).
inline juce::AudioBuffer<float> renderFromStart (Edit& edit, const juce::File& file, double rate, double seconds)
{
    Renderer::Parameters p (edit);
    p.destFile = file;
    p.time = TimeRange (TimePosition(), TimeDuration::fromSeconds (seconds));
    p.bitDepth = 32;
    p.sampleRateForAudio = rate;
    auto r = EditRenderer::renderBlocking (p);
    EXPECT_TRUE (r.succeeded) << r.error;
    return readWav (r.file);
}

// The transport playing from the start on the null device (one block run
// first, so the context is there); the context it plays in.
inline EditPlaybackContext& playFromStart (NullDeviceEdit& env)
{
    auto& transport = getTransport (*env.edit);
    transport.ensureContextAllocated();
    transport.setPosition (TimePosition());
    env.runBlocks (1);
    transport.play (false);
    return *transport.getCurrentPlaybackContext();
}

} // namespace daw::test
