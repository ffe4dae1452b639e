// Track mixer properties and the master volume.
#include "ZorviEngine.h"

#include "core/EngineInternals.h"
#include "core/EngineLog.h"

#include "daw/plugins/DefaultPlugins.h"
#include "daw/plugins/PluginCache.h"
#include "daw/playback/TransportControl.h"
#include "daw/model/AutomationCurve.h"

// Opaque ARGB values, handed out in this order by assignColorsToAllTracks. Keep the count in the
// type equal to the entries: missing ones would be filled with 0, a fully transparent colour.
const std::array<juce::uint32, 18> ZorviEngine::trackColourPalette {
    0xFFE74C3C,
    0xFFE67E22,
    0xFFF39C12,
    0xFFF1C40F,
    0xFF2ECC71,
    0xFF1ABC9C,
    0xFF16A085,
    0xFF3498DB,
    0xFF2980B9,
    0xFF9B59B6,
    0xFF8E44AD,
    0xFFE91E63,
    0xFF34495E,
    0xFF2C3E50,
    0xFF95A5A6,
    0xFF7F8C8D,
    0xFFECF0F1,
    0xFFBDC3C7,
};

// An id that matches no audio track changes nothing. The text passed to the lookup is the prefix
// for its log messages, here and in the methods below.
void ZorviEngine::muteTrack (const char* trackId, bool muted)
{
    ZORVI_TRACE();
    if (auto* t = lookupAudioTrack (trackId, "muteTrack: "))
        t->setMute (muted);
}

// An unknown track answers false, the same as one that is not muted.
bool ZorviEngine::isMuted (const char* trackId)
{
    ZORVI_TRACE();
    auto* t = lookupAudioTrack (trackId, "isMuted: ");
    return t != nullptr && t->isMuted (false);
}

void ZorviEngine::soloTrack (const char* trackId, bool soloed)
{
    ZORVI_TRACE();
    if (auto* t = lookupAudioTrack (trackId, "soloTrack: "))
        t->setSolo (soloed);
}

bool ZorviEngine::isSoloed (const char* trackId)
{
    ZORVI_TRACE();
    auto* t = lookupAudioTrack (trackId, "isSoloed: ");
    return t != nullptr && t->isSolo (false);
}

// Gives the parameter's raw value, a fader position and not dB. 0 also stands for a missing track
// or plug-in, so a caller cannot tell that from a fader at the bottom.
float ZorviEngine::getVolume (const char* trackId)
{
    ZORVI_TRACE();
    auto* t = lookupAudioTrack (trackId, "getVolume: ");
    auto* v = t != nullptr ? daw::getVolumePlugin (*t) : nullptr;
    return v != nullptr && v->volParam != nullptr ? v->volParam->getCurrentValue() : 0.0f;
}

// Sets the parameter directly, or writes a point to its automation curve while automation is being
// recorded.
void ZorviEngine::setVolume (const char* trackId, float volume)
{
    ZORVI_TRACE();
    auto* t = lookupAudioTrack (trackId, "setVolume: ");
    auto* v = t != nullptr ? daw::getVolumePlugin (*t) : nullptr;
    if (v == nullptr || v->volParam == nullptr)
        return;
    // NaN would slip past a range limit, as it fails every comparison, so it is refused before
    // either path.
    if (! zorvi::isFiniteNumber (volume))
    {
        ZORVI_LOG ("setVolume: Refused a volume that is not a number");
        return;
    }
    auto* edit = getEdit();
    if (! edit->getAutomationRecordManager().isWritingAutomation())
    {
        // The value goes on as given; the limit to 0..1 further down applies to the curve point
        // alone.
        v->volParam->setParameter (volume, juce::sendNotificationSync);
        return;
    }
    // Held until the method returns, so the new point and the parameter's update are made under
    // one lock.
    std::lock_guard<std::mutex> lock (stateMutex);
    const auto pos = daw::getTransport (*edit).getPosition();
    // The curve holds fader positions: keep the point within the fader's range.
    v->volParam->getCurve().addPoint (pos, juce::jlimit (0.0f, 1.0f, volume), 0.0f);
    // Adding a point does not by itself move the parameter, so it is brought to the curve's value
    // at the same position. A volume of 1.3 is written as 1.0, and the parameter follows that.
    v->volParam->updateToFollowCurve (pos);
}

