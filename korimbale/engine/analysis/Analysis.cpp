// The engine's analyses of clips, files and the song. Each call reads what it
// needs of the Edit on the message thread (waiting for it when called from
// elsewhere), then decodes and analyses on the calling thread: callers off
// the message thread (the bridge's Async forms, the assistant's context
// builder) never hold it up, and nothing of the Edit is touched meanwhile.
#include "ZorviEngine.h"

#include "analysis/AnalysisFrame.h"
#include "analysis/ClipAnalyses.h"
#include "analysis/SongStructureAnalyzer.h"
#include "core/EngineInternals.h"
#include "core/EngineJson.h"
#include "core/EngineLog.h"
#include "editing/MessageThread.h"

#include "daw/model/AudioFile.h"
#include "daw/model/Clip.h"
#include "daw/model/Edit.h"
#include "daw/model/MidiList.h"
#include "daw/model/Track.h"

#include <cmath>
#include <limits>

using namespace zorvi::analysis;

// The method's own name leads every line, whatever function writes it.
#define ANALYSIS_LOG(method, msg)                                        \
    do                                                                   \
    {                                                                    \
        juce::String analysisLogText_;                                   \
        analysisLogText_ << method << ": " << msg;                       \
        ::zorvi::logLine (analysisLogText_, __FILE__, __LINE__, method); \
    } while (false)

namespace
{
// The answer of detectKeyWithConfidenceForClip for its failures. It has the same two fields as a
// success, so a reader can parse both alike and tell a failure by the empty key.
const std::string keyFailure = "{\"key\":\"\",\"confidence\":0.0}";

juce::String text (const char* s) { return zorvi::textOf (s); }

/** The clip source file: the audio file the clip reads when it is valid,
    else the file its source names. */
juce::File clipSourceFile (const daw::Clip& clip)
{
    // A clip that is not an audio clip falls through to an empty File. That File does not exist on
    // disk, so the existsAsFile tests of the callers turn such a clip away.
    if (auto* audio = dynamic_cast<const daw::AudioClipBase*> (&clip))
    {
        const auto f = audio->getAudioFile();
        // The clip's own audio file wins while it is valid. The source file is the fallback, and
        // it may name a file that is not on disk, so callers still have to test it.
        if (f.isValid())
            return f.getFile();
        return audio->getCurrentSourceFile();
    }
    return {};
}

/** What a clip analysis took from the Edit. */
struct ClipPlan
{
    // False in a default plan, which is also the fallback handed to callOnMessageThread. A wait
    // without an answer therefore ends like a clip that was not found.
    bool found = false;
    std::string name;
    // Two separate views of the same clip: saysMidi comes from the clip's type field, isMidiClip
    // from a cast to the class. They are kept apart because detectKeyForClip reports the case
    // where they disagree.
    bool saysMidi = false, isMidiClip = false, isAudio = false;
    // Note number and length in beats, copied out so that the key can be worked out later without
    // reading the clip again.
    std::vector<NoteInfo> notes;
    juce::File file;
    ClipMaterial material;
    // resolveClip leaves this null. The calling method fills it, on the message thread too, and
    // only for the clips that need it.
    std::shared_ptr<EssentiaKeyDetector> detector;
};

/** The clip of an id for the key, loudness, peak and onset methods, with
    their refusals; runs on the message thread. */
ClipPlan resolveClip (ZorviEngine& engine, const char* method, const char* clipId)
{
    ClipPlan plan;
    auto* edit = engine.getEdit();
    if (edit == nullptr)
    {
        ANALYSIS_LOG (method, "Engine or edit not ready");
        return plan;
    }
    const auto id = text (clipId);
    if (id.isEmpty())
    {
        ANALYSIS_LOG (method, "Invalid clip ID provided");
        return plan;
    }
    // The id is parsed and then written back as text, and both texts must agree. With "12x", a
    // parse that yields 12 writes back "12", which differs from the input, so the id is refused.
    const auto parsed = daw::EditItemID::fromString (id);
    // Only the id's exact text names a clip: "12x" is not clip 12.
    if (! parsed.isValid() || parsed.toString() != id)
    {
        ANALYSIS_LOG (method, "Invalid clip ID format: " << id);
        return plan;
    }
    // The pointer is used inside this function alone. What the analysis needs later is copied into
    // the plan, since the clip may change or go once the message thread moves on.
    auto* clip = daw::findClipForID (*edit, parsed);
    if (clip == nullptr)
    {
        ANALYSIS_LOG (method, "Clip not found with ID: " << id);
        return plan;
    }
    // From here on the clip exists, but its kind is still open: found can be true while saysMidi,
    // isMidiClip and isAudio are all false. Callers have to test the kind themselves.
    plan.found = true;
    plan.name = clip->getName().toStdString();
    plan.saysMidi = clip->type == daw::TrackItem::Type::midi;
    auto* midi = dynamic_cast<daw::MidiClip*> (clip);
    plan.isMidiClip = midi != nullptr;
    // A note of pitch 60 lasting one and a half beats becomes { 60, 1.5 }. A MIDI clip without
    // notes leaves the list empty, which the key methods treat as no key.
    if (midi != nullptr)
        for (auto* n : midi->getSequence().getNotes())
            plan.notes.push_back ({ n->getNoteNumber(), n->getLengthBeats().inBeats() });
    plan.isAudio = dynamic_cast<daw::AudioClipBase*> (clip) != nullptr;
    if (plan.isAudio)
    {
        plan.file = clipSourceFile (*clip);
        // The material is built here because materialOf reads the live clip. The decoding that
        // uses it happens later, on the calling thread.
        plan.material = materialOf (*clip, plan.file.getFullPathName().toStdString());
    }
    return plan;
}

/** The analysis signal of an audio plan, with the method's log line for a
    failure of the layer; throws nothing. */
bool signalOf (const ClipPlan& plan, const char* method, std::vector<float>& signal)
{
    try
    {
        // Essentia has to be set up before its algorithms are used. The call sits inside the try
        // so that a failed setup is logged and answered like a failed decode.
        ensureEssentiaInitialised();
        // If analysisSignal throws, the assignment does not happen and the caller's vector stays
        // as it was. The return value, not an empty vector, tells failure.
        signal = analysisSignal (plan.material);
        return true;
    }
    catch (const std::exception& e)
    {
        ANALYSIS_LOG (method, "Analysis failed: " << e.what());
    }
    return false;
}
} // namespace

