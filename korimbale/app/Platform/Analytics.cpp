/*
 * Keeps the process-wide analytics sink behind a mutex, and holds on to replaced sinks because
 * shared hands out a plain reference that is used after the lock is released.
 */
#include "Analytics.h"

#include <mutex>

namespace korimbale
{
namespace
{
struct Discard final : Analytics
{
    void track (const std::string&, const json::OrderedJson&) override {}
};

struct Slot
{
    std::mutex lock;
    std::shared_ptr<Analytics> current = std::make_shared<Discard>();
    std::vector<std::shared_ptr<Analytics>> retired;
};

Slot& slot()
{
    static Slot s;
    return s;
}
} // namespace

Analytics& Analytics::shared()
{
    auto& s = slot();
    const std::scoped_lock guard (s.lock);
    return *s.current;
}

void Analytics::setShared (std::shared_ptr<Analytics> analytics)
{
    auto& s = slot();
    const std::scoped_lock guard (s.lock);
    // Null brings back the sink that drops events, so shared has an object to return.
    if (analytics == nullptr)
        analytics = std::make_shared<Discard>();
    // References handed out before stay valid.
    s.retired.push_back (std::move (s.current));
    s.current = std::move (analytics);
}

} // namespace korimbale
