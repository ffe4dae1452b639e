#pragma once
// The arrangement actions' shared steps. Each step sends one of the edit view
// model's commands, waits until the lanes or the marker list read back from
// the engine show what it did, and writes that into the operation's ledger:
// an answer says what the engine holds, and a failure names what was applied
// and what was not (nothing is rolled back).
#include "../ArrangementRules.h"
#include "ActionRun.h"

#include <string>
#include <vector>

namespace korimbale::actions
{
/** The arrangement actions: sections of the song moved, copied, inserted and
    filled, and an arrangement built from a loop. */
namespace arrangementActions
{
Task<ActionResult> perform (SectionAction params, ActionRun& run);
Task<ActionResult> perform (BuildFromLoop params, ActionRun& run);
} // namespace arrangementActions
} // namespace korimbale::actions

namespace korimbale::sections
{

using Core = actions::ActionSession;
using actions::Task;

/** What an operation did, and what the engine did not take. */
struct Ledger
{
    std::vector<std::string> done;
    std::vector<std::string> missed;
    /** Where the request's cancellation stopped it, if it did. */
    std::optional<std::string> stoppedBefore;

    void did (std::string s) { done.push_back (std::move (s)); }
    void miss (std::string s) { missed.push_back (std::move (s)); }
    bool clean() const { return missed.empty() && ! stoppedBefore; }
};

/** Succeeds with `success` when every step took; otherwise a failure naming
    what was done and what was not, or where a cancellation stopped it. */
ActionResult answer (const AIAction& action, const std::string& what, const std::string& success, const Ledger& ledger);

/** "16.0" */
std::string oneDecimal (double v);
/** Seconds in the steps' texts: "16.0 s". */
std::string at (double seconds);

//==============================================================================
// Musical time: through the session's map (its tempo changes and time signatures).

/** A usable tempo: every tempo of the session above 0 and finite. */
bool usableTempo (const Core& core);
/** The start of a marker from its bar and beat (counted from 0), else its stored position. */
double markerStart (const Core& core, const SectionMarker& marker);
/** The time `bars` bars after (or before, negative) a time, on the ruler; none without a usable tempo. */
std::optional<double> barsFrom (const Core& core, double seconds, std::int64_t bars);
/** Whole bars between two times on the ruler, rounded. */
std::int64_t barsBetween (const Core& core, double from, double to);

//==============================================================================
// Steps. Each answers false when the request was stopped during it (the
// ledger then says where), true otherwise; what the engine refused is in
// the ledger's misses.

/** False, with the ledger saying so, once the request was stopped or the window closed. */
bool goingOn (const Core& core, Ledger& ledger, const std::string& next);
/** A fixed pause through the executor's scheduler. */
Task<bool> pauseStep (Core& core, double seconds, Ledger& ledger, std::string next);
/** Cuts every clip that crosses `start` or `end` (one time when they are equal), on all tracks. */
Task<bool> splitStep (Core& core, double start, double end, Ledger& ledger);
/** The clips that overlap the range into the clipboard; how many in `copied`. */
Task<bool> copyStep (Core& core, double start, double end, Ledger& ledger, std::size_t& copied);
/** The clipboard with its earliest clip at `time`, each clip on its own track. */
Task<bool> pasteStep (Core& core, double time, Ledger& ledger, bool lanesReadLater = false);
/** Everything that starts at or after `after` moves by `delta` seconds (clips and markers). */
Task<bool> rippleStep (Core& core, double after, double delta, Ledger& ledger);
/** Re-reads the whole timeline and the markers from the engine. */
Task<bool> readBack (Core& core);

/** Markers through the edit view model, each checked in the marker list read back. */
std::optional<SectionMarker> makeMarker (Core& core, const std::string& name, double position, double length, Ledger& ledger);
bool changeMarker (Core& core, const SectionMarker& marker, double position, double length, Ledger& ledger, const std::string& what);
bool dropMarker (Core& core, const SectionMarker& marker, Ledger& ledger);

//==============================================================================
// The operations.
using Section = actions::SectionAction;
Task<ActionResult> duplicateSection (Core& core, Section p, AIAction action);
Task<ActionResult> repeatSection (Core& core, Section p, AIAction action);
Task<ActionResult> deleteSection (Core& core, Section p, AIAction action);
Task<ActionResult> moveSection (Core& core, Section p, AIAction action);
Task<ActionResult> insertEmptySection (Core& core, Section p, AIAction action);
Task<ActionResult> insertSection (Core& core, Section p, AIAction action);
Task<ActionResult> extendSection (Core& core, Section p, AIAction action);
Task<ActionResult> copySectionTo (Core& core, Section p, AIAction action);
Task<ActionResult> setClipsDisabledInSection (Core& core, Section p, AIAction action, bool disabled);
Task<ActionResult> fillFromSection (Core& core, Section p, AIAction action);
Task<ActionResult> buildFromLoop (Core& core, actions::BuildFromLoop p, AIAction action, std::optional<SessionContext> context);

} // namespace korimbale::sections
