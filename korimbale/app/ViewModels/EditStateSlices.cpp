#include "EditStateSlices.h"

namespace korimbale
{

namespace
{
/** Every assignment of the source reaches the mirror, the current value at once. */
template <typename T>
Connection mirror (Published<T>& source, Published<T>& target)
{
    return source.subscribe ([&target] (const T& value) { target = value; });
}
} // namespace

void ClipsViewModel::observe (EditViewModel& vm)
{
    editViewModel = vm.weakReference();
    connections += mirror (vm.clips, clips);
    connections += mirror (vm.regeneratingClipIds, regeneratingClipIds);
}

void CursorStateViewModel::observe (EditViewModel& vm)
{
    editViewModel = vm.weakReference();
    connections += mirror (vm.cursorTime, cursorTime);
    connections += mirror (vm.cursorTrackId, cursorTrackId);
    connections += mirror (vm.cursorTrackIndex, cursorTrackIndex);
}

void AutomationStateViewModel::observe (EditViewModel& vm)
{
    editViewModel = vm.weakReference();
    connections += mirror (vm.trackViewModes, trackViewModes);
    connections += mirror (vm.trackAutomationData, trackAutomationData);
    connections += mirror (vm.trackPluginAutomation, trackPluginAutomation);
    connections += mirror (vm.automationChangeTrigger, automationChangeTrigger);
}

} // namespace korimbale
