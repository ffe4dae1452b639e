/*
 * Forwards plug-in, automation, stem, pitch, effect and filter calls to the engine, mostly through
 * one-line bodies built on the ZORVI_BRIDGE macros. Text arguments pass through in() or
 * nameOrNone(), number lists through floats() or integers(), and returned documents through
 * text(), all inside the macro's expression; nothing is kept here between calls. Methods with a
 * result use a CALL macro and void ones a DO macro, and the WHEN_BUILT forms name pluginHosting as
 * the condition they wait for. The pitch getter adds a guard of its own, the view cleanup is
 * empty, and createPluginUI reduces the engine's component to its size.
 */
#pragma once
// Plug-ins, automation, and the stem workflow's loading, nudging, pitch,
// effects and filters. Many of their engine operations come with plug-in
// hosting: each such method forwards as soon as the engine has its
// operation, and until then answers its failure value.
#include "EngineBindings.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace zorvi::bridge
{
// The trailing return type lets TextResult be looked up inside the class; written in front, it
// would need the full class name and typename. The bodies are templates over Engine, so they must
// be visible wherever they are instantiated, which is why they live in a header. The methods are
// noexcept, so an exception that got past the macro would end the program through std::terminate.
template <typename Engine>
auto BasicEngineBindings<Engine>::getAvailablePlugins() noexcept -> TextResult
{
    // The first macro argument is the bridge method's own name, the second the engine feature it
    // waits for, the third the expression to run. A method copied from this one needs its name
    // changed in the first argument as well as in the signature, and the engine call set
    // separately, since the two names can differ.
    ZORVI_BRIDGE_CALL_WHEN_BUILT (getAvailablePlugins, pluginHosting, text (e.getAvailablePlugins())); // waits for plug-in hosting
}

template <typename Engine>
auto BasicEngineBindings<Engine>::pluginsForTrack (Text trackId) noexcept -> TextResult
{
    ZORVI_BRIDGE_CALL_WHEN_BUILT (pluginsForTrack, pluginHosting, text (e.pluginsForTrack (in (trackId)))); // waits for plug-in hosting
}

template <typename Engine>
auto BasicEngineBindings<Engine>::pluginsForMaster() noexcept -> TextResult
{
    ZORVI_BRIDGE_CALL_WHEN_BUILT (pluginsForMaster, pluginHosting, text (e.pluginsForMaster())); // waits for plug-in hosting
}

// Shares the engine's getPluginParameters with getPluginParametersForTrack. This one passes a
// plug-in name alone, the other a track and a plug-in id, and the number of arguments picks the
// engine operation.
template <typename Engine>
auto BasicEngineBindings<Engine>::getPluginParameters (Text pluginName) noexcept -> TextResult
{
    // The cast fixes the argument's type at const char*, so the choice among engine overloads does
    // not depend on the type that in() returns.
    ZORVI_BRIDGE_CALL_WHEN_BUILT (getPluginParameters, pluginHosting, text (e.getPluginParameters ((const char*) in (pluginName)))); // waits for plug-in hosting
}

template <typename Engine>
auto BasicEngineBindings<Engine>::getPluginParametersForTrack (Text trackId, Text pluginId) noexcept -> TextResult
{
    ZORVI_BRIDGE_CALL_WHEN_BUILT (getPluginParametersForTrack, pluginHosting, text (e.getPluginParameters (in (trackId), in (pluginId)))); // waits for plug-in hosting
}

template <typename Engine>
auto BasicEngineBindings<Engine>::getPluginStateInformation (Text trackId, Text pluginId) noexcept -> TextResult
{
    ZORVI_BRIDGE_CALL_WHEN_BUILT (getPluginStateInformation, pluginHosting, text (e.getPluginStateInformation (in (trackId), in (pluginId)))); // waits for plug-in hosting
}

template <typename Engine>
auto BasicEngineBindings<Engine>::getPluginPresets (Text pluginName) noexcept -> TextResult
{
    ZORVI_BRIDGE_CALL_WHEN_BUILT (getPluginPresets, pluginHosting, text (e.getPluginPresets (in (pluginName)))); // waits for plug-in hosting
}

// Presets are listed by plug-in name in getPluginPresets but chosen here by track and plug-in id.
// The index goes on unchanged, so a negative or too large one is for the engine to judge.
template <typename Engine>
auto BasicEngineBindings<Engine>::setPluginPreset (Text trackId, Text pluginId, int presetIndex) noexcept -> bool
{
    ZORVI_BRIDGE_CALL_WHEN_BUILT (setPluginPreset, pluginHosting, e.setPluginPreset (in (trackId), in (pluginId), presetIndex)); // waits for plug-in hosting
}

template <typename Engine>
auto BasicEngineBindings<Engine>::addPluginToTrack (Text trackId, Text pluginName) noexcept -> bool
{
    ZORVI_BRIDGE_CALL_WHEN_BUILT (addPluginToTrack, pluginHosting, e.addPluginToTrack (in (trackId), in (pluginName))); // waits for plug-in hosting
}

// Calls the same engine operation as addPluginToTrack, with the parameter document as a third
// argument. The document is passed on as text and not parsed here, so the engine's bool is the
// caller's only sign of whether it was accepted.
template <typename Engine>
auto BasicEngineBindings<Engine>::addPluginToTrackWithParameters (Text trackId, Text pluginName, Text parametersJson) noexcept -> bool
{
    ZORVI_BRIDGE_CALL_WHEN_BUILT (addPluginToTrackWithParameters, pluginHosting, e.addPluginToTrack (in (trackId), in (pluginName), in (parametersJson))); // waits for plug-in hosting
}

template <typename Engine>
auto BasicEngineBindings<Engine>::updatePluginParameters (Text trackId, Text pluginId, Text parametersJson) noexcept -> bool
{
    ZORVI_BRIDGE_CALL_WHEN_BUILT (updatePluginParameters, pluginHosting, e.updatePluginParameters (in (trackId), in (pluginId), in (parametersJson))); // waits for plug-in hosting
}

template <typename Engine>
auto BasicEngineBindings<Engine>::removePluginFromTrack (Text trackId, Text pluginId) noexcept -> bool
{
    ZORVI_BRIDGE_CALL_WHEN_BUILT (removePluginFromTrack, pluginHosting, e.removePluginFromTrack (in (trackId), in (pluginId))); // waits for plug-in hosting
}

// The index is passed on as given. Whether it counts positions with the moved plug-in still in the
// list or already taken out is settled by the engine, not here.
template <typename Engine>
auto BasicEngineBindings<Engine>::movePlugin (Text trackId, Text pluginId, int newIndex) noexcept -> bool
{
    ZORVI_BRIDGE_CALL_WHEN_BUILT (movePlugin, pluginHosting, e.movePlugin (in (trackId), in (pluginId), newIndex)); // waits for plug-in hosting
}

// Bypassing and enabling are two separate calls without an on/off flag, so a caller holding a flag
// has to choose between this method and enablePlugin.
template <typename Engine>
auto BasicEngineBindings<Engine>::bypassPlugin (Text trackId, Text pluginId) noexcept -> bool
{
    ZORVI_BRIDGE_CALL_WHEN_BUILT (bypassPlugin, pluginHosting, e.bypassPlugin (in (trackId), in (pluginId))); // waits for plug-in hosting
}

template <typename Engine>
auto BasicEngineBindings<Engine>::enablePlugin (Text trackId, Text pluginId) noexcept -> bool
{
    ZORVI_BRIDGE_CALL_WHEN_BUILT (enablePlugin, pluginHosting, e.enablePlugin (in (trackId), in (pluginId))); // waits for plug-in hosting
}

// The bool has to carry both the state and the failure value, so a caller cannot tell from it
// alone whether the engine really answered.
template <typename Engine>
auto BasicEngineBindings<Engine>::isBypassed (Text trackId, Text pluginId) noexcept -> bool
{
    ZORVI_BRIDGE_CALL_WHEN_BUILT (isBypassed, pluginHosting, e.isBypassed (in (trackId), in (pluginId))); // waits for plug-in hosting
}

// Finds the plug-in by name within the track. A name does not tell two instances of the same
// plug-in apart; the ById methods take the plug-in id for that.
template <typename Engine>
auto BasicEngineBindings<Engine>::showPluginUIForTrack (Text trackId, Text pluginName) noexcept -> void
{
    ZORVI_BRIDGE_DO_WHEN_BUILT (showPluginUIForTrack, pluginHosting, e.showPluginUI (in (trackId), in (pluginName))); // waits for plug-in hosting
}

template <typename Engine>
auto BasicEngineBindings<Engine>::hidePluginUIForTrack (Text trackId, Text pluginName) noexcept -> void
{
    ZORVI_BRIDGE_DO_WHEN_BUILT (hidePluginUIForTrack, pluginHosting, e.hidePluginUI (in (trackId), in (pluginName))); // waits for plug-in hosting
}

// The engine operation has a name of its own here, because both forms take two texts and
// overloading could not separate a plug-in name from a plug-in id. Passing an id to the method
// without ById would compile just as well.
template <typename Engine>
auto BasicEngineBindings<Engine>::showPluginUIForTrackById (Text trackId, Text pluginId) noexcept -> void
{
    ZORVI_BRIDGE_DO_WHEN_BUILT (showPluginUIForTrackById, pluginHosting, e.showPluginUIById (in (trackId), in (pluginId))); // waits for plug-in hosting
}

template <typename Engine>
auto BasicEngineBindings<Engine>::hidePluginUIForTrackById (Text trackId, Text pluginId) noexcept -> void
{
    ZORVI_BRIDGE_DO_WHEN_BUILT (hidePluginUIForTrackById, pluginHosting, e.hidePluginUIById (in (trackId), in (pluginId))); // waits for plug-in hosting
}

template <typename Engine>
auto BasicEngineBindings<Engine>::closeAllPluginWindows() noexcept -> void
{
    ZORVI_BRIDGE_DO_WHEN_BUILT (closeAllPluginWindows, pluginHosting, e.closeAllPluginWindows()); // waits for plug-in hosting
}

// The visibility question exists by plug-in name only, so a caller that opened a window by id
// needs the name as well to ask about it.
template <typename Engine>
auto BasicEngineBindings<Engine>::isPluginUIVisibleForTrack (Text trackId, Text pluginName) noexcept -> bool
{
    ZORVI_BRIDGE_CALL_WHEN_BUILT (isPluginUIVisibleForTrack, pluginHosting, e.isPluginUIVisible (in (trackId), in (pluginName))); // waits for plug-in hosting
}

template <typename Engine>
auto BasicEngineBindings<Engine>::showEmbeddedPluginUI (Text trackId, Text pluginName) noexcept -> void
{
    ZORVI_BRIDGE_DO_WHEN_BUILT (showEmbeddedPluginUI, pluginHosting, e.showEmbeddedPluginUI (in (trackId), in (pluginName))); // waits for plug-in hosting
}

// The parameters are unnamed because neither is read, so absent texts and repeated calls make no
// difference, and the engine is not touched. If createPluginUI ever handed out something that
// owned an editor, the release would belong here.
template <typename Engine>
auto BasicEngineBindings<Engine>::cleanupPluginUIForTrack (Text, Text) noexcept -> void
{
    // Does nothing: the view of createPluginUI holds no editor to clean up.
}

namespace detail
{
// The hosting view answers the editor's size only. The engine's component
// (and the editor in it) is destroyed here, before the answer leaves, so the
// caller can never hold anything that refers to a destroyed editor.
template <typename Component>
ZorviEngineBindings::PluginView viewOf (Component component)
{
    // This test has to come first, since the size calls below go through the pointer.
    if (component == nullptr)
        return nullptr;
    // Both sizes are copied into plain integers while the component still exists. After reset()
    // the pointer is empty and could not be asked any more.
    const int width = component->getWidth();
    const int height = component->getHeight();
    // The component came in by value, so this function holds its own pointer and can let go of it
    // here. Doing so before the size test means that the path which answers no view releases it
    // too.
    component.reset();
    // A side of zero or less gives the same nullptr as a missing component, so callers have one
    // case to test. A component of 640 by 480 goes on to become a view; one of 640 by 0 passes the
    // width test, fails the height test and gives none.
    if (width <= 0 || height <= 0)
        return nullptr;
    // The view is built with braces first and then handed to make_shared, because make_shared
    // initialises with parentheses, and those do not fill a plain aggregate before C++20. The
    // shared object is const, so holders of the same view cannot change its size under each other.
    return std::make_shared<const ZorviEngineBindings::PluginEditorView> (ZorviEngineBindings::PluginEditorView { width, height });
}
} // namespace detail

template <typename Engine>
auto BasicEngineBindings<Engine>::createPluginUI (Text trackId, Text pluginName) noexcept -> PluginView
{
    // The helper is called by a qualified name, which is looked up where this template is defined,
    // so detail::viewOf has to stay above this method. The engine's returned component is a
    // temporary that goes straight into the helper; width and height are all that comes back.
    ZORVI_BRIDGE_CALL_WHEN_BUILT (createPluginUI, pluginHosting, detail::viewOf (e.createPluginUI (in (trackId), in (pluginName)))); // waits for plug-in hosting
}

//==============================================================================
// The twelve curve methods hand an absent or empty plug-in name to the
// engine as no name, which then takes the first matching parameter of any
// plug-in on the track.
template <typename Engine>
auto BasicEngineBindings<Engine>::getAutomationCurveData (Text trackId, Text parameterName, Text pluginName) noexcept -> TextResult
{
    // nameOrNone() is applied to the plug-in name alone, as that is the one text whose absence has
    // a meaning of its own. With in() in its place, an empty name would no longer be turned into
    // no name.
    ZORVI_BRIDGE_CALL_WHEN_BUILT (getAutomationCurveData, pluginHosting, text (e.getAutomationCurveData (in (trackId), in (parameterName), nameOrNone (pluginName)))); // waits for plug-in hosting
}

// Time and value are both floats, so the compiler does not notice a swap. The order is time first:
// 2.0f, 0.5f asks for the value 0.5 at time 2, not the other way round.
template <typename Engine>
auto BasicEngineBindings<Engine>::addAutomatablePoint (float time, float value, Text trackId, Text parameterName, Text pluginName) noexcept -> bool
{
    ZORVI_BRIDGE_CALL_WHEN_BUILT (addAutomatablePoint, pluginHosting, e.addAutomatablePoint (time, value, in (trackId), in (parameterName), nameOrNone (pluginName))); // waits for plug-in hosting
}

// Takes no time, so the position of the new point is left to the engine.
template <typename Engine>
auto BasicEngineBindings<Engine>::addAutomatablePointCurrent (float value, Text trackId, Text parameterName, Text pluginName) noexcept -> bool
{
    ZORVI_BRIDGE_CALL_WHEN_BUILT (addAutomatablePointCurrent, pluginHosting, e.addAutomatablePointCurrent (value, in (trackId), in (parameterName), nameOrNone (pluginName))); // waits for plug-in hosting
}

// The index comes first here, while the texts that say which curve it belongs to follow. An index
// remembered from before points were added, removed or cleared may no longer name the same point.
template <typename Engine>
auto BasicEngineBindings<Engine>::removeAutomatablePoint (int index, Text trackId, Text parameterName, Text pluginName) noexcept -> bool
{
    ZORVI_BRIDGE_CALL_WHEN_BUILT (removeAutomatablePoint, pluginHosting, e.removeAutomatablePoint (index, in (trackId), in (parameterName), nameOrNone (pluginName))); // waits for plug-in hosting
}

// Carries both a time and a value, and neither can be left out. A caller that wants to change one
// of them has to supply the other as well.
template <typename Engine>
auto BasicEngineBindings<Engine>::setAutomatablePointValue (int index, float time, float value, Text trackId, Text parameterName, Text pluginName) noexcept -> bool
{
    ZORVI_BRIDGE_CALL_WHEN_BUILT (setAutomatablePointValue, pluginHosting, e.setAutomatablePointValue (index, time, value, in (trackId), in (parameterName), nameOrNone (pluginName))); // waits for plug-in hosting
}

// The float carries both a point's value and the failure value, so a caller that must tell them
// apart can ask getAutomatablePointCount whether the point exists.
template <typename Engine>
auto BasicEngineBindings<Engine>::getAutomatablePointValue (int index, Text trackId, Text parameterName, Text pluginName) noexcept -> float
{
    ZORVI_BRIDGE_CALL_WHEN_BUILT (getAutomatablePointValue, pluginHosting, e.getAutomatablePointValue (index, in (trackId), in (parameterName), nameOrNone (pluginName))); // waits for plug-in hosting
}

// The offset is given in beats and is a different quantity from the time in
// setAutomatablePointValue. The bridge converts neither of them.
template <typename Engine>
auto BasicEngineBindings<Engine>::setAutomatablePointOffset (int index, float beats, Text trackId, Text parameterName, Text pluginName) noexcept -> bool
{
    ZORVI_BRIDGE_CALL_WHEN_BUILT (setAutomatablePointOffset, pluginHosting, e.setAutomatablePointOffset (index, beats, in (trackId), in (parameterName), nameOrNone (pluginName))); // waits for plug-in hosting
}

template <typename Engine>
auto BasicEngineBindings<Engine>::getAutomatablePointOffset (int index, Text trackId, Text parameterName, Text pluginName) noexcept -> float
{
    ZORVI_BRIDGE_CALL_WHEN_BUILT (getAutomatablePointOffset, pluginHosting, e.getAutomatablePointOffset (index, in (trackId), in (parameterName), nameOrNone (pluginName))); // waits for plug-in hosting
}

template <typename Engine>
auto BasicEngineBindings<Engine>::getAutomatablePointCount (Text trackId, Text parameterName, Text pluginName) noexcept -> int
{
    ZORVI_BRIDGE_CALL_WHEN_BUILT (getAutomatablePointCount, pluginHosting, e.getAutomatablePointCount (in (trackId), in (parameterName), nameOrNone (pluginName))); // waits for plug-in hosting
}

template <typename Engine>
auto BasicEngineBindings<Engine>::clearAutomatablePoints (Text trackId, Text parameterName, Text pluginName) noexcept -> bool
{
    ZORVI_BRIDGE_CALL_WHEN_BUILT (clearAutomatablePoints, pluginHosting, e.clearAutomatablePoints (in (trackId), in (parameterName), nameOrNone (pluginName))); // waits for plug-in hosting
}

template <typename Engine>
auto BasicEngineBindings<Engine>::setAutomatableParameterValue (float value, Text trackId, Text parameterName, Text pluginName) noexcept -> bool
{
    // Two engine operations share this name and both take four arguments, so the types alone
    // separate them: a float and three texts here, an int, a float and two texts in
    // setAutomatableParameterValueForStem. The casts keep the text arguments at const char* for
    // that choice.
    ZORVI_BRIDGE_CALL_WHEN_BUILT (setAutomatableParameterValue, pluginHosting, e.setAutomatableParameterValue (value, (const char*) in (trackId), (const char*) in (parameterName), (const char*) nameOrNone (pluginName))); // waits for plug-in hosting
}

template <typename Engine>
auto BasicEngineBindings<Engine>::getAutomatableParameterValue (Text trackId, Text parameterName, Text pluginName) noexcept -> float
{
    // As with the setter, the first argument decides: three texts reach the track version, while
    // an int followed by two texts reaches the stem version used by
    // getAutomatableParameterValueForStem.
    ZORVI_BRIDGE_CALL_WHEN_BUILT (getAutomatableParameterValue, pluginHosting, e.getAutomatableParameterValue ((const char*) in (trackId), (const char*) in (parameterName), (const char*) nameOrNone (pluginName))); // waits for plug-in hosting
}

// Unlike the curve methods above, this one takes no track and passes the plug-in name through
// in(), so an empty name is not turned into no name here.
template <typename Engine>
auto BasicEngineBindings<Engine>::clearAutomationDataForParameter (Text parameterName, Text pluginName, int index) noexcept -> void
{
    ZORVI_BRIDGE_DO_WHEN_BUILT (clearAutomationDataForParameter, pluginHosting, e.clearAutomationDataForParameter (in (parameterName), in (pluginName), index)); // waits for plug-in hosting
}

template <typename Engine>
auto BasicEngineBindings<Engine>::getAutomatableParameters (bool variant) noexcept -> TextResult
{
    ZORVI_BRIDGE_CALL_WHEN_BUILT (getAutomatableParameters, pluginHosting, text (e.getAutomatableParameters (variant))); // waits for plug-in hosting
}

// The call carries no target state. A caller that needs writing to be on or off for certain has to
// look at isWritingAutomation first, whereas reading has a setter with an explicit flag.
template <typename Engine>
auto BasicEngineBindings<Engine>::toggleWriteAutomationMode() noexcept -> void
{
    ZORVI_BRIDGE_DO_WHEN_BUILT (toggleWriteAutomationMode, pluginHosting, e.toggleWriteAutomationMode()); // waits for plug-in hosting
}

template <typename Engine>
auto BasicEngineBindings<Engine>::isWritingAutomation() noexcept -> bool
{
    ZORVI_BRIDGE_CALL_WHEN_BUILT (isWritingAutomation, pluginHosting, e.isWritingAutomation()); // waits for plug-in hosting
}

template <typename Engine>
auto BasicEngineBindings<Engine>::isReadingAutomation() noexcept -> bool
{
    ZORVI_BRIDGE_CALL_WHEN_BUILT (isReadingAutomation, pluginHosting, e.isReadingAutomation()); // waits for plug-in hosting
}

template <typename Engine>
auto BasicEngineBindings<Engine>::setReadingAutomation (bool reading) noexcept -> void
{
    ZORVI_BRIDGE_DO_WHEN_BUILT (setReadingAutomation, pluginHosting, e.setReadingAutomation (reading)); // waits for plug-in hosting
}

//==============================================================================
template <typename Engine>
auto BasicEngineBindings<Engine>::loadSingleStem (int stemIndex, Text musicFileName, float musicBpm, const Numbers& beatPositions) noexcept -> void
{
    // The plain DO macro names no feature to wait for, so loading a stem does not depend on
    // plug-in hosting; neither do reverting and nudging below. The method is void, so the caller
    // learns nothing about a failed load from the call itself.
    ZORVI_BRIDGE_DO (loadSingleStem, e.loadSingleStem (stemIndex, in (musicFileName), musicBpm, floats (beatPositions)));
}

// Three lists of one type are followed by four floats, so swapped arguments compile without a
// word. The two position lists go through floats() and the counts through integers(), and the
// order must stay the same in the signature and in the engine call.
template <typename Engine>
auto BasicEngineBindings<Engine>::loadSingleStemWithWarpPoints (int stemIndex, Text audioFileName, const Numbers& beatPositionsOne, const Numbers& beatPositionsTwo,
                                                                const Numbers& beatCounts, float offset, float bpm, float lufs, float targetLufs) noexcept -> void
{
    ZORVI_BRIDGE_DO (loadSingleStemWithWarpPoints,
                     e.loadSingleStemWithWarpPoints (stemIndex, in (audioFileName), floats (beatPositionsOne), floats (beatPositionsTwo),
                                                     integers (beatCounts), offset, bpm, lufs, targetLufs));
}

template <typename Engine>
auto BasicEngineBindings<Engine>::revertSingleStem (int stemIndex, Text musicFileName, Text directory) noexcept -> void
{
    ZORVI_BRIDGE_DO (revertSingleStem, e.revertSingleStem (stemIndex, in (musicFileName), in (directory)));
}

// The position is an int, so fractions of a beat cannot be passed. nudgeClip takes the same pair
// but reaches a different engine operation, so the two are not interchangeable.
template <typename Engine>
auto BasicEngineBindings<Engine>::nudgeStem (int stemIndex, int beatPosition) noexcept -> void
{
    ZORVI_BRIDGE_DO (nudgeStem, e.nudgeStem (stemIndex, beatPosition));
}
template <typename Engine>
auto BasicEngineBindings<Engine>::nudgeClip (int stemIndex, int beatPosition) noexcept -> void
{
    ZORVI_BRIDGE_DO (nudgeClip, e.nudgeClip (stemIndex, beatPosition));
}
// Takes no stem index, so the caller cannot ask for the position of one particular stem.
template <typename Engine>
auto BasicEngineBindings<Engine>::getNudgePosition() noexcept -> int
{
    ZORVI_BRIDGE_CALL (getNudgePosition, e.getNudgePosition());
}

// Setting the pitch waits for plug-in hosting, while getPitchValue below does not. Until hosting
// is there, a value set here is not passed on, and a later read need not show it.
template <typename Engine>
auto BasicEngineBindings<Engine>::setPitchValue (Text trackPath, float value) noexcept -> void
{
    ZORVI_BRIDGE_DO_WHEN_BUILT (setPitchValue, pluginHosting, e.setPitchValue (in (trackPath), value)); // waits for plug-in hosting
}

template <typename Engine>
auto BasicEngineBindings<Engine>::getPitchValue (Text trackPath) noexcept -> float
{
    // Tests for an absent text, not an empty one: an empty path still goes to the engine. The
    // caller cannot tell this 0.0f from a pitch that really is zero.
    if (! trackPath)
        return 0.0f; // guard: the engine is not called
    ZORVI_BRIDGE_CALL (getPitchValue, e.getPitchValue (in (trackPath)));
}

// Works without a stem index or an effect name, so it cannot be limited to one stem the way
// disableEffect can.
template <typename Engine>
auto BasicEngineBindings<Engine>::removeStyleTransferEffects() noexcept -> bool
{
    ZORVI_BRIDGE_CALL (removeStyleTransferEffects, e.removeStyleTransferEffects());
}

template <typename Engine>
auto BasicEngineBindings<Engine>::enableEffect (int stemIndex, Text effectName) noexcept -> void
{
    ZORVI_BRIDGE_DO_WHEN_BUILT (enableEffect, pluginHosting, e.enableEffect (stemIndex, in (effectName))); // waits for plug-in hosting
}

template <typename Engine>
auto BasicEngineBindings<Engine>::disableEffect (int stemIndex, Text effectName) noexcept -> void
{
    ZORVI_BRIDGE_DO_WHEN_BUILT (disableEffect, pluginHosting, e.disableEffect (stemIndex, in (effectName))); // waits for plug-in hosting
}

template <typename Engine>
auto BasicEngineBindings<Engine>::isEnabledEffect (int stemIndex, Text effectName) noexcept -> bool
{
    ZORVI_BRIDGE_CALL_WHEN_BUILT (isEnabledEffect, pluginHosting, e.isEnabledEffect (stemIndex, in (effectName))); // waits for plug-in hosting
}

template <typename Engine>
auto BasicEngineBindings<Engine>::getAutomatableParametersForEffect (Text effectPath) noexcept -> TextResult
{
    ZORVI_BRIDGE_CALL_WHEN_BUILT (getAutomatableParametersForEffect, pluginHosting, text (e.getAutomatableParametersForEffect (in (effectPath)))); // waits for plug-in hosting
}

template <typename Engine>
auto BasicEngineBindings<Engine>::getAutomatableParameterValueForStem (int stemIndex, Text effectName, Text parameterName) noexcept -> float
{
    ZORVI_BRIDGE_CALL_WHEN_BUILT (getAutomatableParameterValueForStem, pluginHosting, e.getAutomatableParameterValue (stemIndex, (const char*) in (effectName), (const char*) in (parameterName))); // waits for plug-in hosting
}

template <typename Engine>
auto BasicEngineBindings<Engine>::setAutomatableParameterValueForStem (int stemIndex, float value, Text effectName, Text parameterName) noexcept -> void
{
    // The stem index has to come before the value. For stem 2 and value 0.5f the engine gets 2,
    // 0.5f and the two texts, and the leading int and float select the stem version of the
    // operation.
    ZORVI_BRIDGE_DO_WHEN_BUILT (setAutomatableParameterValueForStem, pluginHosting, e.setAutomatableParameterValue (stemIndex, value, (const char*) in (effectName), (const char*) in (parameterName))); // waits for plug-in hosting
}

// Takes the same arguments as getAutomatableParameterValueForStem but asks a separate engine
// operation. The bridge does not keep the two in step: a value set through setCachedParameterValue
// is sent to the cached operation alone.
template <typename Engine>
auto BasicEngineBindings<Engine>::getCachedParameterValue (int stemIndex, Text effectName, Text parameterName) noexcept -> float
{
    ZORVI_BRIDGE_CALL_WHEN_BUILT (getCachedParameterValue, pluginHosting, e.getCachedParameterValue (stemIndex, in (effectName), in (parameterName))); // waits for plug-in hosting
}

template <typename Engine>
auto BasicEngineBindings<Engine>::setCachedParameterValue (int stemIndex, float value, Text effectName, Text parameterName) noexcept -> void
{
    ZORVI_BRIDGE_DO_WHEN_BUILT (setCachedParameterValue, pluginHosting, e.setCachedParameterValue (stemIndex, value, in (effectName), in (parameterName))); // waits for plug-in hosting
}

// Enabling and removing a filter do not wait for plug-in hosting, while disabling, asking for the
// state and the mix calls do. Until hosting is there, removeFilter is therefore the call for
// undoing this one.
template <typename Engine>
auto BasicEngineBindings<Engine>::enableFilterForStem (int stemIndex, Text name, Text data) noexcept -> void
{
    ZORVI_BRIDGE_DO (enableFilterForStem, e.enableFilter (stemIndex, in (name), in (data)));
}

template <typename Engine>
auto BasicEngineBindings<Engine>::disableFilterForStem (int stemIndex, Text name) noexcept -> void
{
    ZORVI_BRIDGE_DO_WHEN_BUILT (disableFilterForStem, pluginHosting, e.disableFilter (stemIndex, (const char*) in (name))); // waits for plug-in hosting
}

template <typename Engine>
auto BasicEngineBindings<Engine>::removeFilter (int stemIndex, Text name) noexcept -> void
{
    ZORVI_BRIDGE_DO (removeFilter, e.removeFilter (stemIndex, (const char*) in (name)));
}

template <typename Engine>
auto BasicEngineBindings<Engine>::isEnabledFilterForStem (int stemIndex, Text name) noexcept -> bool
{
    ZORVI_BRIDGE_CALL_WHEN_BUILT (isEnabledFilterForStem, pluginHosting, e.isEnabledFilter (stemIndex, (const char*) in (name))); // waits for plug-in hosting
}

template <typename Engine>
auto BasicEngineBindings<Engine>::getFilterMix (int stemIndex, Text name) noexcept -> float
{
    ZORVI_BRIDGE_CALL_WHEN_BUILT (getFilterMix, pluginHosting, e.getFilterMix (stemIndex, (const char*) in (name))); // waits for plug-in hosting
}

// The mix value comes last here but first in setFilterMix. Stem 2 at half mix is written 2, name,
// 0.5f, and the same value by path is written 0.5f, path.
template <typename Engine>
auto BasicEngineBindings<Engine>::setFilterMixForStem (int stemIndex, Text name, float value) noexcept -> void
{
    ZORVI_BRIDGE_DO_WHEN_BUILT (setFilterMixForStem, pluginHosting, e.setFilterMix (stemIndex, (const char*) in (name), value)); // waits for plug-in hosting
}

template <typename Engine>
auto BasicEngineBindings<Engine>::enableFilter (Text path, Text data) noexcept -> void
{
    // With two texts this reaches the path version of the engine's enableFilter;
    // enableFilterForStem reaches the stem version with an int and two texts.
    ZORVI_BRIDGE_DO (enableFilter, e.enableFilter ((const char*) in (path), (const char*) in (data)));
}

template <typename Engine>
auto BasicEngineBindings<Engine>::disableFilter (Text path) noexcept -> void
{
    ZORVI_BRIDGE_DO_WHEN_BUILT (disableFilter, pluginHosting, e.disableFilter ((const char*) in (path))); // waits for plug-in hosting
}

// One path stands for the stem index and name that isEnabledFilterForStem takes, so the number of
// arguments tells the two engine operations apart.
template <typename Engine>
auto BasicEngineBindings<Engine>::isEnabledFilter (Text path) noexcept -> bool
{
    ZORVI_BRIDGE_CALL_WHEN_BUILT (isEnabledFilter, pluginHosting, e.isEnabledFilter ((const char*) in (path))); // waits for plug-in hosting
}

template <typename Engine>
auto BasicEngineBindings<Engine>::setFilterMix (float value, Text path) noexcept -> void
{
    // The value comes first here, as in the engine operation.
    ZORVI_BRIDGE_DO_WHEN_BUILT (setFilterMix, pluginHosting, e.setFilterMix (value, (const char*) in (path))); // waits for plug-in hosting
}
} // namespace zorvi::bridge
