#pragma once

#include "../Models/Track.h"
#include "../Platform/Analytics.h"
#include "../Utils/FaderLaw.h"
#include "../Utils/Reactive/Published.h"
#include "MixerRouting.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class ZorviEngineBindings;

namespace korimbale
{

/** A level a fader is asked to go to: a fader position (the engine's own,
    0..1) or a level in dB, turned into a position by the engine's fader law.
    One command takes both, so a gesture and a typed level end in the same
    place. A plain value: any thread may make and read it. */
class StripLevel
{
public:
    static StripLevel position (float faderPosition) noexcept { return StripLevel (faderPosition, false); }
    static StripLevel decibels (float levelDb) noexcept { return StripLevel (levelDb, true); }

    /** The position asked, within 0..1; none for a value that is no number. */
    std::optional<float> faderPosition() const noexcept;

private:
    StripLevel (float v, bool db) noexcept : value (v),
                                             isDb (db) {}
    float value;
    bool isDb;
};

/** What a strip shows, every value as the engine last answered it. A plain
    value: a copy may be read on any thread. */
struct StripState
{
    std::string name;
    /** The engine's fader position 0..1 (the master's dB turned into one). */
    float volume = defaultFaderPosition;
    float pan = 0.0f;
    bool muted = false, soloed = false, armed = false;
    /** The shown input and output ("" for none). */
    std::string input, output;
    /** "#RRGGBB"; a track that stores none shows its display colour. */
    std::string colour;

    /** The level the engine applies, from its fader law. */
    float volumeDb() const noexcept { return levelDbForFaderPosition (volume); }
    bool operator== (const StripState&) const = default;
};

/** One track's mixer controls, owned once per window and observed by every
    view of the track (its header row, its mixer strip, the master row) and
    by the assistant's snapshot. Each control has one command; a command
    tells the engine, reads the whole strip back and publishes it only when
    a value changed, so what every observer shows is what the engine holds.
    A drag changes this strip's published state, never a list. The events
    of the mixer are reported here, one per gesture.

    Thread: every member is called on the message thread (the views, the
    mixer, the assistant's actions and snapshots all run there), and the
    context's functions are called back on it; the engine calls a command
    makes happen on that thread too. The assistant's blocking work never
    gets a strip, only copies of its state. */
class TrackStrip
{
public:
    /** A strip and the input label it shows. */
    using ShownInput = std::pair<std::shared_ptr<TrackStrip>, std::string>;

    /** What a strip needs of its owner. */
    struct Context
    {
        std::function<std::shared_ptr<ZorviEngineBindings>()> engine;
        TrackRouting* routing = nullptr;
        Analytics* analytics = nullptr;
        /** The strip's position in its list (as the events count it), -1 for none. */
        std::function<std::int64_t (std::int64_t engineTrackId)> positionOf;
        /** The colour a track that stores none is shown in. */
        std::function<std::optional<std::string> (std::int64_t engineTrackId)> displayColour;
        /** The session's timeline should be read again (a name or a colour changed). */
        std::function<void()> timelineChanged;
        /** The strip published a change (for a probe of every strip; a view observes its own strip). */
        std::function<void()> published;
        /** The strip routed an input: the engine may have moved the input
            and its arm from another track, so every strip reads its own
            again. */
        std::function<void (const TrackStrip& chooser, const std::vector<ShownInput>& before)> inputRouted;
        /** Every other strip's input as shown, before a strip routes one. */
        std::function<std::vector<ShownInput> (const TrackStrip& chooser)> inputsShown;
    };

    static constexpr std::int64_t masterId = -1;

    TrackStrip (const Context& context, std::int64_t engineTrackId, TrackType type, std::int64_t channelCount);
    TrackStrip (const TrackStrip&) = delete;
    TrackStrip& operator= (const TrackStrip&) = delete;
    /** A gesture still under way (its strip dropped with the track) lets its undo step go. */
    ~TrackStrip();

