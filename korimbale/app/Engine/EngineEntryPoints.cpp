/*
 * Builds entry points whose create wraps the caller's factory, of which the lambda keeps its own
 * copy.
 */
#include "EngineEntryPoints.h"

namespace korimbale
{

EngineEntryPoints EngineEntryPoints::withBindings (ZorviEngineWrapper::BindingsFactory factory)
{
    return { [factory] { return new ZorviEngineWrapper (factory); }, initializeZorviEngine, getZorviEngineInstance, destroyZorviEngine };
}

} // namespace korimbale
