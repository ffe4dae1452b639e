// Transport, loop, click and count-in.
#include "ZorviEngine.h"

#include "core/EngineInternals.h"
#include "core/EngineJson.h"
#include "core/EngineLog.h"

#include "daw/playback/EditPlaybackContext.h"
#include "daw/playback/TransportControl.h"

#include <cmath>

using zorvi::ordered_json;

// Turns a zero-based bar and beat into the one-based numbers shown to the user, with the sixteenth
// left zero-based. Beat 1.5 of bar 0 gives bar 1, beat 2, sixteenth 2.
ZorviEngine::ShownBarsBeats ZorviEngine::toShownBarsBeats (int barFromZero, double beatInBar, int beatsPerBar) noexcept
{
    ShownBarsBeats s;
    s.bar = barFromZero + 1;
    const double whole = std::floor (beatInBar);
    // Rounds to the nearest sixteenth, so from 0.875 of a beat upwards the result is 4, which is
    // no sixteenth of this beat and has to carry into the next one.
    const int sixteenth = (int) std::round ((beatInBar - whole) * 4.0);
    if (sixteenth > 3)
    {
        // One is for the one-based count and one for the carry. In a bar of four, beat 3.9 of bar
        // 0 has whole 3 and sixteenth 4, so the beat becomes 5 and the test below turns it into
        // bar 2, beat 1.
        s.beat = (int) whole + 2;
        s.sixteenth = 0;
        // The last sixteenth of a bar rounds to the next bar's downbeat: a
        // fifth beat of a bar of four is no place in the session.
        if (beatsPerBar > 0 && s.beat > beatsPerBar)
        {
            ++s.bar;
            s.beat = 1;
        }
    }
    else
    {
        s.beat = (int) whole + 1;
        s.sixteenth = sixteenth;
    }
    return s;
}

void ZorviEngine::play()
{
    ZORVI_TRACE();
    auto* edit = getEdit();
    if (edit == nullptr)
    {
        ZORVI_LOG ("ZorviEngine: play() - Edit is null");
        return;
    }
    daw::getTransport (*edit).play (false);
    ZORVI_LOG ("End");
}

// Stops the transport but keeps the playhead: the position is read before the stop and written
// back after it, so a stop that moves the playhead has no lasting effect.
void ZorviEngine::pause()
{
    ZORVI_TRACE();
    auto* edit = getEdit();
    if (edit == nullptr)
        return;
    auto& t = daw::getTransport (*edit);
    const auto pos = t.getPosition();
    t.stop (false, false, true);
    t.setPosition (pos);
}

// Makes the same stop call as pause but does not restore the position, so the playhead stays where
// the transport leaves it.
void ZorviEngine::stop()
{
    ZORVI_TRACE();
    if (auto* edit = getEdit())
        daw::getTransport (*edit).stop (false, false, true);
}

// Returns nothing, so a recording that did not start shows up only in the log.
// startRecordingInFolder is the variant that reports the outcome to its caller.
void ZorviEngine::record()
{
    ZORVI_TRACE();
    const auto prefix = zorvi::methodPrefix ("record");
    auto* edit = getEdit();
    if (edit == nullptr)
        return;
    auto& t = daw::getTransport (*edit);
    ZORVI_LOG (prefix << "Before record() call - isPlaying: " << zorvi::boolText (t.isPlaying())
                      << ", isRecording: " << zorvi::boolText (t.isRecording()));
    t.record (false, true);
    ZORVI_LOG (prefix << "After record() call - isPlaying: " << zorvi::boolText (t.isPlaying())
                      << ", isRecording: " << zorvi::boolText (t.isRecording()));
    if (! t.isPlaying())
        ZORVI_LOG (prefix << "WARNING: Transport is not playing after record() call!");
    if (! t.isRecording())
        ZORVI_LOG (prefix << "WARNING: Transport is not recording after record() call!");
}

// Returns true when a recording is running at the end, including one that was already running when
// the call came.
bool ZorviEngine::startRecordingInFolder (const char* folder)
{
    ZORVI_TRACE();
    const auto prefix = zorvi::methodPrefix ("startRecordingInFolder");
    auto* edit = getEdit();
    if (edit == nullptr)
    {
        ZORVI_LOG (prefix << "Edit is null");
        return false;
    }
    const auto path = zorvi::textOf (folder);
    // A relative path is refused because juce::File expects an absolute one. The message logs the
    // caller's text, so an empty folder shows as an empty pair of quotes.
    if (path.isEmpty() || ! juce::File::isAbsolutePath (path))
    {
        ZORVI_LOG (prefix << "Refused: the folder is no absolute path: '" << zorvi::loggable (folder) << "'");
        return false;
    }
    auto& t = daw::getTransport (*edit);
    // Tested before the folder is set, so a recording in progress keeps the folder it was started
    // with and the new one is ignored.
    if (t.isRecording())
        return true;
    // The folder has to be in place before record() starts the takes.
    t.setRecordingFolder (juce::File (path));
    if (const auto started = t.record (false, true); started.failed())
    {
        ZORVI_LOG (prefix << "Refused: " << started.getErrorMessage());
        return false;
    }
    // Asks the transport instead of assuming success, so a start that reports no error but leaves
    // it not recording still returns false.
    return t.isRecording();
}

