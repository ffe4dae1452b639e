/*
 * Answers what a transport row shows and carries out its commands, between the view model and the
 * engine. Changes in the view model's playback values are passed on as one `changed` signal, after
 * which a listener asks the getters again. The getters work the position out from the playhead
 * time while stopped and use the published counters while playing. Commands do nothing when there
 * is no engine. The time signature and count-in values are copies kept here, refreshed from the
 * engine after a command or, for the signature, a new timeline.
 */
#include "TransportControls.h"

#include "../Utils/Json.h"
#include "../Layout/Transport/TransportRules.h"

#include <algorithm>

namespace korimbale
{

EditTransportControls::EditTransportControls (EditViewModel& e, Scheduler& s) : vm (e),
                                                                                scheduler (s)
{
    const auto tell = [this] (const auto&) { changed.emit(); };
    connections += vm.isPlaying.onChange (tell);
    connections += vm.currentTimeSubject.onChange (tell);
    connections += vm.currentBarsSubject.onChange (tell);
    connections += vm.currentBeatsSubject.onChange (tell);
    connections += vm.currentSixteenthsSubject.onChange (tell);
    connections += vm.isEnabledClickTrack.onChange (tell);
    connections += vm.isRecording.onChange (tell);
    if (vm.engineFacade() != nullptr)
        connections += vm.engineFacade()->timeline.onChange ([this] (const auto&) { refreshTimeSignature(); });
    refreshTimeSignature();
}

EditTransportControls::~EditTransportControls() = default;

// Null without a facade or while the facade has no engine, so callers test the result each time.
std::shared_ptr<ZorviEngineBindings> EditTransportControls::bridge() const
{
    return vm.engineFacade() != nullptr ? vm.engineFacade()->getEngineInstance() : nullptr;
}

MusicalTimeMap EditTransportControls::time() const { return vm.timeMap(); }

// The cached text holds for the whole song only when the map has one signature; otherwise the
// answer follows the playhead and can change as it moves.
std::string EditTransportControls::timeSignature() const
{
    const auto& map = vm.musicalTime.get();
    if (map.hasOneSignature())
        return signature;
    const auto& sig = map.signatureAt (map.beatsAt (vm.currentTimeSubject.get()));
    return std::to_string (sig.numerator) + "/" + std::to_string (sig.denominator);
}

std::int64_t EditTransportControls::currentBar() const
{
    if (! vm.isPlaying.get())
        return TransportRules::positionAt (vm.currentTimeSubject.get(), time()).bar;
    return std::max<std::int64_t> (1, vm.currentBarsSubject.get());
}

std::int64_t EditTransportControls::currentBeat() const
{
    const auto map = time();
    if (! vm.isPlaying.get())
        return TransportRules::positionAt (vm.currentTimeSubject.get(), map).beat;
    // The bar the playhead is in, whichever time signature holds there.
    const auto perBar = map.beatsPerBarAt (map.beatsAt (vm.currentTimeSubject.get()));
    // In a bar of 3 beats a counter of 0 shows as 1 and a counter of 4 as 3. The clamp needs
    // `perBar` to be at least 1.
    return std::clamp<std::int64_t> (vm.currentBeatsSubject.get(), 1, perBar);
}

std::int64_t EditTransportControls::currentSixteenths() const
{
    if (! vm.isPlaying.get())
        return TransportRules::positionAt (vm.currentTimeSubject.get(), time()).sixteenth;
    // Sixteenths count from 0, while bars and beats count from 1.
    return std::max<std::int64_t> (0, vm.currentSixteenthsSubject.get());
}

void EditTransportControls::play()
{
    if (bridge() == nullptr)
        return;
    vm.play();
    vm.isPlaying = true;
}

void EditTransportControls::stop (std::optional<float> seekTo)
{
    auto engine = bridge();
    if (engine == nullptr)
        return;
    engine->stop();
    vm.isPlaying = false;
    // Tests whether a time was given, so 0 is a real target. That time also becomes the start
    // marker, to which a later stop without one returns.
    if (seekTo)
    {
        vm.cursorTime = *seekTo;
        vm.setStartMarker (*seekTo);
        vm.seekTo (*seekTo);
    }
    else
        vm.seekTo (vm.startMarker.get());
}

void EditTransportControls::toggleClickTrack()
{
    if (auto engine = bridge())
    {
        engine->enableClickTrack (! vm.isEnabledClickTrack.get());
        // The engine tells the new state through its click callback; ask too,
        // so the row follows an engine without one.
        vm.isEnabledClickTrack = engine->isEnabledClickTrack();
    }
}

void EditTransportControls::toggleRecording() { vm.toggleRecording(); }

void EditTransportControls::refreshTimeSignature()
{
    auto engine = bridge();
    // Stays the answer when the engine is absent, gives no text, or gives JSON without both
    // numbers.
    std::string next = "4/4";
    if (engine != nullptr)
        if (const auto text = engine->getTimeSignature())
            if (const auto doc = json::parse (*text); doc && doc->is_object())
            {
                const auto n = doc->find ("numerator"), d = doc->find ("denominator");
                // Fractions are cut off: 6.0 and 8.0 become "6/8".
                if (n != doc->end() && d != doc->end() && n->is_number() && d->is_number())
                    next = std::to_string ((int) n->get<double>()) + "/" + std::to_string ((int) d->get<double>());
            }
    if (next != signature)
    {
        signature = next;
        changed.emit();
    }
}

void EditTransportControls::setTimeSignature (int numerator, int denominator)
{
    auto engine = bridge();
    if (engine == nullptr)
        return;
    if (engine->setTimeSignature (numerator, denominator))
    {
        // Stored only once the engine accepts, and before `changed`, so listeners read the new
        // text.
        signature = std::to_string (numerator) + "/" + std::to_string (denominator);
        vm.refreshMusicalTime();
        changed.emit();
    }
}

std::vector<CountInModeInfo> EditTransportControls::parseCountInModes (const std::string& text)
{
    std::vector<CountInModeInfo> list;
    const auto doc = json::parse (text);
    if (! doc || ! doc->is_array())
        return list;
    for (const auto& item : *doc)
    {
        if (! item.is_object())
            continue;
        // The first key holding a number wins; a key of another type is passed over for the next.
        const auto number = [&item] (std::initializer_list<const char*> keys) -> std::optional<int> {
            for (const auto* key : keys)
                if (auto it = item.find (key); it != item.end() && it->is_number() && ! it->is_boolean())
                    return (int) it->get<double>();
            return std::nullopt;
        };
        const auto mode = number ({ "mode", "id" });
        // Without a number there is nothing to hand to `setCountInMode`, so the entry is dropped.
        if (! mode)
            continue;
        std::string name = "Mode";
        for (const auto* key : { "name", "label" })
            if (auto it = item.find (key); it != item.end() && it->is_string())
            {
                name = it->get<std::string>();
                break;
            }
        list.push_back ({ *mode, name, number ({ "numBeats", "beats" }).value_or (0) });
    }
    // Fewest beats first, then by name: (2, "B"), (0, "Off"), (2, "A") becomes Off, A, B. Full
    // ties keep the engine's order.
    std::stable_sort (list.begin(), list.end(), [] (const auto& a, const auto& b) {
        return a.numBeats != b.numBeats ? a.numBeats < b.numBeats : a.name < b.name;
    });
    return list;
}

void EditTransportControls::setCountInMode (int mode)
{
    if (auto engine = bridge())
    {
        engine->setCountInMode (mode);
        refreshCountInState();
    }
}

void EditTransportControls::refreshCountInState()
{
    auto engine = bridge();
    if (engine == nullptr)
        return;
    const bool enabled = engine->isCountInEnabled();
    const int beats = engine->getCountInNumBeats();
    const auto list = parseCountInModes (engine->getCountInModes().value_or ("[]"));
    // The engine is read now, but the members change only when the posted task runs. This object
    // may be gone by then, so the weak pointer is checked before any member is touched. That check
    // suffices only if the destructor cannot run during the task.
    scheduler.post ([this, alive = std::weak_ptr<bool> (alive), enabled, beats, list] {
        if (alive.expired())
            return;
        countInEnabled = enabled;
        countInBeats = beats;
        modes = list;
        changed.emit();
    });
}

} // namespace korimbale
