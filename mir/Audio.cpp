#include "Audio.h"

#include "Ffmpeg.h"

#include "Registry.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

extern "C"
{
#include <ebur128.h>
}

#include <soxr.h>

namespace mir
{
namespace
{
struct FormatCloser
{
    void operator() (AVFormatContext* f) const { detail::ffmpeg().avformat_close_input (&f); }
};
struct CodecFreer
{
    void operator() (AVCodecContext* c) const { detail::ffmpeg().avcodec_free_context (&c); }
};
struct SwrFreer
{
    void operator() (SwrContext* s) const { detail::ffmpeg().swr_free (&s); }
};
struct PacketFreer
{
    void operator() (AVPacket* p) const { detail::ffmpeg().av_packet_free (&p); }
};
struct FrameFreer
{
    void operator() (AVFrame* f) const { detail::ffmpeg().av_frame_free (&f); }
};

/** What is read of a WAV file's samples to tell PCM from what hides as it. */
constexpr int64_t wavProbeBytes = 1 << 16;

std::string avText (int code)
{
    char buffer[AV_ERROR_MAX_STRING_SIZE] = {};
    detail::ffmpeg().av_strerror (code, buffer, sizeof (buffer));
    return buffer;
}

/** Converts decoded frames to interleaved float and hands them on, mixed to
    their mean when mono is asked. */
class Sink
{
public:
    using Block = std::function<void (const Real*, size_t)>;

    Sink (SwrContext& s, int ch, bool m, const Block& b) : swr (s),
                                                           channels (ch),
                                                           mono (m),
                                                           out (b) {}

    void add (const uint8_t** data, int count)
    {
        const int room = detail::ffmpeg().swr_get_out_samples (&swr, count);
        if (room <= 0)
            return;
        buffer.resize ((size_t) room * (size_t) channels);
        auto* dst = reinterpret_cast<uint8_t*> (buffer.data());
        const int got = detail::ffmpeg().swr_convert (&swr, &dst, room, data, count);
        if (got < 0)
            throw Error ("could not convert decoded samples: " + avText (got));
        if (got == 0)
            return;
        if (! mono)
        {
            out (buffer.data(), (size_t) got);
            return;
        }
        mixed.resize ((size_t) got);
        const float scale = 1.0f / (float) channels;
        if (channels == 2)
            mixPairs (buffer.data(), mixed.data(), (size_t) got, scale);
        else
            for (int i = 0; i < got; ++i)
            {
                float sum = 0;
                for (int c = 0; c < channels; ++c)
                    sum += buffer[(size_t) i * (size_t) channels + (size_t) c];
                mixed[(size_t) i] = sum * scale;
            }
        out (mixed.data(), (size_t) got);
    }

private:
    /** Stereo mixed as the loop over any number of channels mixes it (the
        sum starts at zero, so a pair of -0 still gives +0), in a loop the
        compiler vectorises: it was a third of decoding a stereo file. */
    static void mixPairs (const float* pairs, float* mono, size_t frames, float scale)
    {
        for (size_t i = 0; i < frames; ++i)
            mono[i] = ((0.0f + pairs[2 * i]) + pairs[2 * i + 1]) * scale;
    }

