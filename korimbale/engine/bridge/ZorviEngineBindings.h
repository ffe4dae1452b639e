#pragma once
// The one door from the application layer to the audio engine: four free
// functions that create, initialise, reach and destroy the engine behind a
// handle, and the bridge object ZorviEngineBindings, whose methods turn each
// call into a call of the engine and each answer back.
//
// This header is complete on its own: it names only standard types, so the
// application layer compiles against it without seeing the engine, the edit
// engine or JUCE.
//
// Conventions of every method:
// - A text argument is a Text: std::nullopt is an absent text, which is not
//   the same as "". Where a method has no rule of its own for an absent
//   text, the engine receives "". (A null const char* is not a text: pass
//   std::nullopt.)
// - A text answer is a TextResult: std::nullopt when the engine's answer is
//   not valid UTF-8; callers handle that.
// - An array of numbers is a Numbers; the bridge reads each element as the
//   method needs it (integer parts where the engine takes integers). An
//   OptionalNumber is a number or absent; 0 is a present 0.
// - A closure that is empty (an empty std::function) is an absent closure:
//   setting it removes the slot's closure.
// - No exception leaves a method; a failure is answered with the method's
//   failure value (false, 0, -1, "", "{}", "[]", a JSON error object).
// - Methods are called on the message thread (the application's main
//   thread) unless a method says otherwise.
#include "MidiTrackNotes.h"
#include "ZorviEngineBindingsMethods.h"

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class ZorviEngineBindings
{
public:
    using Text = std::optional<std::string_view>;
    using TextResult = std::optional<std::string>;
    using Texts = std::vector<std::string>;
    using Numbers = std::vector<double>;
    using OptionalNumber = std::optional<double>;
    /** Left then right level in dB. */
    using LevelPair = std::array<float, 2>;
    /** Track id text (and "master") to its levels. */
    using LevelMap = std::map<std::string, LevelPair>;
    using Spectrum = std::vector<float>;
    /** A track's MIDI clips and notes without the document's text; none
        where the document would be "{}". */
    using MidiNotesResult = std::optional<zorvi::MidiTrackNotes>;

    /** What createPluginUI answers: a plug-in editor's size. The editor
        itself is not in it, so the value stays valid whatever happens to
        the editor; its identity is the shared object's address. */
    struct PluginEditorView
    {
        int width = 0;
        int height = 0;
    };
    using PluginView = std::shared_ptr<const PluginEditorView>;

    /** Called on the audio thread once per block of the master output; the
        sample pointers are valid only during the call. It must not block. */
    using MasterAudioOutputCallback = std::function<void (const float* left, const float* right, std::uint32_t frames, double sampleRate)>;
    using AudioDeviceChangedCallback = std::function<void()>;
    /** Track id, left and right level in dB, and each less 3 dB but not below -100. */
    using TrackLevelMeterCallback = std::function<void (const std::string& trackId, float leftDb, float rightDb, float leftLowDb, float rightLowDb)>;
    /** Master left and right level, then left and right of its second (RMS) meter, in dB. */
    using MasterLevelMeterCallback = std::function<void (float leftDb, float rightDb, float secondLeftDb, float secondRightDb)>;
    using CurrentTimeCallback = std::function<void (float seconds)>;
    /** Bar and beat from 1, sixteenth within the beat 0 to 3. */
    using CurrentBarsBeatsCallback = std::function<void (int bar, int beat, int sixteenth)>;
    using IsPlayingCallback = std::function<void (bool playing)>;
    using IsEnabledClickTrackCallback = std::function<void (bool enabled)>;
    /** A plug-in plays without what failed (a latency it reports past what
        is compensated): the engine's words, naming the plug-in, its track and
        what it reports. On the message thread, once per problem that a new
        playback graph meets. */
    using PluginProblemCallback = std::function<void (const std::string& problem)>;
    /** Called once on the message thread, after the render call returned. */
    using RenderCompletion = std::function<void (bool success)>;
    /** The engine takes the file the session keeps for a sound (the copy in
        the session's folder) and answers why it did not take it, empty when
        it did. Call it on the message thread, at most once. */
    using SoundTaken = std::function<std::string (const std::string& keptPath)>;
    /** Tells the engine why no file came of it (refused, or the copy
        stopped). On the message thread, at most once. */
    using SoundRefused = std::function<void (const std::string& why)>;
    /** The application's door for a sound file from outside that the engine
        takes in (a sampler's dropped or chosen sounds): called on the message
        thread, it returns at once, checks and copies the file into the
        session's folder off the message thread, and then calls exactly one of
        the two; a file the engine does not take is removed again. */
    using SessionSoundDoor = std::function<void (const std::string& sourcePath, SoundTaken taken, SoundRefused refused)>;
    /** The answer of an Async method, delivered once on the message thread. */
    template <typename Result>
    using Completion = std::function<void (Result)>;

    virtual ~ZorviEngineBindings() = default;

#define ZORVI_BRIDGE_DECLARE_METHOD(family, sent, Result, name, selector, params, args, ...) \
    virtual Result name params noexcept = 0;
    ZORVI_BRIDGE_METHODS (ZORVI_BRIDGE_DECLARE_METHOD)
#undef ZORVI_BRIDGE_DECLARE_METHOD

    /** The slow analysis methods, answering on the message thread instead of
        blocking the caller; the analysis runs on a thread of its own. */
#define ZORVI_BRIDGE_DECLARE_ASYNC_METHOD(name, Result, params, args) \
    virtual void name##Async params noexcept = 0;
    ZORVI_BRIDGE_SLOW_METHODS (ZORVI_BRIDGE_DECLARE_ASYNC_METHOD)
#undef ZORVI_BRIDGE_DECLARE_ASYNC_METHOD

    /** The class methods. processFFT: the spectrum in dB of a block of 1024
        samples, which it reads and may overwrite; empty for a null block.
        integratedLoudness: the loudness in LUFS of a stereo stretch at its
        rate (ITU-R BS.1770 with the EBU R128 gates), over the frames both
        channels have; none when no block is over the absolute gate (silence,
        or less than one 400 ms block) or the rate is too low to measure.
        Any thread. */
#define ZORVI_BRIDGE_DECLARE_CLASS_METHOD(family, sent, Result, name, selector, params, args, ...) \
    static Result name params noexcept;
    ZORVI_BRIDGE_CLASS_METHODS (ZORVI_BRIDGE_DECLARE_CLASS_METHOD)
#undef ZORVI_BRIDGE_DECLARE_CLASS_METHOD

protected:
    ZorviEngineBindings() = default;
    ZorviEngineBindings (const ZorviEngineBindings&) = delete;
    ZorviEngineBindings& operator= (const ZorviEngineBindings&) = delete;
};

