#pragma once

#include "../Utils/Reactive/Published.h"
#include "MidiNote.h"

#include <memory>
#include <vector>

namespace korimbale
{

struct TimeSignature
{
    std::int64_t numerator = 4;
    std::int64_t denominator = 4;
    bool operator== (const TimeSignature&) const = default;
};

/** The notes of one MIDI clip, held for the piano roll. A shared object:
    whoever holds it sees later changes. Each property tells its listeners,
    and `changed` tells observers of the whole object. */
class MidiClipData
{
public:
    MidiClipData() = default;
    MidiClipData (const MidiClipData&) = delete;
    MidiClipData& operator= (const MidiClipData&) = delete;

    Signal<> changed;
    Published<std::vector<MidiNote>> notes { {}, changed };
    Published<double> tempo { 120.0, changed };
    Published<TimeSignature> timeSignature { TimeSignature {}, changed };
    Published<double> clipLength { 12.0, changed };

    /** A new object with the same notes, length, tempo and time signature. */
    std::shared_ptr<MidiClipData> copy() const;
};

} // namespace korimbale