float ZorviEngine::getPan (const char* trackId)
{
    ZORVI_TRACE();
    auto* t = lookupAudioTrack (trackId, "getPan: ");
    auto* v = t != nullptr ? daw::getVolumePlugin (*t) : nullptr;
    // 0 is given both for a centred pan and for a track or plug-in that is not there.
    return v != nullptr && v->panParam != nullptr ? v->panParam->getCurrentValue() : 0.0f;
}

void ZorviEngine::setPan (const char* trackId, float pan)
{
    ZORVI_TRACE();
    auto* t = lookupAudioTrack (trackId, "setPan: ");
    auto* v = t != nullptr ? daw::getVolumePlugin (*t) : nullptr;
    if (v == nullptr)
        return;
    // Checked after the lookup, so a bad id is logged ahead of a bad value.
    if (! zorvi::isFiniteNumber (pan))
    {
        ZORVI_LOG ("setPan: Refused a pan that is not a number");
        return;
    }
    v->setPan (pan);
}

void ZorviEngine::setTrackName (const char* trackId, const char* name)
{
    ZORVI_TRACE();
    // This message is kept for calls where the Edit and the id are present; otherwise the lookup
    // below gets to report the missing one.
    if (getEdit() != nullptr && ! zorvi::isEmptyText (trackId) && name == nullptr)
    {
        ZORVI_LOG ("setTrackName: Invalid name provided");
        return;
    }
    // Checked before the text reaches the track, since the name becomes part of the Edit.
    if (! daw::isWellFormedUtf8 (name))
    {
        ZORVI_LOG ("setTrackName: Refused a name that is not UTF-8 text");
        return;
    }
    if (auto* t = lookupAudioTrack (trackId, "setTrackName: "))
    {
        t->setName (daw::textOrEmpty (name));
        ZORVI_LOG ("setTrackName: Set name '" << daw::loggableText (name) << "' for track: " << zorvi::textOf (trackId));
    }
}

std::string ZorviEngine::getTrackName (const char* trackId)
{
    ZORVI_TRACE();
    auto* t = lookupAudioTrack (trackId, "getTrackName: ");
    // An empty string means either no such track or a track with an empty name.
    return t != nullptr ? t->getName().toStdString() : std::string();
}

void ZorviEngine::setTrackColor (const char* trackId, int color)
{
    ZORVI_TRACE();
    ZORVI_LOG ("setTrackColor: track_id=" << zorvi::textOf (trackId) << " color=" << color);
    // The master's colour is kept in the edit like any track's, so it is saved with the session.
    const bool master = zorvi::textOf (trackId).equalsIgnoreCase ("master");
    daw::Track* t = master ? (getEdit() != nullptr ? static_cast<daw::Track*> (getEdit()->getMasterTrack()) : nullptr) : lookupAudioTrack (trackId, "setTrackColor: ");
    if (t == nullptr)
        return;
    // The int carries the ARGB bits unchanged, so opaque colours arrive as negative numbers:
    // 0xFFE74C3C is -1618884.
    const juce::Colour c ((juce::uint32) color);
    ZORVI_LOG ("Setting color for track: " << t->getName());
    ZORVI_LOG ("Color ARGB: " << (juce::int64) c.getARGB() << " RGB: " << (int) c.getRed() << "," << (int) c.getGreen() << "," << (int) c.getBlue());
    t->setColour (c);
    ZORVI_LOG ("Color set successfully");
    const auto back = t->getColour();
    ZORVI_LOG ("Verification - Track color after setting: ARGB=" << (juce::int64) back.getARGB() << " RGB=" << (int) back.getRed()
                                                                 << "," << (int) back.getGreen() << "," << (int) back.getBlue());
    ZORVI_LOG ("getTrackColor returned: " << getTrackColor (trackId));
}