// Lists the takes the playback context kept from the last recording as a JSON array. Without an
// edit or a context the array is empty, so the caller can parse the result in every case.
std::string ZorviEngine::getLastRecordingTakes()
{
    ordered_json takes = ordered_json::array();
    auto* edit = getEdit();
    auto* ctx = edit != nullptr ? daw::getCurrentPlaybackContext (*edit) : nullptr;
    if (ctx == nullptr)
        return zorvi::writeJson (takes);
    const double rate = ctx->getSampleRate();
    for (const auto& take : ctx->getLastTakes())
    {
        ordered_json j;
        j["track_id"] = take.track.toString().toStdString();
        j["kind"] = take.isAudio ? "audio" : "midi";
        // An invalid clip ID is written as an empty string, and so is an unset file below, so the
        // keys are present for each take.
        j["clip_id"] = take.clip.isValid() ? take.clip.toString().toStdString() : std::string();
        j["file"] = take.file == juce::File() ? std::string() : take.file.getFullPathName().toStdString();
        j["dropped_frames"] = take.droppedFrames;
        // Frames are turned into seconds at the context's sample rate: 4410 dropped frames at
        // 44100 Hz give 0.1. A rate of zero gives 0.0 instead of a division by zero.
        j["dropped_seconds"] = rate > 0.0 ? (double) take.droppedFrames / rate : 0.0;
        j["problem"] = take.problem.toStdString();
        takes.push_back (std::move (j));
    }
    return zorvi::writeJson (takes);
}

// Returns the peaks of a running audio take from a given index on, so a caller that polls can ask
// for just the part it lacks. Without an edit, a context, a valid ID or an active take the result
// is an empty object.
std::string ZorviEngine::getRecordingPeaks (const char* trackId, int fromIndex)
{
    auto* edit = getEdit();
    auto* ctx = edit != nullptr ? daw::getCurrentPlaybackContext (*edit) : nullptr;
    if (ctx == nullptr || zorvi::isEmptyText (trackId))
        return "{}";
    const auto id = daw::EditItemID::fromString (zorvi::textOf (trackId));
    if (! id.isValid())
        return "{}";
    const auto takes = ctx->getActiveAudioTakes (id);
    if (takes.empty())
        return "{}";
    // When the track has several active takes, the first one stands for the track.
    const auto* take = takes.front();
    // Clamped before the cast, since a negative int would become a huge size_t. The clamped value
    // is sent back as from_index, so a request for -5 is answered with 0.
    const auto from = (size_t) std::max (0, fromIndex);
    const auto peaks = take->getPeaks (from);
    ordered_json j;
    j["channels"] = take->getNumChannels();
    // Lets the caller place a peak in time: 48000 frames a second at 480 frames per peak make 100
    // peaks a second.
    j["peaks_per_second"] = take->getSampleRate() / take->getFramesPerPeak();
    const auto first = take->getFirstSample();
    // A negative first sample means there is no start to convert yet, so the current playback
    // position is given in its place.
    j["start_time"] = first < 0 ? ctx->getPosition().inSeconds() : daw::sampleToSeconds (first, take->getSampleRate());
    j["from_index"] = (int) from;
    ordered_json channels = ordered_json::array();
    for (const auto& p : peaks)
    {
        ordered_json values = ordered_json::array();
        for (auto v : p)
            values.push_back (v);
        channels.push_back (std::move (values));
    }
    j["peaks"] = std::move (channels);
    return zorvi::writeJson (j, 4);
}

bool ZorviEngine::isPlaying()
{
    auto* edit = getEdit();
    return edit != nullptr && daw::getTransport (*edit).isPlaying();
}

// Gives the playhead in seconds, or zero without an edit. It asks the transport, while
// currentBarsBeats and progress ask the playback context, so the read-outs can differ for a moment
// after a seek.
float ZorviEngine::currentTime()
{
    auto* edit = getEdit();
    if (edit == nullptr)
        return 0.0f;
    // The transport's playhead: a seek the audio thread has not taken yet
    // is where it is. Without a playback context (background mode) the
    // read-outs are neutral.
    if (daw::getCurrentPlaybackContext (*edit) == nullptr)
        return 0.0f;
    return (float) daw::getTransport (*edit).getPosition().inSeconds();
}

