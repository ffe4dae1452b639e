#pragma once
// What every analysis of the engine shares: the start of the algorithm
// layer, the key detector the engine keeps, the clip ids, the material a
// clip plays and the error objects of the answers.
#include <atomic>
#include <string>
#include <vector>

namespace daw
{
class Clip;
class Edit;
} // namespace daw

/** Starts the algorithm layer once per process; safe from any thread. */
void ensureEssentiaInitialised();

/** The engine's key detector: keys of signals through "KeyExtractor". */
class EssentiaKeyDetector
{
public:
    EssentiaKeyDetector();
    ~EssentiaKeyDetector();
    EssentiaKeyDetector (const EssentiaKeyDetector&) = delete;
    EssentiaKeyDetector& operator= (const EssentiaKeyDetector&) = delete;

    bool isAvailable() const noexcept { return available.load(); }

    /** The key of a signal at 44.1 kHz: pitch class (0 = C), minor flag and the
        extractor's strength. False when the extractor names no known key.
        Throws mir::Error from the layer. */
    bool detectKey (const std::vector<float>& signal, int& keyIndex, bool& minor, float& strength) const;
    /** The same over a whole file. */
    bool detectKey (const std::string& path, int& keyIndex, bool& minor, float& strength) const;
    /** "C# minor", or empty when no key was found. */
    std::string detectKeyAsString (const std::string& path) const;

private:
    std::atomic<bool> available { false };
};

namespace zorvi::analysis
{
constexpr double analysisRate = 44100.0;
extern const char* const noteNames[12];

/** "<note> major" or "<note> minor". */
std::string keyText (int pitchClass, bool minor);
/** The pitch class of a key or chord root name ("C#", "Db" ...), -1 if none. */
int pitchClassOfName (const std::string&);

/** {"error": "<text>"}: the text as a JSON string, one space after the colon. */
std::string errorObject (const std::string& text);

/** The clip whose id's text is exactly idText ("12x" and " 12" name none). */
daw::Clip* findClipByIdText (const daw::Edit&, const std::string& idText);

/** What a clip plays of its source file, read on the message thread so the
    analysis itself needs nothing of the Edit. */
struct ClipMaterial
{
    std::string path;
    double offset = 0;     ///< seconds into the source where playing starts
    double length = -1;    ///< seconds played; below 0 the whole file
    double loopStart = 0;  ///< source seconds
    double loopLength = 0; ///< 0: the clip does not loop
    /** Source seconds played per second of the clip: above 1 when a clip
        that follows the tempo plays faster than it was recorded. */
    double speed = 1.0;
    /** With a speed other than 1: the pitch stays (a time stretch) instead
        of moving with the speed (a change of rate). */
    bool keepPitch = false;
};

ClipMaterial wholeFile (std::string path);
/** The material of an audio clip: its offset, length, loop and the speed
    at which it follows the tempo. */
ClipMaterial materialOf (const daw::Clip&, const std::string& path);

/** The samples a clip plays, cut from a whole channel at its rate: from the
    offset for the clip's length, round the loop when it loops; never past
    the file's end when it does not loop. At a speed other than 1 the source
    it runs through is fitted to the clip's own time, so every time an
    analysis answers counts in seconds of the clip. */
std::vector<float> playedPart (const std::vector<float>& channel, double rate, const ClipMaterial&);

/** The analysis signal: what the clip plays, mono at 44.1 kHz. Throws mir::Error. */
std::vector<float> analysisSignal (const ClipMaterial&);
} // namespace zorvi::analysis
