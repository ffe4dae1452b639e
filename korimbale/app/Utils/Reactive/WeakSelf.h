#pragma once

#include <memory>
#include <utility>

namespace korimbale
{

/** Lets deferred work hold its owner weakly: a task made with `bind` does
    nothing once the owner is gone. The owner keeps one as a member; the work
    and the destruction both happen on the message thread. */
/** A weak reference to an object that keeps a WeakSelf: null once the
    object is gone. For the message thread. */
template <typename Owner>
class WeakRef
{
public:
    WeakRef() = default;
    explicit WeakRef (std::weak_ptr<Owner*> w) : weak (std::move (w)) {}

    Owner* get() const
    {
        const auto alive = weak.lock();
        return alive != nullptr ? *alive : nullptr;
    }

private:
    std::weak_ptr<Owner*> weak;
};

template <typename Owner>
class WeakSelf
{
public:
    explicit WeakSelf (Owner& owner) : token (std::make_shared<Owner*> (&owner)) {}
    WeakSelf (const WeakSelf&) = delete;
    WeakSelf& operator= (const WeakSelf&) = delete;

    template <typename Fn>
    auto bind (Fn fn) const
    {
        return [weak = std::weak_ptr<Owner*> (token), fn = std::move (fn)]() mutable {
            if (auto alive = weak.lock())
                fn (**alive);
        };
    }

    std::weak_ptr<Owner*> weak() const { return token; }
    WeakRef<Owner> ref() const { return WeakRef<Owner> (token); }

private:
    std::shared_ptr<Owner*> token;
};

} // namespace korimbale
