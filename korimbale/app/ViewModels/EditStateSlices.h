#pragma once

#include "EditViewModel.h"

namespace korimbale
{

/** Views that observe one of these are redrawn only when its slice of the
    edit view model is assigned, not on every change of the whole object.
    Each mirrors the edit view model's properties of the same names, every
    assignment included; the edit view model is held weakly. Connected once,
    for the slice's life. */
class ClipsViewModel
{
public:
    Signal<> changed;
    Published<std::vector<AudioClip>> clips { {}, changed };
    Published<std::set<std::string>> regeneratingClipIds { {}, changed };

    void observe (EditViewModel& editViewModel);

private:
    WeakRef<EditViewModel> editViewModel;
    ConnectionBag connections;
};

class CursorStateViewModel
{
public:
    Signal<> changed;
    Published<float> cursorTime { 0.0f, changed };
    Published<std::optional<std::string>> cursorTrackId { std::nullopt, changed };
    Published<std::optional<std::int64_t>> cursorTrackIndex { std::nullopt, changed };

    void observe (EditViewModel& editViewModel);

private:
    WeakRef<EditViewModel> editViewModel;
    ConnectionBag connections;
};

class AutomationStateViewModel
{
public:
    Signal<> changed;
    Published<std::map<std::int64_t, TrackViewMode>> trackViewModes { {}, changed };
    Published<std::map<std::string, std::string>> trackAutomationData { {}, changed };
    Published<std::map<std::int64_t, std::optional<TrackPluginAutomation>>> trackPluginAutomation { {}, changed };
    Published<std::int64_t> automationChangeTrigger { 0, changed };

    void observe (EditViewModel& editViewModel);

private:
    WeakRef<EditViewModel> editViewModel;
    ConnectionBag connections;
};

} // namespace korimbale
