/*
 * Maps each name to a Signal, made when its first observer is added, and emits through it on each
 * post.
 */
#include "NotificationCenter.h"

namespace korimbale
{

Connection NotificationCenter::addObserver (const std::string& name, Handler handler)
{
    return observers[name].connect (std::move (handler));
}

void NotificationCenter::post (const std::string& name, juce::var userInfo, juce::var object)
{
    const auto found = observers.find (name);
    // A name nobody has observed has no entry, and posting makes none.
    if (found == observers.end())
        return;
    found->second.emit (Notification { name, std::move (object), std::move (userInfo) });
}

NotificationCenter& NotificationCenter::shared()
{
    static NotificationCenter centre;
    return centre;
}

} // namespace korimbale
