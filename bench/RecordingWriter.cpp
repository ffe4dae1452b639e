// links: daw
//
// The take writers under the load of a big session's recording: 8 stereo
// inputs at 96 kHz, each its own AudioTakeRecorder, fed blocks of 256 frames
// at the pace a device would deliver them, for a minute of audio (the
// argument: seconds). Reports the frames dropped because a ring was full
// ("dropped_frames", which must stay 0) and how far the feeding fell behind
// real time ("late_ms", the worst block).
#include "daw/playback/AudioTakeRecorder.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <thread>
#include <vector>

namespace
{
void BM_EightStereoTakesAt96k (benchmark::State& state)
{
    constexpr double rate = 96000.0;
    constexpr int block = 256, inputs = 8;
    const auto seconds = (double) state.range (0);
    const auto folder = juce::File::createTempFile ("recording-bench");
    folder.createDirectory();

    std::vector<float> samples ((size_t) (2 * inputs) * block);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = 0.25f * (float) std::sin ((double) i * 0.01);
    std::vector<const float*> channels;
    for (int c = 0; c < 2 * inputs; ++c)
        channels.push_back (samples.data() + (size_t) c * block);

    juce::int64 dropped = 0;
    double lateMs = 0.0;
    for (auto _ : state)
    {
        std::vector<std::unique_ptr<daw::AudioTakeRecorder>> takes;
        for (int i = 0; i < inputs; ++i)
        {
            daw::AudioTakeRecorder::Options o;
            o.folder = folder;
            o.baseName = "Input " + juce::String (i + 1);
            o.deviceChannels = { 2 * i, 2 * i + 1 };
            o.sampleRate = rate;
            juce::String error;
            takes.push_back (daw::AudioTakeRecorder::start (o, error));
            if (takes.back() == nullptr)
            {
                state.SkipWithError (error.toRawUTF8());
                return;
            }
        }
        const auto blocks = (juce::int64) (seconds * rate / block);
        const auto begin = std::chrono::steady_clock::now();
        for (juce::int64 b = 0; b < blocks; ++b)
        {
            const auto due = begin + std::chrono::duration<double> ((double) b * block / rate);
            std::this_thread::sleep_until (due);
            lateMs = std::max (lateMs, std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - due).count());
            for (auto& t : takes)
                t->push (channels.data(), (int) channels.size(), 0, block, b * block);
        }
        for (auto& t : takes)
        {
            t->finish();
            dropped += t->getDroppedFrames();
            t->getFile().deleteFile();
        }
    }
    folder.deleteRecursively();
    state.counters["dropped_frames"] = (double) dropped;
    state.counters["late_ms"] = lateMs;
}
BENCHMARK (BM_EightStereoTakesAt96k)->Arg (60)->Unit (benchmark::kSecond)->Iterations (1)->UseRealTime();
} // namespace

BENCHMARK_MAIN();
