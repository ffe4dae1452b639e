// The bridge object's life: made around a new engine, ended on the message
// thread, never with a wait for a message thread that may be busy; the
// application's handle and createZorviEngine.
#include "EngineBindings.h"

#include "EngineBindingsMethods.h"

#include "analysis/SpectrumAnalyser.h"

#include <juce_events/juce_events.h>

namespace zorvi::bridge
{
template class BasicEngineBindings<ZorviEngine>;

namespace
{
// Bridge objects whose last reference went on another thread, waiting for
// the message thread to delete them. A lock-free stack: pushed from any
// thread, taken as a whole on the message thread.
struct PendingDeletion
{
    EngineBindings* bindings;
    PendingDeletion* next;
};
std::atomic<PendingDeletion*> pendingDeletions { nullptr };
std::atomic<int> awaitingDeletion { 0 };

bool isMessageThreadOrNone() noexcept
{
    auto* mm = juce::MessageManager::getInstanceWithoutCreating();
    return mm == nullptr || mm->isThisTheMessageThread();
}

// The engine's destructor must run on the message thread. On the message
// thread (or where there is none any more) it runs at once; elsewhere the
// object is handed to the message thread and the caller goes on, so a
// message thread that is blocked, perhaps waiting for this very caller,
// cannot hang it.
struct DeleteOnMessageThread
{
    void operator() (EngineBindings* bindings) const noexcept
    {
        if (isMessageThreadOrNone())
        {
            finishPendingDeletions();
            delete bindings;
            return;
        }
        auto* node = new (std::nothrow) PendingDeletion { bindings, pendingDeletions.load() };
        if (node == nullptr)
        {
            delete bindings;
            return;
        }
        ++awaitingDeletion;
        while (! pendingDeletions.compare_exchange_weak (node->next, node))
        {
        }
        if (! juce::MessageManager::callAsync ([] { finishPendingDeletions(); }))
            finishPendingDeletions(); // no message loop left to hand it to
    }
};
} // namespace

void finishPendingDeletions() noexcept
{
    for (auto* p = pendingDeletions.exchange (nullptr); p != nullptr;)
    {
        auto* next = p->next;
        delete p->bindings;
        delete p;
        --awaitingDeletion;
        p = next;
    }
}

int bindingsAwaitingDeletion() noexcept { return awaitingDeletion.load(); }

MainQueue messageManagerQueue()
{
    return [] (std::function<void()> task) { return juce::MessageManager::callAsync (std::move (task)); };
}

std::shared_ptr<ZorviEngineBindings> makeEngineBindings (ZorviEngine::Options options, MainQueue mainQueue)
{
    // A previous engine that still waits for the message thread goes first,
    // so two never hold the devices at once. (Off the message thread the new
    // engine's own construction queues behind it.)
    if (isMessageThreadOrNone())
        finishPendingDeletions();
    return std::shared_ptr<EngineBindings> (new EngineBindings (std::move (mainQueue), std::move (options)), DeleteOnMessageThread());
}

} // namespace zorvi::bridge

//==============================================================================
ZorviEngineWrapper::ZorviEngineWrapper()
    : ZorviEngineWrapper ([] { return zorvi::bridge::makeEngineBindings (ZorviEngine::Options()); })
{
}

ZorviEngineWrapper* createZorviEngine() noexcept
{
    try
    {
        return new ZorviEngineWrapper();
    }
    catch (...)
    {
        return nullptr;
    }
}

ZorviEngineBindings::Spectrum ZorviEngineBindings::processFFT (float* samples) noexcept
{
    if (samples == nullptr)
        return {};
    try
    {
        return SignalProcessing::processFFT (samples);
    }
    catch (...)
    {
        return ZorviEngineBindingsFailures::processFFT();
    }
}
