#pragma once

#include "EditViewModel.h"
#include "TransportControls.h"

#include <optional>
#include <string>
#include <vector>

namespace korimbale
{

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
    /** What stands between the transport and sound: empty while the engine
        has an output device, else what to start or choose. */
    Published<std::string> outputProblem { "", changed };

    /** The words of `outputProblem` when the engine has no output device. */
    static constexpr const char* noOutputDeviceText = "No audio output: start the JACK server or choose an output device in Settings > Audio";

    void setEngineManager (ZorviEngineManager& manager);
    /** Held weakly; its streams are followed from the next turn. */
    void setEditViewModel (EditViewModel& editViewModel);

    void refreshCountInState();
    void setCountInMode (int mode);
    /** Asks the engine whether it has an output device; false (with
        `outputProblem` set) when it has none. */
    bool refreshOutputDevice();
    /** Plays, unless the engine has no output device to play to: then the
        transport stays stopped and `outputProblem` says why. */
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
    void followSignatureAtPlayhead();
    EditViewModel* editViewModel() const { return edit.get(); }

    ZorviEngineManager* engineManager = nullptr;
    Services services;
    WeakRef<EditViewModel> edit;
    ConnectionBag cancellables;
    WeakSelf<TransportViewModel> weakSelf { *this };
};

/** The transport row's reading of a session window's transport view model;
    recording is the edit view model's. */
class TransportViewModelControls final : public TransportControls
{
public:
    TransportViewModelControls (TransportViewModel& transport, EditViewModel& editViewModel);

    bool isPlaying() const override { return t.isPlaying.get(); }
    float currentTime() const override { return t.currentTime.get(); }
    std::int64_t currentBar() const override { return t.currentBar.get(); }
    std::int64_t currentBeat() const override { return t.currentBeat.get(); }
    std::int64_t currentSixteenths() const override { return t.currentSixteenths.get(); }
    std::string timeSignature() const override { return t.timeSignature.get(); }
    bool isClickTrackEnabled() const override { return t.isClickTrackEnabled.get(); }
    bool isCountInEnabled() const override { return t.isCountInEnabled.get(); }
    int countInNumBeats() const override { return t.countInNumBeats.get(); }
    std::vector<CountInModeInfo> countInModes() const override { return t.countInModes.get(); }
    std::string outputProblem() const override { return t.outputProblem.get(); }
    void refreshOutputDevice() override { (void) t.refreshOutputDevice(); }

    void play() override { t.play(); }
    void stop (std::optional<float> seekTo) override { t.stop (seekTo); }
    void toggleClickTrack() override { t.toggleClickTrack(); }
    bool isRecording() const override { return recording.isRecording(); }
    void toggleRecording() override { recording.toggleRecording(); }
    void setTimeSignature (int numerator, int denominator) override { t.setTimeSignature (numerator, denominator); }
    void setCountInMode (int mode) override { t.setCountInMode (mode); }
    void refreshCountInState() override { t.refreshCountInState(); }

private:
    TransportViewModel& t;
    EditTransportControls recording;
    Connection transportChanged, recordingChanged;
};

} // namespace korimbale
