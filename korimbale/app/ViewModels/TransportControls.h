#pragma once

#include "EditViewModel.h"

#include <optional>
#include <string>
#include <vector>

namespace korimbale
{

/** One count-in mode the engine offers. */
struct CountInModeInfo
{
    int mode = 0;
    std::string name;
    int numBeats = 0;
    bool operator== (const CountInModeInfo&) const = default;
};

/** What the transport row reads and commands: the transport's state and
    its commands, as the session window's transport view model offers them.
    `changed` is told after any of the readings changed. */
class TransportControls
{
public:
    virtual ~TransportControls() = default;

    Signal<> changed;

    virtual bool isPlaying() const = 0;
    virtual float currentTime() const = 0;
    /** Bar and beat from 1, the sixteenth within the beat from 0. */
    virtual std::int64_t currentBar() const = 0;
    virtual std::int64_t currentBeat() const = 0;
    virtual std::int64_t currentSixteenths() const = 0;
    virtual std::string timeSignature() const = 0;
    virtual bool isClickTrackEnabled() const = 0;
    virtual bool isCountInEnabled() const = 0;
    virtual int countInNumBeats() const = 0;
    virtual std::vector<CountInModeInfo> countInModes() const = 0;
    /** Why pressing play gives no sound (no output device), or nothing. */
    virtual std::string outputProblem() const { return {}; }
    /** Asks the engine again, after a device change. */
    virtual void refreshOutputDevice() {}

    virtual void play() = 0;
    /** Stops; with no time the playhead returns to the start marker, with a
        time the cursor, the start marker and the playhead go there. */
    virtual void stop (std::optional<float> seekTo) = 0;
    virtual void toggleClickTrack() = 0;
    virtual bool isRecording() const = 0;
    virtual void toggleRecording() = 0;
    virtual void setTimeSignature (int numerator, int denominator) = 0;
    virtual void setCountInMode (int mode) = 0;
    virtual void refreshCountInState() = 0;
};

/** The transport of one edit view model, straight over its engine. */
class EditTransportControls final : public TransportControls
{
public:
    explicit EditTransportControls (EditViewModel& editViewModel, Scheduler& scheduler = Scheduler::shared());
    ~EditTransportControls() override;

    bool isPlaying() const override { return vm.isPlaying.get(); }
    float currentTime() const override { return vm.currentTimeSubject.get(); }
    /** While playing, the engine's reports; while stopped, where the
        playhead stands, through the time signature and tempo (the engine
        reports no position then). */
    std::int64_t currentBar() const override;
    std::int64_t currentBeat() const override;
    std::int64_t currentSixteenths() const override;
    /** The engine's answer at the playhead; with more than one signature in
        the session, the one at the playhead as it moves. */
    std::string timeSignature() const override;
    bool isClickTrackEnabled() const override { return vm.isEnabledClickTrack.get(); }
    bool isCountInEnabled() const override { return countInEnabled; }
    int countInNumBeats() const override { return countInBeats; }
    std::vector<CountInModeInfo> countInModes() const override { return modes; }

    void play() override;
    void stop (std::optional<float> seekTo) override;
    void toggleClickTrack() override;
    bool isRecording() const override { return vm.isRecording.get(); }
    void toggleRecording() override;
    void setTimeSignature (int numerator, int denominator) override;
    void setCountInMode (int mode) override;
    void refreshCountInState() override;

    /** Re-reads the engine's time signature ("4/4" when it gives none). */
    void refreshTimeSignature();
    /** The session's tempo and time-signature changes (the published tempo when there is one). */
    MusicalTimeMap time() const;
    /** The engine's count-in modes document: entries without a mode are
        skipped, sorted by beats and then by name. */
    static std::vector<CountInModeInfo> parseCountInModes (const std::string& json);

private:
    std::shared_ptr<ZorviEngineBindings> bridge() const;

    EditViewModel& vm;
    Scheduler& scheduler;
    std::string signature = "4/4";
    bool countInEnabled = false;
    int countInBeats = 0;
    std::vector<CountInModeInfo> modes;
    ConnectionBag connections;
    std::shared_ptr<bool> alive = std::make_shared<bool> (true);
};

} // namespace korimbale