// Creates the detector on first use and then hands out the same one. The result is a shared_ptr,
// so an analysis on another thread keeps its detector alive through its own reference.
std::shared_ptr<EssentiaKeyDetector> ZorviEngine::analysisKeyDetector()
{
    // The slot belongs to the message thread, where every plan is made.
    if (! keyDetector)
        keyDetector = std::make_shared<EssentiaKeyDetector>();
    return keyDetector;
}

std::shared_ptr<SongStructureAnalyzer> ZorviEngine::analysisStructureAnalyzer()
{
    // The same rule as for the key detector: the slot has no lock, so call this inside
    // callOnMessageThread, as the methods below do. Two threads testing the empty slot at once
    // could both fill it.
    if (! songStructureAnalyzer)
        songStructureAnalyzer = std::make_shared<SongStructureAnalyzer>();
    return songStructureAnalyzer;
}

//==============================================================================
std::string ZorviEngine::getClipSourceFilePath (const char* clipId)
{
    const auto id = text (clipId).toStdString();
    if (id.empty())
        return {};
    // An empty string stands for each refusal: no Edit, no such clip, not an audio clip, or a
    // source that is not on disk. The caller cannot tell them apart.
    return zorvi::callOnMessageThread<std::string> ("getClipSourceFilePath", options.messageThreadWaitMs, {}, [&]() -> std::string {
        auto* edit = getEdit();
        if (edit == nullptr)
            return {};
        auto* clip = dynamic_cast<daw::AudioClipBase*> (findClipByIdText (*edit, id));
        if (clip == nullptr)
            return {};
        // This asks for the current source file directly, whereas clipSourceFile prefers the
        // clip's audio file. The path given here can therefore differ from the file that the key
        // and tempo methods read.
        const auto f = clip->getCurrentSourceFile();
        return f.existsAsFile() ? f.getFullPathName().toStdString() : std::string();
    });
}

