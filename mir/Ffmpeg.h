#pragma once

extern "C"
{
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libswresample/swresample.h>
}

namespace mir::detail
{

/** The FFmpeg calls decoding makes, loaded from the libraries on the first
    decode. Linked at start-up, those four libraries and the seventy-odd
    libraries they need took some 13 MB and 90 ms from every start of the
    program, which decodes a compressed file only when one is imported or
    analysed. */
struct Ffmpeg
{
    decltype (&::av_strerror) av_strerror = nullptr;
    decltype (&::av_frame_alloc) av_frame_alloc = nullptr;
    decltype (&::av_frame_free) av_frame_free = nullptr;
    decltype (&::av_frame_unref) av_frame_unref = nullptr;
    decltype (&::av_channel_layout_uninit) av_channel_layout_uninit = nullptr;
    decltype (&::av_channel_layout_default) av_channel_layout_default = nullptr;

    decltype (&::swr_alloc_set_opts2) swr_alloc_set_opts2 = nullptr;
    decltype (&::swr_init) swr_init = nullptr;
    decltype (&::swr_free) swr_free = nullptr;
    decltype (&::swr_get_out_samples) swr_get_out_samples = nullptr;
    decltype (&::swr_convert) swr_convert = nullptr;

    decltype (&::avcodec_alloc_context3) avcodec_alloc_context3 = nullptr;
    decltype (&::avcodec_free_context) avcodec_free_context = nullptr;
    decltype (&::avcodec_parameters_to_context) avcodec_parameters_to_context = nullptr;
    decltype (&::avcodec_open2) avcodec_open2 = nullptr;
    decltype (&::avcodec_send_packet) avcodec_send_packet = nullptr;
    decltype (&::avcodec_receive_frame) avcodec_receive_frame = nullptr;
    decltype (&::av_packet_alloc) av_packet_alloc = nullptr;
    decltype (&::av_packet_free) av_packet_free = nullptr;
    decltype (&::av_packet_unref) av_packet_unref = nullptr;

    decltype (&::avformat_open_input) avformat_open_input = nullptr;
    decltype (&::avformat_find_stream_info) avformat_find_stream_info = nullptr;
    decltype (&::avformat_close_input) avformat_close_input = nullptr;
    decltype (&::av_find_best_stream) av_find_best_stream = nullptr;
    decltype (&::av_read_frame) av_read_frame = nullptr;
    decltype (&::avio_size) avio_size = nullptr;
};

/** The calls, loaded once per process (from any thread). Throws `mir::Error`
    naming the library or call that could not be loaded, every time it is
    asked after such a failure. */
const Ffmpeg& ffmpeg();

} // namespace mir::detail
