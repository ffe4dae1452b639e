// The facade's entry points into the application's own engine. Kept out of
// the core library, whose tests run against a fake of the bridge and so never
// link the engine.
#include "../EngineEntryPoints.h"

namespace korimbale
{

EngineEntryPoints EngineEntryPoints::application()
{
    return { createZorviEngine, initializeZorviEngine, getZorviEngineInstance, destroyZorviEngine };
}

} // namespace korimbale