//==============================================================================
std::string ZorviEngine::detectKeyForClip (const char* clipId)
{
    ZORVI_TRACE();
    const char* method = "detectKeyForClip";
    const auto plan = zorvi::callOnMessageThread<ClipPlan> (method, options.messageThreadWaitMs, {}, [&] {
        auto p = resolveClip (*this, method, clipId);
        // The detector is fetched for pure audio clips alone. A MIDI key comes from the notes, so
        // a MIDI clip does not cause a detector to be created.
        if (p.found && p.isAudio && ! (p.saysMidi || p.isMidiClip))
            p.detector = analysisKeyDetector();
        return p;
    });
    if (! plan.found)
        return {};
    ANALYSIS_LOG (method, "Found clip: " << plan.name);
    ANALYSIS_LOG (method, "isMidi()=" << (plan.saysMidi ? "true" : "false") << ", dynamic_cast=" << (plan.isMidiClip ? "true" : "false"));
    // Either sign of MIDI leads into this branch, and each path in it returns. The audio part
    // below can rely on a clip that is MIDI by neither test.
    if (plan.saysMidi || plan.isMidiClip)
    {
        // Without the cast no notes were copied, so there is nothing to find a key in and the
        // answer is empty.
        if (! plan.isMidiClip)
        {
            ANALYSIS_LOG ("@detectKeyForClip", "ERROR - isMidi() returned true but dynamic_cast failed! Trying to cast again...");
            ANALYSIS_LOG (method, "ERROR - Still can't cast to MidiClip!");
            return {};
        }
        ANALYSIS_LOG (method, "Processing as MIDI clip");
        if (plan.notes.empty())
        {
            ANALYSIS_LOG (method, "MIDI clip has no notes");
            return {};
        }
        // The candidates are read as sorted by rising correlation: the best is at the back. Both
        // the log loop and the choice of the key depend on that order.
        const auto candidates = determineKeyOfNotes (plan.notes);
        if (candidates.empty())
        {
            ANALYSIS_LOG (method, "Could not determine key from MIDI notes");
            return {};
        }
        ANALYSIS_LOG (method, "MIDI clip '" << plan.name << "' key detection results (top 3):");
        // Starts at the third from the end: 24 candidates give indices 21, 22 and 23, with the
        // strongest logged last. With three or fewer it starts at 0, because size() - 3 is
        // unsigned and would wrap to a huge number.
        for (size_t i = candidates.size() > 3 ? candidates.size() - 3 : 0; i < candidates.size(); ++i)
            ANALYSIS_LOG (method, "  " << keyText (candidates[i].key, candidates[i].scale == 1) << " (correlation: " << candidates[i].correlation << ")");
        const auto& best = candidates.back();
        // A scale of 1 means minor to keyText, and other values are taken as not minor.
        const auto key = keyText (best.key, best.scale == 1);
        ANALYSIS_LOG (method, "Selected key for clip '" << plan.name << "': " << key << " (correlation: " << best.correlation << ")");
        return key;
    }
    if (! plan.isAudio)
    {
        ANALYSIS_LOG (method, "Clip is not an audio or MIDI clip");
        return {};
    }
    ANALYSIS_LOG (method, "Processing as AudioClipBase");
    if (! plan.detector || ! plan.detector->isAvailable())
    {
        ANALYSIS_LOG (method, "Essentia key detector is not available for audio clip");
        return {};
    }
    // Tested before decoding so that a missing file gets a log line with its path instead of a
    // general decoding error.
    if (! plan.file.existsAsFile())
    {
        ANALYSIS_LOG (method, "Audio file does not exist: " << plan.file.getFullPathName());
        return {};
    }
    std::vector<float> signal;
    if (! signalOf (plan, method, signal))
        return {};
    try
    {
        // Starting values for the out parameters. They are read only after detectKey has returned
        // true, so -1 does not reach keyText from here.
        int key = -1;
        bool minor = false;
        float strength = 0;
        if (! plan.detector->detectKey (signal, key, minor, strength))
            return {};
        return keyText (key, minor);
    }
    catch (const std::exception& e)
    {
        ANALYSIS_LOG (method, "Analysis failed: " << e.what());
    }
    return {};
}

