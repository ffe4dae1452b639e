#pragma once
// The algorithm layer's frame: algorithms are made by name through one
// factory, configured with named parameters (unknown names and wrong types
// are errors), and computed on named inputs and outputs that the caller binds
// to its own variables. An algorithm belongs to one thread at a time.
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <typeindex>
#include <variant>
#include <vector>

namespace mir
{
using Real = float;

/** Every failure of the layer: bad parameters, unbound inputs, undecodable
    files. Callers turn it into their own failure values. */
class Error : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

/** One parameter value: a Boolean, an integer, a floating number or a text. An
    integer is accepted where a floating number is asked, and the reverse
    when the value is integral. */
class Parameter
{
public:
    Parameter() = default;
    Parameter (bool b) : value (b) {}
    Parameter (int i) : value (i) {}
    Parameter (double d) : value (d) {}
    Parameter (float f) : value ((double) f) {}
    Parameter (const char* s) : value (std::string (s)) {}
    Parameter (std::string s) : value (std::move (s)) {}

    bool toBool() const;
    int toInt() const;
    double toDouble() const;
    Real toReal() const { return (Real) toDouble(); }
    const std::string& toString() const;

    bool isBool() const { return std::holds_alternative<bool> (value); }
    bool isText() const { return std::holds_alternative<std::string> (value); }
    bool isNumber() const { return std::holds_alternative<int> (value) || std::holds_alternative<double> (value); }

private:
    std::variant<bool, int, double, std::string> value { 0 };
};

using ParameterMap = std::map<std::string, Parameter>;

/** A named input or output: a pointer to the caller's variable of the
    declared type. */
class Port
{
public:
    Port (std::string algorithmName, std::string portName, std::type_index t)
        : owner (std::move (algorithmName)),
          name (std::move (portName)),
          type (t)
    {
    }

    template <typename T>
    void set (T& variable)
    {
        if (std::type_index (typeid (T)) != type)
            throw Error (owner + ": port \"" + name + "\" does not take that type");
        target = &variable;
    }

    template <typename T>
    T& get() const
    {
        if (target == nullptr)
            throw Error (owner + ": port \"" + name + "\" is not bound");
        return *static_cast<T*> (target);
    }

    /** Whether the caller bound a variable: an output nobody reads need not be computed. */
    bool isBound() const noexcept { return target != nullptr; }

private:
    std::string owner, name;
    std::type_index type;
    void* target = nullptr;
};

class Algorithm
{
public:
    virtual ~Algorithm() = default;

    const std::string& name() const noexcept { return algorithmName; }

    /** Sets the given parameters over the defaults (every other parameter
        goes back to its default) and prepares the algorithm. */
    void configure (const ParameterMap& = {});
    const Parameter& parameter (const std::string&) const;

    Port& input (const std::string&);
    Port& output (const std::string&);

    virtual void compute() = 0;
    /** Forgets what earlier computes left (a frame cutter's position). */
    virtual void reset() {}

protected:
    explicit Algorithm (std::string n) : algorithmName (std::move (n)) {}

    void declareParameter (const std::string&, Parameter defaultValue);
    template <typename T>
    void declareInput (const std::string& n)
    {
        inputs.emplace (n, Port (algorithmName, n, typeid (T)));
    }
    template <typename T>
    void declareOutput (const std::string& n)
    {
        outputs.emplace (n, Port (algorithmName, n, typeid (T)));
    }
    template <typename T>
    const T& in (const std::string& n)
    {
        return input (n).get<T>();
    }
    template <typename T>
    T& out (const std::string& n)
    {
        return output (n).get<T>();
    }

    /** Called by configure once the parameters are set. */
    virtual void configured() {}

    [[noreturn]] void fail (const std::string& message) const;

private:
    std::string algorithmName;
    ParameterMap defaults, parameters;
    std::map<std::string, Port> inputs, outputs;
};

/** Makes algorithms by name. init() fills it once per process. */
class AlgorithmFactory
{
public:
    using Creator = std::function<std::unique_ptr<Algorithm>()>;

    /** Throws when init() has not run yet. */
    static AlgorithmFactory& instance();

    /** A configured algorithm; throws for an unknown name or bad parameters. */
    std::unique_ptr<Algorithm> create (const std::string& name, const ParameterMap& = {}) const;
    bool has (const std::string& name) const { return creators.count (name) != 0; }
    std::vector<std::string> names() const;

    void add (const std::string& name, Creator);

private:
    std::map<std::string, Creator> creators;
};

/** Registers every algorithm of the layer; safe from any thread, any number
    of times. */
void init();
bool isInitialised() noexcept;

/** Shorthand for AlgorithmFactory::instance().create. */
inline std::unique_ptr<Algorithm> create (const std::string& name, const ParameterMap& p = {})
{
    return AlgorithmFactory::instance().create (name, p);
}
} // namespace mir