// Without an edit or a playback context the default place is written, so the three keys are
// present in any case.
std::string ZorviEngine::currentBarsBeats()
{
    ShownBarsBeats s;
    if (auto* edit = getEdit())
        if (auto* ctx = daw::getCurrentPlaybackContext (*edit))
        {
            const auto& tempo = edit->getTempoSequence();
            const auto bb = tempo.toBarsAndBeats (ctx->getPosition());
            // The beats per bar come from the time signature at the playhead, so the carry into
            // the next bar is right after a change of meter too.
            s = toShownBarsBeats (bb.bars, bb.beats, tempo.getTimeSigAt (ctx->getPosition()).getNumerator());
        }
    ordered_json j;
    j["bars"] = s.bar;
    j["beats"] = s.beat;
    j["sixteenths"] = s.sixteenth;
    return zorvi::writeJson (j);
}

// Gives the playhead's place inside the loop range as a fraction. With a loop from 4 s to 12 s, a
// playhead at 6 s gives 2 / 8 = 0.25. It does not look at whether looping is switched on.
float ZorviEngine::progress()
{
    auto* edit = getEdit();
    if (edit == nullptr)
        return 0.0f;
    auto* ctx = daw::getCurrentPlaybackContext (*edit);
    if (ctx == nullptr)
        return 0.0f;
    const auto loop = daw::getTransport (*edit).getLoopRange();
    const double start = loop.getStart().inSeconds(), end = loop.getEnd().inSeconds();
    const double length = end - start;
    // An empty range would otherwise lead to a division by zero below.
    if (length <= 0.0)
        return 0.0f;
    const double pos = ctx->getPosition().inSeconds();
    // Both ends count as inside, so a playhead exactly on the loop end gives 1. Beyond either end
    // the result drops to 0 and is not held at 1.
    if (pos < start || pos > end)
        return 0.0f;
    return (float) ((pos - start) / length);
}

bool ZorviEngine::isCountInEnabled()
{
    ZORVI_TRACE();
    return getCountInNumBeats() != 0;
}

int ZorviEngine::getCountInNumBeats()
{
    ZORVI_TRACE();
    auto* edit = getEdit();
    return edit != nullptr ? edit->getNumCountInBeats() : 0;
}

// Lists the count-in choices with their length in beats, worked out from the first time signature
// of the edit. In 3/4 oneBar has 3 beats and twoBar has 6.
std::string ZorviEngine::getCountInModes()
{
    ZORVI_TRACE();
    auto* edit = getEdit();
    if (edit == nullptr)
        return "[]";
    // Four beats stand in when the edit has no time signature or its numerator is below one.
    int n = 4;
    if (auto* ts = edit->getTempoSequence().getTimeSig (0))
        if (ts->getNumerator() >= 1)
            n = ts->getNumerator();

    ordered_json modes = ordered_json::array();
    auto add = [&] (int mode, const char* name, int beats) {
        ordered_json m;
        m["mode"] = mode;
        m["name"] = name;
        m["beats"] = beats;
        modes.push_back (m);
    };
    // The entries run from shortest to longest, which is not the order of their mode numbers. A
    // caller has to pass on the mode field and not the entry's index.
    add (0, "none", 0);
    add (4, "oneBeat", 1);
    add (3, "twoBeat", 2);
    add (1, "oneBar", n);
    add (2, "twoBar", 2 * n);
    return zorvi::writeJson (modes);
}

// Expects one of the mode numbers listed by getCountInModes, as the value is cast to the edit's
// enum as it is.
void ZorviEngine::setCountInMode (int mode)
{
    ZORVI_TRACE();
    if (auto* edit = getEdit())
        edit->setCountInMode ((daw::Edit::CountIn) mode);
}

void ZorviEngine::setPlaybackStartMarker (float seconds)
{
    ZORVI_TRACE();
    auto* edit = getEdit();
    if (edit == nullptr)
    {
        ZORVI_LOG ("ZorviEngine: setPlaybackStartMarker() - Edit is null");
        return;
    }
    auto& t = daw::getTransport (*edit);
    // Writes when the value differs or when the property is not stored yet. The second case
    // matters for a marker equal to the default: it compares as equal but would otherwise not be
    // in the state.
    if (! t.state.hasProperty ("startPosition") || (double) t.startPosition.get() != (double) seconds)
        t.startPosition = (double) seconds;
    ZORVI_LOG ("Set playback start marker to: " << seconds << " seconds");
}

float ZorviEngine::getPlaybackStartMarker()
{
    auto* edit = getEdit();
    if (edit == nullptr)
    {
        ZORVI_LOG ("ZorviEngine: getPlaybackStartMarker() - Edit is null");
        return 0.0f;
    }
    return (float) daw::getTransport (*edit).startPosition.get();
}

