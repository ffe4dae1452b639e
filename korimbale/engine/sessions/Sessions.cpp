// Sessions: the Edit as XML text and files, a fresh or replaced Edit, the end
// of a session, and the listings of the engine's own folders.
#include "ZorviEngine.h"

#include "core/EngineInternals.h"
#include "core/EngineLog.h"
#include "core/EngineMeters.h"
#include "sessions/SessionFiles.h"

#include "daw/devices/DeviceManager.h"
#include "daw/model/AtomicFile.h"
#include "daw/model/EditText.h"
#include "daw/plugins/AutomatableParameter.h"
#include "daw/plugins/DefaultPlugins.h"
#include "daw/model/XmlReader.h"
#include "daw/plugins/PluginCache.h"
#include "daw/playback/InputDeviceInstance.h"
#include "daw/playback/TransportControl.h"

#include <cmath>
#include <cstdio>
#include <unordered_set>

namespace
{
const char* const sessionsDirectory = "Sessions";
const char* const cachesDirectory = "Caches";
const char* const exportsDirectory = "Exports";
const char* const tempDirectory = "Temporary";
const char* const sessionExtension = ".tracktionedit";

juce::File engineFolder (const char* name) { return zorvi::engineDataFolder().getChildFile (name); }

// "Song.tracktionedit", else "Song (2).tracktionedit", "Song (3)..." and so on.
juce::File freeSessionFile (const juce::File& folder, const juce::String& base)
{
    auto f = folder.getChildFile (base + sessionExtension);
    for (int n = 2; f.exists(); ++n)
        f = folder.getChildFile (base + " (" + juce::String (n) + ")" + sessionExtension);
    return f;
}

// Every audio track plays through a volume-and-pan stage and a level meter,
// as a new track gets them: a session written without them (by hand, or by
// another program) would otherwise show silence on the fader, refuse every
// level change and never meter. Added before the Edit is made, so they are
// part of the session as opened (no undo step, nothing changed to save);
// the plug-ins get their ids as the Edit reads the file. The unity position
// and the centre leave the sound as it was.
void giveTracksTheirMixStages (juce::ValueTree parent)
{
    for (auto child : parent)
    {
        if (child.hasType (daw::IDs::FOLDERTRACK))
        {
            giveTracksTheirMixStages (child);
            continue;
        }
        if (! child.hasType (daw::IDs::TRACK))
            continue;
        int volume = -1, level = -1, lastPlugin = -1;
        for (int i = 0; i < child.getNumChildren(); ++i)
        {
            const auto c = child.getChild (i);
            if (! c.hasType (daw::IDs::PLUGIN))
                continue;
            lastPlugin = i;
            const auto type = c[daw::IDs::type].toString();
            if (volume < 0 && type == daw::VolumeAndPanPlugin::xmlTypeName)
                volume = i;
            else if (level < 0 && type == daw::LevelMeterPlugin::xmlTypeName)
                level = i;
        }
        // The volume goes ahead of a meter the track has (the meter reads
        // what the fader lets through), else after its last plug-in; a
        // missing meter goes last.
        if (volume < 0)
        {
            const int at = level >= 0 ? level : lastPlugin + 1;
            child.addChild (daw::VolumeAndPanPlugin::create(), at, nullptr);
            lastPlugin = std::max (lastPlugin + 1, at);
        }
        if (level < 0)
            child.addChild (daw::LevelMeterPlugin::create(), lastPlugin + 1, nullptr);
    }
}

std::string sizeField (const juce::File& f)
{
    // Megabytes with two significant decimals, written with six.
    const double mb = std::round ((double) f.getSize() * 0.000001 * 100.0) / 100.0;
    char buffer[64];
    std::snprintf (buffer, sizeof (buffer), "%.6f", mb);
    return buffer;
}

std::string listFiles (const juce::File& folder, std::initializer_list<const char*> patterns, bool withTime)
{
    std::string listing;
    for (auto* pattern : patterns)
    {
        auto files = folder.findChildFiles (juce::File::findFiles, false, pattern);
        files.sort();
        for (auto& f : files)
        {
            // A save in progress, or one that died before its rename, is no
            // saved file.
            if (daw::isTemporaryFile (f))
                continue;
            listing += f.getFileName().toStdString() + ":";
            listing += withTime ? f.getLastModificationTime().toString (true, true, true, false).toStdString() : sizeField (f);
            listing += ":,";
        }
    }
    return listing;
}
} // namespace

