#pragma once
// Music analysis of clips, files and the song. The engine operations come
// with the engine's analysis: each method forwards as soon as the engine has
// its operation, and until then answers its failure value. Absent texts reach
// the engine as null pointers, which it refuses like empty ones.
//
// An analysis can take seconds. The synchronous methods run on the caller's
// thread, as callers off the message thread need them; the Async forms run
// the same call on a thread of their own and answer on the message thread,
// so the interface never freezes while a file is analysed.
#include "EngineBindings.h"

#include <thread>

namespace zorvi::bridge
{
template <typename Engine>
auto BasicEngineBindings<Engine>::detectKeyForClip (Text clipId) noexcept -> TextResult
{
    ZORVI_BRIDGE_CALL_WHEN_BUILT (detectKeyForClip, engineAnalysis, text (e.detectKeyForClip (orNull (clipId)))); // waits for engine analysis
}

template <typename Engine>
auto BasicEngineBindings<Engine>::detectKeyWithConfidenceForClip (Text clipId) noexcept -> TextResult
{
    ZORVI_BRIDGE_CALL_WHEN_BUILT (detectKeyWithConfidenceForClip, engineAnalysis, text (e.detectKeyWithConfidenceForClip (orNull (clipId)))); // waits for engine analysis
}

template <typename Engine>
auto BasicEngineBindings<Engine>::detectLoudnessForClip (Text clipId) noexcept -> TextResult
{
    ZORVI_BRIDGE_CALL_WHEN_BUILT (detectLoudnessForClip, engineAnalysis, text (e.detectLoudnessForClip (orNull (clipId)))); // waits for engine analysis
}

template <typename Engine>
auto BasicEngineBindings<Engine>::detectChordProgressionForSong() noexcept -> TextResult
{
    ZORVI_BRIDGE_CALL_WHEN_BUILT (detectChordProgressionForSong, engineAnalysis, text (e.detectChordProgressionForSong())); // waits for engine analysis
}

template <typename Engine>
auto BasicEngineBindings<Engine>::analyzeSongStructureForClip (Text clipId) noexcept -> TextResult
{
    ZORVI_BRIDGE_CALL_WHEN_BUILT (analyzeSongStructureForClip, engineAnalysis, text (e.analyzeSongStructureForClip (orNull (clipId)))); // waits for engine analysis
}

template <typename Engine>
auto BasicEngineBindings<Engine>::analyzeSongStructure (Text fileName, Text directory) noexcept -> TextResult
{
    ZORVI_BRIDGE_CALL_WHEN_BUILT (analyzeSongStructure, engineAnalysis, text (e.analyzeSongStructure (orNull (fileName), orNull (directory)))); // waits for engine analysis
}

template <typename Engine>
auto BasicEngineBindings<Engine>::isSongStructureAnalysisAvailable() noexcept -> bool
{
    ZORVI_BRIDGE_CALL_WHEN_BUILT (isSongStructureAnalysisAvailable, engineAnalysis, e.isSongStructureAnalysisAvailable()); // waits for engine analysis
}

template <typename Engine>
auto BasicEngineBindings<Engine>::detectChordsForClip (Text clipId) noexcept -> TextResult
{
    ZORVI_BRIDGE_CALL_WHEN_BUILT (detectChordsForClip, engineAnalysis, text (e.detectChordsForClip (orNull (clipId)))); // waits for engine analysis
}

template <typename Engine>
auto BasicEngineBindings<Engine>::detectSpectralPeaksForClip (Text clipId) noexcept -> TextResult
{
    ZORVI_BRIDGE_CALL_WHEN_BUILT (detectSpectralPeaksForClip, engineAnalysis, text (e.detectSpectralPeaksForClip (orNull (clipId)))); // waits for engine analysis
}

template <typename Engine>
auto BasicEngineBindings<Engine>::detectOnsetsForClip (Text clipId) noexcept -> TextResult
{
    ZORVI_BRIDGE_CALL_WHEN_BUILT (detectOnsetsForClip, engineAnalysis, text (e.detectOnsetsForClip (orNull (clipId)))); // waits for engine analysis
}

template <typename Engine>
auto BasicEngineBindings<Engine>::detectBpmForClip (Text clipId) noexcept -> float
{
    ZORVI_BRIDGE_CALL_WHEN_BUILT (detectBpmForClip, engineAnalysis, e.detectBpmForClip (orNull (clipId))); // waits for engine analysis
}

template <typename Engine>
auto BasicEngineBindings<Engine>::detectBpmForFile (Text fileName, Text directory) noexcept -> float
{
    ZORVI_BRIDGE_CALL_WHEN_BUILT (detectBpmForFile, engineAnalysis, e.detectBpmForFile (orNull (fileName), orNull (directory))); // waits for engine analysis
}

template <typename Engine>
auto BasicEngineBindings<Engine>::getClipSourceFilePath (Text clipId) noexcept -> TextResult
{
    ZORVI_BRIDGE_CALL_WHEN_BUILT (getClipSourceFilePath, engineAnalysis, text (e.getClipSourceFilePath (orNull (clipId)))); // waits for engine analysis
}

//==============================================================================
template <typename Engine>
template <typename Result>
void BasicEngineBindings<Engine>::runAsync (const char* method, std::function<Result (ZorviEngineBindings&)> work, Completion<Result> completion) noexcept
{
    if (! completion)
        return; // nobody would hear the answer
    try
    {
        // The thread keeps the bridge object, and so the engine, until the
        // answer is posted; the last reference may then go on that thread,
        // which hands the object to the message thread.
        std::thread ([self = this->shared_from_this(), work = std::move (work), completion = std::move (completion), method]() mutable {
            auto result = work (*self);
            auto deliver = [completion = std::move (completion), result = std::move (result)] { completion (result); };
            if (! self->mainQueue || ! self->mainQueue (deliver))
                logLine (std::string ("ZorviEngineBindings: ") + method + ": the answer could not be posted");
        }).detach();
    }
    catch (...)
    {
        logLine (std::string ("ZorviEngineBindings: ") + method + ": no thread for the analysis");
    }
}

namespace detail
{
// The texts of a call, owned by the thread that makes it.
using OwnedText = std::optional<std::string>;

inline OwnedText own (ZorviEngineBindings::Text t) { return t ? OwnedText (std::string (*t)) : std::nullopt; }
inline ZorviEngineBindings::Text view (const OwnedText& t) { return t ? ZorviEngineBindings::Text (*t) : std::nullopt; }
} // namespace detail

#define ZORVI_BRIDGE_ASYNC_ONE_TEXT(name, Result)                                                         \
    template <typename Engine>                                                                            \
    void BasicEngineBindings<Engine>::name##Async (Text a, Completion<Result> completion) noexcept        \
    {                                                                                                     \
        auto work = [a = detail::own (a)] (ZorviEngineBindings& b) { return b.name (detail::view (a)); }; \
        runAsync<Result> (#name "Async", work, std::move (completion));                                   \
    }

#define ZORVI_BRIDGE_ASYNC_TWO_TEXTS(name, Result)                                                          \
    template <typename Engine>                                                                              \
    void BasicEngineBindings<Engine>::name##Async (Text a, Text b2, Completion<Result> completion) noexcept \
    {                                                                                                       \
        auto work = [a = detail::own (a), b2 = detail::own (b2)] (ZorviEngineBindings& b) {                 \
            return b.name (detail::view (a), detail::view (b2));                                            \
        };                                                                                                  \
        runAsync<Result> (#name "Async", work, std::move (completion));                                     \
    }

ZORVI_BRIDGE_ASYNC_ONE_TEXT (detectKeyForClip, TextResult)
ZORVI_BRIDGE_ASYNC_ONE_TEXT (detectKeyWithConfidenceForClip, TextResult)
ZORVI_BRIDGE_ASYNC_ONE_TEXT (detectLoudnessForClip, TextResult)
ZORVI_BRIDGE_ASYNC_ONE_TEXT (analyzeSongStructureForClip, TextResult)
ZORVI_BRIDGE_ASYNC_ONE_TEXT (detectChordsForClip, TextResult)
ZORVI_BRIDGE_ASYNC_ONE_TEXT (detectSpectralPeaksForClip, TextResult)
ZORVI_BRIDGE_ASYNC_ONE_TEXT (detectOnsetsForClip, TextResult)
ZORVI_BRIDGE_ASYNC_ONE_TEXT (detectBpmForClip, float)
ZORVI_BRIDGE_ASYNC_TWO_TEXTS (analyzeSongStructure, TextResult)
ZORVI_BRIDGE_ASYNC_TWO_TEXTS (detectBpmForFile, float)
#undef ZORVI_BRIDGE_ASYNC_ONE_TEXT
#undef ZORVI_BRIDGE_ASYNC_TWO_TEXTS

template <typename Engine>
void BasicEngineBindings<Engine>::detectChordProgressionForSongAsync (Completion<TextResult> completion) noexcept
{
    auto work = [] (ZorviEngineBindings& b) { return b.detectChordProgressionForSong(); };
    runAsync<TextResult> ("detectChordProgressionForSongAsync", work, std::move (completion));
}
} // namespace zorvi::bridge
