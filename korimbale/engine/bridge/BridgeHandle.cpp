// The engine handle and three of the four free functions. They know nothing
// of the engine: the handle makes its bridge object through its factory, so
// this file also serves handles around a fake bridge. The fourth function,
// createZorviEngine, and the handle's default factory live with the engine
// adapter.
#include "ZorviEngineBindings.h"

#include <cstdio>
#include <exception>
#include <utility>

namespace
{
void lineTo (std::FILE* stream, const char* text)
{
    std::fputs (text, stream);
    std::fputc ('\n', stream);
    std::fflush (stream);
}

// The platform log of this system is standard error.
void platformLog (const char* text) { lineTo (stderr, text); }
void standardOutput (const char* text) { lineTo (stdout, text); }
} // namespace

ZorviEngineWrapper::ZorviEngineWrapper (BindingsFactory factory) : makeBindings (std::move (factory))
{
    platformLog ("ZorviEngineWrapper constructor called");
    standardOutput ("ZorviEngineWrapper constructor called");
}

ZorviEngineWrapper::~ZorviEngineWrapper()
{
    standardOutput ("ZorviEngineWrapper destructor called");
    shutdown();
    bindings.reset();
}

int ZorviEngineWrapper::initialize()
{
    if (initialized)
    {
        standardOutput ("ZorviEngine already initialized");
        return 1;
    }
    standardOutput ("Initializing ZorviEngineBindings...");
    platformLog ("Creating ZorviEngineBindings instance...");

    bindings = makeBindings ? makeBindings() : nullptr;
    if (bindings == nullptr)
    {
        lineTo (stderr, "Failed to create ZorviEngineBindings instance");
        return 0;
    }
    platformLog ("ZorviEngineBindings created successfully");
    standardOutput ("ZorviEngineBindings created successfully");
    initialized = true;
    standardOutput ("ZorviEngineBindings initialized successfully");
    return 1;
}

void ZorviEngineWrapper::shutdown()
{
    if (! initialized || bindings == nullptr)
        return;
    standardOutput ("Shutting down ZorviEngineBindings...");
    bindings.reset();
    initialized = false;
    standardOutput ("ZorviEngineBindings shutdown complete");
}

std::int32_t initializeZorviEngine (ZorviEngineWrapper* handle) noexcept
{
    if (handle == nullptr)
        return 0;
    try
    {
        return handle->initialize();
    }
    catch (const std::exception& e)
    {
        std::fprintf (stderr, "initializeZorviEngine: %s\n", e.what());
    }
    catch (...)
    {
        lineTo (stderr, "initializeZorviEngine: unknown failure");
    }
    // A failed creation leaves the handle as it was created.
    handle->bindings.reset();
    handle->initialized = false;
    return 0;
}

std::shared_ptr<ZorviEngineBindings> getZorviEngineInstance (ZorviEngineWrapper* handle) noexcept
{
    return handle != nullptr ? handle->bindings : nullptr;
}

void destroyZorviEngine (ZorviEngineWrapper* handle) noexcept
{
    // Where the engine ends is the bridge object's own affair: its last
    // reference hands it to the message thread.
    delete handle;
}