// Takes the same ids as setTrackColor, with "master" in any letter case. 0 means no track was
// found; the value is otherwise the ARGB bits as an int, negative when opaque.
int ZorviEngine::getTrackColor (const char* trackId)
{
    ZORVI_TRACE();
    const bool master = zorvi::textOf (trackId).equalsIgnoreCase ("master");
    daw::Track* t = master ? (getEdit() != nullptr ? static_cast<daw::Track*> (getEdit()->getMasterTrack()) : nullptr) : lookupAudioTrack (trackId, "getTrackColor: ");
    if (t == nullptr)
        return 0;
    const auto argb = t->getColour().getARGB();
    ZORVI_LOG ("getTrackColor: track " << zorvi::textOf (trackId) << " color ARGB: " << (juce::int64) argb);
    return (int) argb;
}

int ZorviEngine::getTrackHeight (const char* trackId)
{
    ZORVI_TRACE();
    auto* edit = getEdit();
    if (edit == nullptr || zorvi::isEmptyText (trackId))
    {
        lookupTrack (trackId, "getTrackHeight: ", false); // logs the refusal
        return 0;
    }
    daw::Track* t = nullptr;
    // The master goes by "-1" for heights, whereas the colour methods know it as "master".
    if (std::string (trackId) == "-1")
    {
        t = edit->getMasterTrack();
        if (t == nullptr)
        {
            ZORVI_LOG ("getTrackHeight: Master track not found");
            return 0;
        }
    }
    else
        t = lookupTrack (trackId, "getTrackHeight: ", false);
    // The height lives as a property in the track's state; 0 means it was not set or the track was
    // not found.
    return t != nullptr ? (int) t->state.getProperty ("height", 0) : 0;
}

void ZorviEngine::setTrackHeight (const char* trackId, int height)
{
    ZORVI_TRACE();
    auto* edit = getEdit();
    if (edit == nullptr || zorvi::isEmptyText (trackId))
    {
        lookupTrack (trackId, "setTrackHeight: ", false);
        return;
    }
    // 0 is accepted, and getTrackHeight then answers the same as for a height that was not set.
    if (height < 0)
    {
        ZORVI_LOG ("setTrackHeight: Invalid height value: " << height);
        return;
    }
    const bool master = std::string (trackId) == "-1";
    daw::Track* t = master ? static_cast<daw::Track*> (edit->getMasterTrack()) : lookupTrack (trackId, "setTrackHeight: ", false);
    if (t == nullptr)
    {
        if (master)
            ZORVI_LOG ("setTrackHeight: Master track not found");
        return;
    }
    // Going through the undo manager makes the height an undoable change to the Edit.
    t->state.setProperty ("height", height, &edit->getUndoManager());
    ZORVI_LOG ("setTrackHeight: Set height " << height << " for " << (master ? "master track" : "track") << ": " << zorvi::textOf (trackId));
}

// Replaces the colours the audio tracks already have, including those chosen by hand. The master
// is not touched.
void ZorviEngine::assignColorsToAllTracks()
{
    ZORVI_TRACE();
    auto* edit = getEdit();
    if (edit == nullptr)
        return;
    const auto tracks = daw::getAudioTracks (*edit);
    // The palette repeats after 18 tracks: index 17 takes the last colour and index 18 the first
    // again.
    for (int i = 0; i < tracks.size(); ++i)
        tracks[i]->setColour (juce::Colour (trackColourPalette[(size_t) i % trackColourPalette.size()]));
}

// In dB, unlike getVolume. With no Edit or no master plug-in it answers 0, which is unity gain and
// not silence.
float ZorviEngine::getMasterVolume()
{
    ZORVI_TRACE();
    auto* edit = getEdit();
    auto* v = edit != nullptr ? daw::getMasterVolumePlugin (*edit) : nullptr;
    return v != nullptr ? v->getVolumeDb() : 0.0f;
}

void ZorviEngine::setMasterVolume (float volumeDb)
{
    ZORVI_TRACE();
    if (! zorvi::isFiniteNumber (volumeDb))
    {
        // The fader law reads NaN as silence.
        ZORVI_LOG ("setMasterVolume: Refused a level that is not a number");
        return;
    }
    // Looked up after the value has passed, so a refused level is logged even with no Edit open; a
    // good level without an Edit is dropped quietly.
    auto* edit = getEdit();
    if (auto* v = edit != nullptr ? daw::getMasterVolumePlugin (*edit) : nullptr)
        v->setVolumeDb (volumeDb);
}