    SwrContext& swr;
    int channels;
    bool mono;
    const Block& out;
    std::vector<float> buffer, mixed;
};
} // namespace

void decodeAudioFileInBlocks (const std::string& path, bool mono, const std::function<void (const AudioStreamFormat&)>& started,
                              const std::function<void (const Real* samples, size_t frames)>& block)
{
    const auto& av = detail::ffmpeg();
    AVFormatContext* rawFormat = nullptr;
    if (int r = av.avformat_open_input (&rawFormat, path.c_str(), nullptr, nullptr); r < 0)
        throw Error ("could not open audio file " + path + ": " + avText (r));
    std::unique_ptr<AVFormatContext, FormatCloser> format (rawFormat);
    // A WAV file said to hold 16-bit samples is searched for compressed audio
    // passed off as them: every format's probe is run over what was read at
    // each doubling, up to 5 MB, which took longer than decoding a whole
    // three-minute file. Such audio shows in its first frames.
    if (std::strcmp (format->iformat->name, "wav") == 0)
        format->probesize = std::min<int64_t> (format->probesize, wavProbeBytes);
    if (int r = av.avformat_find_stream_info (format.get(), nullptr); r < 0)
        throw Error ("could not read the streams of " + path + ": " + avText (r));

    const AVCodec* codec = nullptr;
    const int stream = av.av_find_best_stream (format.get(), AVMEDIA_TYPE_AUDIO, -1, -1, &codec, 0);
    if (stream < 0 || codec == nullptr)
        throw Error ("no audio stream in " + path);

    std::unique_ptr<AVCodecContext, CodecFreer> context (av.avcodec_alloc_context3 (codec));
    if (! context || av.avcodec_parameters_to_context (context.get(), format->streams[stream]->codecpar) < 0)
        throw Error ("could not set up the decoder for " + path);
    if (int r = av.avcodec_open2 (context.get(), codec, nullptr); r < 0)
        throw Error ("could not open the decoder for " + path + ": " + avText (r));
    if (context->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC)
    {
        const int n = context->ch_layout.nb_channels;
        av.av_channel_layout_uninit (&context->ch_layout);
        av.av_channel_layout_default (&context->ch_layout, n);
    }
    const int channels = context->ch_layout.nb_channels;
    if (channels < 1 || context->sample_rate <= 0)
        throw Error ("no channels or no sample rate in " + path);

    SwrContext* rawSwr = nullptr;
    if (av.swr_alloc_set_opts2 (&rawSwr, &context->ch_layout, AV_SAMPLE_FMT_FLT, context->sample_rate, &context->ch_layout,
                                context->sample_fmt, context->sample_rate, 0, nullptr)
            < 0
        || av.swr_init (rawSwr) < 0)
    {
        av.swr_free (&rawSwr);
        throw Error ("could not set up the sample conversion for " + path);
    }
    std::unique_ptr<SwrContext, SwrFreer> swr (rawSwr);

    AudioStreamFormat streamFormat;
    streamFormat.sampleRate = context->sample_rate;
    streamFormat.channels = mono ? 1 : channels;
    if (const auto* s = format->streams[stream]; s->duration > 0 && s->time_base.den > 0)
        streamFormat.declaredFrames = std::max (0.0, (double) s->duration * av_q2d (s->time_base) * context->sample_rate);
    // The length a container declares is only trusted up to an hour, and to
    // what the file's size could hold.
    const auto fileBytes = (double) std::max<int64_t> (0, av.avio_size (format->pb));
    streamFormat.declaredFrames = std::min ({ streamFormat.declaredFrames, 3600.0 * context->sample_rate, fileBytes * 32.0 / channels });
    if (started)
        started (streamFormat);
    Sink sink (*swr, channels, mono, block);

    std::unique_ptr<AVPacket, PacketFreer> packet (av.av_packet_alloc());
    std::unique_ptr<AVFrame, FrameFreer> frame (av.av_frame_alloc());
    auto drain = [&] {
        while (true)
        {
            const int r = av.avcodec_receive_frame (context.get(), frame.get());
            if (r == AVERROR (EAGAIN) || r == AVERROR_EOF)
                return;
            if (r < 0)
                throw Error ("could not decode " + path + ": " + avText (r));
            sink.add (const_cast<const uint8_t**> (frame->extended_data), frame->nb_samples);
            av.av_frame_unref (frame.get());
        }
    };
    while (av.av_read_frame (format.get(), packet.get()) >= 0)
    {
        if (packet->stream_index == stream)
        {
            // A damaged packet is skipped, as players do; the rest still decodes.
            if (av.avcodec_send_packet (context.get(), packet.get()) >= 0)
                drain();
        }
        av.av_packet_unref (packet.get());
    }
    av.avcodec_send_packet (context.get(), nullptr);
    drain();
    sink.add (nullptr, 0);
}

DecodedAudio decodeAudioFile (const std::string& path, bool mono)
{
    DecodedAudio result;
    decodeAudioFileInBlocks (
        path, mono,
        [&result] (const AudioStreamFormat& f) {
            result.sampleRate = f.sampleRate;
            result.channels = f.channels;
            // Room for the whole stream at once: growing a long file's
            // samples step by step copies them again and again.
            if (f.declaredFrames > 0)
                result.samples.reserve ((size_t) (f.declaredFrames * 1.01) * (size_t) f.channels + 4096);
        },
        [&result] (const Real* samples, size_t frames) { result.samples.insert (result.samples.end(), samples, samples + frames * (size_t) result.channels); });
    return result;
}

namespace
{
void checkRates (double fromRate, double toRate)
{
    const double ratio = toRate / fromRate;
    if (! (fromRate > 0 && toRate > 0 && std::isfinite (ratio)) || ratio > 256.0 || ratio < 1.0 / 256.0)
        throw Error ("cannot convert the sample rate by " + std::to_string (ratio));
}

/** One channel from one rate to another, fed in pieces; what it makes is
    appended to `out`. */
class RateConverter
{
public:
    RateConverter (double fromRate, double toRate, std::vector<Real>& o) : out (o),
                                                                           ratio (toRate / fromRate)
    {
        checkRates (fromRate, toRate);
        // The analyses were tuned on a 97 dB converter; soxr's high quality
        // is at least that clean and several times faster than a sinc table
        // of the same quality, which was most of an analysis of a file not
        // at 44.1 kHz.
        const auto io = soxr_io_spec (SOXR_FLOAT32_I, SOXR_FLOAT32_I);
        const auto quality = soxr_quality_spec (SOXR_HQ, 0);
        soxr_error_t e = nullptr;
        converter.reset (soxr_create (fromRate, toRate, 1, &e, &io, &quality, nullptr));
        if (e != nullptr || converter == nullptr)
            throw Error (std::string ("sample rate conversion failed: ") + (e != nullptr ? e : "no converter"));
    }

