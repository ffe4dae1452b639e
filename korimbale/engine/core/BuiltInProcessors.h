#pragma once
// The engine's own effects, written as JUCE audio processors: a tempo-synced
// stutter gate, a ring modulator, a three-band compressor and two
// waveshapers. A processor wrapper (core/ProcessorWrapper.h) puts each on a
// track. Every processor handles any channel count and any block length the
// wrapper hands it, and allocates, locks and logs nothing in processBlock:
// what it needs is made in prepareToPlay.
#include "core/StutterProcessor.h"
#include "core/RingModulationProcessor.h"
#include "core/ThreeBandCompressorProcessor.h"
#include "core/DistortionProcessor.h"
#include "core/ChowDistortionProcessor.h"