    std::int64_t engineTrackId() const noexcept { return id; }
    TrackType type() const noexcept { return trackType; }
    std::int64_t channelCount() const noexcept { return channels; }
    bool isMaster() const noexcept { return trackType == TrackType::master; }
    /** The id the engine takes: "master", or the decimal engine id. */
    std::string engineKey() const;

    /** What the strip shows; a change is told to its observers at once. */
    Published<StripState> state;
    const StripState& get() const noexcept { return state.get(); }

    //==============================================================================
    // The commands, one per control. Each answers whether the engine now
    // holds what was asked.

    /** The fader; outside a gesture one "volume_adjusted" (the master's
        "master_volume_adjusted") from the level before to the level held. */
    bool setVolume (StripLevel level);
    /** Within -1..1 (a value that is no number is 1). */
    bool setPan (float pan);
    /** Judged on the engine's own flag: a strip that lags behind never turns
        a wanted state into its opposite. The master has none of the three. */
    bool setMute (bool muted, const std::string& method);
    bool setSolo (bool soloed, const std::string& method);
    bool setArm (bool armed, const std::string& method);
    /** The opposite of the engine's state. */
    bool toggleMute (const std::string& method);
    bool toggleSolo (const std::string& method);
    bool toggleArm (const std::string& method);
    /** A choice's selector, a bus name, or "None"/"" for no input. */
    bool setInput (const std::string& selector);
    /** An output choice, a bus name, "None" (the default output) or
        TrackRouting::noOutput (heard nowhere). */
    bool setOutput (const std::string& output);
    bool setColour (std::uint32_t argb);
    /** Trimmed; an empty name is refused. */
    bool rename (const std::string& name);

    /** A fader (pan) drag: its steps report nothing, its end one event from
        the level at its start to the engine's, none when it did not change.
        The engine holds one undo step open from its start to its end, so
        the press and every move are taken back by one undo. */
    void beginVolumeGesture();
    void endVolumeGesture();
    void beginPanGesture();
    void endPanGesture();
    bool inVolumeGesture() const noexcept { return volumeGestureStart.has_value(); }

    /** What a read-back asks the engine for: the levels and flags a timeline
        may have changed (volume, pan, mute, solo), or everything (the arm
        too: it changes only with an input routed, which TrackStrips::
        inputRouted reads, or with the strip's own arm command; and the
        master's stored colour). The name and colour are the timeline's; the
        routing comes from the routing model (noteRouting). */
    enum class Read
    {
        levels,
        everything
    };
    /** Reads the values from the engine and publishes what changed. */
    void readBack (Read = Read::everything);
    /** The name and colour of the track in the last timeline. */
    void setTimelineValues (std::string name, std::optional<std::string> colour);
    /** The colour shown again, for a track that stores none (its display colour changed). */
    void refreshShownColour();
    /** The routing as the routing model last read it from the engine (its
        readers keep the shown texts cached until a command or a device
        change drops them): the strip shows it. */
    void noteRouting (std::optional<std::string> input, std::optional<std::string> output);
    /** The input as the engine holds it now (another track's choice may
        have taken it), shown at once. */
    void readInputAgain();

private:
    std::shared_ptr<ZorviEngineBindings> engine() const;
    StripState readState (ZorviEngineBindings&, Read) const;
    std::string shownColour() const;
    /** Publishes `next` when it differs from what is shown. */
    void show (StripState next);
    bool setFlag (int which, bool wanted, const std::string& method);
    void reportVolume (float oldPosition, float newPosition);
    void reportPan (float pan);
    json::OrderedJson flagEventProperties (const std::string& method) const;
    /** Opens the undo step of a gesture on the engine (closing one left open). */
    void holdStep (std::shared_ptr<ZorviEngineBindings>& held);
    static void releaseStep (std::shared_ptr<ZorviEngineBindings>& held);