    /** Converts the samples; null (after the last) drains what is held. */
    void add (const Real* samples, size_t count)
    {
        size_t taken = 0;
        do
        {
            const size_t room = (size_t) std::ceil ((double) (count - taken) * ratio) + 256;
            const auto at = out.size();
            out.resize (at + room);
            size_t used = 0, made = 0;
            const soxr_error_t e = soxr_process (converter.get(), samples != nullptr ? samples + taken : nullptr, count - taken, &used,
                                                 out.data() + at, room, &made);
            out.resize (at + made);
            if (e != nullptr)
                throw Error (std::string ("sample rate conversion failed: ") + e);
            taken += used;
            // Draining: until the converter has nothing more to give.
            if (made == 0 && (samples == nullptr || used == 0))
                return;
        } while (samples == nullptr || taken < count);
    }

private:
    struct Deleter
    {
        void operator() (soxr* s) const { soxr_delete (s); }
    };
    std::unique_ptr<soxr, Deleter> converter;
    std::vector<Real>& out;
    double ratio;
};
} // namespace

std::vector<Real> resampleMono (const std::vector<Real>& samples, double fromRate, double toRate)
{
    if (fromRate == toRate || samples.empty())
        return samples;
    std::vector<Real> result;
    result.reserve ((size_t) std::ceil ((double) samples.size() * toRate / fromRate) + 256);
    RateConverter converter (fromRate, toRate, result);
    converter.add (samples.data(), samples.size());
    converter.add (nullptr, 0);
    return result;
}

namespace
{
/** Runs of decoded samples handed from the decoding to the thread that
    works on them, in order; at most a few are waiting at once. */
class RunQueue
{
public:
    /** Waits while the queue is full; false (the run dropped) after close(). */
    bool push (std::vector<Real>&& run)
    {
        std::unique_lock<std::mutex> l (lock);
        changed.wait (l, [this] { return runs.size() < mostWaiting || closed; });
        if (closed)
            return false;
        runs.push_back (std::move (run));
        changed.notify_all();
        return true;
    }

