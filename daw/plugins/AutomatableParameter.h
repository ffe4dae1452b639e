#pragma once

#include "daw/rt/AudioThreadSlot.h"
#include "daw/rt/LargePageArena.h"
#include "daw/model/AutomationCurve.h"
#include "daw/model/TimeTypes.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_data_structures/juce_data_structures.h>

#include <atomic>
#include <functional>
#include <optional>

namespace daw
{

class AutomatableParameter;
class Plugin;
class Track;

/** Something that owns automatable parameters: a plug-in, a rack. Its state
    holds the parameters' curves (AUTOMATIONCURVE elements). */
class AutomatableEditItem
{
public:
    virtual ~AutomatableEditItem();

    juce::Array<AutomatableParameter*> getAutomatableParameters() const;
    int getNumAutomatableParameters() const noexcept { return automatableParams.size(); }
    AutomatableParameter* getAutomatableParameter (int index) const;
    AutomatableParameter* getAutomatableParameterByID (const juce::String& paramID) const;

    void addAutomatableParameter (juce::ReferenceCountedObjectPtr<AutomatableParameter>);
    void deleteAutomatableParameters();

    /** The element that holds this item's automation curves. */
    virtual juce::ValueTree& getAutomationState() = 0;
    virtual juce::UndoManager* getAutomationUndoManager() const = 0;

    /** Audio thread: every parameter with a curve takes its value at this time. */
    void updateParametersToFollowCurves (TimePosition) noexcept;
    /** Any thread: whether a curve moves any of the parameters. */
    bool hasCurves() const noexcept { return numWithCurves.load (std::memory_order_relaxed) > 0; }

protected:
    juce::ReferenceCountedArray<AutomatableParameter> automatableParams;

private:
    friend class AutomatableParameter;
    // How many of the parameters have a curve: with none, a block looks at
    // none of them (each is an object of its own, likely out of the cache).
    std::atomic<int> numWithCurves { 0 };
};

/**
    One automatable value of a plug-in (or another edit item).

    The message thread sets it (setParameter, undoable through the value it is
    attached to) and edits its curve; the audio thread reads getCurrentValue()
    and, while playing, makes it follow the curve with updateToFollowCurve().
    The audio thread reads the curve from an immutable copy swapped in without
    a lock whenever the curve changes, never from the ValueTree.

    Listeners are called on the message thread only.
*/
class AutomatableParameter : public juce::ReferenceCountedObject,
                             private juce::ValueTree::Listener,
                             public InLargePages // its value is read every block
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<AutomatableParameter>;

    AutomatableParameter (const juce::String& paramID, const juce::String& name,
                          AutomatableEditItem& owner, juce::NormalisableRange<float> valueRange);
    ~AutomatableParameter() override;

    const juce::String paramID;
    AutomatableEditItem& automatableEditElement;

    juce::String getParameterName() const { return paramName; }
    virtual juce::String getParameterShortName (int suggestedLength) const;
    /** The owning plug-in, or null for parameters of other items. */
    Plugin* getPlugin() const noexcept;
    Track* getTrack() const noexcept;

    juce::NormalisableRange<float> getValueRange() const noexcept { return valueRange; }
    std::optional<float> getDefaultValue() const { return defaultValue; }
    void setDefaultValue (std::optional<float> v) { defaultValue = v; }
    virtual bool isDiscrete() const { return valueRange.interval > 0.0f; }

    //==============================================================================
    /** Any thread: the value now in force. */
    float getCurrentValue() const noexcept { return currentValue.load (std::memory_order_relaxed); }
    float getCurrentNormalisedValue() const noexcept { return valueRange.convertTo0to1 (getCurrentValue()); }

    /** Message thread: sets the value, limited to the range; writes the
        attached state value (undoable) and tells listeners when asked. A
        value that is not finite changes nothing. */
    void setParameter (float value, juce::NotificationType);
    void setNormalisedParameter (float normalised, juce::NotificationType);
    void resetToDefault (juce::NotificationType);

