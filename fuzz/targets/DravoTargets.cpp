// The instrument's target: a saved state from outside into Dravo, as a host
// hands it over. Built on Dravo's own copy of JUCE, so it lives in a library
// and programs of its own, apart from the engine's targets.
#include "EngineTargets.h"

#include "DravoProcessor.h"
#include "dsp/WavetableData.h"

#include <cmath>
#include <utility>

namespace korimbale::fuzz
{
namespace
{
// The one plug-in of the run: a plain pointer, so no static destructor takes
// it before (or after) JUCE shuts down; releaseTargetEngines lets it go.
DravoProcessor* instance = nullptr;

DravoProcessor& processor()
{
    if (instance == nullptr)
    {
        instance = new DravoProcessor();
        instance->setPlayConfigDetails (0, 2, 48000.0, 256);
        instance->prepareToPlay (48000.0, 256);
    }
    return *instance;
}

juce::MemoryBlock stateOf (DravoProcessor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation (block);
    return block;
}

/** Every parameter finite and in its range, and each table parameter on a
    table the store has (or on none, which plays the first built-in one). */
std::string parameterProblem (DravoProcessor& p)
{
    for (auto* parameter : p.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
        {
            const auto plain = ranged->convertFrom0to1 (ranged->getValue());
            const auto& range = ranged->getNormalisableRange();
            if (! std::isfinite (plain) || plain < range.start || plain > range.end)
                return "parameter " + ranged->getParameterID().toStdString() + " holds " + std::to_string (plain);
        }
    for (const char* id : { "synth_osc1_wt_table", "synth_osc2_wt_table" })
        if (const auto index = (int) p.getAPVTS().getRawParameterValue (id)->load();
            index > WavetableData::maxReachableIndex)
            return std::string (id) + " points past every table: " + std::to_string (index);
    return {};
}
} // namespace

Result runDravoState (const std::uint8_t* data, std::size_t size)
{
    auto& p = processor();
    const auto before = stateOf (p);
    p.setStateInformation (data, (int) std::min<std::size_t> (size, (std::size_t) std::numeric_limits<int>::max()));
    // Taken: restored whole, nothing refused (a state restored without some
    // of its tables counts as refused, and may change the plug-in).
    const bool accepted = p.wasLastStateApplied() && p.getLastStateRefusal().isEmpty();
    Result result { accepted, {} };
    if (auto problem = parameterProblem (p); ! problem.empty())
        result.violation = problem;
    else if (! p.wasLastStateApplied() && stateOf (p) != before)
        result.violation = "a refused state changed the plug-in: " + p.getLastStateRefusal().toStdString();
    else if (p.wasLastStateApplied())
    {
        // What it saves now, it takes again as it is.
        const auto saved = stateOf (p);
        p.setStateInformation (saved.getData(), (int) saved.getSize());
        if (! p.getLastStateRefusal().isEmpty())
            result.violation = "its own saved state is refused: " + p.getLastStateRefusal().toStdString();
        else if (stateOf (p) != saved)
            result.violation = "its own saved state does not restore to itself";
    }
    return result;
}

const std::vector<Target>& allTargets()
{
    static const std::vector<Target> targets {
        { "dravo_state", "dravo-state", "a saved state into DravoProcessor::setStateInformation", runDravoState },
    };
    return targets;
}

void releaseTargetEngines()
{
    delete std::exchange (instance, nullptr);
}

} // namespace korimbale::fuzz