/** The handle of one engine. It holds one reference to the bridge object
    from a successful initialise until shutdown; whoever else got the object
    from getZorviEngineInstance holds a reference of its own, and the bridge
    object, with the engine inside it, ends with the last reference. */
struct ZorviEngineWrapper
{
    /** How initialize makes the bridge object. */
    using BindingsFactory = std::function<std::shared_ptr<ZorviEngineBindings>()>;

    /** A handle whose bridge object holds the application's engine. */
    ZorviEngineWrapper();
    /** A handle whose bridge object comes from makeBindings (an engine set
        up for a test, or a fake). */
    explicit ZorviEngineWrapper (BindingsFactory makeBindings);
    ~ZorviEngineWrapper();

    ZorviEngineWrapper (const ZorviEngineWrapper&) = delete;
    ZorviEngineWrapper& operator= (const ZorviEngineWrapper&) = delete;

    /** Creates the bridge object (once): 1 on success or when already done,
        0 when it could not be made (the handle can try again). */
    int initialize();
    /** Gives up the handle's reference to the bridge object. */
    void shutdown();

    std::shared_ptr<ZorviEngineBindings> bindings;
    bool initialized = false;
    BindingsFactory makeBindings;
};

/** A new handle, or null. Nothing is thrown. */
ZorviEngineWrapper* createZorviEngine() noexcept;
/** 1 when the handle's bridge object exists afterwards, else 0 (also for a
    null handle); any failure of the engine's construction is answered 0. */
std::int32_t initializeZorviEngine (ZorviEngineWrapper* handle) noexcept;
/** The handle's bridge object (a reference of the caller's own), or null
    before a successful initialise, after shutdown and for a null handle. */
std::shared_ptr<ZorviEngineBindings> getZorviEngineInstance (ZorviEngineWrapper* handle) noexcept;
/** Shuts the handle down and frees it; the handle must not be used again.
    The engine ends with the last reference to its bridge object, on the
    message thread; this call never waits for a busy message thread. */
void destroyZorviEngine (ZorviEngineWrapper* handle) noexcept;