    /** A run measured before, to fill again (its memory is already the
        process's), or an empty one. */
    std::vector<Real> spare()
    {
        std::lock_guard<std::mutex> l (lock);
        if (spares.empty())
            return {};
        auto run = std::move (spares.back());
        spares.pop_back();
        run.clear();
        return run;
    }

    void recycle (std::vector<Real>&& run)
    {
        std::lock_guard<std::mutex> l (lock);
        spares.push_back (std::move (run));
    }

    /** The next run, or false after close() and the last run. */
    bool pop (std::vector<Real>& run)
    {
        std::unique_lock<std::mutex> l (lock);
        changed.wait (l, [this] { return ! runs.empty() || closed; });
        if (runs.empty())
            return false;
        run = std::move (runs.front());
        runs.pop_front();
        changed.notify_all();
        return true;
    }

    void close()
    {
        std::lock_guard<std::mutex> l (lock);
        closed = true;
        runs.clear();
        changed.notify_all();
    }

    void finish()
    {
        std::lock_guard<std::mutex> l (lock);
        closed = true;
        changed.notify_all();
    }

private:
    static constexpr size_t mostWaiting = 8;
    std::mutex lock;
    std::condition_variable changed;
    std::deque<std::vector<Real>> runs;
    std::vector<std::vector<Real>> spares;
    bool closed = false;
};

/** decodeAudioFileInBlocks with the work on the samples beside the decoding:
    when `started` answers true, `work` is given the samples in runs of about
    65,536 frames, in order, on a thread of its own; otherwise each block as
    it comes. What either throws ends the decoding and is thrown here. */
void decodeBesideWork (const std::string& path, bool mono, const std::function<bool (const AudioStreamFormat&)>& started,
                       const std::function<void (const Real* samples, size_t frames)>& work)
{
    RunQueue queue;
    std::thread beside;
    std::exception_ptr failure;
    std::vector<Real> run;
    size_t channels = 1, runSize = 0;
    bool besides = false;
    auto stop = [&] (bool whole) {
        whole ? queue.finish() : queue.close();
        if (beside.joinable())
            beside.join();
    };
    try
    {
        decodeAudioFileInBlocks (
            path, mono,
            [&] (const AudioStreamFormat& f) {
                channels = (size_t) f.channels;
                besides = started (f);
                if (! besides)
                    return;
                runSize = 65536 * channels;
                run.reserve (runSize);
                beside = std::thread ([&] {
                    try
                    {
                        for (std::vector<Real> next; queue.pop (next);)
                        {
                            work (next.data(), next.size() / channels);
                            queue.recycle (std::move (next));
                        }
                    }
                    catch (...)
                    {
                        failure = std::current_exception();
                        queue.close();
                    }
                });
            },
            [&] (const Real* samples, size_t frames) {
                if (! besides)
                    return work (samples, frames);
                run.insert (run.end(), samples, samples + frames * channels);
                if (run.size() >= runSize)
                {
                    // Closed: the work failed, and stop() says how.
                    if (! queue.push (std::move (run)))
                        throw Error ("the work beside the decoding stopped");
                    run = queue.spare();
                    run.reserve (runSize);
                }
            });
        if (! run.empty())
            queue.push (std::move (run));
    }
    catch (...)
    {
        stop (false);
        if (failure)
            std::rethrow_exception (failure);
        throw;
    }
    stop (true);
    if (failure)
        std::rethrow_exception (failure);
}
} // namespace

std::vector<Real> loadMono (const std::string& path, double sampleRate)
{
    std::vector<Real> result;
    std::unique_ptr<RateConverter> converter;
    // A conversion took several times as long as the decoding: it runs beside it.
    decodeBesideWork (
        path, true,
        [&] (const AudioStreamFormat& f) {
            // Room for the whole stream at once (see decodeAudioFile).
            if (f.declaredFrames > 0)
                result.reserve ((size_t) (f.declaredFrames * sampleRate / f.sampleRate * 1.01) + 4096);
            if (f.sampleRate != sampleRate)
                converter = std::make_unique<RateConverter> (f.sampleRate, sampleRate, result);
            return converter != nullptr;
        },
        [&] (const Real* samples, size_t frames) {
            if (converter != nullptr)
                converter->add (samples, frames);
            else
                result.insert (result.end(), samples, samples + frames);
        });
    if (converter != nullptr && ! result.empty())
        converter->add (nullptr, 0);
    return result;
}

namespace
{
//==============================================================================
/** The whole file, mono (the mean of its channels), at sampleRate. */
class EasyLoader : public Algorithm
{
public:
    static const char* algorithmName() { return "EasyLoader"; }
    EasyLoader() : Algorithm (algorithmName())
    {
        declareParameter ("filename", "");
        declareParameter ("sampleRate", 44100.0);
        declareParameter ("startTime", 0.0);
        declareParameter ("endTime", 1.0e6);
        declareParameter ("replayGain", -6.0);
        declareParameter ("downmix", "mix");
        declareOutput<std::vector<Real>> ("audio");
    }