std::string ZorviEngine::detectKeyWithConfidenceForClip (const char* clipId)
{
    ZORVI_TRACE();
    const char* method = "detectKeyWithConfidenceForClip";
    const auto plan = zorvi::callOnMessageThread<ClipPlan> (method, options.messageThreadWaitMs, {}, [&] {
        auto p = resolveClip (*this, method, clipId);
        // The same condition as in detectKeyForClip. Keep the two alike, or the two methods will
        // disagree about which clips have a detector.
        if (p.found && p.isAudio && ! (p.saysMidi || p.isMidiClip))
            p.detector = analysisKeyDetector();
        return p;
    });
    if (! plan.found)
        return keyFailure;
    ANALYSIS_LOG (method, "Found clip: " << plan.name);
    // Builds the success answer for both the audio and the MIDI path, so the two share field names
    // and order. The ordered JSON type keeps key ahead of confidence, as in keyFailure.
    auto answer = [] (const std::string& key, float confidence) {
        zorvi::ordered_json j;
        j["key"] = key;
        j["confidence"] = (double) confidence;
        return zorvi::writeJson (j);
    };
    // The audio path comes first here and returns in each of its branches, so what follows deals
    // with MIDI alone.
    if (! plan.saysMidi && ! plan.isMidiClip)
    {
        // The checks that detectKeyForClip logs one by one are joined here and answered without a
        // log line. The null test on the detector has to stand before the call on it.
        if (! plan.isAudio || ! plan.detector || ! plan.detector->isAvailable() || ! plan.file.existsAsFile())
            return keyFailure;
        std::vector<float> signal;
        if (! signalOf (plan, method, signal))
            return keyFailure;
        try
        {
            int key = -1;
            bool minor = false;
            float strength = 0;
            if (! plan.detector->detectKey (signal, key, minor, strength))
                return keyFailure;
            const auto k = keyText (key, minor);
            ANALYSIS_LOG (method, "Audio key='" << k << "' confidence=" << strength);
            // The strength goes out as the detector gave it. The clamp further down applies to
            // MIDI correlations alone.
            return answer (k, strength);
        }
        catch (const std::exception& e)
        {
            ANALYSIS_LOG (method, "Analysis failed: " << e.what());
            return keyFailure;
        }
    }
    // Also catches a clip whose type says MIDI but whose cast failed: it has no notes to judge.
    if (! plan.isMidiClip || plan.notes.empty())
        return keyFailure;
    const auto candidates = determineKeyOfNotes (plan.notes);
    if (candidates.empty())
        return keyFailure;
    const auto& best = candidates.back();
    // A correlation that is not a number (notes of one pitch class only) is no
    // confidence at all.
    auto confidence = (float) best.correlation;
    // The NaN test has to come before the clamp, because comparisons with NaN are false and
    // std::clamp would hand it back unchanged. A correlation of -0.2 becomes 0, and 0.83 stays
    // 0.83.
    confidence = std::isnan (confidence) ? 0.0f : std::clamp (confidence, 0.0f, 1.0f);
    const auto k = keyText (best.key, best.scale == 1);
    ANALYSIS_LOG (method, "MIDI key='" << k << "' confidence=" << confidence);
    return answer (k, confidence);
}

