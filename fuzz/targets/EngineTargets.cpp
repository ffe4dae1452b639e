// The application engine's entry points, through its public API on the
// hardware-free null device. One engine serves every input; after an input
// it took, the session goes back to the same base session.

#include "EngineTargets.h"
#include "Invariants.h"

#include "EngineTestSupport.h"

#include <nlohmann/json.hpp>

#include <cstdlib>

namespace korimbale::fuzz
{

namespace
{
// Holds the one null-device engine, its base session text and the ids of its two tracks for the
// run functions below. Each of them notes the session text, feeds its input and ends in finish,
// which checks the result and puts base back for the next input.
class EngineContext
{
public:
    static EngineContext& get()
    {
        // Built on the first call, without a lock, so calls must not race.
        if (instance == nullptr)
            instance.reset (new EngineContext());
        return *instance;
    }

    // Held here and not as a static inside get(), so that releaseTargetEngines can end the engine
    // at a chosen moment; a get() after that builds a new one.
    static inline std::unique_ptr<EngineContext> instance;

    ZorviEngine& engine() { return *zorviEngine; }
    daw::Engine& dawEngine() { return *zorviEngine->getEngine(); }
    const std::string& audioTrack() const { return audioTrackId; }
    const std::string& midiTrack() const { return midiTrackId; }

    std::string session() { return zorviEngine->getSession(); }

    /** Checks what must hold after an input, then puts the base session back. */
    Result finish (bool accepted, const std::string& sessionBefore)
    {
        Result r;
        r.accepted = accepted;
        auto* edit = zorviEngine->getEdit();
        // One chain, so only the first broken rule is reported. The null test has to lead, since
        // later checks dereference edit.
        if (edit == nullptr)
            r.violation = "the engine has no Edit any more";
        else if (! accepted && session() != sessionBefore)
            r.violation = "refused, yet the session changed";
        else if (auto outside = timesOutsideSessionLimits (*edit); ! outside.empty())
            r.violation = outside;
        else if (auto problem = saveAndLoadProblem (dawEngine(), *edit); ! problem.empty())
            r.violation = problem;
        else if (! nlohmann::json::accept (zorviEngine->getTimeline()))
            r.violation = "the timeline document is no JSON";

        // Also undoes a refused input that changed the session. A failed reload is appended, so a
        // violation found above is kept.
        if (session() != base)
            if (! zorviEngine->loadEdit (base.c_str()))
                r.violation += " (and the base session did not load again)";
        // Runs messages still queued, so they do not spill into the next input. It stops at an
        // empty queue or after 200, as messages that post others could keep it going forever.
        for (int i = 0; i < 200 && juce::dispatchNextMessageOnSystemQueue (true); ++i)
        {
        }
        return r;
    }

private:
    // Declared before zorviEngine and so destroyed after it: the engine ends while its folder
    // object still exists.
    zorvi::test::TempFolder folder;
    std::unique_ptr<ZorviEngine> zorviEngine;
    std::string base, audioTrackId, midiTrackId;

    EngineContext()
    {
        // Files the engine writes (stems, sessions) stay in this run's folder.
        setenv ("XDG_DATA_HOME", folder.dir.getChildFile ("data").getFullPathName().toRawUTF8(), 1);
        zorviEngine = zorvi::test::makeNullEngine (folder.dir);
        zorviEngine->newAudioTrack();
        zorviEngine->newMidiTrack();
        // Ids go by position: index 0 must be the audio track and 1 the MIDI track, the order in
        // which they were added.
        const auto tracks = daw::getAudioTracks (*zorviEngine->getEdit());
        audioTrackId = tracks[0]->itemID.toString().toStdString();
        midiTrackId = tracks[1]->itemID.toString().toStdString();
        // Taken once both tracks exist, so each reset brings them back.
        base = session();
    }
};

// Copies by length, zero bytes included. Callers that pass c_str() on hand over only what precedes
// the first zero: of the five bytes a, b, 0, c, d the engine gets "ab". runMixState passes the
// whole string.
std::string textOf (const std::uint8_t* data, std::size_t size)
{
    return std::string (reinterpret_cast<const char*> (data), size);
}
} // namespace

void releaseTargetEngines() { EngineContext::instance.reset(); }

Result runEngineLoadEdit (const std::uint8_t* data, std::size_t size)
{
    auto& c = EngineContext::get();
    const auto before = c.session();
    const bool accepted = c.engine().loadEdit (textOf (data, size).c_str());
    return c.finish (accepted, before);
}

Result runNotesJson (const std::uint8_t* data, std::size_t size)
{
    auto& c = EngineContext::get();
    const auto before = c.session();
    const bool accepted = c.engine().addMidiClipToTrack (c.midiTrack().c_str(), 1.0, textOf (data, size).c_str());
    return c.finish (accepted, before);
}

Result runMixState (const std::uint8_t* data, std::size_t size)
{
    auto& c = EngineContext::get();
    const auto before = c.session();
    const bool accepted = c.engine().updateFromJson (textOf (data, size), false);
    return c.finish (accepted, before);
}

Result runAudioFile (const std::uint8_t* data, std::size_t size)
{
    auto& c = EngineContext::get();
    const auto file = ZorviEngine::resolveStemFile ("FuzzAudio", "input.wav");
    file.getParentDirectory().createDirectory();
    // Returns without finish, as the engine has not been given the input yet and there is no
    // session to put back.
    if (! file.replaceWithData (data, size))
        return { false, "the input could not be written to a file" };

    const auto before = c.session();
    const bool accepted = c.engine().loadAudioToTrack (c.audioTrack().c_str(), "input.wav", "FuzzAudio", 0.0);
    return c.finish (accepted, before);
}

Result runRackData (const std::uint8_t* data, std::size_t size)
{
    auto& c = EngineContext::get();
    const auto before = c.session();
    c.engine().enableFilter ("vocals/Fuzz", textOf (data, size).c_str());
    // Acceptance is read from the session text: changed means taken. Rack data that leaves the
    // text as it was counts as refused.
    const bool accepted = c.session() != before;
    return c.finish (accepted, before);
}

} // namespace korimbale::fuzz
