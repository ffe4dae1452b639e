/*
 * Holds the state each mixer strip shows and carries its commands to the engine. A command writes
 * to the engine, reads the value back and passes the answer to show, so a strip displays what the
 * engine holds, not what was asked for. TrackStrips builds the strips from the timeline's tracks,
 * reuses them across updates and reads them again; StripGroup moves several faders in one drag.
 * The begin and end calls of a gesture must bracket its moves, which then count as one event.
 */
#include "TrackStrip.h"

#include "../Assistant/AssistantText.h"
#include "../Layout/Mixer/ChannelStripLayout.h"
#include "../Utils/Log.h"
#include "../Utils/ProgramEnd.h"
#include "ZorviEngineBindings.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>

namespace korimbale
{

namespace
{
const TypeLog log ("MixerViewModel: ");

// Gives "#RRGGBB" and drops the alpha byte: 0xFFE74C3C becomes "#E74C3C". Seven characters and the
// terminating zero fill the buffer exactly, so a longer format needs a larger one.
std::string hexColour (std::uint32_t argb)
{
    char text[8];
    std::snprintf (text, sizeof (text), "#%02X%02X%02X", (unsigned) ((argb >> 16) & 0xff), (unsigned) ((argb >> 8) & 0xff), (unsigned) (argb & 0xff));
    return text;
}

bool differs (float a, float b) { return std::abs (a - b) > 1.0e-6f; }

constexpr const char* masterColour = "#E74C3C";

// The values index the rows of the event table in setFlag, so both must keep the same order.
enum Flag
{
    muteFlag,
    soloFlag,
    armFlag
};
} // namespace

// Brings both kinds of level to one scale. NaN gives no position, and setVolume then leaves the
// engine alone; a plain position is clamped, so 1.3 becomes 1.
std::optional<float> StripLevel::faderPosition() const noexcept
{
    if (std::isnan (value))
        return std::nullopt;
    return isDb ? faderPositionForLevelDb (value) : std::clamp (value, 0.0f, 1.0f);
}

//==============================================================================
TrackStrip::TrackStrip (const Context& c, std::int64_t engineTrackId, TrackType type, std::int64_t channelCount)
    : context (c),
      id (engineTrackId),
      trackType (type),
      channels (channelCount)
{
    StripState initial;
    if (isMaster())
    {
        initial.name = "Master";
        initial.colour = masterColour;
    }
    state.set (std::move (initial));
    if (isMaster())
        timelineColour = masterColour;
}

std::string TrackStrip::engineKey() const { return isMaster() ? std::string ("master") : std::to_string (id); }

TrackStrip::~TrackStrip()
{
    // A strip can be dropped in the middle of a drag, before its end call, so undo steps still
    // open are closed here.
    releaseStep (volumeStep);
    releaseStep (panStep);
}

std::shared_ptr<ZorviEngineBindings> TrackStrip::engine() const { return context.engine ? context.engine() : nullptr; }

// Keeps the very engine that opened the undo step, so releaseStep closes it there even if
// context.engine has since come to return another. When beginUndoStep answers false nothing is
// held, and so nothing is closed later.
void TrackStrip::holdStep (std::shared_ptr<ZorviEngineBindings>& held)
{
    releaseStep (held);
    if (auto e = engine(); e != nullptr && e->beginUndoStep())
        held = std::move (e);
}

void TrackStrip::releaseStep (std::shared_ptr<ZorviEngineBindings>& held)
{
    if (auto e = std::exchange (held, nullptr))
        (void) e->endUndoStep();
}

void TrackStrip::setTimelineValues (std::string name, std::optional<std::string> colour)
{
    timelineName = std::move (name);
    timelineColour = std::move (colour);
}

std::string TrackStrip::shownColour() const
{
    if (isMaster())
        return timelineColour.value_or (masterColour);
    // A track that stores no colour shows the one its lane and header show.
    if (timelineColour && ! timelineColour->empty())
        return *timelineColour;
    if (auto shown = context.displayColour ? context.displayColour (id) : std::nullopt)
        return *shown;
    return {};
}

// Starts from the current state, so what is not read keeps its value: input and output in both
// modes, and at Read::levels also a track's armed flag and the master's colour. The master's level
// comes in dB and is turned into a fader position; its pan and flags are fixed.
StripState TrackStrip::readState (ZorviEngineBindings& e, Read read) const
{
    auto next = get();
    const auto key = engineKey();
    if (isMaster())
    {
        next.name = "Master";
        next.volume = faderPositionForLevelDb (e.getMasterVolume());
        next.pan = 0.0f;
        next.muted = next.soloed = next.armed = false;
        if (read == Read::everything)
        {
            // The engine keeps the master's colour once one is chosen; until then the strip's own.
            const auto argb = (std::uint32_t) e.getTrackColor (key);
            next.colour = (argb >> 24) != 0 ? hexColour (argb) : std::string (masterColour);
        }
    }
    else
    {
        const auto volume = e.getVolume (key);
        // An answer that is not finite keeps the last volume, while such a pan falls back to the
        // centre.
        next.volume = std::isfinite (volume) ? std::clamp (volume, 0.0f, 1.0f) : next.volume;
        const auto pan = e.getPan (key);
        next.pan = std::isfinite (pan) ? std::clamp (pan, -1.0f, 1.0f) : 0.0f;
        next.muted = e.isMuted (key);
        next.soloed = e.isSoloed (key);
        if (! timelineName.empty())
            next.name = timelineName;
        next.colour = shownColour();
        if (read == Read::everything)
            next.armed = e.isArmed (key);
    }
    return next;
}

void TrackStrip::show (StripState next)
{
    // Stops when nothing differs, so repeated reads of an unchanged engine notify nobody.
    if (next == get())
        return;
    state.set (std::move (next));
    if (context.published)
        context.published();
}

void TrackStrip::readBack (Read read)
{
    if (auto e = engine())
        show (readState (*e, read));
    else if (! isMaster())
    {
        // Without an engine a track still takes up the timeline's name and colour and keeps its
        // last levels and flags; the master stays as it is.
        auto next = get();
        if (! timelineName.empty())
            next.name = timelineName;
        next.colour = shownColour();
        show (std::move (next));
    }
}

// An absent value leaves that side alone, while an empty string is stored and clears it. An input
// given to the master is dropped.
void TrackStrip::noteRouting (std::optional<std::string> input, std::optional<std::string> output)
{
    auto next = get();
    if (input && ! isMaster())
        next.input = std::move (*input);
    if (output)
        next.output = std::move (*output);
    show (std::move (next));
}

void TrackStrip::refreshShownColour()
{
    if (isMaster())
        return;
    auto next = get();
    next.colour = shownColour();
    show (std::move (next));
}

//==============================================================================
void TrackStrip::reportVolume (float oldPosition, float newPosition)
{
    if (context.analytics == nullptr)
        return;
    json::OrderedJson properties;
    if (isMaster())
    {
        properties["old_volume_db"] = levelDbForFaderPosition (oldPosition);
        properties["new_volume_db"] = levelDbForFaderPosition (newPosition);
        context.analytics->track ("master_volume_adjusted", properties);
        return;
    }
    properties["track_index"] = context.positionOf ? context.positionOf (id) : -1;
    properties["old_volume_db"] = levelDbForFaderPosition (oldPosition);
    properties["new_volume_db"] = levelDbForFaderPosition (newPosition);
    properties["method"] = "fader";
    context.analytics->track ("volume_adjusted", properties);
}

void TrackStrip::reportPan (float pan)
{
    if (context.analytics == nullptr)
        return;
    json::OrderedJson properties;
    properties["track_index"] = context.positionOf ? context.positionOf (id) : -1;
    properties["pan_value"] = (double) pan;
    context.analytics->track ("track_panned", properties);
}

// Sends the position (the master's in dB), then shows the level the engine answers. Returns
// whether that level lies within 0.05 dB of the request, so a level the engine limited moves the
// fader but gives false.
bool TrackStrip::setVolume (StripLevel level)
{
    const auto position = level.faderPosition();
    auto e = engine();
    if (! position || e == nullptr)
    {
        if (e == nullptr)
            log ("No engine: the fader stays where the engine last had it");
        return false;
    }
    const auto before = get().volume;
    if (isMaster())
        e->setMasterVolume (levelDbForFaderPosition (*position));
    else
        e->setVolume (engineKey(), *position);
    auto next = get();
    next.volume = isMaster() ? faderPositionForLevelDb (e->getMasterVolume()) : std::clamp (e->getVolume (engineKey()), 0.0f, 1.0f);
    const auto held = next.volume;
    show (std::move (next));
    log ("Updated track " + juce::String (id) + " volume to " + juce::String (levelDbForFaderPosition (held), 1) + " dB");
    // Outside a gesture each change is reported at once; within one, endVolumeGesture reports the
    // whole way.
    if (! inVolumeGesture() && differs (held, before))
        reportVolume (before, held);
    return std::abs (levelDbForFaderPosition (held) - levelDbForFaderPosition (*position)) < 0.05f;
}

void TrackStrip::beginVolumeGesture()
{
    volumeGestureStart = get().volume;
    holdStep (volumeStep);
}

void TrackStrip::endVolumeGesture()
{
    releaseStep (volumeStep);
    // Taking the start out makes a second end report nothing. Only the two ends are compared, so a
    // drag from 0.5 to 0.8 and back to 0.5 sends no event.
    const auto start = std::exchange (volumeGestureStart, std::nullopt);
    if (start && differs (get().volume, *start))
        reportVolume (*start, get().volume);
}

// Follows the same write and read back as setVolume, but refuses the master, and an answer that is
// not finite keeps the previous pan. A set panGestureStart marks a drag, whose one event is left
// to endPanGesture.
bool TrackStrip::setPan (float pan)
{
    auto e = engine();
    if (e == nullptr || isMaster())
        return false;
    const auto p = std::isnan (pan) ? 1.0f : std::clamp (pan, -1.0f, 1.0f);
    const auto before = get().pan;
    e->setPan (engineKey(), p);
    const auto answer = e->getPan (engineKey());
    auto next = get();
    next.pan = std::isfinite (answer) ? std::clamp (answer, -1.0f, 1.0f) : before;
    const auto held = next.pan;
    show (std::move (next));
    if (! panGestureStart && differs (held, before))
        reportPan (held);
    return ! differs (held, p);
}

void TrackStrip::beginPanGesture()
{
    panGestureStart = get().pan;
    holdStep (panStep);
}

void TrackStrip::endPanGesture()
{
    releaseStep (panStep);
    const auto start = std::exchange (panGestureStart, std::nullopt);
    if (start && differs (get().pan, *start))
        reportPan (get().pan);
}

json::OrderedJson TrackStrip::flagEventProperties (const std::string& method) const
{
    json::OrderedJson properties;
    properties["track_index"] = context.positionOf ? context.positionOf (id) : -1;
    properties["track_type"] = std::string (toText (trackType));
    properties["track_id"] = engineKey();
    properties["method"] = method;
    return properties;
}

// Returns true only when the engine's flag changed to the wanted value. If the flag already had
// it, or the engine refused, the strip still takes up the engine's answer, but the result is false
// and no event is sent.
bool TrackStrip::setFlag (int which, bool wanted, const std::string& method)
{
    auto e = engine();
    if (e == nullptr || isMaster())
        return false;
    const auto key = engineKey();
    const auto read = [&] { return which == muteFlag ? e->isMuted (key) : which == soloFlag ? e->isSoloed (key)
                                                                                            : e->isArmed (key); };
    const auto store = [&] (bool value) {
        auto next = get();
        (which == muteFlag ? next.muted : which == soloFlag ? next.soloed
                                                            : next.armed) = value;
        show (std::move (next));
    };
    // Reading first is essential for arm, whose engine call flips the state: asking for armed on
    // an armed track would otherwise disarm it.
    if (read() == wanted)
    {
        store (wanted);
        return false;
    }
    if (which == muteFlag)
        e->muteTrack (key, wanted);
    else if (which == soloFlag)
        e->soloTrack (key, wanted);
    else
    {
        // The engine's arm call flips the state.
        const bool answer = e->armTrack (key);
        log ("armTrack() returned " + juce::String (answer ? "true" : "false") + " for track " + utf8 (key));
    }
    const bool held = read();
    store (held);
    if (held != wanted)
    {
        log ("The engine kept track " + utf8 (key) + (which == muteFlag ? " muted: " : which == soloFlag ? " soloed: "
                                                                                                         : " armed: ")
             + (held ? "true" : "false"));
        return false;
    }
    if (context.analytics != nullptr)
    {
        // The row is the flag and the column the new state: soloFlag is 1, so switching solo off
        // picks events[1][0], "track_unsoloed".
        static constexpr const char* events[3][2] = { { "track_unmuted", "track_muted" }, { "track_unsoloed", "track_soloed" }, { "track_unarmed", "track_armed" } };
        context.analytics->track (events[which][held ? 1 : 0], flagEventProperties (method));
    }
    return true;
}

bool TrackStrip::setMute (bool muted, const std::string& method) { return setFlag (muteFlag, muted, method); }
bool TrackStrip::setSolo (bool soloed, const std::string& method) { return setFlag (soloFlag, soloed, method); }
bool TrackStrip::setArm (bool armed, const std::string& method) { return setFlag (armFlag, armed, method); }

// Flips the flag as the engine holds it, not as the strip shows it, since the shown one may be
// older.
bool TrackStrip::toggleMute (const std::string& method)
{
    auto e = engine();
    return e != nullptr && ! isMaster() && setMute (! e->isMuted (engineKey()), method);
}

bool TrackStrip::toggleSolo (const std::string& method)
{
    auto e = engine();
    return e != nullptr && ! isMaster() && setSolo (! e->isSoloed (engineKey()), method);
}

// Needs no wanted state, as armTrack flips by itself, and so does not go through setFlag. True
// means that the engine was asked.
bool TrackStrip::toggleArm (const std::string& method)
{
    auto e = engine();
    if (e == nullptr || isMaster())
        return false;
    const auto key = engineKey();
    // The engine's arm call flips the state; what it then answers to isArmed
    // is the new state, and the event says that, whatever armTrack answered.
    const bool answer = e->armTrack (key);
    log ("armTrack() returned " + juce::String (answer ? "true" : "false") + " for track " + utf8 (key));
    const bool armed = e->isArmed (key);
    auto next = get();
    next.armed = armed;
    show (std::move (next));
    if (context.analytics != nullptr)
        context.analytics->track (armed ? "track_armed" : "track_unarmed", flagEventProperties (method));
    return true;
}

// Shows what the routing model reports after the change, then lets inputRouted read the other
// strips again, since one of them may have lost the input. A clear succeeds when no input is left;
// a selector succeeds when some input is shown, without comparing the texts.
bool TrackStrip::setInput (const std::string& selector)
{
    if (engine() == nullptr || context.routing == nullptr || isMaster())
        return false;
    const bool cleared = selector.empty() || selector == "None";
    // The engine moves an input from the tracks it feeds: what they show now.
    std::vector<ShownInput> before;
    // Has to come before the routing call: afterwards a track that lost its input looks like one
    // that never had it. A clear takes no input over, so it needs no list.
    if (! cleared && context.inputsShown)
        before = context.inputsShown (*this);
    context.routing->setInput (engineKey(), selector);
    auto next = get();
    // What the engine now holds; the routing model's next read asks it again too.
    next.input = context.routing->shownInput (engineKey(), false);
    context.routing->cachedInputForTrack.erase (engineKey());
    show (next);
    if (context.inputRouted)
        context.inputRouted (*this, before);
    else
        readBack (Read::everything);
    return cleared ? next.input.empty() : ! next.input.empty();
}

void TrackStrip::readInputAgain()
{
    if (context.routing == nullptr || isMaster())
        return;
    context.routing->cachedInputForTrack.erase (engineKey());
    noteRouting (context.routing->shownInput (engineKey(), false), std::nullopt);
}

// The master is accepted here, unlike in setInput. True means that the routing model was asked;
// the output shown is the one it reports back.
bool TrackStrip::setOutput (const std::string& output)
{
    if (engine() == nullptr || context.routing == nullptr)
        return false;
    context.routing->setOutput (engineKey(), output);
    auto next = get();
    next.output = context.routing->shownOutput (engineKey(), false);
    context.routing->cachedOutputForTrack.erase (engineKey());
    show (next);
    return true;
}

bool TrackStrip::setColour (std::uint32_t argb)
{
    auto e = engine();
    if (e == nullptr)
        return false;
    e->setTrackColor (engineKey(), (int) argb);
    auto next = get();
    const auto held = (std::uint32_t) e->getTrackColor (engineKey());
    if ((held >> 24) != 0)
        next.colour = hexColour (held);
    // Compares red, green and blue only, because hexColour drops the alpha. Once taken, the colour
    // is also stored as timelineColour, or a read before the next timeline would bring the old one
    // back.
    const bool taken = next.colour == hexColour (argb);
    if (taken)
        timelineColour = next.colour;
    show (std::move (next));
    // The lanes draw the colour too: they read it with the next timeline.
    if (taken && ! isMaster() && context.timelineChanged)
        context.timelineChanged();
    return taken;
}

bool TrackStrip::rename (const std::string& requested)
{
    const auto name = assistant::trimBlanksAndLineBreaks (requested);
    auto e = engine();
    if (e == nullptr || isMaster() || name.empty())
        return false;
    const auto before = get().name;
    e->setTrackName (engineKey(), name);
    const auto answer = e->getTrackName (engineKey());
    auto next = get();
    // The engine refuses an empty name; the strip shows the name it holds.
    next.name = answer && ! answer->empty() ? *answer : before;
    const auto held = next.name;
    // readState takes the name from timelineName, so without this line a read before the next
    // timeline would bring back the old name.
    timelineName = held;
    show (std::move (next));
    // An unchanged name sends no event and asks for no new timeline. The result is true if the
    // strip already had the requested name, false if the engine kept the old one.
    if (held == before)
        return held == name;
    if (context.analytics != nullptr)
    {
        json::OrderedJson properties;
        properties["old_name"] = before;
        properties["new_name"] = held;
        properties["track_index"] = context.positionOf ? context.positionOf (id) : -1;
        context.analytics->track ("track_renamed", properties);
    }
    if (context.timelineChanged)
        context.timelineChanged();
    return held == name;
}

//==============================================================================
StripGroup::StripGroup (std::shared_ptr<TrackStrip> leader, std::vector<std::shared_ptr<TrackStrip>> followers)
    : lead (std::move (leader))
{
    // The leader is left out so that one move does not act on it twice. The master never follows,
    // though it may lead.
    for (auto& f : followers)
        if (f != nullptr && f != lead && ! f->isMaster())
            others.push_back (std::move (f));
}

void StripGroup::beginVolumeGesture()
{
    if (lead == nullptr)
        return;
    lead->beginVolumeGesture();
    for (auto& s : others)
        s->beginVolumeGesture();
}

void StripGroup::setVolume (StripLevel level)
{
    if (lead == nullptr)
        return;
    const auto to = level.faderPosition();
    if (! to)
        return;
    // Taken before the leader moves, because each follower's new position is worked out from the
    // leader's way from here to the target. Read after lead->setVolume, it would already be the
    // leader's new position and that way would be lost.
    const auto from = lead->get().volume;
    for (auto& s : others)
        s->setVolume (StripLevel::position (mixerLayout::linkedFaderPosition (s->get().volume, from, *to)));
    lead->setVolume (level);
}

void StripGroup::endVolumeGesture()
{
    // The followers end first, so the leader's undo step, the first one opened, is the last one
    // closed.
    for (auto& s : others)
        s->endVolumeGesture();
    if (lead != nullptr)
        lead->endVolumeGesture();
}

//==============================================================================
TrackStrips::TrackStrips (TrackStrip::Context c) : ctx (std::move (c))
{
    // The hooks capture this object, so it must stay at its address for as long as a strip can
    // call them. They are in place before the master strip, the first one built from ctx.
    ctx.published = [this] { anyStripChanged.emit(); };
    ctx.inputRouted = [this] (const TrackStrip& chooser, const std::vector<TrackStrip::ShownInput>& before) { inputChosen (chooser, before); };
    ctx.inputsShown = [this] (const TrackStrip& chooser) {
        std::vector<TrackStrip::ShownInput> shown;
        for (const auto& s : ordered)
            if (s.get() != &chooser && ctx.routing != nullptr)
                shown.emplace_back (s, ctx.routing->shownInput (s->engineKey()));
        return shown;
    };
    masterStrip = std::make_shared<TrackStrip> (ctx, TrackStrip::masterId, TrackType::master, 2);
}

std::shared_ptr<TrackStrip> TrackStrips::find (std::int64_t engineTrackId) const
{
    if (engineTrackId == TrackStrip::masterId)
        return masterStrip;
    const auto it = byId.find (engineTrackId);
    return it == byId.end() ? nullptr : it->second;
}

std::int64_t TrackStrips::positionOf (std::int64_t engineTrackId) const
{
    for (std::size_t i = 0; i < ordered.size(); ++i)
        if (ordered[i]->engineTrackId() == engineTrackId)
            return (std::int64_t) i;
    return -1;
}

// Rebuilds the list in the timeline's order but reuses the strip of an id whose type and channel
// count are unchanged, so whoever holds that strip stays with it. The result tells whether the
// strips or their order changed: a move or a replaced strip counts, a new name or level does not.
bool TrackStrips::update (const std::vector<Track>& tracks)
{
    std::vector<std::shared_ptr<TrackStrip>> next;
    std::map<std::int64_t, std::shared_ptr<TrackStrip>> nextById;
    for (const auto& t : tracks)
    {
        // A master track inside the timeline is the one master strip.
        if (t.type == TrackType::master)
            continue;
        // The first track with an id wins; a second one could put the same strip into the list
        // twice.
        if (nextById.count (t.engineTrackId) > 0)
            continue;
        auto strip = find (t.engineTrackId);
        if (strip == nullptr || strip->type() != t.type || strip->channelCount() != t.channelCount)
        {
            strip = std::make_shared<TrackStrip> (ctx, t.engineTrackId, t.type, t.channelCount);
            StripState initial;
            initial.name = t.name;
            initial.volume = t.volume;
            initial.pan = t.pan;
            initial.muted = t.isMuted;
            initial.soloed = t.isSoloed;
            initial.armed = t.isArmed;
            initial.colour = t.color.value_or ("");
            // Set directly and not through show, so published is not called for a strip that is
            // not yet in the list. Without an engine these levels and flags are what the strip
            // goes on showing.
            strip->state.set (std::move (initial));
        }
        strip->setTimelineValues (t.name, t.color);
        nextById[t.engineTrackId] = strip;
        next.push_back (std::move (strip));
    }
    // The vectors hold shared pointers, so this compares which strips there are and their order,
    // not their contents. It must run before ordered is replaced.
    const bool listChangedNow = next != ordered;
    ordered = std::move (next);
    byId = std::move (nextById);
    // Tracks that stay in their places have only their levels and flags read
    // again; a list that changed is read whole.
    readBackAll (listChangedNow ? TrackStrip::Read::everything : TrackStrip::Read::levels);
    if (listChangedNow)
        listChanged.emit();
    return listChangedNow;
}

void TrackStrips::inputRouted()
{
    for (const auto& s : ordered)
    {
        if (programIsEnding())
            return;
        s->readBack (TrackStrip::Read::everything);
        s->readInputAgain();
    }
}

// Reads all strips again first, then looks for tracks that showed the chosen input before and no
// longer do. If "Bass" showed "In 1", "Vox" takes it and "Bass" now shows "", move.from holds
// "Bass". When no track lost the input, inputMoved keeps its former value.
void TrackStrips::inputChosen (const TrackStrip& chooser, const std::vector<TrackStrip::ShownInput>& before)
{
    inputRouted();
    const auto taken = chooser.get().input;
    if (taken.empty())
        return;
    InputMove move { taken, chooser.get().name, {} };
    for (const auto& [s, was] : before)
        if (was == taken && s->get().input != taken)
            move.from.push_back (s->get().name);
    if (! move.from.empty())
        inputMoved = std::move (move);
}

// Joins the quoted names with commas and a last "and": two tracks give "A" and "B", three give
// "A", "B" and "C".
std::string TrackStrips::InputMove::message() const
{
    std::string names;
    for (std::size_t i = 0; i < from.size(); ++i)
        names += (i == 0 ? "" : i + 1 == from.size() ? " and "
                                                     : ", ")
                 + ("\"" + from[i] + "\"");
    return "\"" + input + "\" moved from " + names + " to \"" + to + "\": an input feeds one track at a time.";
}

void TrackStrips::readBackAll (TrackStrip::Read read)
{
    masterStrip->readBack (read);
    // Each strip asks the engine its values: thousands of them are read no
    // further once the program ends.
    for (const auto& s : ordered)
    {
        if (programIsEnding())
            return;
        s->readBack (read);
    }
}

// Lays the strip's values over a copy of the track. An empty name or colour in the state keeps the
// track's own, and the strip's input and output are not carried over.
Track withStripState (Track track, const StripState& s)
{
    track.name = s.name.empty() ? track.name : s.name;
    track.volume = s.volume;
    track.pan = s.pan;
    track.isMuted = s.muted;
    track.isSoloed = s.soloed;
    track.isArmed = s.armed;
    if (! s.colour.empty())
        track.color = s.colour;
    return track;
}

} // namespace korimbale
