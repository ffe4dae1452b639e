/*
 * Keeps the published transport readings in step with the engine and the attached edit view model,
 * and turns commands into calls on them. Position, play state and click arrive by subscription to
 * the edit view model. Time signature, count-in and output device are read from the engine when it
 * becomes ready, the first two again when its timeline changes. Commands fetch the engine at the
 * moment of the call. The seek after a stop waits for a posted turn, which looks the edit view
 * model up again because it is held weakly.
 */
#include "TransportViewModel.h"

#include "../Utils/Log.h"

#include <algorithm>
#include <cmath>

namespace korimbale
{
namespace
{
constexpr TypeLog log ("TransportViewModel: ");

// Whole numbers are taken as they are and fractions are cut towards zero, so 2.9 gives 2. Strings,
// booleans and null count as absent, which lets the caller try another key.
std::optional<int> integerOf (const json::Json& object, const char* key)
{
    if (! object.contains (key))
        return std::nullopt;
    const auto& v = object[key];
    if (v.is_number_integer() || v.is_number_unsigned())
        return (int) v.get<std::int64_t>();
    if (v.is_number_float())
    {
        const auto d = v.get<double>();
        // The range is tested before the cast because converting a double that does not fit an int
        // is undefined.
        if (std::isfinite (d) && d > -2147483648.0 && d < 2147483648.0)
            return (int) d;
    }
    return std::nullopt;
}

// An empty string is still an answer and ends the caller's search through further keys; a value of
// another type does not.
std::optional<std::string> textOf (const json::Json& object, const char* key)
{
    if (object.contains (key) && object[key].is_string())
        return object[key].get<std::string>();
    return std::nullopt;
}
} // namespace

TransportViewModel::TransportViewModel (ZorviEngineManager* manager) : TransportViewModel (manager, Services {}) {}

TransportViewModel::TransportViewModel (ZorviEngineManager* manager, Services s) : engineManager (manager),
                                                                                   services (s)
{
    setupBindings();
}

// Null without a manager, so callers test the result. The shared pointer they hold keeps the
// engine alive until their command has finished.
std::shared_ptr<ZorviEngineBindings> TransportViewModel::engine() const
{
    return engineManager != nullptr ? engineManager->getEngineInstance() : nullptr;
}

void TransportViewModel::setEngineManager (ZorviEngineManager& manager)
{
    engineManager = &manager;
    setupBindings();
}

void TransportViewModel::setupBindings()
{
    // Built without a manager, the object follows no engine until setEngineManager runs this
    // again.
    if (engineManager == nullptr)
        return;
    auto weak = weakSelf.weak();
    // Holds a weak handle instead of this, so a signal that arrives after the object is gone does
    // nothing.
    auto refresh = [weak] {
        if (auto self = weak.lock())
        {
            (*self)->updateTimeSignature();
            (*self)->refreshCountInState();
        }
    };
    // A false report is ignored and the last readings stay. The output device is asked for here
    // but not on timeline changes.
    cancellables += engineManager->isInitialized.subscribe ([refresh, weak] (bool ready) {
        if (! ready)
            return;
        refresh();
        if (auto self = weak.lock())
            (void) (*self)->refreshOutputDevice();
    });
    // The timeline's text is not read; its change is just the cue to ask the engine again.
    cancellables += engineManager->timeline.subscribe ([refresh] (const std::string&) { refresh(); });
}

void TransportViewModel::setEditViewModel (EditViewModel& editViewModel)
{
    edit = editViewModel.weakReference();
    setupEditViewModelObserver();
}

void TransportViewModel::setupEditViewModelObserver()
{
    // The edit view model is looked up inside the posted turn, since it may have gone between the
    // attachment and that turn.
    services.scheduler.post (weakSelf.bind ([] (TransportViewModel& self) {
        auto* e = self.editViewModel();
        if (e == nullptr)
            return;
        auto weak = self.weakSelf.weak();
        // Wraps a handler so that it gets this object as its first argument and is skipped once
        // the object is gone.
        auto with = [weak] (auto fn) {
            return [weak, fn] (const auto& value) {
                if (auto alive = weak.lock())
                    fn (**alive, value);
            };
        };
        self.cancellables += e->currentTimeSubject.subscribe (with ([] (TransportViewModel& t, float v) {
            t.currentTime = v;
            t.followSignatureAtPlayhead();
        }));
        self.cancellables += e->isPlaying.subscribe (with ([] (TransportViewModel& t, bool v) { t.isPlaying = v; }));
        self.cancellables += e->currentBarsSubject.subscribe (with ([] (TransportViewModel& t, std::int64_t v) {
            t.currentBar = (int) std::max<std::int64_t> (v, 1);
        }));
        // With a limit of 3, a reported 4 shows as 3 and a 0 as 1. The floor of 1 is applied last,
        // so it holds even for a limit of 0. The shown text supplies the limit only when the edit
        // view model is gone.
        self.cancellables += e->currentBeatsSubject.subscribe (with ([] (TransportViewModel& t, std::int64_t v) {
            // The beats of the bar the playhead is in, whichever time signature holds there.
            std::int64_t limit = parseBeatsPerBar (t.timeSignature);
            if (auto* edit = t.editViewModel())
            {
                const auto map = edit->timeMap();
                limit = map.beatsPerBarAt (map.beatsAt (edit->currentTimeSubject.get()));
            }
            t.currentBeat = (int) std::max<std::int64_t> (std::min (v, limit), 1);
        }));
        self.cancellables += e->currentSixteenthsSubject.subscribe (with ([] (TransportViewModel& t, std::int64_t v) {
            t.currentSixteenths = (int) std::max<std::int64_t> (v, 0);
        }));
        self.cancellables += e->isEnabledClickTrack.subscribe (with ([] (TransportViewModel& t, bool v) { t.isClickTrackEnabled = v; }));
    }));
}

// An object with numerator 3 and denominator 4 becomes "3/4". A plain "6/8" is not a JSON object
// and passes through unchanged, while text without a slash gives "4/4".
std::string TransportViewModel::timeSignatureText (const std::string& answer)
{
    // With exceptions switched off, bad JSON yields a discarded value that fails the object test
    // instead of throwing.
    const auto parsed = json::Json::parse (answer, nullptr, false);
    if (parsed.is_object())
    {
        const auto isInteger = [&] (const char* key) {
            return parsed.contains (key) && (parsed[key].is_number_integer() || parsed[key].is_number_unsigned());
        };
        if (isInteger ("numerator") && isInteger ("denominator"))
            return std::to_string (parsed["numerator"].get<std::int64_t>()) + "/" + std::to_string (parsed["denominator"].get<std::int64_t>());
    }
    return answer.find ('/') != std::string::npos ? answer : std::string ("4/4");
}

void TransportViewModel::followSignatureAtPlayhead()
{
    // The engine answers (and sets) the signature at the playhead: with more
    // than one in the session, the shown one follows the playhead between reads.
    auto* e = editViewModel();
    if (e == nullptr || e->musicalTime->hasOneSignature())
        return;
    // The map is looked up by beats, so the playhead's seconds are converted first.
    const auto& sig = e->musicalTime->signatureAt (e->musicalTime->beatsAt (e->currentTimeSubject.get()));
    const auto text = std::to_string (sig.numerator) + "/" + std::to_string (sig.denominator);
    // This runs for each playhead report, so the text is written only when it differs.
    if (text != timeSignature.get())
        timeSignature = text;
}

// No answer leaves the shown signature as it was; the "4/4" fallback applies only to an answer
// that holds no signature.
void TransportViewModel::updateTimeSignature()
{
    auto bridge = engine();
    if (bridge == nullptr)
        return;
    const auto answer = bridge->getTimeSignature();
    if (! answer)
        return;
    timeSignature = timeSignatureText (*answer);
}

// Splits at slashes and wants exactly two non-empty pieces: "3/4" gives 3, a lone "3" gives 4. The
// second piece is not examined, so "7/x" gives 7.
int TransportViewModel::parseBeatsPerBar (const std::string& text)
{
    std::vector<std::string> pieces;
    std::string current;
    // The added slash closes the last piece, which would otherwise never be pushed.
    for (char c : text + "/")
    {
        if (c == '/')
        {
            if (! current.empty())
                pieces.push_back (current);
            current.clear();
        }
        else
            current += c;
    }
    if (pieces.size() != 2)
        return 4;
    const auto& first = pieces[0];
    std::size_t start = (first[0] == '-' || first[0] == '+') ? 1 : 0;
    // Nine digits at most keep the value within an int, so stoi cannot throw for range. A sign
    // with nothing after it also falls back to 4.
    if (start == first.size() || first.size() - start > 9)
        return 4;
    // Checked by hand because stoi would skip leading spaces and stop quietly at a trailing
    // letter.
    for (auto i = start; i < first.size(); ++i)
        if (first[i] < '0' || first[i] > '9')
            return 4;
    return std::stoi (first);
}

// Accepts several key names for the same value, tried in a fixed order. Anything but a JSON array
// gives an empty list, and one bad entry does not spoil the others.
std::vector<CountInModeInfo> TransportViewModel::parseCountInModes (const std::optional<std::string>& document)
{
    std::vector<CountInModeInfo> modes;
    if (! document)
        return modes;
    const auto parsed = json::Json::parse (*document, nullptr, false);
    if (! parsed.is_array())
        return modes;
    for (const auto& entry : parsed)
    {
        if (! entry.is_object())
            continue;
        auto mode = integerOf (entry, "mode");
        if (! mode)
            mode = integerOf (entry, "id");
        if (! mode)
            continue;
        auto name = textOf (entry, "name");
        if (! name)
            name = textOf (entry, "names");
        if (! name)
            name = textOf (entry, "label");
        auto beats = integerOf (entry, "numBeats");
        if (! beats)
            beats = integerOf (entry, "beats");
        // An entry without a beat count gets 0 and so sorts ahead of those with a positive one.
        modes.push_back ({ *mode, name.value_or ("Mode"), beats.value_or (0) });
    }
    // Entries of 8 beats "A", 4 beats "b" and 4 beats "a" come out as a, b, A. Names that differ
    // only in case keep the document's order.
    std::stable_sort (modes.begin(), modes.end(), [] (const CountInModeInfo& a, const CountInModeInfo& b) {
        if (a.numBeats != b.numBeats)
            return a.numBeats < b.numBeats;
        return utf8 (a.name).compareIgnoreCase (utf8 (b.name)) < 0;
    });
    return modes;
}

// The engine is read during the call, but the three values are published together in a posted turn
// from copies.
void TransportViewModel::refreshCountInState()
{
    auto bridge = engine();
    if (bridge == nullptr)
        return;
    const bool enabled = bridge->isCountInEnabled();
    const int beats = bridge->getCountInNumBeats();
    auto modes = parseCountInModes (bridge->getCountInModes());
    services.scheduler.post (weakSelf.bind ([enabled, beats, modes] (TransportViewModel& self) {
        self.isCountInEnabled = enabled;
        self.countInNumBeats = beats;
        self.countInModes = modes;
    }));
}

void TransportViewModel::setCountInMode (int mode)
{
    auto bridge = engine();
    if (bridge == nullptr)
        return;
    bridge->setCountInMode (mode);
    // Reads the state back, so what is shown is what the engine holds and not what was asked for.
    refreshCountInState();
    log ("Count-in mode set to " + juce::String (mode));
}

// Without an engine this also returns false but leaves outputProblem alone, which is why play
// tests for the engine first.
bool TransportViewModel::refreshOutputDevice()
{
    auto bridge = engine();
    if (bridge == nullptr)
        return false;
    const auto device = bridge->getAudioOutputDevice();
    // A device name made of blanks counts as no device.
    const bool hasDevice = device.has_value() && ! juce::String (utf8 (*device)).trim().isEmpty();
    const std::string problem = hasDevice ? "" : noOutputDeviceText;
    // Play asks on each press, so the text is published and logged only when it changes.
    if (problem != outputProblem.get())
    {
        outputProblem = problem;
        log (hasDevice ? juce::String ("Audio output device: ") + utf8 (*device) : juce::String ("No audio output device; play does nothing until one is open"));
    }
    return hasDevice;
}

void TransportViewModel::play()
{
    // Without an output device the engine plays nothing and the clock stands
    // still: the button must not say it plays.
    if (engine() != nullptr && ! refreshOutputDevice())
    {
        isPlaying = false;
        return;
    }
    float startPosition = 0.0f;
    if (auto* e = editViewModel())
    {
        // Read before playback starts, so the event carries the place it started from.
        startPosition = e->transport().currentTime();
        e->play();
        isPlaying = true;
        log ("Play pressed (delegated to EditViewModel)");
    }
    else
    {
        auto bridge = engine();
        if (bridge == nullptr)
            return;
        startPosition = bridge->currentTime();
        bridge->play();
        isPlaying = true;
        log ("Play pressed");
    }
    services.analytics.track ("playback_started", { { "start_position_seconds", (double) startPosition }, { "method", "button" } });
}

void TransportViewModel::stop (std::optional<float> seekTo)
{
    auto bridge = engine();
    if (bridge == nullptr)
        return;
    // Taken before the stop and the later seek, so the event reports where playback was left and
    // not where the playhead went.
    const float stoppedAt = bridge->currentTime();
    bridge->stop();
    isPlaying = false;
    services.scheduler.post (weakSelf.bind ([seekTo, stoppedAt] (TransportViewModel& self) {
        auto* e = self.editViewModel();
        float position = 0.0f;
        // With the start marker at 8, a stop without a time seeks to 8. A stop with 12 moves
        // cursor and marker to 12 and then seeks there.
        if (! seekTo)
            position = e != nullptr ? e->startMarker.get() : 0.0f;
        else
        {
            position = *seekTo;
            if (e != nullptr)
            {
                e->cursorTime = *seekTo;
                e->setStartMarker (*seekTo);
            }
        }
        if (e != nullptr)
            e->seekTo (position);
        self.services.analytics.track ("playback_stopped", { { "stop_position_seconds", (double) stoppedAt } });
    }));
    log ("Stop pressed");
}

// The published flag is not set here; it follows when the edit view model's stream reports the
// change.
void TransportViewModel::toggleClickTrack()
{
    auto bridge = engine();
    if (bridge == nullptr)
        return;
    const bool enable = ! isClickTrackEnabled.get();
    bridge->enableClickTrack (enable);
    log (juce::String ("Click track toggled to ") + (enable ? "true" : "false"));
}

void TransportViewModel::setTimeSignature (int numerator, int denominator)
{
    auto bridge = engine();
    if (bridge == nullptr)
        return;
    const auto text = std::to_string (numerator) + "/" + std::to_string (denominator);
    // The shown text changes only if the engine accepts the signature; a refusal is logged and the
    // old text stays.
    if (bridge->setTimeSignature (numerator, denominator))
    {
        // The bars that follow change with it.
        if (auto* e = editViewModel())
            e->refreshMusicalTime();
        timeSignature = text;
        log ("Time signature set to " + utf8 (text));
    }
    else
        log ("Failed to set time signature to " + utf8 (text));
}

// Recording is not part of the transport view model, so its changes need a connection of their own
// into the same signal. Both arguments are kept by reference and must outlive this object.
TransportViewModelControls::TransportViewModelControls (TransportViewModel& transport, EditViewModel& editViewModel)
    : t (transport),
      recording (editViewModel)
{
    transportChanged = t.changed.connect ([this] { changed.emit(); });
    recordingChanged = editViewModel.isRecording.onChange ([this] (bool) { changed.emit(); });
}

} // namespace korimbale
