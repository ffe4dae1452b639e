#include "Audio.h"

#include "Registry.h"

#include <algorithm>
#include <cmath>
#include <memory>

extern "C"
{
#include <ebur128.h>
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libswresample/swresample.h>
}

#include <soxr.h>

namespace mir
{
namespace
{
struct FormatCloser
{
    void operator() (AVFormatContext* f) const { avformat_close_input (&f); }
};
struct CodecFreer
{
    void operator() (AVCodecContext* c) const { avcodec_free_context (&c); }
};
struct SwrFreer
{
    void operator() (SwrContext* s) const { swr_free (&s); }
};
struct PacketFreer
{
    void operator() (AVPacket* p) const { av_packet_free (&p); }
};
struct FrameFreer
{
    void operator() (AVFrame* f) const { av_frame_free (&f); }
};

std::string avText (int code)
{
    char buffer[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror (code, buffer, sizeof (buffer));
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
        const int room = swr_get_out_samples (&swr, count);
        if (room <= 0)
            return;
        buffer.resize ((size_t) room * (size_t) channels);
        auto* dst = reinterpret_cast<uint8_t*> (buffer.data());
        const int got = swr_convert (&swr, &dst, room, data, count);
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
    AVFormatContext* rawFormat = nullptr;
    if (int r = avformat_open_input (&rawFormat, path.c_str(), nullptr, nullptr); r < 0)
        throw Error ("could not open audio file " + path + ": " + avText (r));
    std::unique_ptr<AVFormatContext, FormatCloser> format (rawFormat);
    if (int r = avformat_find_stream_info (format.get(), nullptr); r < 0)
        throw Error ("could not read the streams of " + path + ": " + avText (r));

    const AVCodec* codec = nullptr;
    const int stream = av_find_best_stream (format.get(), AVMEDIA_TYPE_AUDIO, -1, -1, &codec, 0);
    if (stream < 0 || codec == nullptr)
        throw Error ("no audio stream in " + path);

    std::unique_ptr<AVCodecContext, CodecFreer> context (avcodec_alloc_context3 (codec));
    if (! context || avcodec_parameters_to_context (context.get(), format->streams[stream]->codecpar) < 0)
        throw Error ("could not set up the decoder for " + path);
    if (int r = avcodec_open2 (context.get(), codec, nullptr); r < 0)
        throw Error ("could not open the decoder for " + path + ": " + avText (r));
    if (context->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC)
    {
        const int n = context->ch_layout.nb_channels;
        av_channel_layout_uninit (&context->ch_layout);
        av_channel_layout_default (&context->ch_layout, n);
    }
    const int channels = context->ch_layout.nb_channels;
    if (channels < 1 || context->sample_rate <= 0)
        throw Error ("no channels or no sample rate in " + path);

    SwrContext* rawSwr = nullptr;
    if (swr_alloc_set_opts2 (&rawSwr, &context->ch_layout, AV_SAMPLE_FMT_FLT, context->sample_rate, &context->ch_layout,
                             context->sample_fmt, context->sample_rate, 0, nullptr)
            < 0
        || swr_init (rawSwr) < 0)
    {
        swr_free (&rawSwr);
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
    const auto fileBytes = (double) std::max<int64_t> (0, avio_size (format->pb));
    streamFormat.declaredFrames = std::min ({ streamFormat.declaredFrames, 3600.0 * context->sample_rate, fileBytes * 32.0 / channels });
    if (started)
        started (streamFormat);
    Sink sink (*swr, channels, mono, block);

    std::unique_ptr<AVPacket, PacketFreer> packet (av_packet_alloc());
    std::unique_ptr<AVFrame, FrameFreer> frame (av_frame_alloc());
    auto drain = [&] {
        while (true)
        {
            const int r = avcodec_receive_frame (context.get(), frame.get());
            if (r == AVERROR (EAGAIN) || r == AVERROR_EOF)
                return;
            if (r < 0)
                throw Error ("could not decode " + path + ": " + avText (r));
            sink.add (const_cast<const uint8_t**> (frame->extended_data), frame->nb_samples);
            av_frame_unref (frame.get());
        }
    };
    while (av_read_frame (format.get(), packet.get()) >= 0)
    {
        if (packet->stream_index == stream)
        {
            // A damaged packet is skipped, as players do; the rest still decodes.
            if (avcodec_send_packet (context.get(), packet.get()) >= 0)
                drain();
        }
        av_packet_unref (packet.get());
    }
    avcodec_send_packet (context.get(), nullptr);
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

std::vector<Real> loadMono (const std::string& path, double sampleRate)
{
    std::vector<Real> result;
    std::unique_ptr<RateConverter> converter;
    decodeAudioFileInBlocks (
        path, true,
        [&] (const AudioStreamFormat& f) {
            // Room for the whole stream at once (see decodeAudioFile).
            if (f.declaredFrames > 0)
                result.reserve ((size_t) (f.declaredFrames * sampleRate / f.sampleRate * 1.01) + 4096);
            if (f.sampleRate != sampleRate)
                converter = std::make_unique<RateConverter> (f.sampleRate, sampleRate, result);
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
/** A measurement after EBU R128 through libebur128, fed interleaved frames:
    one channel counts as dual mono; two are left and right; five or more
    follow the film order L R C LFE Ls Rs, with the LFE left out. Silence, or
    audio too short for one gated block, measures as -70 LUFS, the absolute
    gate. */
class LoudnessMeter
{
public:
    static constexpr double silence = -70.0;

    LoudnessMeter (int channels, double sampleRate, bool withRange)
        : state (ebur128_init ((unsigned) channels, (unsigned long) std::lround (sampleRate), EBUR128_MODE_I | (withRange ? EBUR128_MODE_LRA : 0)),
                 [] (ebur128_state* s) { ebur128_destroy (&s); })
    {
        if (! state)
            throw Error ("could not start the loudness measurement");
        if (channels == 1)
            ebur128_set_channel (state.get(), 0, EBUR128_DUAL_MONO);
        if (channels >= 5)
        {
            ebur128_set_channel (state.get(), 3, EBUR128_UNUSED);
            ebur128_set_channel (state.get(), 4, EBUR128_LEFT_SURROUND);
            if (channels >= 6)
                ebur128_set_channel (state.get(), 5, EBUR128_RIGHT_SURROUND);
        }
    }

    void add (const float* interleaved, size_t frames)
    {
        if (frames > 0 && ebur128_add_frames_float (state.get(), interleaved, frames) != EBUR128_SUCCESS)
            throw Error ("the loudness measurement refused the samples");
    }

    Real integrated() const
    {
        double value = silence;
        if (ebur128_loudness_global (state.get(), &value) != EBUR128_SUCCESS || ! std::isfinite (value))
            value = silence;
        return (Real) std::max (value, silence);
    }

    Real range() const
    {
        double value = 0;
        if (ebur128_loudness_range (state.get(), &value) != EBUR128_SUCCESS || ! std::isfinite (value))
            value = 0;
        return (Real) value;
    }

private:
    std::unique_ptr<ebur128_state, void (*) (ebur128_state*)> state;
};
} // namespace

Real integratedLoudnessOfFile (const std::string& path)
{
    std::unique_ptr<LoudnessMeter> meter;
    decodeAudioFileInBlocks (
        path, false, [&] (const AudioStreamFormat& f) { meter = std::make_unique<LoudnessMeter> (f.channels, f.sampleRate, false); },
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