    void configured() override
    {
        if (parameter ("sampleRate").toDouble() <= 0)
            fail ("sampleRate must be above 0");
        if (parameter ("downmix").toString() != "mix")
            fail ("only the \"mix\" downmix is supported");
    }

    void compute() override
    {
        const auto& file = parameter ("filename").toString();
        if (file.empty())
            fail ("no filename given");
        const double rate = parameter ("sampleRate").toDouble();
        auto audio = loadMono (file, rate);
        const double start = std::max (0.0, parameter ("startTime").toDouble());
        const double end = parameter ("endTime").toDouble();
        const auto first = std::min (audio.size(), (size_t) (start * rate));
        const auto last = std::min (audio.size(), (size_t) std::max (0.0, end * rate));
        if (first > 0 || last < audio.size())
            audio = std::vector<Real> (audio.begin() + (ptrdiff_t) first, audio.begin() + (ptrdiff_t) std::max (first, last));
        // Gain: replayGain + 6 dB, which is none at the default.
        const auto gain = (Real) std::pow (10.0, (parameter ("replayGain").toDouble() + 6.0) / 20.0);
        if (gain != 1.0f)
            for (auto& s : audio)
                s *= gain;
        out<std::vector<Real>> ("audio") = std::move (audio);
    }
};

//==============================================================================
/** The integrated loudness after ITU-R BS.1770 and EBU R128, computed here
    rather than by libebur128: its per-sample filter loop was a third of a
    file's whole analysis. The K-weighting is the standard's shelf and
    high-pass at the file's own rate, run in double precision; each 100 ms
    of weighted energy is summed once, and every 400 ms block (75 % overlap)
    made of four of them. Channels weigh as libebur128 weighs them: one
    channel is dual mono (twice its energy), surround channels 1.41, the
    LFE nothing (see the channel layout in LoudnessMeter). */
class KWeightedMeter
{
public:
    KWeightedMeter (std::vector<double> channelWeights, double sampleRate)
        : weights (std::move (channelWeights)),
          filters (weights.size()),
          samplesPer100ms ((size_t) ((std::lround (sampleRate) + 5) / 10))
    {
        if (samplesPer100ms == 0)
            throw Error ("the sample rate is too low for a loudness measurement");
        // The shelf (about +4 dB above 1.5 kHz) and the high-pass (38 Hz),
        // from the standard's analogue prototypes at this rate.
        {
            const double f0 = 1681.974450955533, gain = 3.999843853973347, q = 0.7071752369554196;
            const double k = std::tan (M_PI * f0 / sampleRate), vh = std::pow (10.0, gain / 20.0), vb = std::pow (vh, 0.4996667741545416);
            const double a0 = 1.0 + k / q + k * k;
            shelf = { (vh + vb * k / q + k * k) / a0, 2.0 * (k * k - vh) / a0, (vh - vb * k / q + k * k) / a0, 2.0 * (k * k - 1.0) / a0, (1.0 - k / q + k * k) / a0 };
        }
        {
            const double f0 = 38.13547087602444, q = 0.5003270373238773;
            const double k = std::tan (M_PI * f0 / sampleRate), a0 = 1.0 + k / q + k * k;
            highPass = { 1.0, -2.0, 1.0, 2.0 * (k * k - 1.0) / a0, (1.0 - k / q + k * k) / a0 };
        }
    }

