#pragma once

#include "ZorviEngineBindings.h"

#include <functional>
#include <memory>

namespace korimbale
{

/** The four entry functions of the bridge, as the engine facade calls them.
    The application's own come with the engine (application()); a test hands
    in handles around a bridge object of its making (withBindings()). */
struct EngineEntryPoints
{
    std::function<ZorviEngineWrapper*()> create;
    std::function<std::int32_t (ZorviEngineWrapper*)> initialize;
    std::function<std::shared_ptr<ZorviEngineBindings> (ZorviEngineWrapper*)> instance;
    std::function<void (ZorviEngineWrapper*)> destroy;

    /** createZorviEngine, initializeZorviEngine, getZorviEngineInstance and
        destroyZorviEngine of the engine (in korimbale_app_engine). */
    static EngineEntryPoints application();

    /** Handles whose bridge object the factory makes; the other three are
        the bridge's own functions. */
    static EngineEntryPoints withBindings (ZorviEngineWrapper::BindingsFactory factory);
};

} // namespace korimbale
