#pragma once
// Offline rendering of a time range of an Edit to a WAV file, on a thread of
// its own and faster than real time, through the same render graph that
// playback uses.
//
// The render works on a copy of the Edit made when it starts: the Edit the
// user keeps is never touched, playback may go on meanwhile, and the plug-in
// objects of the render are its own. The copy, its graph and its plug-ins
// are made and freed on the message thread.
#include "daw/model/EditItemID.h"
#include "daw/model/TimeTypes.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

namespace daw
{

class Edit;

class Renderer
{
public:
    struct Parameters
    {
        explicit Parameters (Edit& e) : edit (&e) {}

        Edit* edit = nullptr;
        juce::File destFile;
        // Only WAV is written; any other format is refused.
        juce::AudioFormat* audioFormat = nullptr;
        int bitDepth = 16; // 16, 24, or 32 (floating point)
        int blockSizeForAudio = 512;
        double sampleRateForAudio = 44100.0; // 0 or less renders at 44100
        TimeRange time;
        // Empty: every track. Otherwise only these (and what they feed).
        std::vector<EditItemID> tracksToDo;
        bool usePlugins = true;
        bool useMasterPlugins = true;
        bool ditheringEnabled = false; // kept for callers; rendering never dithers
        // Threads helping the render thread with the tracks, every one of them
        // taking part; negative: the engine's setting, of which as many take
        // part as the session has work for (see Renderer.cpp).
        int numWorkers = -1;
    };
};

struct RenderResult
{
    bool succeeded = false;
    juce::File file;    // the written file on success
    juce::String error; // why it failed otherwise
    // The source files another program cut short while the render read
    // them: the file holds silence from where each was cut, which the
    // person is to be told (each file once, as the Edit names it).
    juce::Array<juce::File> cutShort;
};

class EditRenderer
{
public:
    class Handle
    {
    public:
        virtual ~Handle() = default;
        // 0..1, any thread.
        virtual float getProgress() const noexcept = 0;
        virtual bool isFinished() const noexcept = 0;
        // Stops the render; the completion then reports a failure.
        virtual void cancel() noexcept = 0;
        // Waits for the render thread to finish (not for the message-thread
        // clean-up). False on time-out.
        virtual bool waitForCompletion (int timeoutMs) = 0;
    };

    // Called once, on the render thread, when the render ends.
    using Completion = std::function<void (const RenderResult&)>;

    // Message thread. Starts the render and answers its handle. Releasing the
    // handle does not stop the render: the completion is always called, and
    // only cancel() stops it early.
    static std::shared_ptr<Handle> render (const Renderer::Parameters&, Completion);

    // Message thread: render and wait (for tools and tests). The message
    // thread is not pumped meanwhile.
    static RenderResult renderBlocking (const Renderer::Parameters&);
};

} // namespace daw