    void parameterChangeGestureBegin();
    void parameterChangeGestureEnd();
    bool isInGesture() const noexcept { return gestureDepth > 0; }

    //==============================================================================
    std::function<juce::String (float)> valueToStringFunction;
    std::function<float (const juce::String&)> stringToValueFunction;
    juce::String valueToString (float) const;
    float stringToValue (const juce::String&) const;
    juce::String getCurrentValueAsString() const { return valueToString (getCurrentValue()); }

    //==============================================================================
    /** Binds the value to a state property: setting the parameter writes it,
        and a change of it (by undo or by loading) reaches the parameter. */
    void attachToCurrentValue (juce::CachedValue<float>&);
    void detachFromCurrentValue();
    void updateFromAttachedValue();
    bool isAttachedTo (const juce::ValueTree&, const juce::Identifier&) const;

    //==============================================================================
    /** The curve, kept inside the owner's state (made on first use). */
    AutomationCurve& getCurve();
    bool hasAutomationPoints() const;

    /** Audio thread: takes the curve's value at this time when there is a curve. */
    void updateToFollowCurve (TimePosition) noexcept;
    /** Any thread: the curve's value at a time (the current value without one). */
    float getValueAt (TimePosition) const noexcept;

    //==============================================================================
    struct Listener
    {
        virtual ~Listener() = default;
        virtual void currentValueChanged (AutomatableParameter&) {}
        virtual void curveHasChanged (AutomatableParameter&) {}
        virtual void parameterChangeGestureBegin (AutomatableParameter&) {}
        virtual void parameterChangeGestureEnd (AutomatableParameter&) {}
    };
    void addListener (Listener* l) { listeners.addIfNotAlreadyThere (l); }
    void removeListener (Listener* l) { listeners.removeFirstMatchingValue (l); }

    /** Message thread: sends the value change that curve following or the
        hosted processor made off the message thread, if any. */
    void dispatchPendingValueChange();

protected:
    /** Called on the message thread after the value changed (also by undo);
        external parameters push the value to their hosted processor here. */
    virtual void valueChanged (float /*newValue*/) {}
    /** For subclasses whose value changes at its source (a hosted processor):
        stores it without writing back. Any thread. */
    void setCurrentValueFromSource (float) noexcept;

private:
    struct CurveSnapshot
    {
        struct Point
        {
            double time;
            float value, curve;
            std::vector<float> table;
        };
        std::vector<Point> points;
        float valueAt (double t) const noexcept;
    };

    juce::String paramName;
    juce::NormalisableRange<float> valueRange;
    std::optional<float> defaultValue;
    std::atomic<float> currentValue { 0.0f };
    std::atomic<bool> pendingChange { false };
    int gestureDepth = 0;

    juce::CachedValue<float>* attachedValue = nullptr;
    std::unique_ptr<AutomationCurve> curve;
    juce::ValueTree watchedState;
    AudioThreadSlot<CurveSnapshot> curveSnapshot;
    friend class AutomatableEditItem;
    std::atomic<bool> hasCurve { false };
    // The owner while this is in its list (message thread), which counts
    // the parameters with a curve.
    AutomatableEditItem* curveCounter = nullptr;
    void setHasCurve (bool) noexcept;
    juce::Array<Listener*> listeners;
    template <typename Fn>
    void callListeners (Fn&&);

    void rebuildCurveSnapshot();
    bool isOurCurve (const juce::ValueTree&) const;
    void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override;
    void valueTreeChildAdded (juce::ValueTree&, juce::ValueTree&) override;
    void valueTreeChildRemoved (juce::ValueTree&, juce::ValueTree&, int) override;
    void valueTreeChildOrderChanged (juce::ValueTree&, int, int) override;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AutomatableParameter)
};

} // namespace daw
