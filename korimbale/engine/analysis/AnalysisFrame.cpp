/*
 * Turns a clip, or a whole file, into the mono signal the analyses read, and finds the key of such
 * a signal. materialOf copies what matters out of a clip into a ClipMaterial, analysisSignal loads
 * the file at 44.1 kHz, and playedPart cuts, loops and re-times the samples. The key detector's
 * path overload goes the same way through wholeFile, whose defaults select the entire file. Key
 * names and pitch classes are converted by keyText and pitchClassOfName.
 */
#include "analysis/AnalysisFrame.h"

#include "core/EngineInternals.h"

#include "daw/model/Clip.h"
#include "daw/model/Edit.h"
#include "daw/model/TempoSequence.h"
#include "daw/playback/TimeStretcher.h"
#include "mir/Algorithm.h"
#include "mir/Audio.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <mutex>

void ensureEssentiaInitialised()
{
    static std::once_flag once;
    // If mir::init throws, call_once leaves the flag unset, so the next call tries again.
    std::call_once (once, [] { mir::init(); });
    mir::AlgorithmFactory::instance(); // throws when the layer still has no factory
}

EssentiaKeyDetector::EssentiaKeyDetector()
{
    mir::init();
    available = true;
}

EssentiaKeyDetector::~EssentiaKeyDetector() { available = false; }

// The ports are bound to these variables before compute() and filled by it, so signal and the
// results must stay alive until then. strength is written directly and keyIndex becomes -1 for an
// unknown name, so both may have changed when the answer is false.
bool EssentiaKeyDetector::detectKey (const std::vector<float>& signal, int& keyIndex, bool& minor, float& strength) const
{
    if (! isAvailable())
        return false;
    auto extractor = mir::create ("KeyExtractor");
    std::string key, scale;
    extractor->input ("audio").set (const_cast<std::vector<float>&> (signal));
    extractor->output ("key").set (key);
    extractor->output ("scale").set (scale);
    extractor->output ("strength").set (strength);
    extractor->compute();
    keyIndex = zorvi::analysis::pitchClassOfName (key);
    if (keyIndex < 0)
        return false;
    minor = scale == "minor";
    return true;
}

bool EssentiaKeyDetector::detectKey (const std::string& path, int& keyIndex, bool& minor, float& strength) const
{
    if (! isAvailable())
        return false;
    return detectKey (zorvi::analysis::analysisSignal (zorvi::analysis::wholeFile (path)), keyIndex, minor, strength);
}

std::string EssentiaKeyDetector::detectKeyAsString (const std::string& path) const
{
    int key = -1;
    bool minor = false;
    float strength = 0;
    if (! detectKey (path, key, minor, strength))
        return {};
    return zorvi::analysis::keyText (key, minor);
}

