/*
 * Keeps one process-wide list behind one mutex; producers append to it, and taking swaps in an
 * empty list, so each notice is handed out once.
 */
#include "StartupNotices.h"

#include <mutex>
#include <utility>

namespace korimbale::StartupNotices
{
namespace
{
std::mutex& lock()
{
    static std::mutex m;
    return m;
}

std::vector<Notice>& kept()
{
    static std::vector<Notice> notices;
    return notices;
}
} // namespace

void add (Notice notice)
{
    std::lock_guard held (lock());
    kept().push_back (std::move (notice));
}

std::vector<Notice> take()
{
    std::lock_guard held (lock());
    return std::exchange (kept(), {});
}

} // namespace korimbale::StartupNotices