//==============================================================================
std::string ZorviEngine::getSession()
{
    ZORVI_TRACE();
    auto* edit = getEdit();
    if (edit == nullptr)
        return {};
    try
    {
        // The text is what a save writes (a save under another name is this
        // text): every plug-in's settings as it holds them now.
        edit->flushState();
        return edit->toXmlString().toStdString();
    }
    catch (const std::exception& e)
    {
        ZORVI_LOG ("ZorviEngine: getSession() - Exception: " << e.what());
        return {};
    }
}

void ZorviEngine::setSessionTextWriter (SessionTextWriter writer) { sessionTextWriter = std::move (writer); }

bool ZorviEngine::writeSessionFile (const juce::File& file)
{
    auto* edit = getEdit();
    if (edit == nullptr || file == juce::File())
        return false;
    edit->flushState();
    const auto text = edit->toXmlString();
    if (text.isEmpty())
        return false;
    return zorvi::replaceFileAtomically (file, text, sessionTextWriter);
}

bool ZorviEngine::saveSession()
{
    ZORVI_TRACE();
    const auto prefix = zorvi::methodPrefix ("saveSession");
    auto* edit = getEdit();
    if (edit == nullptr)
        return false;
    const auto file = edit->editFileRetriever ? edit->editFileRetriever() : juce::File();
    if (file == juce::File())
    {
        ZORVI_LOG (prefix << "No session file bound; nothing saved");
        return false;
    }
    if (! writeSessionFile (file))
    {
        ZORVI_LOG (prefix << "Failed to save session to " << file.getFullPathName());
        return false;
    }
    edit->resetChangedStatus();
    return true;
}

bool ZorviEngine::hasSessionChanged()
{
    const auto* edit = getEdit();
    return edit != nullptr && edit->hasChangedSinceSaved();
}

void ZorviEngine::setEditFilePath (const char* path)
{
    auto* edit = getEdit();
    if (edit == nullptr)
        return;
    ZORVI_TRACE();
    // A path the session can't be saved to unbinds it: a later save then
    // fails instead of overwriting the file the session came from. A path
    // that does not exist yet binds; the next save creates it.
    const auto text = zorvi::textOf (path);
    const juce::File file = juce::File::isAbsolutePath (text) ? juce::File (text) : juce::File();
    if (file == juce::File() || file.isDirectory())
    {
        edit->editFileRetriever = nullptr;
        ZORVI_LOG ("ZorviEngine: setEditFilePath() - Refused session path, no file bound: " << text);
        return;
    }
    edit->editFileRetriever = [file] { return file; };
    juce::Logger::writeToLog ("ZorviEngine: editFileRetriever set to " + file.getFullPathName());
    // The app binds the file it opened: what a save killed before its rename
    // left beside it goes now.
    daw::removeStaleTemporaries (file);
}

std::string ZorviEngine::remove_extension (const std::string& name)
{
    const auto dot = name.find_last_of ('.');
    if (dot == std::string::npos)
        return name;
    return name.substr (0, dot);
}

