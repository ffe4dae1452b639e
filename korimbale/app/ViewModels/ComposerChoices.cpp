/*
 * Keeps the composer's mode, provider, selection chip and suggestions in step with each other and
 * with the edit's selection. Provider lists come from the AI service; picking a mode can pick a
 * provider, and picking a provider switches audio mode on or off, so the two paths meet in
 * `setProvider`. The selection works the other way: tracks and time range are read from the edit
 * and turned into a mode word, a bar range or a suggestion context. A held selection lets a caller
 * ask whether the mode should stay put. Load the provider lists before applying a mode, since the
 * choice is made from them.
 */
#include "ComposerChoices.h"

#include "../Assistant/AIService.h"
#include "../Assistant/UnicodeText.h"
#include "../Platform/Analytics.h"
#include "../Platform/SettingsStore.h"
#include "EditViewModel.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <utility>

namespace korimbale
{
namespace
{
using assistant::lowercased;

// Only the list side is lowercased here, so `wanted` must already be in lower case or nothing
// matches.
bool containsLowered (const std::vector<std::string>& list, const std::string& wanted)
{
    return std::any_of (list.begin(), list.end(), [&] (const std::string& s) { return lowercased (s) == wanted; });
}

std::optional<std::string> modeWordFor (TrackType type)
{
    if (type == TrackType::audio)
        return std::string ("Audio");
    if (type == TrackType::midi)
        return std::string ("MIDI");
    // Other track types, stem among them, have no mode of their own; callers take the empty answer
    // as "leave the mode alone".
    return std::nullopt;
}

/** The bars the chip names: the ruler's, a single tempo below 1 counting as
    one beat a minute. */
MusicalTimeMap chipBars (const EditViewModel& edit)
{
    const auto& ruler = edit.musicalTime.get();
    const float bpm = edit.bpm.get();
    // A ruler with several tempos is used as it stands, because one bpm figure could not describe
    // it. A bpm that is NaN fails the comparison too and becomes 1.
    return ruler.hasOneTempo() ? ruler.withOneTempo (bpm >= 1.0f ? (double) bpm : 1.0) : ruler;
}

/** The bar (from 0) of a time, and how far into it in beats. The times are
    kept in single precision: one within a tick of a whole beat is on it, so
    a range dragged from a bar line starts in that bar. */
MusicalTimeMap::BarBeat barBeatOf (const MusicalTimeMap& bars, float seconds)
{
    // A ruler that can't be drawn gives the default position rather than a division of time into
    // bars.
    if (! bars.isDrawable())
        return {};
    return bars.barBeatAtSeconds ((double) std::max (seconds, 0.0f));
}

/** The word when the mode is not that already (in any letter case). */
std::optional<std::string> unlessAlready (const std::string& current, std::optional<std::string> word)
{
    // `current` must come in lowered: "midi" against "MIDI" gives nothing, so the caller makes no
    // needless change.
    if (! word || current == lowercased (*word))
        return std::nullopt;
    return word;
}
} // namespace

// The observable fields are all tied to the one signal passed in, so a view needs a single
// subscription for the whole composer.
ComposerChoices::ComposerChoices (Signal<>& changed)
    : promptText ({}, changed),
      mode ("chat", changed),
      isAudioMode (false, changed),
      currentProvider ({}, changed),
      availableProviders ({}, changed),
      availableAudioProviders ({}, changed),
      selectionContextDisplay (std::nullopt, changed),
      suggestions ({}, changed)
{
}

//==============================================================================
void ComposerChoices::loadProviders (const AIService& service)
{
    availableProviders = service.getAvailableProviders();
    availableAudioProviders = service.getAvailableAudioProviders();
    currentProvider = service.getPrimaryProvider();
}

// In audio mode the current provider names an audio provider, so it is left alone there; the lists
// are renewed in either mode.
void ComposerChoices::refreshProviders (const AIService& service)
{
    availableProviders = service.getAvailableProviders();
    availableAudioProviders = service.getAvailableAudioProviders();
    // A key saved now may make another provider the one that answers (the
    // person's own choice stays what it is).
    if (! isAudioMode.get())
        currentProvider = service.getPrimaryProvider();
}

// Returns the error text, or nothing on success. The name is matched exactly against the audio
// list; any other name is taken for a language-model provider.
std::optional<std::string> ComposerChoices::setProvider (const std::string& name, AIService& service)
{
    const auto& audio = availableAudioProviders.get();
    if (std::find (audio.begin(), audio.end(), name) != audio.end())
        isAudioMode = true;
    else
    {
        isAudioMode = false;
        // The service is asked before the name is stored, so a refused provider never shows as the
        // current one.
        if (const auto error = service.setPrimaryProvider (name))
            return "Failed to set provider: " + error->description();
    }
    currentProvider = name;
    return std::nullopt;
}

ComposerChoices::ModeSelection ComposerChoices::applyModeSelection (AIService& service)
{
    ModeSelection made;
    if (lowercased (mode.get()) == "audio")
    {
        isAudioMode = true;
        const auto& audio = availableAudioProviders.get();
        // With no audio provider at all, audio mode is still on and the current provider stays as
        // it was.
        if (containsLowered (audio, "zorvigenerate"))
            made.error = setProvider ("zorvigenerate", service);
        else if (! audio.empty())
            made.error = setProvider (audio.front(), service);
        return made;
    }
    isAudioMode = false;
    const auto current = lowercased (juce::String (currentProvider.get()).trim().toStdString());
    const bool agentOffered = containsLowered (availableProviders.get(), "zorvi agent");
    // True typically just after leaving audio mode, when the current provider is still the audio
    // one that `setProvider` stored.
    const bool currentIsAudio = containsLowered (availableAudioProviders.get(), current);
    // A language-model provider the user chose stays.
    if (agentOffered && (current.empty() || current == "zorvi chat" || currentIsAudio))
    {
        made.error = setProvider ("zorvi agent", service);
        made.agentChosen = true;
    }
    else if (currentIsAudio)
        // Out of audio mode a request goes to the language-model provider:
        // the picker names that one, not the audio provider it left.
        currentProvider = service.getPrimaryProvider();
    return made;
}

void ComposerChoices::noteModeChange (const std::string& now, Analytics& analytics)
{
    // The exchange hands back the old mode while storing the new, so a repeated call with the same
    // mode records and tracks nothing.
    const auto before = std::exchange (previousMode, now);
    // Noted on entry only: a second "auto-mix" in a row would otherwise overwrite the mode to
    // return to with "auto-mix" itself.
    if (now == "auto-mix" && before != "auto-mix")
        beforeAutoMix = before;
    if (before != now)
        analytics.track ("ai_mode_changed", { { "from_mode", before }, { "to_mode", now } });
}

//==============================================================================
ComposerChoices::HeldSelection ComposerChoices::selectionOf (const EditViewModel& edit)
{
    return HeldSelection { edit.hasActiveSelection.get(), edit.selectionStartTime.get(), edit.selectionEndTime.get(), edit.selectedTrackIndices.get() };
}

void ComposerChoices::holdModeFor (const EditViewModel* edit)
{
    if (edit != nullptr)
        modeHeldFor = selectionOf (*edit);
}

// Holds while the selection equals the one noted by `holdModeFor`. The first difference drops the
// hold for good, so going back to the old selection does not revive it. A null edit answers false
// but keeps the hold.
bool ComposerChoices::modeIsHeld (const EditViewModel* edit)
{
    if (! modeHeldFor || edit == nullptr)
        return false;
    if (*modeHeldFor == selectionOf (*edit))
        return true;
    modeHeldFor.reset();
    return false;
}

std::optional<std::string> ComposerChoices::selectionLabelForMessage() const
{
    if (! isAudioMode.get() && assistant::lowercased (mode.get()) != "midi")
        return std::nullopt;
    if (! selectionContextDisplay.get())
        return std::nullopt;
    return ConversationTextRules::formatSelectionContextLabel (*selectionContextDisplay.get());
}

// A range of zero or negative length counts as none, even with the active flag set.
bool ComposerChoices::hasActiveRange (const EditViewModel* edit)
{
    return edit != nullptr && edit->hasActiveSelection.get() && edit->selectionEndTime.get() > edit->selectionStartTime.get();
}

bool ComposerChoices::selectionRangeContainsClips (const EditViewModel& edit)
{
    const float start = edit.selectionStartTime.get(), end = edit.selectionEndTime.get();
    if (! edit.hasActiveSelection.get() || ! (start < end))
        return false;
    const auto& selected = edit.selectedTrackIndices.get();
    for (const auto& clip : edit.clips.get())
    {
        // With no track selected the range spans every track; otherwise clips on unselected tracks
        // are passed over.
        if (! selected.empty() && selected.count (clip.trackId) == 0)
            continue;
        // Clips that merely touch the range don't count: one from 4 s lasting 2 s ends at 6 s, so
        // against a range of 6 to 8 s the difference is 0. The small margin absorbs
        // single-precision rounding.
        if (clip.startTime + clip.duration - start > 0.0001f && end - clip.startTime > 0.0001f)
            return true;
    }
    return false;
}

// Proposes a mode without setting it; nothing means no change.
std::optional<std::string> ComposerChoices::modeForTarget (const SelectionContextManager::SelectionTarget& target, const EditViewModel& edit) const
{
    const auto current = lowercased (mode.get());
    if (const auto* picked = std::get_if<SelectionContextManager::Tracks> (&target))
    {
        if (hasActiveRange (&edit) || picked->tracks.empty())
            return std::nullopt;
        // With mixed tracks the lowest index decides, whatever order they were picked in.
        const auto first = std::min_element (picked->tracks.begin(), picked->tracks.end(),
                                             [] (const auto& a, const auto& b) { return a.index < b.index; });
        return unlessAlready (current, modeWordFor (first->type));
    }
    if (const auto* empty = std::get_if<SelectionContextManager::EmptyTrack> (&target))
    {
        if (! hasActiveRange (&edit))
            return std::nullopt;
        if (selectionRangeContainsClips (edit))
            return unlessAlready (current, std::string ("chat"));
        return unlessAlready (current, modeWordFor (empty->type));
    }
    if (edit.selectedTrackIndices->empty())
        return unlessAlready (current, std::string ("chat"));
    return std::nullopt;
}

// Sets the mode itself and returns whether it changed. Clips inside a range, or neither range nor
// track, lead to chat; an empty range on selected tracks, or tracks alone, take the tracks' type.
bool ComposerChoices::updateModeFromSelection (const EditViewModel* edit)
{
    if (edit == nullptr)
        return false;
    const auto& selected = edit->selectedTrackIndices.get();
    const auto chatRule = [this] {
        if (lowercased (mode.get()) == "chat")
            return false;
        mode = "chat";
        return true;
    };
    if (! hasActiveRange (edit))
    {
        if (selected.empty())
            return chatRule();
    }
    else if (selectionRangeContainsClips (*edit))
        return chatRule();
    else if (selected.empty())
        return false;

    std::set<TrackType> types;
    for (const auto index : selected)
        for (const auto& t : edit->tracks.get())
            if (t.id == index)
                types.insert (t.type);
    // Tracks of mixed types, or indices that match no track, point to no single mode.
    if (types.size() != 1)
        return false;
    const auto word = unlessAlready (lowercased (mode.get()), modeWordFor (*types.begin()));
    if (! word)
        return false;
    mode = *word;
    return true;
}

void ComposerChoices::updateChip (const EditViewModel* edit)
{
    const auto current = lowercased (mode.get());
    if (edit == nullptr || (current != "audio" && current != "midi") || edit->selectedTrackIndices->empty())
    {
        selectionContextDisplay = std::nullopt;
        return;
    }
    SelectionContextDisplay chip;
    chip.mode = mode.get();
    chip.trackIndices.assign (edit->selectedTrackIndices->begin(), edit->selectedTrackIndices->end());
    // The bars as the ruler numbers them, in the session's time signatures;
    // a range that ends on a bar line ends in the bar before it.
    const auto bars = chipBars (*edit);
    if (hasActiveRange (edit))
    {
        chip.startBar = barBeatOf (bars, edit->selectionStartTime.get()).bar + 1;
        const auto end = barBeatOf (bars, edit->selectionEndTime.get());
        // Bars here count from 1. A range from bar 3's line to bar 5's line has end.bar 4 and beat
        // 0, so it shows 3 to 4; ending a beat later it shows 3 to 5. The maximum keeps a very
        // short range from ending before it starts.
        chip.endBar = std::max (chip.startBar, end.bar + (end.beat > 0.0 ? 1 : 0));
        chip.hasRange = true;
    }
    else
    {
        chip.startBar = chip.endBar = barBeatOf (bars, edit->cursorTime.get()).bar + 1;
        chip.hasRange = false;
    }
    selectionContextDisplay = chip;
}

ComposerChoices::SuggestionsContext ComposerChoices::suggestionsContext (const EditViewModel* edit)
{
    if (edit == nullptr || edit->selectedTrackIndices->empty())
        return {};
    const auto index = *edit->selectedTrackIndices->begin();
    const auto& tracks = edit->tracks.get();
    // A selected index may not match a track in the list, so it is checked before it is used as a
    // position.
    if (index < 0 || index >= (std::int64_t) tracks.size())
        return {};
    const auto& track = tracks[(std::size_t) index];
    if (track.type == TrackType::audio || track.type == TrackType::stem)
    {
        const auto& clips = edit->clips.get();
        const bool hasClips = std::any_of (clips.begin(), clips.end(), [&] (const AudioClip& c) { return c.trackId == index; });
        return { SuggestionsContext::Kind::audioTrack, index, track.name, hasClips };
    }
    if (track.type == TrackType::midi)
        return { SuggestionsContext::Kind::midiTrack, index, track.name, false };
    return {};
}

void ComposerChoices::recomputeSuggestions (const EditViewModel* edit)
{
    suggestions = ConversationTextRules::computeSuggestions (suggestionsContext (edit));
}

} // namespace korimbale
