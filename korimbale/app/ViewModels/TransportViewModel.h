#pragma once

#include "EditViewModel.h"

#include <optional>
#include <string>
#include <vector>

namespace korimbale
{

/** One entry of the count-in menu. */
struct CountInModeInfo
{
    int mode = 0;
    std::string name;
    int numBeats = 0;
    bool operator== (const CountInModeInfo&) const = default;
};

/** The transport of one session window: whether it plays, the playhead,
    the bars/beats position, click, time signature and count-in, and the
    commands behind them. Playback start and the seek after a stop go
    through the edit view model once one is attached; the engine is reached
    afresh for every command and a command without it does nothing. */
class TransportViewModel
{
public:
    struct Services
    {
        Scheduler& scheduler = Scheduler::shared();
        Analytics& analytics = Analytics::shared();
    };

    explicit TransportViewModel (ZorviEngineManager* engineManager = nullptr);
    TransportViewModel (ZorviEngineManager* engineManager, Services services);

    TransportViewModel (const TransportViewModel&) = delete;
    TransportViewModel& operator= (const TransportViewModel&) = delete;

    Signal<> changed;

    Published<bool> isPlaying { false, changed };
    Published<float> currentTime { 0.0f, changed };
    Published<bool> isClickTrackEnabled { false, changed };
    Published<int> currentBar { 1, changed };
    Published<int> currentBeat { 1, changed };
    Published<int> currentSixteenths { 0, changed };
    Published<std::string> timeSignature { "4/4", changed };
    Published<std::vector<CountInModeInfo>> countInModes { {}, changed };
    Published<bool> isCountInEnabled { false, changed };
    Published<int> countInNumBeats { 0, changed };

    void setEngineManager (ZorviEngineManager& manager);
    /** Held weakly; its streams are followed from the next turn. */
    void setEditViewModel (EditViewModel& editViewModel);

    void refreshCountInState();
    void setCountInMode (int mode);
    void play();
    /** Stops; the playhead goes to `seekTo` (cursor and start marker with it)
        or, without one, back to the start marker, on the next turn. */
    void stop (std::optional<float> seekTo = std::nullopt);
    void toggleClickTrack();
    void setTimeSignature (int numerator, int denominator);

    /** The numerator of "n/d" texts; 4 for anything else. */
    static int parseBeatsPerBar (const std::string& text);
    /** The count-in list of the engine's document, ordered by beats then name. */
    static std::vector<CountInModeInfo> parseCountInModes (const std::optional<std::string>& document);
    /** The time-signature text of the engine's answer. */
    static std::string timeSignatureText (const std::string& answer);

private:
    std::shared_ptr<ZorviEngineBindings> engine() const;
    void setupBindings();
    void setupEditViewModelObserver();
    void updateTimeSignature();
    EditViewModel* editViewModel() const { return edit.get(); }

    ZorviEngineManager* engineManager = nullptr;
    Services services;
    WeakRef<EditViewModel> edit;
    ConnectionBag cancellables;
    WeakSelf<TransportViewModel> weakSelf { *this };
};

} // namespace korimbale
