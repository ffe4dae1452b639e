/*
 * Fills a newly made clip object property by property, so the copy has its own listeners and
 * `changed` signal.
 */
#include "MidiClipData.h"

namespace korimbale
{

std::shared_ptr<MidiClipData> MidiClipData::copy() const
{
    auto result = std::make_shared<MidiClipData>();
    result->notes.set (notes.get());
    result->clipLength.set (clipLength.get());
    result->tempo.set (tempo.get());
    result->timeSignature.set (timeSignature.get());
    return result;
}

} // namespace korimbale
