/*
 * Opens four FFmpeg shared libraries at run time and fills a table of typed function pointers from
 * them. ffmpeg() is the way in: its first call runs load(), which opens each library and looks up
 * its symbols in turn, and the resulting Loaded stays in a static that later calls share. The
 * first failure is kept as text in that object, and ffmpeg() turns it into an exception.
 */
#include "Ffmpeg.h"

#include "Algorithm.h"

#include <dlfcn.h>

#include <string>
#include <type_traits>

extern "C"
{
#include <libavutil/macros.h>
}

namespace mir::detail
{
namespace
{
/** The libraries by the names of the versions the program was built
    against: another major version has other structures. */
constexpr const char* avutilName = "libavutil.so." AV_STRINGIFY (LIBAVUTIL_VERSION_MAJOR);
constexpr const char* swresampleName = "libswresample.so." AV_STRINGIFY (LIBSWRESAMPLE_VERSION_MAJOR);
constexpr const char* avcodecName = "libavcodec.so." AV_STRINGIFY (LIBAVCODEC_VERSION_MAJOR);
constexpr const char* avformatName = "libavformat.so." AV_STRINGIFY (LIBAVFORMAT_VERSION_MAJOR);

struct Loaded
{
    Ffmpeg calls;
    std::string error; // empty when every call was found
};

// Copies the message into a string at once, since dlerror() clears the pending error and a later
// dl call may overwrite its buffer.
std::string dlText()
{
    const char* e = dlerror();
    return e != nullptr ? e : "unknown error";
}

Loaded load()
{
    Loaded result;
    // Never closed: the calls stay valid for the rest of the process.
    auto open = [&result] (const char* name) -> void* {
        if (! result.error.empty())
            return nullptr;
        // RTLD_NOW makes unresolved symbols fail here, where the error can be reported, rather
        // than at a first call in mid-decode.
        void* handle = dlopen (name, RTLD_NOW | RTLD_LOCAL);
        if (handle == nullptr)
            result.error = std::string ("could not load ") + name + ": " + dlText();
        return handle;
    };
    // Does nothing once an error is set, so the first cause is the one reported and a null handle
    // from open never reaches dlsym, where glibc would take it as a search of the global scope.
    auto find = [&result] (void* library, const char* libraryName, const char* symbol, auto& into) {
        if (! result.error.empty())
            return;
        void* address = dlsym (library, symbol);
        if (address == nullptr)
        {
            result.error = std::string ("no ") + symbol + " in " + libraryName;
            return;
        }
        into = reinterpret_cast<std::remove_reference_t<decltype (into)>> (address);
    };
    auto& c = result.calls;
// MIR_FFMPEG_CALL (avutil, av_strerror) becomes find (avutil, avutilName, "av_strerror",
// c.av_strerror), so the handle variable and the name constant must share a prefix, and the field
// must be spelled like the symbol.
#define MIR_FFMPEG_CALL(library, name) find (library, library##Name, #name, c.name)
    void* avutil = open (avutilName);
    MIR_FFMPEG_CALL (avutil, av_strerror);
    MIR_FFMPEG_CALL (avutil, av_frame_alloc);
    MIR_FFMPEG_CALL (avutil, av_frame_free);
    MIR_FFMPEG_CALL (avutil, av_frame_unref);
    MIR_FFMPEG_CALL (avutil, av_channel_layout_uninit);
    MIR_FFMPEG_CALL (avutil, av_channel_layout_default);

    void* swresample = open (swresampleName);
    MIR_FFMPEG_CALL (swresample, swr_alloc_set_opts2);
    MIR_FFMPEG_CALL (swresample, swr_init);
    MIR_FFMPEG_CALL (swresample, swr_free);
    MIR_FFMPEG_CALL (swresample, swr_get_out_samples);
    MIR_FFMPEG_CALL (swresample, swr_convert);

    void* avcodec = open (avcodecName);
    MIR_FFMPEG_CALL (avcodec, avcodec_alloc_context3);
    MIR_FFMPEG_CALL (avcodec, avcodec_free_context);
    MIR_FFMPEG_CALL (avcodec, avcodec_parameters_to_context);
    MIR_FFMPEG_CALL (avcodec, avcodec_open2);
    MIR_FFMPEG_CALL (avcodec, avcodec_send_packet);
    MIR_FFMPEG_CALL (avcodec, avcodec_receive_frame);
    MIR_FFMPEG_CALL (avcodec, av_packet_alloc);
    MIR_FFMPEG_CALL (avcodec, av_packet_free);
    MIR_FFMPEG_CALL (avcodec, av_packet_unref);

    void* avformat = open (avformatName);
    MIR_FFMPEG_CALL (avformat, avformat_open_input);
    MIR_FFMPEG_CALL (avformat, avformat_find_stream_info);
    MIR_FFMPEG_CALL (avformat, avformat_close_input);
    MIR_FFMPEG_CALL (avformat, av_find_best_stream);
    MIR_FFMPEG_CALL (avformat, av_read_frame);
    MIR_FFMPEG_CALL (avformat, avio_size);
#undef MIR_FFMPEG_CALL
    return result;
}
} // namespace

const Ffmpeg& ffmpeg()
{
    // load() stores its failure instead of throwing: a static whose initialiser throws is
    // initialised again on the next call, which would repeat the loading.
    static const Loaded loaded = load();
    if (! loaded.error.empty())
        throw Error ("FFmpeg is not available: " + loaded.error);
    return loaded.calls;
}

} // namespace mir::detail
