// The edit engine's own load: Edit XML text into daw::createEditFromXml.

#include "EngineTargets.h"
#include "Invariants.h"

#include "daw/model/Engine.h"

namespace korimbale::fuzz
{

Result runEditXml (const std::uint8_t* data, std::size_t size)
{
    // An Edit that is open while others load: no load may touch it.
    static daw::Engine engine ("EditXmlFuzz");
    static const auto current = std::make_unique<daw::Edit> (daw::Edit::Options { engine, daw::createEmptyEdit (engine), {} });
    const auto before = current->toXmlString();

    juce::String error;
    auto edit = daw::createEditFromXml (engine, juce::String::fromUTF8 (reinterpret_cast<const char*> (data), (int) size), error);

    Result r;
    r.accepted = edit != nullptr;
    if (current->toXmlString() != before)
        r.violation = "a load changed another Edit";
    else if (! r.accepted && error.isEmpty())
        r.violation = "refused without a reason";
    else if (r.accepted)
    {
        r.violation = timesOutsideSessionLimits (*edit);
        if (r.violation.empty())
            r.violation = saveAndLoadProblem (engine, *edit);
    }
    return r;
}

} // namespace korimbale::fuzz