    Context context;
    std::int64_t id;
    TrackType trackType;
    std::int64_t channels;
    std::string timelineName;
    std::optional<std::string> timelineColour;
    std::optional<float> volumeGestureStart, panGestureStart;
    /** The engine holding each gesture's undo step open (its own, even if
        the window's engine changed meanwhile); null while none is. */
    std::shared_ptr<ZorviEngineBindings> volumeStep, panStep;
};

/** Strips that move together: the faders of the selected strips. A gesture
    on one of them moves the others by the same change in fader position,
    each kept within 0..1; the master never moves with them. Each strip
    reports its own event at the end. Thread: the message thread, as its
    strips. */
class StripGroup
{
public:
    StripGroup() = default;
    StripGroup (std::shared_ptr<TrackStrip> leader, std::vector<std::shared_ptr<TrackStrip>> followers);

    TrackStrip* leader() const noexcept { return lead.get(); }
    std::size_t size() const noexcept { return lead != nullptr ? 1 + others.size() : 0; }

    void beginVolumeGesture();
    /** The leader to `level`, the others by as much. */
    void setVolume (StripLevel level);
    void endVolumeGesture();

private:
    std::shared_ptr<TrackStrip> lead;
    std::vector<std::shared_ptr<TrackStrip>> others;
};

/** The strips of one window: one per track of the timeline and the master,
    made and dropped as the timeline's tracks come and go, and read back
    from the engine every time the engine publishes a timeline (after an
    undo, a redo, the assistant's changes, a reopened session). Thread: the
    message thread, every member and both signals. */
class TrackStrips
{
public:
    explicit TrackStrips (TrackStrip::Context context);
    // The strips' context calls back into this list.
    TrackStrips (const TrackStrips&) = delete;
    TrackStrips& operator= (const TrackStrips&) = delete;

    /** The tracks of a new timeline, in order: strips of tracks that stay
        are kept (and read back), others made or dropped. True when the list
        itself changed (tracks came, went or moved). */
    bool update (const std::vector<Track>& tracks);
    /** Every strip, the master's too, read back. */
    void readBackAll (TrackStrip::Read = TrackStrip::Read::everything);

    std::shared_ptr<TrackStrip> find (std::int64_t engineTrackId) const;
    std::shared_ptr<TrackStrip> master() const { return masterStrip; }
    /** The track strips in timeline order (not the master). */
    const std::vector<std::shared_ptr<TrackStrip>>& inOrder() const noexcept { return ordered; }
    std::int64_t positionOf (std::int64_t engineTrackId) const;

    /** Told after update() changed the list. */
    Signal<> listChanged;
    /** Told after any strip published a change: for what reports on every
        strip (the UI tests' probe); a view observes its own strip. */
    Signal<> anyStripChanged;
    /** An input was routed to a track (a strip's input choice, the live
        keyboard's routing): the engine arms the track its input records
        into and disarms the one it left, so every strip's arm is read
        again, and its input: an input feeds one track, and a track it was
        taken from shows that at once. */
    void inputRouted();

    /** Set when a strip's input choice took the input from other tracks:
        the input's label, the track that has it now and the tracks it left,
        for the person to be told; none once told. */
    struct InputMove
    {
        std::string input;
        std::string to;
        std::vector<std::string> from;
        /** "Input 1 + 2" moved from "Vocals" to "Guitar": an input feeds one track at a time. */
        std::string message() const;
    };
    Published<std::optional<InputMove>> inputMoved;
    void dismissInputMove() { inputMoved = std::nullopt; }

    const TrackStrip::Context& context() const noexcept { return ctx; }

private:
    void inputChosen (const TrackStrip& chooser, const std::vector<TrackStrip::ShownInput>& before);

    TrackStrip::Context ctx;
    std::shared_ptr<TrackStrip> masterStrip;
    std::vector<std::shared_ptr<TrackStrip>> ordered;
    std::map<std::int64_t, std::shared_ptr<TrackStrip>> byId;
};

/** A track with the values of its strip: what the assistant's snapshot,
    the probe and the auto-mix read of a track. Any thread (it reads only
    its arguments). */
Track withStripState (Track track, const StripState&);

} // namespace korimbale