// Gives the bars and beats as the tempo sequence counts them, without the added one of
// currentBarsBeats. setLoopEdge takes the same counting, so a value read here can be passed back.
std::string ZorviEngine::getLoopMarkerPositions()
{
    auto* edit = getEdit();
    if (edit == nullptr)
    {
        ZORVI_LOG ("ZorviEngine: getLoopMarkerPositions() - Edit is null");
        return "{}";
    }
    const auto loop = daw::getTransport (*edit).getLoopRange();
    auto& ts = edit->getTempoSequence();
    const auto s = ts.toBarsAndBeats (loop.getStart());
    const auto e = ts.toBarsAndBeats (loop.getEnd());
    ordered_json j;
    // ordered_json keeps the order of insertion, so loop_end comes first in the text.
    j["loop_end"]["bars"] = e.bars;
    j["loop_end"]["beats"] = e.beats;
    j["loop_start"]["bars"] = s.bars;
    j["loop_start"]["beats"] = s.beats;
    return zorvi::writeJson (j);
}

namespace
{
// Moves one end of the loop to a bars-and-beats position; refused when the
// range would be empty or inverted, which would break progress, the
// timeline and rendering.
bool setLoopEdge (daw::Edit* edit, bool start, int bars, int beats, const char* method)
{
    const auto prefix = zorvi::methodPrefix (method);
    if (edit == nullptr)
    {
        ZORVI_LOG (prefix << "Edit is null");
        return false;
    }
    auto& t = daw::getTransport (*edit);
    // The position is converted to time first because the loop range is held in time and the
    // comparison below needs both ends in one unit.
    const auto time = edit->getTempoSequence().toTime (daw::BarsAndBeats { bars, (double) beats });
    const auto loop = t.getLoopRange();
    // The comparison is strict, so equal ends are refused: with a loop from 4 s to 8 s, a new
    // start at 8 s fails.
    if (start ? ! (time < loop.getEnd()) : ! (loop.getStart() < time))
    {
        ZORVI_LOG (prefix << (start ? "Refused: loop start must be before the loop end" : "Refused: loop end must be after the loop start"));
        return false;
    }
    // The other end is taken from the range read above, so just one end moves.
    t.setLoopRange (start ? daw::TimeRange (time, loop.getEnd()) : daw::TimeRange (loop.getStart(), time));
    ZORVI_LOG (prefix << "Set loop " << (start ? "start" : "end") << " to " << bars << " bars, " << beats << " beats");
    return true;
}
} // namespace

bool ZorviEngine::setLoopMarkerStartPosition (int bars, int beats) { return setLoopEdge (getEdit(), true, bars, beats, "setLoopMarkerStartPosition"); }

// Each end is checked against the other as it stands now, so the order of two calls matters. To
// move a loop from bars 0-4 to bars 8-12 the end has to go first, since a start at bar 8 is
// refused while the end is at bar 4.
bool ZorviEngine::setLoopMarkerEndPosition (int bars, int beats) { return setLoopEdge (getEdit(), false, bars, beats, "setLoopMarkerEndPosition"); }

void ZorviEngine::toggleLooping()
{
    const auto prefix = zorvi::methodPrefix ("toggleLooping");
    auto* edit = getEdit();
    if (edit == nullptr)
    {
        ZORVI_LOG (prefix << "Edit is null");
        return;
    }
    auto& t = daw::getTransport (*edit);
    // The new state is worked out once and used for both the change and the log line, so the two
    // agree.
    const bool now = ! t.looping.get();
    t.setLooping (now);
    ZORVI_LOG (prefix << "Looping " << (now ? "enabled" : "disabled"));
}

bool ZorviEngine::isLoopingEnabled()
{
    const auto prefix = zorvi::methodPrefix ("isLoopingEnabled");
    auto* edit = getEdit();
    if (edit == nullptr)
    {
        ZORVI_LOG (prefix << "Edit is null");
        return false;
    }
    const bool on = daw::getTransport (*edit).looping.get();
    ZORVI_LOG (prefix << "Looping is " << (on ? "enabled" : "disabled"));
    return on;
}

void ZorviEngine::enableClickTrack (bool enable)
{
    auto* edit = getEdit();
    if (edit == nullptr)
    {
        ZORVI_LOG ("ZorviEngine: enableClickTrack() - Edit is null");
        return;
    }
    // Skips the write when the stored value is already right, but stores a first value even if it
    // equals the default.
    if (! edit->state.hasProperty ("clickTrackEnabled") || edit->clickTrackEnabled.get() != enable)
        edit->clickTrackEnabled = enable;
}

bool ZorviEngine::isEnabledClickTrack()
{
    auto* edit = getEdit();
    if (edit == nullptr)
    {
        ZORVI_LOG ("ZorviEngine: isEnabledClickTrack() - Edit is null");
        return false;
    }
    return edit->clickTrackEnabled.get();
}
