#pragma once
// Every method body of the adapter, for the translation units that
// instantiate it: EngineBindings.cpp for ZorviEngine, and the bridge's tests
// for their engine double.
#include "BindingsAnalysis.h"
#include "BindingsCallbacks.h"
#include "BindingsEditing.h"
#include "BindingsHosting.h"
#include "BindingsSession.h"
#include "BindingsTransport.h"