std::string ZorviEngine::saveSessionToFile (const char* name)
{
    ZORVI_TRACE();
    const auto prefix = zorvi::methodPrefix ("saveSessionToFile");
    if (getEdit() == nullptr)
        return {};
    const auto fileName = zorvi::textOf (name);
    ZORVI_LOG (prefix << fileName);
    if (! zorvi::isPlainFileName (fileName) || remove_extension (fileName.toStdString()).empty())
    {
        ZORVI_LOG (prefix << "Refused session name: " << fileName);
        return {};
    }
    saveSession();

    auto folder = engineFolder (sessionsDirectory);
    if (! folder.createDirectory())
    {
        ZORVI_LOG ("Error saving session file");
        return {};
    }

    // A session of exactly this name is replaced in one step (new file, then
    // rename), so a failed write keeps it; otherwise a free name is taken.
    juce::File target = folder.getChildFile (fileName);
    if (target.existsAsFile() && target.hasFileExtension (sessionExtension))
        ZORVI_LOG ("Overwriting existing file");
    else
        target = freeSessionFile (folder, juce::String (remove_extension (fileName.toStdString())));

    if (! writeSessionFile (target))
    {
        ZORVI_LOG ("Error saving session file");
        return {};
    }
    ZORVI_LOG ("Success saving session file");

    juce::String readError;
    if (auto xml = daw::readXmlAsElement (target.loadFileAsString(), readError))
    {
        const auto text = xml->toString();
        ZORVI_LOG ("xml: " << text);
        return text.toStdString();
    }
    return {};
}

bool ZorviEngine::loadEdit (const char* xml)
{
    ZORVI_TRACE();
    const auto prefix = zorvi::methodPrefix ("loadEdit");
    auto* engine = getEngine();
    if (engine == nullptr)
        return false;
    sessionLoadNotices.clear();

    if (! daw::isWellFormedUtf8 (xml))
    {
        ZORVI_LOG (prefix << "Failed to load the Edit XML: the text is not UTF-8");
        return false;
    }
    // The new Edit is made from the text before the current one goes: text
    // that does not parse leaves the session as it was. Between its long
    // steps the open gives up once the program is ending (a SIGTERM during
    // the open): the program's end does not wait for a session it closes.
    const auto ending = [&] {
        if (! zorvi::programIsEnding())
            return false;
        ZORVI_LOG (prefix << "The program is ending: the session is not opened");
        return true;
    };
    if (ending())
        return false;
    juce::String error;
    std::unique_ptr<daw::Edit> newEdit;
    try
    {
        // Read from the caller's bytes: a large session is not copied into
        // a juce::String first.
        auto state = daw::parseEditUtf8 (xml != nullptr ? std::string_view (xml) : std::string_view(), error);
        if (ending())
            return false;
        if (state.isValid())
        {
            giveTracksTheirMixStages (state);
            newEdit = std::make_unique<daw::Edit> (daw::Edit::Options { *engine, state, daw::ProjectItemID::fromProperty (state, daw::IDs::projectID) });
        }
    }
    catch (const std::exception& e)
    {
        error = e.what();
    }
    if (newEdit == nullptr)
    {
        ZORVI_LOG (prefix << "Failed to load the Edit XML: " << error);
        return false;
    }
    if (ending())
    {
        // Its plug-ins go while it still exists, as a replaced Edit's do.
        daw::releasePluginCache (*newEdit);
        return false;
    }

    clearPathCaches();
    waveforms.clear();
    // Not bound to any file: a save needs setEditFilePath first, so nothing is
    // ever written to a shared temporary file.
    replaceEdit (std::move (newEdit));
    auto* edit = getEdit();
    daw::restartPlayback (*edit);
    // Arming is saved with the inputs; an opened session never starts armed.
    unarmAllTracks();
    giveMidiTracksAnInput();
    // What the load itself puts right (arming off, the MIDI tracks' input)
    // is no change of the person's, and nothing to undo: the session as
    // opened is the one a close leaves without asking.
    edit->getUndoManager().clearUndoHistory();
    edit->resetChangedStatus();
    initializeLevelMeterClients();
    startTimer (50);
    return true;
}