    void add (const float* interleaved, size_t frames)
    {
        const size_t channels = weights.size();
        while (frames > 0)
        {
            const size_t n = std::min (frames, samplesPer100ms - filled);
            // Mono and stereo filter their channels side by side: the two
            // recursions are independent, so the processor overlaps them.
            if (channels == 1)
                filter<1> (interleaved, n);
            else if (channels == 2)
                filter<2> (interleaved, n);
            else
                for (size_t c = 0; c < channels; ++c)
                    if (weights[c] != 0.0)
                        filterChannel (interleaved, n, c);
            for (auto& f : filters)
                f.flushDenormals();
            interleaved += n * channels;
            frames -= n;
            filled += n;
            if (filled == samplesPer100ms)
                finishSubBlock();
        }
    }

    /** LUFS; below the absolute gate (silence, or less than one block) -70. */
    Real integrated() const
    {
        constexpr double silence = -70.0;
        if (blocks.empty())
            return (Real) silence;
        double sum = 0;
        for (auto e : blocks)
            sum += e;
        const double relativeGate = sum / (double) blocks.size() * std::pow (10.0, -10.0 / 10.0);
        double gatedSum = 0;
        size_t gated = 0;
        for (auto e : blocks)
            if (e >= relativeGate)
                gatedSum += e, ++gated;
        if (gated == 0 || gatedSum <= 0)
            return (Real) silence;
        const double lufs = -0.691 + 10.0 * std::log10 (gatedSum / (double) gated);
        return (Real) (std::isfinite (lufs) ? std::max (lufs, silence) : silence);
    }

private:
    struct Coefficients
    {
        double b0, b1, b2, a1, a2;
    };
    struct State
    {
        double s1 = 0, s2 = 0, h1 = 0, h2 = 0;
        double energy = 0; ///< this 100 ms so far

        /** Silence after sound would leave the states decaying through
            denormal numbers, many times slower to compute. */
        void flushDenormals()
        {
            for (double* v : { &s1, &s2, &h1, &h2 })
                if (std::abs (*v) < 1.0e-30)
                    *v = 0.0;
        }
    };

    /** One sample through the shelf and the high-pass; its energy summed
        on the state, sample after sample, so the figure does not depend on
        how the caller cut the stream into blocks. */
    void step (State& f, double x) const
    {
        const double y1 = shelf.b0 * x + f.s1;
        f.s1 = shelf.b1 * x - shelf.a1 * y1 + f.s2;
        f.s2 = shelf.b2 * x - shelf.a2 * y1;
        const double y2 = y1 + f.h1;
        f.h1 = -2.0 * y1 - highPass.a1 * y2 + f.h2;
        f.h2 = y1 - highPass.a2 * y2;
        f.energy += y2 * y2;
    }

    template <size_t Channels>
    void filter (const float* interleaved, size_t n)
    {
        filterUnrolled (interleaved, n, std::make_index_sequence<Channels>());
    }

    /** The channels' steps written out one after another, so the states
        stay in registers: kept in memory, each step waited for the store of
        the one before, which took twice as long. */
    template <size_t... C>
    void filterUnrolled (const float* interleaved, size_t n, std::index_sequence<C...>)
    {
        constexpr size_t channels = sizeof...(C);
        State local[channels] = { filters[C]... };
        for (size_t i = 0; i < n; ++i)
            (step (local[C], interleaved[i * channels + C]), ...);
        ((filters[C] = local[C]), ...);
    }