//==============================================================================
namespace
{
/** The common frame of the loudness, peak and onset methods: the clip, its
    refusals, then the analysis of its signal (or of its material). */
template <typename Analyse>
std::string audioClipAnalysis (ZorviEngine& engine, int waitMs, const char* method, const char* clipId, const char* midiRefusal,
                               const std::function<std::shared_ptr<EssentiaKeyDetector>()>& detectorSlot, Analyse&& analyse)
{
    // The detector slot is a callback so that it runs inside this call, on the message thread.
    // Calling it before and passing the result in would touch the slot from the caller's thread.
    const auto plan = zorvi::callOnMessageThread<ClipPlan> (method, waitMs, {}, [&] {
        auto p = resolveClip (engine, method, clipId);
        // Only the type field is asked here, not the cast. A MidiClip whose type says otherwise
        // gets no special message and, not being audio, meets the refusal for clips that are not
        // audio.
        if (p.found && ! p.saysMidi && p.isAudio)
            p.detector = detectorSlot();
        return p;
    });
    // Each refusal and failure of this frame answers "{}", so callers get valid JSON without
    // fields. The reason is found in the log alone.
    if (! plan.found)
        return "{}";
    if (plan.saysMidi)
    {
        ANALYSIS_LOG (method, "Clip is MIDI, " << midiRefusal << " only works for audio clips");
        return "{}";
    }
    if (! plan.isAudio)
    {
        ANALYSIS_LOG (method, "Clip is not an audio clip");
        return "{}";
    }
    // The detector serves here as the test for whether Essentia can be used. The three analyses
    // passed in below read the plan's material and not the detector.
    if (! plan.detector || ! plan.detector->isAvailable())
    {
        ANALYSIS_LOG (method, "Essentia is not available");
        return "{}";
    }
    if (! plan.file.existsAsFile())
    {
        ANALYSIS_LOG (method, "Audio file does not exist: " << plan.file.getFullPathName());
        return "{}";
    }
    try
    {
        ensureEssentiaInitialised();
        // Runs on the calling thread, with the Edit already left behind. Decoding inside analyse
        // is covered by this try, so an unreadable file ends as "{}" with a log line.
        return analyse (plan);
    }
    catch (const std::exception& e)
    {
        ANALYSIS_LOG (method, "Analysis failed: " << e.what());
    }
    return "{}";
}
} // namespace

std::string ZorviEngine::detectLoudnessForClip (const char* clipId)
{
    ZORVI_TRACE();
    // Loudness receives the material itself, while the peak and onset methods first turn it into
    // the analysis signal.
    return audioClipAnalysis (
        *this, options.messageThreadWaitMs, "detectLoudnessForClip", clipId, "loudness detection",
        [this] { return analysisKeyDetector(); }, [] (const ClipPlan& p) { return loudnessResult (p.material); });
}

std::string ZorviEngine::detectSpectralPeaksForClip (const char* clipId)
{
    ZORVI_TRACE();
    // analysisSignal is called within the lambda, not before it, so that it runs after Essentia is
    // set up and inside the try of the frame.
    return audioClipAnalysis (
        *this, options.messageThreadWaitMs, "detectSpectralPeaksForClip", clipId, "spectral peaks detection",
        [this] { return analysisKeyDetector(); },
        [] (const ClipPlan& p) { return spectralPeaksResult (analysisSignal (p.material)); });
}

std::string ZorviEngine::detectOnsetsForClip (const char* clipId)
{
    ZORVI_TRACE();
    // As with the peaks, the decoding is left to the lambda: a clip refused by the frame is not
    // decoded at all.
    return audioClipAnalysis (
        *this, options.messageThreadWaitMs, "detectOnsetsForClip", clipId, "onset detection",
        [this] { return analysisKeyDetector(); },
        [] (const ClipPlan& p) { return onsetResult (analysisSignal (p.material)); });
}

//==============================================================================
namespace
{
juce::File fileUnderAppData (const juce::String& directory, const juce::String& fileName)
{
    // A directory "takes" and a name "a.wav" lead to takes/a.wav below the user's application data
    // folder. Nothing is created, and the file may not exist.
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory).getChildFile (directory).getChildFile (fileName);
}

/** A tempo, or -1 with a log line when none was found: silence and very
    short files have no beat, and 0 bpm would read as a tempo. */
float tempoAnswer (const char* method, float bpm)
{
    // The first test turns away 0, negative values and NaN, as NaN > 0 is false. isfinite is there
    // for infinity, which would pass the first test.
    if (bpm > 0 && std::isfinite (bpm))
        return bpm;
    ANALYSIS_LOG (method, "No beat found");
    return -1.0f;
}
} // namespace