void ZorviEngine::giveMidiTracksAnInput()
{
    auto* edit = getEdit();
    auto* dm = getDeviceManager();
    if (edit == nullptr || dm == nullptr)
        return;
    std::shared_ptr<daw::MidiInputDevice> allIns;
    for (auto& d : dm->getMidiInDevices())
        if (d != nullptr && (d->getName() == daw::DeviceManager::allMidiInsName || d->getDeviceID() == daw::DeviceManager::allMidiInsID))
            allIns = d;
    if (allIns == nullptr)
        return;
    std::unordered_set<std::uint64_t> fed;
    for (auto* in : daw::getAllInputDevices (*edit))
        for (const auto id : in->getTargets())
            fed.insert (id.getRawID());
    // Beside the tracks that have it: a session saved while the input moved
    // from one MIDI track to the next had it on one track only.
    for (auto* track : daw::getAudioTracks (*edit))
        if (track->getTags().contains ("midi") && fed.count (track->itemID.getRawID()) == 0)
        {
            const auto id = zorvi::idText (*track);
            routeInputToTrack (id.c_str(), allIns->getName().toRawUTF8(), true);
            ZORVI_LOG ("ZorviEngine: loadEdit() - Gave MIDI track " << juce::String (id) << " the input '" << allIns->getName() << "'");
        }
}

void ZorviEngine::unarmAllTracks()
{
    ZORVI_TRACE();
    const auto prefix = zorvi::methodPrefix ("unarmAllTracks");
    try
    {
        auto* edit = getEdit();
        if (edit == nullptr)
        {
            ZORVI_LOG (prefix << "Engine or edit not ready");
            return;
        }
        auto& transport = daw::getTransport (*edit);
        transport.ensureContextAllocated (false);
        if (transport.getCurrentPlaybackContext() == nullptr)
        {
            ZORVI_LOG (prefix << "Playback context not available, restarting playback");
            daw::restartPlayback (*edit);
            if (transport.getCurrentPlaybackContext() == nullptr)
            {
                ZORVI_LOG (prefix << "WARNING: Playback context still not available after restart");
                return;
            }
        }
        const auto instances = daw::getAllInputDevices (*edit);
        ZORVI_LOG (prefix << "Found " << (int) instances.size() << " input device instance(s)");
        if (instances.empty())
        {
            ZORVI_LOG (prefix << "No input device instances found (devices may not be initialized yet)");
            return;
        }
        // Each input's targets once, against the set of audio tracks: asking
        // every input about every track was quadratic in the tracks.
        std::unordered_set<std::uint64_t> audioTracks;
        for (auto* track : daw::getAllTracks (*edit))
            if (dynamic_cast<daw::AudioTrack*> (track) != nullptr)
                audioTracks.insert (track->itemID.getRawID());
        const int checked = (int) audioTracks.size();
        int disarmed = 0;
        for (auto* in : instances)
            for (const auto id : in->getTargets())
            {
                if (audioTracks.count (id.getRawID()) == 0 || ! in->isRecordingEnabled (id))
                    continue;
                in->setRecordingEnabled (id, false);
                ZORVI_LOG (prefix << "Disarmed track " << id.toString());
                ++disarmed;
                if (in->isRecordingEnabled (id))
                    ZORVI_LOG (prefix << "WARNING: Failed to disarm track " << id.toString() << " (verification failed)");
            }
        ZORVI_LOG (prefix << "Checked " << checked << " audio track(s), disarmed " << disarmed << " track(s)");
    }
    catch (const std::exception& e)
    {
        ZORVI_LOG (prefix << "Exception while unarming tracks: " << e.what());
    }
    catch (...)
    {
        ZORVI_LOG (prefix << "Unknown exception while unarming tracks");
    }
}

