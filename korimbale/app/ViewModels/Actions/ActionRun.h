#pragma once
// One request's run of actions: what it read before its first action (the
// selection, the tracks soloed then), the engine transaction that makes it
// one undo step, and the action being answered.
//
// Thread: everything here lives on the message thread, where the executor
// runs its batches; a handler's blocking work (an upload, a download) gets
// copies of what it needs and the run's cancellation token, which is the
// one thing read off it.
#include "ActionSession.h"

#include <set>

namespace korimbale::actions
{

/** The engine's transaction of one request, opened by the first change and
    closed when the request ends: everything between is one undo step. A move
    through the history (undo, redo) closes it first, so it steps over whole
    requests; the next change opens it again. A request that changed nothing
    leaves no step. Thread: the message thread (it calls the bridge). */
class UndoStepScope
{
public:
    explicit UndoStepScope (ActionSession& session) : session (session) {}
    ~UndoStepScope() { close(); }

    UndoStepScope (const UndoStepScope&) = delete;
    UndoStepScope& operator= (const UndoStepScope&) = delete;

    void open()
    {
        if (! isOpen)
            if (auto b = session.bridge())
                isOpen = b->beginUndoStep();
    }

    void close()
    {
        if (isOpen)
            if (auto b = session.bridge())
                b->endUndoStep();
        isOpen = false;
    }

    bool opened() const noexcept { return isOpen; }

private:
    ActionSession& session;
    bool isOpen = false;
};

/** The selection as it was when the request began. */
struct SelectionSnapshot
{
    bool hasSelection = false;
    double start = 0.0;
    std::optional<std::int64_t> trackIndex;
};

/** Notes a "create_midi" action of the request generated, placed after its other actions. */
struct GeneratedNotes
{
    std::vector<MidiNote> notes;
    std::optional<double> clipLength;
    std::optional<std::string> description;
};

/** The generation record the batch's generated clip carries, and the clip it
    must not be given to (the one a regeneration replaces). */
struct PendingMidiRecord
{
    GeneratedClipMetadata metadata;
    std::optional<std::string> excludeClipId;
};

/** Thread: the message thread, every member; `cancellation` alone may be
    read by the run's work on a worker (a token is safe to share). */
struct ActionRun
{
    ActionRun (ActionSession& s, ActionSession::Context c, UndoStepScope& step) : session (s),
                                                                                  context (std::move (c)),
                                                                                  undo (step) {}

    ActionSession& session;
    const ActionSession::Context context;
    /** The request's undo step: the batch's own, or the request's that spans
        several batches (an agent's tool calls). */
    UndoStepScope& undo;
    SelectionSnapshot selection;
    /** The engine ids of the tracks soloed before the request's first action:
        an exclusive solo takes these off, never one the request soloed. */
    std::set<std::int64_t> soloedBefore;
    /** The action being answered. */
    AIAction action;
    /** The token of the work this run is for: the request's in a batch, a
        stem separation's own when it runs beside the batches. */
    std::shared_ptr<const CancellationToken> cancellation;
    /** Set for work that runs beside the batches: its changes wait until
        this holds (no request of the assistant holds the undo step), so
        they land as a step of their own. Empty: they land at once. */
    std::function<bool()> mayLandAlone;

    // What the request's actions did that the notes' placement after them reads.
    std::optional<GeneratedNotes> notes;
    /** The track of the last plug-in the request added. */
    std::optional<std::string> pluginTrack;
    /** The engine ids of the tracks whose instrument the request gave a preset
        (or settings): the instrument step leaves them as they are. */
    std::set<std::int64_t> instrumentChosen;
    /** A "set_cursor" of the request moved the cursor. */
    bool cursorMoved = false;
    /** This batch's own record for its generated clip, taken when it started,
        so a batch that overlaps it can neither use nor clear it. */
    std::optional<PendingMidiRecord> midiRecord;

    ActionResult succeeded (std::string message, json::Json details = json::Json::object()) const
    {
        return actions::succeeded (action, std::move (message), std::move (details));
    }
    ActionResult failed (std::string message, json::Json details = json::Json::object()) const
    {
        return actions::failed (action, std::move (message), std::move (details));
    }

    /** The run's work was stopped, or the executor went (its session closed). */
    bool stopRequested() const { return session.ownerIsGone() || (cancellation != nullptr && cancellation->isCancelled()); }

    std::vector<Track> tracks() const { return session.liveTracks (context); }
    std::vector<AudioClip> clips() const { return session.liveClips (context); }
    TrackLookup track (const TrackRef& ref) const { return session.track (ref, context); }
};

template <typename T>
using Task = assistant::AssistantTask<T>;

} // namespace korimbale::actions
