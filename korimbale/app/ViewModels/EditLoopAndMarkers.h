#pragma once

#include "../Models/AudioClip.h"
#include "../Utils/Reactive/Published.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace korimbale
{

/** The edit view model's loop range and section markers as the engine last
    gave them, with the engine's documents they were read from: a document
    equal to the last one is not read again. The commands that change them
    stay the edit view model's. */
class EditLoopAndMarkers
{
public:
    explicit EditLoopAndMarkers (Signal<>& changed)
        : loopStartTime { 10.0f, changed },
          loopEndTime { 20.0f, changed },
          loopStartBars { 0, changed },
          loopStartBeats { 0.0f, changed },
          loopEndBars { 0, changed },
          loopEndBeats { 0.0f, changed },
          isLoopEnabled { false, changed },
          sectionMarkers { {}, changed }
    {
    }

    EditLoopAndMarkers (const EditLoopAndMarkers&) = delete;
    EditLoopAndMarkers& operator= (const EditLoopAndMarkers&) = delete;

    Published<float> loopStartTime;
    Published<float> loopEndTime;
    Published<std::int64_t> loopStartBars;
    Published<float> loopStartBeats;
    Published<std::int64_t> loopEndBars;
    Published<float> loopEndBeats;
    Published<bool> isLoopEnabled;
    Published<std::vector<SectionMarker>> sectionMarkers;

    /** The last markers document applied. */
    const std::optional<std::string>& lastMarkersData() const noexcept { return markersDocument; }
    /** The last loop-marker document applied. */
    const std::optional<std::string>& lastLoopData() const noexcept { return loopDocument; }

    /** Keeps the engine's loop document; false when it equals the last one
        (nothing to read again). */
    bool takeLoopDocument (const std::optional<std::string>& document);
    /** The same for the markers document. */
    bool takeMarkersDocument (const std::optional<std::string>& document);
    /** The next document is read whatever it holds (after a change the
        engine's answer may look the same). */
    void forgetLoopDocument() noexcept { loopDocument.reset(); }
    void forgetMarkersDocument() noexcept { markersDocument.reset(); }

private:
    std::optional<std::string> markersDocument;
    std::optional<std::string> loopDocument;
};

} // namespace korimbale