void ZorviEngine::updateAutomationIfNeeded()
{
    ZORVI_TRACE();
    auto* edit = getEdit();
    if (edit == nullptr)
        return;
    auto& transport = daw::getTransport (*edit);
    const auto loopStart = transport.getLoopRange().getStart();
    const auto shift = loopStartTime();
    for (auto* param : daw::getAllAutomatableParameters (*edit))
    {
        if (param == nullptr || ! param->hasAutomationPoints())
            continue;
        auto& curve = param->getCurve();
        if (curve.getNumPoints() == 0 || ! (curve.getPoint (0).time < loopStart))
            continue;
        curve.shiftAllPoints (shift - daw::TimePosition());
        param->updateToFollowCurve (transport.getPosition());
    }
}

void ZorviEngine::clearTempFiles()
{
    ZORVI_TRACE();
    zorvi::engineDataFolder().getChildFile ("ZorviEngine").getChildFile (tempDirectory).deleteRecursively (false);
}

bool ZorviEngine::newSession()
{
    ZORVI_TRACE();
    auto* engine = getEngine();
    if (engine == nullptr)
        return false;
    stemState.stemTrackOffset = 0;
    clearPathCaches();
    stemState.playbackRate = 1.0f;
    waveforms.clear();

    replaceEdit (std::make_unique<daw::Edit> (daw::Edit::Options {
        *engine, daw::createEmptyEdit (*engine), {}, daw::Edit::EditRole::forEditing, 30 }));

    clearTempFiles();
    auto* edit = getEdit();
    auto& transport = daw::getTransport (*edit);
    transport.looping = false;
    const auto& tempo = edit->getTempoSequence();
    transport.setDefaultLoopRange (daw::TimeRange (tempo.toTime (daw::BarsAndBeats { 0, 0.0 }), tempo.toTime (daw::BarsAndBeats { 4, 0.0 })));
    startTimer (50);
    return true;
}

void ZorviEngine::destroySession()
{
    ZORVI_TRACE();
    stopTimer();
    meters->clearLevels();
    meters->resetReportedValues();

    if (getEdit() != nullptr)
    {
        // replaceEdit stops the transport and frees the graph before the Edit
        // goes, and lets go of every meter client and path cache entry.
        replaceEdit (nullptr);
        stemState.nudgePosition = 0;
        stemState.loopStartBeat = 0.0;
        stemState.nudgeAnchorBeat = 0.0;
        stemState.nudgeAnchorSet = false;
    }
    meters->forgetEdit (nullptr);
    waveforms.clear();
    ZORVI_LOG ("ZorviEngine: destroySession() - Cleaned up timer, level meter clients, and reset readings");
}

std::string ZorviEngine::getSessionsOnDevice()
{
    ZORVI_TRACE();
    return listFiles (engineFolder (sessionsDirectory), { "*.tracktionedit" }, true);
}

std::string ZorviEngine::getAudioFilesOnDevice()
{
    ZORVI_TRACE();
    return listFiles (engineFolder (cachesDirectory), { "*.aac", "*.mp3", "*.wav" }, false);
}

std::string ZorviEngine::getExportFilesOnDevice()
{
    ZORVI_TRACE();
    return listFiles (engineFolder (exportsDirectory), { "*.mp3", "*.wav" }, false);
}

namespace
{
bool deleteInFolder (const char* folderName, const char* name, const char* method)
{
    const auto fileName = zorvi::textOf (name);
    if (! zorvi::isPlainFileName (fileName))
    {
        ZORVI_LOG (zorvi::methodPrefix (method) << "Refused file name: " << fileName);
        return false;
    }
    const auto file = engineFolder (folderName).getChildFile (fileName);
    return file.existsAsFile() && file.deleteFile();
}
} // namespace

bool ZorviEngine::deleteSession (const char* name)
{
    ZORVI_TRACE();
    return deleteInFolder (sessionsDirectory, name, "deleteSession");
}

bool ZorviEngine::deleteExportFile (const char* name)
{
    ZORVI_TRACE();
    return deleteInFolder (exportsDirectory, name, "deleteExportFile");
}
