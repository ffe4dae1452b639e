/*
 * Keeps a parameter's current value in step with direct sets, an attached cached value and an
 * automation curve held as a child of the owner's state tree. Edits to that tree arrive as
 * callbacks, which rebuild a snapshot of the curve; following the curve reads the snapshot, not
 * the tree. A value taken from the curve just raises a flag, and dispatchPendingValueChange tells
 * the listeners later. The owner counts its parameters that have curves, so following costs one
 * load when there are none.
 */
#include "AutomatableParameter.h"

#include "daw/model/Identifiers.h"
#include "daw/plugins/Plugin.h"

#include <cmath>

namespace daw
{

//==============================================================================
AutomatableEditItem::~AutomatableEditItem()
{
    // A parameter kept beyond its owner counts its curve for no one.
    for (auto* p : automatableParams)
        p->curveCounter = nullptr;
}

// The pointers hold no reference: they stay valid only while something else keeps the parameters.
juce::Array<AutomatableParameter*> AutomatableEditItem::getAutomatableParameters() const
{
    juce::Array<AutomatableParameter*> r;
    for (auto* p : automatableParams)
        r.add (p);
    return r;
}

AutomatableParameter* AutomatableEditItem::getAutomatableParameter (int index) const
{
    return automatableParams[index].get();
}

AutomatableParameter* AutomatableEditItem::getAutomatableParameterByID (const juce::String& id) const
{
    for (auto* p : automatableParams)
        if (p->paramID == id)
            return p;
    return nullptr;
}

void AutomatableEditItem::addAutomatableParameter (juce::ReferenceCountedObjectPtr<AutomatableParameter> p)
{
    if (p == nullptr)
        return;
    automatableParams.add (p);
    p->curveCounter = this;
    // The constructor may already have found a curve, before curveCounter was set, so that curve
    // is counted here.
    if (p->hasCurve.load())
        numWithCurves.fetch_add (1, std::memory_order_relaxed);
}

void AutomatableEditItem::deleteAutomatableParameters()
{
    for (auto* p : automatableParams)
        p->curveCounter = nullptr;
    automatableParams.clear();
    // The parameters were cut off from the counter first, so one that is still referenced
    // elsewhere cannot move the count off zero afterwards.
    numWithCurves.store (0, std::memory_order_relaxed);
}

void AutomatableEditItem::updateParametersToFollowCurves (TimePosition t) noexcept
{
    if (numWithCurves.load (std::memory_order_relaxed) == 0)
        return;
    for (auto* p : automatableParams)
        p->updateToFollowCurve (t);
}

//==============================================================================

AutomatableParameter::AutomatableParameter (const juce::String& id, const juce::String& name,
                                            AutomatableEditItem& owner, juce::NormalisableRange<float> range)
    : paramID (id),
      automatableEditElement (owner),
      paramName (name),
      valueRange (range)
{
    currentValue.store (range.start);
    // Callbacks belong to this ValueTree object, not to the data it shares, so the member is kept
    // for as long as we listen. It must be set before rebuildCurveSnapshot, which searches it.
    watchedState = owner.getAutomationState();
    watchedState.addListener (this);
    rebuildCurveSnapshot();
}

AutomatableParameter::~AutomatableParameter()
{
    watchedState.removeListener (this);
}

juce::String AutomatableParameter::getParameterShortName (int suggestedLength) const
{
    return paramName.substring (0, juce::jmax (1, suggestedLength));
}

Plugin* AutomatableParameter::getPlugin() const noexcept
{
    return dynamic_cast<Plugin*> (&automatableEditElement);
}

Track* AutomatableParameter::getTrack() const noexcept
{
    if (auto* p = getPlugin())
        return p->getOwnerTrack();
    return nullptr;
}

template <typename Fn>
void AutomatableParameter::callListeners (Fn&& fn)
{
    // Listeners may remove themselves while being called.
    for (int i = listeners.size(); --i >= 0;)
        if (i < listeners.size())
            fn (*listeners.getUnchecked (i));
}

//==============================================================================
void AutomatableParameter::setParameter (float value, juce::NotificationType nt)
{
    // A NaN would pass the range limit and land in the Edit's state.
    if (! std::isfinite (value))
        return;
    value = valueRange.snapToLegalValue (value);
    // Stored before the attached value is written: when that write comes back through
    // updateFromAttachedValue, the exchange there finds no difference, and listeners are told
    // once, from here.
    const bool changed = currentValue.exchange (value) != value;

    // Tested apart from `changed`: if the curve has moved the current value to 0.8 while the
    // attached one holds 0.5, setting 0.8 still has to be written.
    if (attachedValue != nullptr && attachedValue->get() != value)
        *attachedValue = value; // through the value's undo manager; comes back as updateFromAttachedValue

    if (changed)
    {
        // Runs even with dontSendNotification, which silences the listeners alone.
        valueChanged (value);
        if (nt != juce::dontSendNotification)
            callListeners ([this] (Listener& l) { l.currentValueChanged (*this); });
    }
}

void AutomatableParameter::setNormalisedParameter (float normalised, juce::NotificationType nt)
{
    if (! std::isfinite (normalised))
        return;
    setParameter (valueRange.convertFrom0to1 (juce::jlimit (0.0f, 1.0f, normalised)), nt);
}

void AutomatableParameter::resetToDefault (juce::NotificationType nt)
{
    if (defaultValue)
        setParameter (*defaultValue, nt);
}

void AutomatableParameter::parameterChangeGestureBegin()
{
    // Gestures nest: begin, begin, end, end gives the listeners one begin and one end.
    if (gestureDepth++ == 0)
        callListeners ([this] (Listener& l) { l.parameterChangeGestureBegin (*this); });
}

void AutomatableParameter::parameterChangeGestureEnd()
{
    // An end without a begin is ignored, so the depth never drops below zero.
    if (gestureDepth > 0 && --gestureDepth == 0)
        callListeners ([this] (Listener& l) { l.parameterChangeGestureEnd (*this); });
}

juce::String AutomatableParameter::valueToString (float v) const
{
    if (valueToStringFunction)
        return valueToStringFunction (v);
    return juce::String (v, isDiscrete() ? 0 : 3);
}

float AutomatableParameter::stringToValue (const juce::String& s) const
{
    if (stringToValueFunction)
        return stringToValueFunction (s);
    // Drops units and spaces, so "-6.5 dB" reads as -6.5; text with no number gives 0. The result
    // is not limited to the range here.
    return s.retainCharacters ("0123456789.-+eE").getFloatValue();
}

void AutomatableParameter::setCurrentValueFromSource (float v) noexcept
{
    if (! std::isfinite (v))
        return;
    // Touches nothing but atomics: no listener, no valueChanged, no write to the attached value.
    // The release pairs with the exchange in dispatchPendingValueChange, so whoever sees the flag
    // also sees the value.
    if (currentValue.exchange (v, std::memory_order_relaxed) != v)
        pendingChange.store (true, std::memory_order_release);
}

void AutomatableParameter::dispatchPendingValueChange()
{
    // The flag is cleared before the calls, so a change arriving during them is reported next
    // time. Several changes between two dispatches become one call.
    if (pendingChange.exchange (false, std::memory_order_acq_rel))
        callListeners ([this] (Listener& l) { l.currentValueChanged (*this); });
}

//==============================================================================
void AutomatableParameter::attachToCurrentValue (juce::CachedValue<float>& v)
{
    // Only the address is kept: v has to outlive the attachment or be detached first. Its value is
    // taken over without telling anyone.
    attachedValue = &v;
    if (std::isfinite (v.get()))
        currentValue.store (valueRange.snapToLegalValue (v.get()));
}

void AutomatableParameter::detachFromCurrentValue()
{
    attachedValue = nullptr;
}

void AutomatableParameter::updateFromAttachedValue()
{
    if (attachedValue == nullptr)
        return;
    // The cached value refreshes itself from its own tree callback, which may not have run yet, so
    // it is made to read the tree now.
    attachedValue->forceUpdateOfCachedValue();
    if (! std::isfinite (attachedValue->get()))
        return;
    const float v = valueRange.snapToLegalValue (attachedValue->get());
    if (currentValue.exchange (v) != v)
    {
        valueChanged (v);
        callListeners ([this] (Listener& l) { l.currentValueChanged (*this); });
    }
}

bool AutomatableParameter::isAttachedTo (const juce::ValueTree& v, const juce::Identifier& id) const
{
    return attachedValue != nullptr && attachedValue->getPropertyID() == id && attachedValue->getValueTree() == v;
}

//==============================================================================
AutomationCurve& AutomatableParameter::getCurve()
{
    if (curve == nullptr)
    {
        // A new element has no points, so asking for the curve does not make hasAutomationPoints
        // true.
        auto& ownerState = automatableEditElement.getAutomationState();
        // The empty element is bookkeeping, not a user change: not undoable.
        auto curveState = AutomationCurve::getOrCreateCurveState (ownerState, paramID, nullptr);
        curve = std::make_unique<AutomationCurve> (curveState, automatableEditElement.getAutomationUndoManager());
    }
    return *curve;
}

bool AutomatableParameter::hasAutomationPoints() const
{
    return hasCurve.load();
}

bool AutomatableParameter::isOurCurve (const juce::ValueTree& v) const
{
    // We hear changes anywhere below the owner's state, other parameters' curves included. Walking
    // up from v accepts our curve element and anything inside it, such as a point.
    for (auto t = v; t.isValid(); t = t.getParent())
    {
        if (t.hasType (IDs::AUTOMATIONCURVE))
            return t.getProperty (IDs::paramID).toString() == paramID && t.getParent() == watchedState;
        if (t == watchedState)
            return false;
    }
    return false;
}

void AutomatableParameter::rebuildCurveSnapshot()
{
    juce::ValueTree curveState;
    // The loop does not stop at a match: if several elements carry this id, the last one is used.
    for (auto child : watchedState)
        if (child.hasType (IDs::AUTOMATIONCURVE) && child.getProperty (IDs::paramID).toString() == paramID)
            curveState = child;

    if (! curveState.isValid() || curveState.getNumChildren() == 0)
    {
        // The reverse of the order used below: the flag drops before the snapshot goes. A reader
        // that saw the flag just before must still check for a null snapshot.
        setHasCurve (false);
        curveSnapshot.set (nullptr);
        return;
    }

    AutomationCurve c (curveState);
    auto snap = std::make_unique<CurveSnapshot>();
    const auto points = c.getPoints();
    for (size_t i = 0; i < points.size(); ++i)
    {
        CurveSnapshot::Point p { points[i].time.inSeconds(), points[i].value, points[i].curve, {} };
        // Curved segments are sampled from the model's own shape, so what
        // plays is what the model describes; straight ones are interpolated.
        if (p.curve != 0.0f && i + 1 < points.size())
        {
            const double t0 = p.time, t1 = points[i + 1].time.inSeconds();
            constexpr int steps = 32;
            p.table.resize (steps + 1);
            // Both ends are included, 33 entries in all. For points at 2 s and 4 s, entry 8 is
            // sampled at 2 + 2 * 8 / 32 = 2.5 s.
            for (int s = 0; s <= steps; ++s)
                p.table[(size_t) s] = c.getValueAt (TimePosition::fromSeconds (t0 + (t1 - t0) * s / steps), p.value);
        }
        snap->points.push_back (std::move (p));
    }
    // The snapshot first: a parameter counted as having a curve has one to read.
    const bool any = ! snap->points.empty();
    curveSnapshot.set (std::move (snap));
    setHasCurve (any);
}

void AutomatableParameter::setHasCurve (bool has) noexcept
{
    // Only a real transition moves the count; rebuilding after each edit of an existing curve
    // leaves it alone.
    if (hasCurve.exchange (has) != has && curveCounter != nullptr)
        curveCounter->numWithCurves.fetch_add (has ? 1 : -1, std::memory_order_relaxed);
}

float AutomatableParameter::CurveSnapshot::valueAt (double t) const noexcept
{
    if (points.empty())
        return 0.0f;
    if (t <= points.front().time)
        return points.front().value;
    if (t >= points.back().time)
        return points.back().value;

    // Binary search for the segment holding t.
    size_t lo = 0, hi = points.size() - 1;
    // Keeps points[lo].time <= t < points[hi].time, given points sorted by time. With points at 1,
    // 2, 2 and 3 s, t = 2 ends with lo on the second of the pair, so a jump takes its later value.
    while (hi - lo > 1)
    {
        const size_t mid = (lo + hi) / 2;
        if (points[mid].time <= t)
            lo = mid;
        else
            hi = mid;
    }
    const auto& a = points[lo];
    const auto& b = points[hi];
    const double span = b.time - a.time;
    if (span <= 0.0)
        return b.value;
    const double prop = (t - a.time) / span;

    if (! a.table.empty())
    {
        // With 33 entries, prop 0.26 gives pos 8.32: entry 8 plus 0.32 of the way to entry 9. The
        // test below keeps i + 1 inside the table should prop round up to 1.
        const double pos = prop * (double) (a.table.size() - 1);
        const auto i = (size_t) pos;
        if (i + 1 >= a.table.size())
            return a.table.back();
        const float frac = (float) (pos - (double) i);
        return a.table[i] + (a.table[i + 1] - a.table[i]) * frac;
    }
    return a.value + (b.value - a.value) * (float) prop;
}

void AutomatableParameter::updateToFollowCurve (TimePosition t) noexcept
{
    if (! hasCurve.load (std::memory_order_relaxed))
        return;
    AudioThreadSlot<CurveSnapshot>::ReadScope snap (curveSnapshot);
    // Interpolation can land between legal steps, so the result is snapped before it is stored.
    if (snap)
        setCurrentValueFromSource (valueRange.snapToLegalValue (snap->valueAt (t.inSeconds())));
}

float AutomatableParameter::getValueAt (TimePosition t) const noexcept
{
    if (! hasCurve.load())
        return getCurrentValue();
    // The cast is there because the read scope takes a non-const slot. If the snapshot went after
    // the flag was read, the current value answers.
    AudioThreadSlot<CurveSnapshot>::ReadScope snap (const_cast<AudioThreadSlot<CurveSnapshot>&> (curveSnapshot));
    return snap ? valueRange.snapToLegalValue (snap->valueAt (t.inSeconds())) : getCurrentValue();
}

//==============================================================================
void AutomatableParameter::valueTreePropertyChanged (juce::ValueTree& v, const juce::Identifier&)
{
    if (isOurCurve (v))
    {
        rebuildCurveSnapshot();
        callListeners ([this] (Listener& l) { l.curveHasChanged (*this); });
    }
}

void AutomatableParameter::valueTreeChildAdded (juce::ValueTree& p, juce::ValueTree& c)
{
    if (isOurCurve (c) || isOurCurve (p))
    {
        rebuildCurveSnapshot();
        callListeners ([this] (Listener& l) { l.curveHasChanged (*this); });
    }
}

void AutomatableParameter::valueTreeChildRemoved (juce::ValueTree& p, juce::ValueTree& c, int)
{
    // A removed child no longer has a parent, so isOurCurve would reject it; it is matched by its
    // old parent and its id instead.
    const bool ourCurveGone = p == watchedState && c.hasType (IDs::AUTOMATIONCURVE)
                              && c.getProperty (IDs::paramID).toString() == paramID;
    if (ourCurveGone || isOurCurve (p))
    {
        // The curve object wraps the removed element. Dropping it makes getCurve look up or create
        // an element again, and ends any reference getCurve gave out earlier.
        if (ourCurveGone)
            curve.reset();
        rebuildCurveSnapshot();
        callListeners ([this] (Listener& l) { l.curveHasChanged (*this); });
    }
}

void AutomatableParameter::valueTreeChildOrderChanged (juce::ValueTree& p, int, int)
{
    // Unlike the other tree callbacks, this one refreshes the snapshot without calling
    // curveHasChanged.
    if (isOurCurve (p))
        rebuildCurveSnapshot();
}

} // namespace daw
