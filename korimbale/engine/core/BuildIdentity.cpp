// The build identity of the engine: constants written when the engine is
// built, from the revision it was built from (cmake/BuildIdentity.cmake).
#include "ZorviEngine.h"

#include "BuildIdentityValues.h"

std::string ZorviEngine::buildVersion = ZORVI_BUILD_VERSION;

std::string ZorviEngine::buildTS() { return ZORVI_BUILD_TIMESTAMP; }
