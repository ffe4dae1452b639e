// Small sound files of every format an import reads, encoded by the test
// itself through the FFmpeg libraries: a sine of a known length and rate.
#pragma once

#include <juce_core/juce_core.h>

// Runs a whole encode in one function: it sets up a muxer and an encoder, builds the tone frame by
// frame, passes each frame through the encoder into the container, then flushes both. The order
// matters: the encoder is opened before its parameters are copied to the stream, and the header is
// written before any packet. Once the container is allocated, each exit goes through one clean-up
// lambda.
extern "C"
{
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
}

#include <cmath>
#include <string>

namespace korimbale::test
{

/** Writes `seconds` of a 440 Hz sine at `rate` with `channels` channels
    into `file`, in the container `muxer` ("wav", "aiff", "flac", "ogg",
    "mp3", "adts", "ipod") through the encoder `encoder` ("pcm_s16le",
    "libvorbis", "aac" ...). Answers the error, empty on success. */
inline std::string encodeSine (const juce::File& file, const char* muxer, const char* encoder, int rate, int channels, double seconds)
{
    const auto path = file.getFullPathName().toStdString();
    AVFormatContext* format = nullptr;
    if (avformat_alloc_output_context2 (&format, nullptr, muxer, path.c_str()) < 0 || format == nullptr)
        return std::string ("no muxer ") + muxer;
    const AVCodec* codec = avcodec_find_encoder_by_name (encoder);
    AVCodecContext* context = codec != nullptr ? avcodec_alloc_context3 (codec) : nullptr;
    AVStream* stream = avformat_new_stream (format, nullptr);
    AVFrame* frame = av_frame_alloc();
    AVPacket* packet = av_packet_alloc();
    std::string error;
    // Frees everything and returns a copy of error, still empty on success. The output is closed
    // first because it is reached through format. The free calls accept null, so an exit with no
    // encoder found can use this too.
    auto finish = [&] {
        if (format != nullptr && format->pb != nullptr)
            avio_closep (&format->pb);
        av_packet_free (&packet);
        av_frame_free (&frame);
        avcodec_free_context (&context);
        avformat_free_context (format);
        return error;
    };
    if (context == nullptr || stream == nullptr || frame == nullptr || packet == nullptr)
        return error = std::string ("no encoder ") + encoder, finish();
    context->sample_rate = rate;
    av_channel_layout_default (&context->ch_layout, channels);
    context->sample_fmt = codec->sample_fmts != nullptr ? codec->sample_fmts[0] : AV_SAMPLE_FMT_S16;
    context->bit_rate = 96000;
    context->time_base = { 1, rate };
    // Such containers keep the codec's setup data in their header, so the encoder must know before
    // it is opened.
    if (format->oformat->flags & AVFMT_GLOBALHEADER)
        context->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (avcodec_open2 (context, codec, nullptr) < 0 || avcodec_parameters_from_context (stream->codecpar, context) < 0)
        return error = std::string ("cannot open ") + encoder, finish();
    stream->time_base = context->time_base;
    if (avio_open (&format->pb, path.c_str(), AVIO_FLAG_WRITE) < 0 || avformat_write_header (format, nullptr) < 0)
        return error = "cannot write " + path, finish();

    const auto drain = [&]() -> bool {
        while (true)
        {
            const int r = avcodec_receive_packet (context, packet);
            if (r == AVERROR (EAGAIN) || r == AVERROR_EOF)
                return true;
            if (r < 0)
                return false;
            // Writing the header may change the stream's time base, so packet times, counted in
            // samples until here, are converted.
            av_packet_rescale_ts (packet, context->time_base, stream->time_base);
            packet->stream_index = stream->index;
            if (av_interleaved_write_frame (format, packet) < 0)
                return false;
        }
    };
    // An encoder without a fixed frame size, such as PCM, reports 0 and gets 1024. Half a second
    // at 44100 Hz is 22050 samples: 21 frames of 1024, then one of 546.
    const int frameSize = context->frame_size > 0 ? context->frame_size : 1024;
    const auto total = (std::int64_t) std::llround (seconds * rate);
    for (std::int64_t done = 0; done < total;)
    {
        const int n = (int) std::min<std::int64_t> (frameSize, total - done);
        // The encoder may still hold the previous buffer, so each round takes a new one; unref
        // also resets the fields, which are therefore set again.
        av_frame_unref (frame);
        frame->nb_samples = n;
        frame->format = context->sample_fmt;
        frame->sample_rate = rate;
        av_channel_layout_copy (&frame->ch_layout, &context->ch_layout);
        if (av_frame_get_buffer (frame, 0) < 0)
            return error = "no frame", finish();
        const bool planar = av_sample_fmt_is_planar (context->sample_fmt) != 0;
        const auto packed = av_get_packed_sample_fmt (context->sample_fmt);
        for (int i = 0; i < n; ++i)
        {
            const double v = 0.5 * std::sin (2.0 * juce::MathConstants<double>::pi * 440.0 * (double) (done + i) / rate);
            for (int c = 0; c < channels; ++c)
            {
                // Planar formats have one buffer per channel, packed ones interleave: in stereo,
                // sample 3 of channel 1 is at index 7 of the single buffer.
                const int at = planar ? i : i * channels + c;
                auto* data = frame->data[planar ? c : 0];
                if (packed == AV_SAMPLE_FMT_FLT)
                    reinterpret_cast<float*> (data)[at] = (float) v;
                else if (packed == AV_SAMPLE_FMT_S32)
                    reinterpret_cast<std::int32_t*> (data)[at] = (std::int32_t) (v * 2147483647.0);
                else
                    reinterpret_cast<std::int16_t*> (data)[at] = (std::int16_t) (v * 32767.0);
            }
        }
        frame->pts = done;
        if (avcodec_send_frame (context, frame) < 0 || ! drain())
            return error = "cannot encode", finish();
        done += n;
    }
    // A null frame starts the flush; the packets the encoder held back must be written before the
    // trailer.
    if (avcodec_send_frame (context, nullptr) < 0 || ! drain() || av_write_trailer (format) < 0)
        return error = "cannot finish " + path, finish();
    return finish();
}

} // namespace korimbale::test
