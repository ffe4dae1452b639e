/*
 * Makes algorithms by name, checks their parameters and finds their ports. init() fills the one
 * factory; create() then runs the creator registered under a name and configures the new object
 * before handing it out. configure() merges the given values over the defaults and calls
 * configured() last, so a subclass reads values whose names and kinds are already checked.
 * Failures leave as Error, and those raised through fail() carry the algorithm's name.
 */
#include "Algorithm.h"

#include "Registry.h"

#include <atomic>
#include <cmath>
#include <mutex>

namespace mir
{
bool Parameter::toBool() const
{
    if (auto* b = std::get_if<bool> (&value))
        return *b;
    throw Error ("parameter is not a Boolean");
}

int Parameter::toInt() const
{
    if (auto* i = std::get_if<int> (&value))
        return *i;
    // A double passes only if it is whole: 3.0 gives 3, 2.5 throws. The bound lies below the
    // largest int, so the cast cannot overflow; NaN and infinity fail the tests and throw.
    if (auto* d = std::get_if<double> (&value); d != nullptr && std::floor (*d) == *d && std::abs (*d) < 2.0e9)
        return (int) *d;
    throw Error ("parameter is not an integer");
}

double Parameter::toDouble() const
{
    if (auto* d = std::get_if<double> (&value))
        return *d;
    if (auto* i = std::get_if<int> (&value))
        return (double) *i;
    throw Error ("parameter is not a number");
}

const std::string& Parameter::toString() const
{
    if (auto* s = std::get_if<std::string> (&value))
        return *s;
    throw Error ("parameter is not a text");
}

//==============================================================================
void Algorithm::declareParameter (const std::string& n, Parameter defaultValue)
{
    defaults[n] = defaultValue;
    parameters[n] = std::move (defaultValue);
}

void Algorithm::configure (const ParameterMap& given)
{
    // Works on a copy, so an unknown name or wrong type throws with the former parameters still in
    // place.
    auto merged = defaults;
    for (const auto& [key, value] : given)
    {
        auto d = defaults.find (key);
        if (d == defaults.end())
            fail ("unknown parameter \"" + key + "\"");
        // The kind must match the default's; numbers convert among themselves.
        const bool same = (d->second.isBool() && value.isBool()) || (d->second.isText() && value.isText())
                          || (d->second.isNumber() && value.isNumber());
        if (! same)
            fail ("parameter \"" + key + "\" has the wrong type");
        merged[key] = value;
    }
    parameters = std::move (merged);
    // Must come after the assignment, since a subclass reads its parameters in here.
    configured();
}

const Parameter& Algorithm::parameter (const std::string& n) const
{
    auto p = parameters.find (n);
    if (p == parameters.end())
        fail ("unknown parameter \"" + n + "\"");
    return p->second;
}

Port& Algorithm::input (const std::string& n)
{
    auto p = inputs.find (n);
    if (p == inputs.end())
        fail ("no input \"" + n + "\"");
    return p->second;
}

Port& Algorithm::output (const std::string& n)
{
    auto p = outputs.find (n);
    if (p == outputs.end())
        fail ("no output \"" + n + "\"");
    return p->second;
}

void Algorithm::fail (const std::string& message) const { throw Error (algorithmName + ": " + message); }

//==============================================================================
namespace
{
// Function statics, so that init() works from other files' static objects.
AlgorithmFactory& theFactory()
{
    static AlgorithmFactory f;
    return f;
}
// Set once registration is complete. The release store in init() pairs with the acquire loads, so
// a thread that sees true also sees the filled factory.
std::atomic<bool> initialised { false };
std::once_flag& initOnce()
{
    static std::once_flag once;
    return once;
}
} // namespace

AlgorithmFactory& AlgorithmFactory::instance()
{
    if (! initialised.load (std::memory_order_acquire))
        throw Error ("You haven't initialized the factory yet... Please do it now!");
    return theFactory();
}

std::unique_ptr<Algorithm> AlgorithmFactory::create (const std::string& n, const ParameterMap& p) const
{
    auto c = creators.find (n);
    if (c == creators.end())
        throw Error ("no algorithm named \"" + n + "\"");
    auto a = c->second();
    a->configure (p);
    return a;
}

std::vector<std::string> AlgorithmFactory::names() const
{
    std::vector<std::string> result;
    // The map is sorted by key, so names come out in alphabetical order and not in order of
    // registration.
    for (const auto& [n, c] : creators)
        result.push_back (n);
    return result;
}

// A second creator under the same name replaces the first.
void AlgorithmFactory::add (const std::string& n, Creator c) { creators[n] = std::move (c); }

void init()
{
    // Threads that arrive during the first run wait until it is done. If a registration throws,
    // the flag stays false and the next call tries again.
    std::call_once (initOnce(), [] {
        // Taken directly, because instance() throws until the flag is set at the end.
        auto& factory = theFactory();
        detail::registerAudio (factory);
        detail::registerSpectral (factory);
        detail::registerTonal (factory);
        detail::registerRhythm (factory);
        initialised.store (true, std::memory_order_release);
    });
}

bool isInitialised() noexcept { return initialised.load (std::memory_order_acquire); }
} // namespace mir