namespace zorvi::analysis
{
const char* const noteNames[12] = { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };

// The double modulo folds any integer into 0 to 11: -1 becomes 11, "B".
std::string keyText (int pitchClass, bool minor) { return std::string (noteNames[((pitchClass % 12) + 12) % 12]) + (minor ? " minor" : " major"); }

int pitchClassOfName (const std::string& name)
{
    for (int i = 0; i < 12; ++i)
        if (name == noteNames[i])
            return i;
    static const std::pair<const char*, int> flats[] = { { "Db", 1 }, { "Eb", 3 }, { "Gb", 6 }, { "Ab", 8 }, { "Bb", 10 } };
    for (auto [n, pc] : flats)
        if (name == n)
            return pc;
    return -1;
}

std::string errorObject (const std::string& text)
{
    // Invalid UTF-8 in a path or message is replaced rather than thrown.
    return "{\"error\": " + nlohmann::json (text).dump (-1, ' ', false, nlohmann::json::error_handler_t::replace) + "}";
}

daw::Clip* findClipByIdText (const daw::Edit& edit, const std::string& idText)
{
    const auto id = daw::EditItemID::fromString (zorvi::textOf (idText.c_str()));
    // The id is turned back into text and compared, because a parsed id alone does not prove that
    // the whole text was a number.
    if (! id.isValid() || id.toString().toStdString() != idText)
        return nullptr;
    return daw::findClipForID (edit, id);
}

ClipMaterial wholeFile (std::string path)
{
    ClipMaterial m;
    m.path = std::move (path);
    return m;
}

ClipMaterial materialOf (const daw::Clip& clip, const std::string& path)
{
    ClipMaterial m;
    m.path = path;
    const auto pos = clip.getPosition();
    m.offset = std::max (0.0, pos.getOffset().inSeconds());
    // Clamped at 0 because a negative length means the whole file to playedPart.
    m.length = std::max (0.0, pos.getLength().inSeconds());
    if (auto* audio = dynamic_cast<const daw::AudioClipBase*> (&clip); audio != nullptr && audio->isLooping())
    {
        const auto loop = audio->getLoopRange();
        m.loopStart = std::max (0.0, loop.getStart().inSeconds());
        m.loopLength = std::max (0.0, loop.getLength().inSeconds());
    }
    // The speed playback gives a clip that follows the tempo.
    if (auto* audio = dynamic_cast<const daw::AudioClipBase*> (&clip); audio != nullptr && audio->getAutoTempo() && audio->getAutoTempoBpm() > 0.0)
    {
        // The tempo at the clip's start sets one speed for the whole clip: material of 120 BPM in
        // a song at 150 BPM gives 1.25.
        const double now = clip.edit.getTempoSequence().getBpmAt (pos.getStart());
        if (now > 0.0 && std::isfinite (now))
            m.speed = now / audio->getAutoTempoBpm();
        m.keepPitch = audio->getAutoPitch();
    }
    return m;
}

namespace
{
/** The source samples, played speed times faster with their pitch kept. */
std::vector<float> stretched (const std::vector<float>& source, double rate, double speed, size_t count)
{
    struct Feed final : daw::TimeStretcher::Feed
    {
        const std::vector<float>& source;
        size_t next = 0;
        explicit Feed (const std::vector<float>& s) : source (s) {}
        void operator() (float* const* dest, int n) noexcept override
        {
            // Past the end of the source the feed supplies silence, so the stretcher can ask for
            // more samples than there are.
            for (int i = 0; i < n; ++i, ++next)
                dest[0][i] = next < source.size() ? source[next] : 0.0f;
        }
    } feed (source);
    constexpr int block = 4096;
    daw::TimeStretcher stretcher (rate, 1, daw::TimeStretcher::Mode::melodic, block);
    stretcher.setSpeedAndPitch (speed, 1.0);
    std::vector<float> out (count);
    for (size_t done = 0; done < count;)
    {
        const int n = (int) std::min<size_t> (block, count - done);
        float* channel[] = { out.data() + done };
        stretcher.process (channel, n, feed);
        done += (size_t) n;
    }
    return out;
}
} // namespace

std::vector<float> playedPart (const std::vector<float>& channel, double rate, const ClipMaterial& m)
{
    if (m.speed > 0.0 && std::isfinite (m.speed) && std::abs (m.speed - 1.0) > 1.0e-9)
    {
        // The source the clip runs through in its length, then that source
        // in the clip's time.
        ClipMaterial source = m;
        source.speed = 1.0;
        // At speed 1.25 a clip of 4 s runs through 5 s of source: 220500 samples at 44.1 kHz,
        // fitted below into 220500 / 1.25 = 176400, which is 4 s again. Setting source.speed to 1
        // makes the inner call take the plain cutting path and ends the recursion.
        source.length = m.length < 0 ? -1.0 : m.length * m.speed;
        const auto span = playedPart (channel, rate, source);
        const auto count = (size_t) std::llround ((double) span.size() / m.speed);
        if (span.empty() || count == 0)
            return {};
        if (m.keepPitch)
            return stretched (span, rate, m.speed, count);
        // Declaring the span to be at rate * speed and resampling it to rate shortens it and
        // raises its pitch together. The resize then settles any rounding difference in the
        // resampler's length.
        auto result = mir::resampleMono (span, rate * m.speed, rate);
        result.resize (count, 0.0f);
        return result;
    }
    const auto total = (long long) channel.size();
    if (m.length < 0 && m.loopLength <= 0 && m.offset <= 0)
        return channel;
    const long long count = m.length < 0 ? total : (long long) std::llround (m.length * rate);
    const long long offset = (long long) std::llround (m.offset * rate);
    std::vector<float> result;
    if (m.loopLength > 0)
    {
        const long long loopBegin = std::min (total, (long long) std::llround (m.loopStart * rate));
        const long long loopEnd = std::min (total, loopBegin + (long long) std::llround (m.loopLength * rate));
        const long long loop = loopEnd - loopBegin;
        if (loop <= 0)
            return result;
        result.resize ((size_t) std::max (0LL, count));
        // The offset counts from the loop's start. With loopBegin 44100, loop 88200 and offset
        // 22050, output sample 0 reads source sample 66150, and output sample 66150 wraps back to
        // 44100.
        for (long long i = 0; i < count; ++i)
            result[(size_t) i] = channel[(size_t) (loopBegin + (offset + i) % loop)];
        return result;
    }
    // Both ends are capped at the file's end, so an offset beyond it yields an empty result. The
    // offset must not be negative here, which materialOf ensures.
    const long long first = std::min (total, offset), last = std::min (total, first + std::max (0LL, count));
    return std::vector<float> (channel.begin() + first, channel.begin() + last);
}

std::vector<float> analysisSignal (const ClipMaterial& m)
{
    if (m.path.empty())
        throw mir::Error ("no file to analyse");
    auto whole = mir::loadMono (m.path, analysisRate);
    if (m.length < 0 && m.loopLength <= 0 && m.offset <= 0 && m.speed == 1.0)
        return whole;
    return playedPart (whole, analysisRate, m);
}
} // namespace zorvi::analysis
