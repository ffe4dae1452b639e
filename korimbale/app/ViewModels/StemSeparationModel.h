#pragma once

#include "../Platform/Analytics.h"
#include "../Platform/PlatformPaths.h"
#include "../Services/Dialogs.h"
#include "../Services/StemSplitService.h"
#include "EditViewModel.h"

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace korimbale
{

/** The stems a person can keep, in the order of the sheet's rows. */
enum class StemType
{
    vocals,
    drums,
    bass,
    others
};

struct StemTypeInfo
{
    /** The row's label. */
    const char* rawValue;
    /** The row's symbol. */
    const char* icon;
    /** The symbol's tint, sRGB. */
    float red, green, blue;
    /** The group of the backend's answer that the row keeps. */
    const char* stemGroupName;
};

inline constexpr std::array<StemType, 4> allStemTypes { StemType::vocals, StemType::drums, StemType::bass, StemType::others };
const StemTypeInfo& infoOf (StemType type);
/** The type of a row label, exactly; none for any other text. */
std::optional<StemType> stemTypeFromRawValue (const std::string& rawValue);

/** What the stem-separation sheet shows and does for one clip: the stems to
    keep, and a separation that uploads the clip's file, downloads every
    chosen stem under a temporary name and checks it before any track is
    made, then places them all on new tracks where the clip sounds, as one
    undo step. A stem that fails leaves nothing behind and is named in the
    alert. Cancel stops the run and places nothing; closing the sheet leaves
    the run going, and its tracks and alerts still come. A clip with no
    audio to send (a MIDI clip, an audio clip whose file is not found) is
    refused at once, the alert saying why. */
class StemSeparationModel
{
public:
    struct Services
    {
        StemSplitService& stems = StemSplitService::shared();
        Analytics& analytics = Analytics::shared();
        const PlatformPaths& paths = PlatformPaths::shared();
        Scheduler& scheduler = Scheduler::shared();
        /** Runs blocking work off the message thread; none: the assistant's workers. */
        std::function<void (std::function<void()>)> runInBackground;
        /** Told on the message thread when a separation has ended, whatever
            its outcome (cancelled included). */
        std::function<void()> onRunEnded;
    };

    StemSeparationModel (EditViewModel& editViewModel, AudioClip clip, std::shared_ptr<Dialogs> dialogs, Services services);
    ~StemSeparationModel();

    /** Told after every change of the state below. */
    Signal<> changed;
    /** The sheet closes (set by whoever shows it). */
    std::function<void()> onClose;

    const std::set<StemType>& selectedStems() const noexcept { return selected; }
    bool isSelected (StemType type) const { return selected.count (type) > 0; }
    bool isProcessing() const noexcept { return processing; }
    bool isHighQuality() const noexcept { return highQuality; }
    bool canSeparate() const { return ! selected.empty() && ! processing; }
    /** The progress text: the service's status, else "Processing...". */
    std::string statusText() const;
    const AudioClip& clip() const noexcept { return target; }

    void toggle (StemType type);
    /** Separate: starts one separation. */
    void performStemSeparation();
    /** Cancel: stops the running separation (no request after it, nothing
        placed, its downloads removed) and closes the sheet. */
    void cancel();
    /** The close button: closes the sheet and leaves the run going. */
    void close();

    //==============================================================================
    // The sheet's rules, plain functions for their tests.

    /** The clip's audio file, the first that exists of: its absolute path;
        its path inside the imported-audio folder of the Documents folder; its
        name in the session's "Audio" folder; its name in that imported-audio
        folder; the file the engine plays for it. */
    static std::optional<juce::File> audioFileFor (const AudioClip& clip, const std::optional<juce::File>& sessionFile,
                                                   const std::optional<juce::File>& engineSource, const PlatformPaths& paths);
    /** The stems whose group, in lower case, a selected type keeps, in list order. */
    static std::vector<SplitStem> matching (const std::vector<SplitStem>& stems, const std::set<StemType>& selected);
    /** The session's "Audio" folder (made), else the root's "Recordings". */
    static juce::File outputFolder (const std::optional<juce::File>& sessionFile, const PlatformPaths& paths);
    /** The raw values of the selection, in row order. */
    static std::vector<std::string> rawValues (const std::set<StemType>& selected);

    /** What the sheet says of a clip that holds no audio: the words the
        engine's analysis gives for it. */
    static constexpr const char* notAudioClip = "Clip is not an audio clip";

    struct Run;

private:
    bool isMidiClip() const;
    /** Back to the rows, the alert saying why nothing was separated. */
    void refuse (const std::string& why);
    void finished();
    void tell() { changed.emit(); }

    EditViewModel& vm;
    AudioClip target;
    std::shared_ptr<Dialogs> dialogs;
    Services services;
    std::set<StemType> selected { allStemTypes.begin(), allStemTypes.end() };
    bool highQuality = true, processing = false;
    std::shared_ptr<Run> run;
    Connection statusConnection;
    WeakSelf<StemSeparationModel> weakSelf { *this };
};

} // namespace korimbale
