#pragma once

#include "../FuzzTargets.h"

namespace korimbale::fuzz
{

Result runEditXml (const std::uint8_t*, std::size_t);
Result runEngineLoadEdit (const std::uint8_t*, std::size_t);
Result runNotesJson (const std::uint8_t*, std::size_t);
Result runMixState (const std::uint8_t*, std::size_t);
Result runAudioFile (const std::uint8_t*, std::size_t);
Result runRackData (const std::uint8_t*, std::size_t);
/** The instrument's target, in a library of its own on Dravo's copy of JUCE
    (targets/DravoTargets.cpp, which has its own table of targets). */
Result runDravoState (const std::uint8_t*, std::size_t);

} // namespace korimbale::fuzz
