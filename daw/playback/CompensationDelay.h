#pragma once
// A fixed delay of a few channels for lining up paths of the graph: sized on
// the message thread when the graph is built, run on the audio thread with
// no allocation. It starts silent, so what comes out first is the delay's
// worth of silence, unless it continues from the delay it replaces (a new
// graph while playing): then it goes on from what that one was fed.
#include <algorithm>
#include <vector>

namespace daw
{

class CompensationDelay
{
public:
    // Message thread.
    void prepare (int numChannels, int delaySamples)
    {
        delay = std::max (0, delaySamples);
        // Twice the delay is kept, so that a delay replaced by one up to
        // twice as long still has all it must play next.
        size = 1;
        while (delay > 0 && size < 2 * delay + 1)
            size <<= 1;
        mask = size - 1;
        lines.assign ((size_t) std::max (0, numChannels), std::vector<float> ((size_t) size, 0.0f));
        writeAt = 0;
    }

    int getDelay() const noexcept { return delay; }

    // Audio thread, before the first process: takes over what the delay this
    // one replaces was last fed (as much as both hold), so its output goes on
    // with no gap; at a longer delay the sound already heard comes once
    // more, as it does from the latent plug-in it is lined up with.
    void continueFrom (const CompensationDelay& old) noexcept
    {
        if (delay == 0 || old.delay == 0)
            return;
        const int chans = (int) std::min (lines.size(), old.lines.size());
        const int keep = std::min (size, old.size);
        for (int ch = 0; ch < chans; ++ch)
        {
            const float* from = old.lines[(size_t) ch].data();
            float* to = lines[(size_t) ch].data();
            for (int i = 1; i <= keep; ++i)
                to[(size - i) & mask] = from[(old.writeAt - i) & old.mask];
        }
        writeAt = 0;
    }

    // Audio thread: takes n samples of each channel in. With `replace`, the
    // channels are overwritten by what left the delay; without, the delay is
    // only fed (so that switching to its output later continues seamlessly).
    void process (float* const* channels, int numChannels, int n, bool replace) noexcept
    {
        if (delay == 0 || lines.empty())
            return;
        const int chans = std::min (numChannels, (int) lines.size());
        int w = writeAt;
        for (int ch = 0; ch < chans; ++ch)
        {
            float* line = lines[(size_t) ch].data();
            float* data = channels[ch];
            w = writeAt;
            for (int i = 0; i < n; ++i)
            {
                line[w] = data[i];
                if (replace)
                    data[i] = line[(w - delay) & mask];
                w = (w + 1) & mask;
            }
        }
        writeAt = chans > 0 ? w : (writeAt + n) & mask;
    }

private:
    std::vector<std::vector<float>> lines;
    int delay = 0, size = 1, mask = 0, writeAt = 0;
};

} // namespace daw
