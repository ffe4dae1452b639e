#pragma once
// The engine's set of nine effects, registered by xml type name: "gate",
// "limiter", "djeq", "djfilter", "3bandEq", "8bandEq", "chorusEffect",
// "phaser2", "stereoDelay". Each parameter is a property of the PLUGIN
// element named by its id, holding the real value (absent means the
// default), so settings are saved with the session and automation is heard.
// Processing never allocates, locks or logs; a block longer than the one
// prepared is processed in pieces of the prepared length.
#include "core/EffectSetGate.h"
#include "core/EffectSetLimiter.h"
#include "core/EffectSetDJEQ.h"
#include "core/EffectSetDJFilter.h"
#include "core/EffectSetEqualiser3Band.h"
#include "core/EffectSetEqualiser8Band.h"
#include "core/EffectSetChorus.h"
#include "core/EffectSetPhaser.h"
#include "core/EffectSetStereoDelay.h"

namespace zorvi::plugins
{
/** Registers the nine types, in the order gate, limiter, DJ EQ, DJ filter,
    3-band EQ, 8-band EQ, chorus, phaser, stereo delay. */
void registerBuiltInPlugins (daw::PluginManager&);
} // namespace zorvi::plugins