    void filterChannel (const float* interleaved, size_t n, size_t c)
    {
        State f = filters[c];
        const size_t channels = weights.size();
        for (size_t i = 0; i < n; ++i)
            step (f, interleaved[i * channels + c]);
        filters[c] = f;
    }

    void finishSubBlock()
    {
        double current = 0;
        for (size_t c = 0; c < weights.size(); ++c)
        {
            current += weights[c] * filters[c].energy;
            filters[c].energy = 0;
        }
        recent[subBlocks % 4] = current;
        ++subBlocks;
        filled = 0;
        if (subBlocks < 4)
            return;
        const double energy = (recent[0] + recent[1] + recent[2] + recent[3]) / (4.0 * (double) samplesPer100ms);
        // Blocks under the absolute gate (-70 LUFS) never count, nor move the
        // relative gate: keep only those above it.
        static const double absoluteGate = std::pow (10.0, (-70.0 + 0.691) / 10.0);
        if (energy >= absoluteGate)
            blocks.push_back (energy);
    }

    std::vector<double> weights;
    std::vector<State> filters;
    Coefficients shelf {}, highPass {};
    size_t samplesPer100ms;
    size_t filled = 0, subBlocks = 0;
    double recent[4] {};
    std::vector<double> blocks;
};

/** A measurement after EBU R128, fed interleaved frames: one channel counts
    as dual mono; two are left and right; five or more follow the film order
    L R C LFE Ls Rs, with the LFE left out. Silence, or audio too short for
    one gated block, measures as -70 LUFS, the absolute gate. The integrated
    loudness is measured here (KWeightedMeter); the loudness range, when
    asked for, by libebur128. */
class LoudnessMeter
{
public:
    static constexpr double silence = -70.0;

    LoudnessMeter (int channels, double sampleRate, bool withRange)
        : loudness (weightsOf (channels), sampleRate)
    {
        if (! withRange)
            return;
        rangeState = RangeState (ebur128_init ((unsigned) channels, (unsigned long) std::lround (sampleRate), EBUR128_MODE_LRA),
                                 [] (ebur128_state* s) { ebur128_destroy (&s); });
        if (! rangeState)
            throw Error ("could not start the loudness measurement");
        if (channels == 1)
            ebur128_set_channel (rangeState.get(), 0, EBUR128_DUAL_MONO);
        if (channels >= 5)
        {
            ebur128_set_channel (rangeState.get(), 3, EBUR128_UNUSED);
            ebur128_set_channel (rangeState.get(), 4, EBUR128_LEFT_SURROUND);
            if (channels >= 6)
                ebur128_set_channel (rangeState.get(), 5, EBUR128_RIGHT_SURROUND);
        }
    }

    void add (const float* interleaved, size_t frames)
    {
        if (frames == 0)
            return;
        loudness.add (interleaved, frames);
        if (rangeState && ebur128_add_frames_float (rangeState.get(), interleaved, frames) != EBUR128_SUCCESS)
            throw Error ("the loudness measurement refused the samples");
    }

    Real integrated() const { return loudness.integrated(); }

    Real range() const
    {
        double value = 0;
        if (! rangeState || ebur128_loudness_range (rangeState.get(), &value) != EBUR128_SUCCESS || ! std::isfinite (value))
            value = 0;
        return (Real) value;
    }

