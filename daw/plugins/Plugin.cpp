/*
 * Holds what plugins share: their identity and enabled state in the edit's tree, counted
 * initialisation, and the step that moves parameters along their automation before audio is
 * processed. The tree is the lasting record, and a listener on it carries changes, including
 * undone ones, to the enabled flag and the bound parameters.
 */
#include "Plugin.h"

#include "daw/model/Edit.h"
#include "daw/model/EngineContext.h"
#include "daw/model/Identifiers.h"
#include "daw/plugins/PluginList.h"
#include "daw/plugins/PluginWindowState.h"

namespace daw
{

static EditItemID idForNewOrExisting (const PluginCreationInfo& info)
{
    auto id = EditItemID::fromID (info.state);
    if (id.isInvalid())
    {
        id = info.edit.createNewItemID();
        // A ValueTree copy refers to the same underlying data, so writing through it changes the
        // plugin's own state despite the const info. The null undo manager keeps the new ID out of
        // the undo history.
        auto s = info.state;
        id.writeID (s, nullptr);
    }
    return id;
}

Plugin::Plugin (const PluginCreationInfo& info)
    : edit (info.edit),
      engine (info.edit.engine),
      state (info.state),
      itemID (idForNewOrExisting (info))
{
    jassert (state.hasType (IDs::PLUGIN));
    enabledFlag.store (state.getProperty (IDs::enabled, true));
    state.addListener (this);
}

Plugin::~Plugin()
{
    notifyListenersOfDeletion();
    if (windowState != nullptr)
        windowState->hideWindowForShutdown();
    // Stop listening before the parameters go, because the property callback walks them.
    state.removeListener (this);
    deleteAutomatableParameters();
}

juce::String Plugin::getShortName (int suggestedLength)
{
    return getName().substring (0, juce::jmax (1, suggestedLength));
}

//==============================================================================
void Plugin::baseClassInitialise (const PluginInitialisationInfo& info)
{
    // Nested calls are counted, but initialise runs only for the first or when the rate or block
    // size differs. Two calls at 48000 and 512 initialise once and need two deinitialise calls to
    // release.
    const bool changed = initialiseCount == 0 || info.sampleRate != initialisedRate
                         || info.blockSizeSamples != initialisedBlockSize;
    sampleRate = info.sampleRate > 0 ? info.sampleRate : 44100.0;
    blockSizeSamples = juce::jmax (1, info.blockSizeSamples);
    ++initialiseCount;

    if (changed)
    {
        // The rate as given is remembered, not the 44100 fallback, so a repeated call with the
        // same rate compares equal.
        initialisedRate = info.sampleRate;
        initialisedBlockSize = info.blockSizeSamples;
        initialise (info);
    }
}

void Plugin::baseClassDeinitialise()
{
    if (initialiseCount == 0)
        return;
    if (--initialiseCount == 0)
    {
        deinitialise();
        initialisedRate = 0.0;
        initialisedBlockSize = 0;
    }
}

bool Plugin::applyToBufferWithAutomation (const PluginRenderContext& rc) noexcept
{
    // Done before the enabled check, so a disabled plugin's parameters keep following their
    // curves.
    if (rc.isPlaying && edit.getAutomationRecordManager().isReadingAutomation())
        updateParametersToFollowCurves (rc.editTime.getStart());

    if (! isEnabled())
        return false;

    applyToBuffer (rc);
    return true;
}

//==============================================================================
void Plugin::setEnabled (bool shouldBeEnabled)
{
    // Both the tree and the flag must already agree before the call is skipped.
    if (shouldBeEnabled == (bool) state.getProperty (IDs::enabled, true) && shouldBeEnabled == isEnabled())
        return;
    state.setProperty (IDs::enabled, shouldBeEnabled, getUndoManager());
    // Setting a property to the value it already has triggers no callback, so the flag is stored
    // here as well.
    enabledFlag.store (shouldBeEnabled);
    changed();
}

void Plugin::valueTreePropertyChanged (juce::ValueTree& v, const juce::Identifier& id)
{
    // A tree listener also hears changes in child trees, which are not this plugin's own
    // properties.
    if (v != state)
        return;

    if (id == IDs::enabled)
    {
        enabledFlag.store (state.getProperty (IDs::enabled, true));
        return;
    }

    // A value bound to a parameter changed (set, undone, or loaded).
    for (auto* p : automatableParams)
        if (p->isAttachedTo (state, id))
            p->updateFromAttachedValue();
}

//==============================================================================
Track* Plugin::getOwnerTrack() const noexcept
{
    return ownerList != nullptr ? ownerList->getOwnerTrack() : nullptr;
}

bool Plugin::isInMasterList() const noexcept
{
    return ownerList != nullptr && ownerList->isMasterList();
}

void Plugin::removeFromParent()
{
    auto parent = state.getParent();
    // A state without a parent is already out of any list, so a repeated call does nothing.
    if (parent.isValid())
        parent.removeChild (state, getUndoManager());
}

juce::UndoManager* Plugin::getUndoManager() const noexcept
{
    return edit.getUndoManagerIfEditing();
}

void Plugin::changed()
{
    selectableObjectChanged();
    edit.markAsChanged();
}

AutomatableParameter* Plugin::addParam (const juce::String& paramID, const juce::String& name,
                                        juce::NormalisableRange<float> range)
{
    auto p = new AutomatableParameter (paramID, name, *this, range);
    addAutomatableParameter (p);
    return p;
}

PluginWindowState& Plugin::getWindowState()
{
    // Created on first use; the destructor allows for it never having been made.
    if (windowState == nullptr)
        windowState = std::make_unique<PluginWindowStateForPlugin> (*this);
    return *windowState;
}

} // namespace daw
