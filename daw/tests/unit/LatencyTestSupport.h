#pragma once
// What the latency tests share: where a click comes out of a render or the
// device, and the transport started on the null device.
#include "PlaybackTestSupport.h"

#include "daw/playback/EditPlaybackContext.h"
#include "daw/playback/TransportControl.h"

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