    /** Each channel's weight in the sum: the layout above, as libebur128
        weighs a stream of that many channels with the changes made to the
        range meter (four channels are a quad, L R Ls Rs; channels past the
        sixth count for nothing). */
    static std::vector<double> weightsOf (int channels)
    {
        if (channels < 1)
            throw Error ("could not start the loudness measurement");
        constexpr double surround = 1.41;
        switch (channels)
        {
            case 1:
                return { 2.0 };
            case 2:
                return { 1.0, 1.0 };
            case 3:
                return { 1.0, 1.0, 1.0 };
            case 4:
                return { 1.0, 1.0, surround, surround };
            default:
                break;
        }
        std::vector<double> w ((size_t) channels, 0.0);
        w[0] = w[1] = w[2] = 1.0;
        w[4] = surround;
        if (channels >= 6)
            w[5] = surround;
        return w;
    }

private:
    KWeightedMeter loudness;
    using RangeState = std::unique_ptr<ebur128_state, void (*) (ebur128_state*)>;
    RangeState rangeState { nullptr, [] (ebur128_state*) {} };
};
} // namespace

struct IntegratedLoudness::Meter
{
    LoudnessMeter meter;
};

IntegratedLoudness::IntegratedLoudness (int channels, double sampleRate)
    : meter (std::make_unique<Meter> (Meter { LoudnessMeter (channels, sampleRate, false) })) {}
IntegratedLoudness::~IntegratedLoudness() = default;
IntegratedLoudness::IntegratedLoudness (IntegratedLoudness&&) noexcept = default;
IntegratedLoudness& IntegratedLoudness::operator= (IntegratedLoudness&&) noexcept = default;
void IntegratedLoudness::add (const float* interleaved, size_t frames) { meter->meter.add (interleaved, frames); }
Real IntegratedLoudness::integrated() const { return meter->meter.integrated(); }

Real integratedLoudnessOfFile (const std::string& path)
{
    // The filtering (one recursion per channel, sample after sample) took
    // about as long as the decoding: it runs beside it.
    std::unique_ptr<LoudnessMeter> meter;
    decodeBesideWork (
        path, false,
        [&] (const AudioStreamFormat& f) {
            meter = std::make_unique<LoudnessMeter> (f.channels, f.sampleRate, false);
            return true;
        },
        [&] (const Real* samples, size_t frames) { meter->add (samples, frames); });
    return meter->integrated();
}

namespace
{
//==============================================================================
/** Integrated loudness (LUFS) and loudness range (LU) after EBU R128, over
    planar channels at their own rate (see LoudnessMeter). */
class LoudnessEBUR128 : public Algorithm
{
public:
    static const char* algorithmName() { return "LoudnessEBUR128"; }
    LoudnessEBUR128() : Algorithm (algorithmName())
    {
        declareParameter ("sampleRate", 44100.0);
        declareInput<std::vector<std::vector<Real>>> ("signal");
        declareOutput<Real> ("integratedLoudness");
        declareOutput<Real> ("loudnessRange");
    }

    void compute() override
    {
        const auto& channels = in<std::vector<std::vector<Real>>> ("signal");
        if (channels.empty())
            fail ("no channels");
        const auto frames = channels[0].size();
        for (const auto& c : channels)
            if (c.size() != frames)
                fail ("channels of different lengths");
        const auto rate = (unsigned long) std::lround (parameter ("sampleRate").toDouble());
        // The range needs the short-term loudness every 100 ms over 3 s of
        // audio, several times the work of the integrated loudness alone.
        const bool wantsRange = output ("loudnessRange").isBound();
        LoudnessMeter meter ((int) channels.size(), (double) rate, wantsRange);
        std::vector<float> block;
        const size_t step = 65536;
        for (size_t start = 0; start < frames; start += step)
        {
            const auto n = std::min (step, frames - start);
            block.resize (n * channels.size());
            for (size_t i = 0; i < n; ++i)
                for (size_t c = 0; c < channels.size(); ++c)
                    block[i * channels.size() + c] = channels[c][start + i];
            meter.add (block.data(), n);
        }
        out<Real> ("integratedLoudness") = meter.integrated();
        if (wantsRange)
            out<Real> ("loudnessRange") = meter.range();
    }
};
} // namespace

void detail::registerAudio (AlgorithmFactory& f)
{
    add<EasyLoader> (f);
    add<LoudnessEBUR128> (f);
}
} // namespace mir