float ZorviEngine::detectBpmForFile (const char* fileName, const char* directory)
{
    ZORVI_TRACE();
    const char* method = "detectBpmForFile";
    const auto name = text (fileName), folder = text (directory);
    if (name.isEmpty())
    {
        ANALYSIS_LOG (method, "Invalid file name provided");
        return -1.0f;
    }
    if (folder.isEmpty())
    {
        ANALYSIS_LOG (method, "Invalid directory provided");
        return -1.0f;
    }
    // Fetched to learn whether Essentia can be used, since the tempo itself comes from tempoOf. A
    // null pointer, the fallback of the wait, is reported in the same way.
    const auto detector = zorvi::callOnMessageThread<std::shared_ptr<EssentiaKeyDetector>> (
        method, options.messageThreadWaitMs, {}, [this] { return analysisKeyDetector(); });
    if (! detector || ! detector->isAvailable())
    {
        ANALYSIS_LOG (method, "Essentia is not available");
        return -1.0f;
    }
    const auto file = fileUnderAppData (folder, name);
    if (! file.existsAsFile())
    {
        ANALYSIS_LOG (method, "File does not exist: " << file.getFullPathName());
        return -1.0f;
    }
    try
    {
        ensureEssentiaInitialised();
        // The material is made from the path alone, so no clip's settings enter and the tempo is
        // that of the file.
        const float bpm = tempoOf (analysisSignal (wholeFile (file.getFullPathName().toStdString())));
        // Logs the raw value before tempoAnswer judges it. For silence the log may show 0 followed
        // by "No beat found", while the caller receives -1.
        ANALYSIS_LOG (method, "Detected BPM " << bpm << " for file: " << name);
        return tempoAnswer (method, bpm);
    }
    catch (const std::exception& e)
    {
        ANALYSIS_LOG (method, "Error processing file " << name << ": " << e.what());
    }
    return -1.0f;
}

float ZorviEngine::detectBpmForClip (const char* clipId)
{
    ZORVI_TRACE();
    const char* method = "detectBpmForClip";
    const auto id = text (clipId);
    if (id.isEmpty())
    {
        ANALYSIS_LOG (method, "Invalid clip ID");
        return -1.0f;
    }
    struct Plan
    {
        // Tells that the clip was found, not that it can be analysed. The file and the detector
        // are judged after the message thread has been left.
        bool ok = false;
        juce::File file;
        ClipMaterial material;
        std::shared_ptr<EssentiaKeyDetector> detector;
    };
    const auto plan = zorvi::callOnMessageThread<Plan> (method, options.messageThreadWaitMs, {}, [&] {
        Plan p;
        auto* edit = getEdit();
        if (edit == nullptr)
        {
            ANALYSIS_LOG (method, "No edit available");
            return p;
        }
        auto* clip = findClipByIdText (*edit, id.toStdString());
        if (clip == nullptr)
        {
            ANALYSIS_LOG (method, "Clip not found with ID: " << id);
            return p;
        }
        p.ok = true;
        // For a MIDI clip this is an empty File. Such a clip is then refused by the file test
        // below and answered with -1, without a check of its kind.
        p.file = clipSourceFile (*clip);
        p.material = materialOf (*clip, p.file.getFullPathName().toStdString());
        // No detector is fetched for a file that is missing.
        if (p.file.existsAsFile())
            p.detector = analysisKeyDetector();
        return p;
    });
    if (! plan.ok)
        return -1.0f;
    // This test has to stay ahead of the one on the detector. A missing file also leaves the
    // detector null, and in the other order it would be logged as Essentia not being available.
    if (! plan.file.existsAsFile())
    {
        ANALYSIS_LOG (method, "Audio file does not exist: " << plan.file.getFullPathName());
        return -1.0f;
    }
    if (! plan.detector || ! plan.detector->isAvailable())
    {
        ANALYSIS_LOG (method, "Essentia is not available");
        return -1.0f;
    }
    try
    {
        ensureEssentiaInitialised();
        const float bpm = tempoOf (analysisSignal (plan.material));
        ANALYSIS_LOG (method, "Detected BPM " << bpm << " for clip: " << id);
        return tempoAnswer (method, bpm);
    }
    catch (const std::exception& e)
    {
        ANALYSIS_LOG (method, "Error: " << e.what());
    }
    return -1.0f;
}

