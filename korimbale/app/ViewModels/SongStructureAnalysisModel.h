#pragma once

#include "../Models/AllInOneAnalysisResult.h"
#include "../Services/SavedStructureStore.h"
#include "EditViewModel.h"

#include <optional>
#include <string>
#include <vector>

namespace korimbale
{

/** What the song-structure sheet shows and does for one clip: the engine's
    analysis of what the clip plays (asked for off the message thread, the
    answer taken on it), the segments turned into section markers of the
    arrangement or saved as a named structure. The state lives as long as the
    sheet; an answer that arrives after the sheet closed changes nothing. */
class SongStructureAnalysisModel
{
public:
    SongStructureAnalysisModel (EditViewModel& editViewModel, AudioClip clip, SavedStructureStore& store = SavedStructureStore::shared(),
                                Scheduler& scheduler = Scheduler::shared());

    /** Told after every change of the state below. */
    Signal<> changed;

    bool isAnalyzing() const noexcept { return analyzing; }
    const std::optional<AllInOneAnalysisResult>& analysisResult() const noexcept { return result; }
    const std::optional<std::string>& errorMessage() const noexcept { return error; }
    bool didExtractMarkers() const noexcept { return extracted; }
    bool didSaveStructure() const noexcept { return saved; }
    bool showingSaveNameField() const noexcept { return nameFieldShown; }
    const std::string& structureName() const noexcept { return name; }
    const AudioClip& clip() const noexcept { return target; }

    /** Starts one analysis (on showing and by "Retry"); nothing while one runs. */
    void runAnalysis();
    /** One section marker per segment, where it sounds in the arrangement. */
    void extractMarkers();
    /** Opens the name field, with the clip's name when nothing was typed yet. */
    void openSaveNameField();
    void setStructureName (std::string text);
    bool canSave() const { return ! trimSpacesAndTabs (name).empty(); }
    /** Saves the segments under the trimmed name; nothing for a blank name. */
    void save();
    void cancelSave();

    /** The segments the sheet offers (an empty list for none). */
    const std::vector<AllInOneSegment>& segments() const;
    /** The "Raw Analysis" block is shown for this result. */
    static bool showsRawAnalysis (const AllInOneAnalysisResult& result);

    //==============================================================================
    // The sheet's rules, plain functions for their tests.

    /** "m:ss" of whole seconds, truncated toward zero, minutes not wrapped;
        "--:--" for a time that is not finite or too large to count. */
    static std::string formatTime (double seconds);
    /** The clip's name without its last extension ("my.song.mp3" -> "my.song"). */
    static std::string defaultStructureName (const std::string& clipName);
    static std::string trimSpacesAndTabs (const std::string& text);

    struct Marker
    {
        std::string name;
        double position = 0, length = 0;
        bool operator== (const Marker&) const = default;
    };
    /** The markers of the segments for a clip: each from the clip's start plus
        the segment's start, ending by the clip's end; a segment that begins at
        or after the clip's end, or has no length, gives none. */
    static std::vector<Marker> markersFor (const AudioClip& clip, const std::vector<AllInOneSegment>& segments);

private:
    void finish (std::optional<std::string> answer);
    void tell() { changed.emit(); }

    EditViewModel& vm;
    AudioClip target;
    SavedStructureStore& store;
    Scheduler& scheduler;
    bool analyzing = false, extracted = false, saved = false, nameFieldShown = false;
    std::optional<AllInOneAnalysisResult> result;
    std::optional<std::string> error;
    std::string name;
    WeakSelf<SongStructureAnalysisModel> weakSelf { *this };
};

} // namespace korimbale