//==============================================================================
namespace
{
/** An audio clip found by its exact id text for the chord and structure
    methods: its file and material, or the error object to answer. */
struct TextIdPlan
{
    // Empty means success. Each path that leaves file and material unset has to set a text here,
    // because the caller looks at nothing else before it goes on.
    std::string error;
    juce::File file;
    ClipMaterial material;
};

/** The clip of that exact id text, or nullptr with the error to answer
    (logged) when there is no Edit or no such clip. */
daw::Clip* clipOfTextId (daw::Edit* edit, const std::string& id, const char* method, std::string& error)
{
    // The Edit may be null, so callers can pass getEdit() straight in. The log line and the error
    // text are both set here, and a caller just returns its plan when it gets nullptr.
    if (edit == nullptr)
    {
        ANALYSIS_LOG (method, "No edit available");
        error = "No edit available";
        return nullptr;
    }
    auto* clip = findClipByIdText (*edit, id);
    if (clip == nullptr)
    {
        ANALYSIS_LOG (method, "Clip not found: " << zorvi::loggable (id));
        error = "Clip not found";
    }
    return clip;
}
} // namespace

std::string ZorviEngine::detectChordsForClip (const char* clipId)
{
    ZORVI_TRACE();
    const char* method = "detectChordsForClip";
    const auto id = text (clipId).toStdString();
    if (id.empty())
    {
        ANALYSIS_LOG (method, "Invalid clip ID");
        return errorObject ("Invalid clip ID");
    }
    // The fallback already carries an error text. A wait without an answer is therefore reported
    // as "No edit available" and does not pass as a plan with an empty error.
    const auto plan = zorvi::callOnMessageThread<TextIdPlan> (method, options.messageThreadWaitMs, { "No edit available", {}, {} }, [&] {
        TextIdPlan p;
        auto* clip = clipOfTextId (getEdit(), id, method, p.error);
        if (clip == nullptr)
            return p;
        // A MIDI clip gets an empty File here and is answered with "Audio file does not exist",
        // where analyzeSongStructureForClip has a message of its own for it.
        p.file = clipSourceFile (*clip);
        p.material = materialOf (*clip, p.file.getFullPathName().toStdString());
        return p;
    });
    if (! plan.error.empty())
        return errorObject (plan.error);
    if (! plan.file.existsAsFile())
    {
        ANALYSIS_LOG (method, "Audio file does not exist: " << plan.file.getFullPathName());
        return errorObject ("Audio file does not exist");
    }
    try
    {
        ensureEssentiaInitialised();
        const auto signal = analysisSignal (plan.material);
        auto result = chordsResult (signal, id);
        // rfind with position 0 can match at the very start alone, so this is a prefix test. The
        // word error further inside a good result does not count, but an error object has to begin
        // with exactly this text.
        if (result.rfind ("{\"error\"", 0) == 0)
        {
            // The choice of log line hangs on the wording of the error. If that wording changes,
            // the second line is logged for both cases, while the answer to the caller stays the
            // same.
            if (result.find ("No audio data") != std::string::npos)
                ANALYSIS_LOG (method, "No HPCP frames extracted");
            else
                ANALYSIS_LOG (method, "No valid chords after parsing");
            return result;
        }
        // Parsed for the log line alone; the caller receives the text as chordsResult wrote it. A
        // result without an error must still hold numChords, keyRoot and keyIsMinor, since they
        // are read here without a test.
        const auto parsed = nlohmann::json::parse (result);
        ANALYSIS_LOG (method, "Detected " << (int) parsed["numChords"] << " chords using ChordsDetection (key: "
                                          << keyText (parsed["keyRoot"].get<int>(), parsed["keyIsMinor"].get<bool>()) << ")");
        return result;
    }
    catch (const std::exception& e)
    {
        ANALYSIS_LOG (method, "Error: " << e.what());
        // The exception's own text becomes the answer, so a caller of this method sees the cause
        // and not just a general failure.
        return errorObject (e.what());
    }
}

//==============================================================================
bool ZorviEngine::isSongStructureAnalysisAvailable()
{
    // Asking creates the analyzer if there is none yet, and later analyses reuse it. A wait
    // without an answer counts as not available.
    return zorvi::callOnMessageThread<bool> ("isSongStructureAnalysisAvailable", options.messageThreadWaitMs, false,
                                             [this] { return analysisStructureAnalyzer()->isAvailable(); });
}

std::string ZorviEngine::analyzeSongStructure (const char* fileName, const char* directory)
{
    ZORVI_TRACE();
    const char* method = "analyzeSongStructure";
    const auto name = text (fileName), folder = text (directory);
    if (name.isEmpty())
    {
        ANALYSIS_LOG (method, "Invalid file name provided");
        return errorObject ("Invalid file name");
    }
    if (folder.isEmpty())
    {
        ANALYSIS_LOG (method, "Invalid directory provided");
        return errorObject ("Invalid directory");
    }
    // A null analyser is not judged at once: the file is looked at first, so a wrong name is
    // reported as such even when the message thread did not answer.
    const auto analyser = zorvi::callOnMessageThread<std::shared_ptr<SongStructureAnalyzer>> (
        method, options.messageThreadWaitMs, {}, [this] { return analysisStructureAnalyzer(); });
    const auto file = fileUnderAppData (folder, name);
    if (! file.existsAsFile())
    {
        ANALYSIS_LOG (method, "File does not exist: " << file.getFullPathName());
        return errorObject ("File not found: " + file.getFullPathName().toStdString());
    }
    if (! analyser)
        return errorObject ("Analysis failed: the message thread did not answer");
    // The analyser gets the path of the file here, whereas the clip method below decodes first and
    // hands over a signal.
    return analyser->analyze (file.getFullPathName().toStdString());
}

std::string ZorviEngine::analyzeSongStructureForClip (const char* clipId)
{
    ZORVI_TRACE();
    const char* method = "analyzeSongStructureForClip";
    const auto id = text (clipId).toStdString();
    if (id.empty())
    {
        ANALYSIS_LOG (method, "Invalid clip ID");
        return errorObject ("Invalid clip ID");
    }
    struct Plan
    {
        // As in TextIdPlan, an empty text means success, and it also promises that analyser is
        // set.
        std::string error;
        ClipMaterial material;
        std::shared_ptr<SongStructureAnalyzer> analyser;
    };
    // The fallback has an error text and a null analyser. The text makes the method return before
    // the analyser is used.
    const auto plan = zorvi::callOnMessageThread<Plan> (method, options.messageThreadWaitMs, { "No edit available", {}, {} }, [&] {
        Plan p;
        auto* clip = clipOfTextId (getEdit(), id, method, p.error);
        if (clip == nullptr)
            return p;
        auto* audio = dynamic_cast<daw::AudioClipBase*> (clip);
        if (audio == nullptr)
        {
            ANALYSIS_LOG (method, "Clip is not an audio clip");
            p.error = "Clip is not an audio clip";
            return p;
        }
        // Both the existence test and the material use this one path, so the file that was checked
        // is the file that gets decoded.
        const auto file = audio->getCurrentSourceFile();
        if (! file.existsAsFile())
        {
            ANALYSIS_LOG (method, "Source file not found for clip");
            p.error = "Source audio file not found";
            return p;
        }
        p.material = materialOf (*clip, file.getFullPathName().toStdString());
        // Fetched last, when nothing can refuse the clip any more. This is the one path that
        // leaves the error empty, which is why the call on the analyser below needs no null test.
        p.analyser = analysisStructureAnalyzer();
        return p;
    });
    if (! plan.error.empty())
        return errorObject (plan.error);
    // Sections of what the clip plays, timed from the clip's start.
    try
    {
        ensureEssentiaInitialised();
        // The signal is made from the clip's material, not from the whole file, and decoding it
        // inside the try turns a failure into an error object.
        return plan.analyser->analyzeSignal (analysisSignal (plan.material));
    }
    catch (const std::exception& e)
    {
        return errorObject (std::string ("Analysis failed: ") + e.what());
    }
}
