#pragma once
// Reading sound files: FFmpeg decodes them (any container and codec it
// knows: WAV, FLAC, MP3, AAC ...), soxr converts the rate.
#include "Algorithm.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace mir
{
struct DecodedAudio
{
    double sampleRate = 0;
    int channels = 0;
    /** Interleaved samples, or one channel when decoded as mono. */
    std::vector<Real> samples;

    size_t numFrames() const noexcept { return channels > 0 ? samples.size() / (size_t) channels : 0; }
};

/** Decodes the first audio stream of a file at its own rate. With mono set the
    channels are mixed to their mean while decoding (channels is then 1), so
    a long file never needs its interleaved copy. Throws Error. */
DecodedAudio decodeAudioFile (const std::string& path, bool mono);

/** What a stream being decoded holds, known before its first samples. */
struct AudioStreamFormat
{
    double sampleRate = 0;
    /** Channels of the blocks (1 when decoded as mono). */
    int channels = 0;
    /** Frames the container declares (0 when it declares none); a hint only. */
    double declaredFrames = 0;
};

/** decodeAudioFile without keeping the samples: `started` is told the
    format, then `block` each run of converted samples (interleaved, `frames`
    frames) as it comes, so a file of any length is decoded in little
    memory. An exception thrown by either ends the decoding. Throws Error. */
void decodeAudioFileInBlocks (const std::string& path, bool mono, const std::function<void (const AudioStreamFormat&)>& started,
                              const std::function<void (const Real* samples, size_t frames)>& block);

/** The samples of one channel at another rate (soxr at its high quality: a
    linear-phase band limit at 91 % of the lower rate's Nyquist frequency and
    about 20 bits of precision, the converter's own edge handling). */
std::vector<Real> resampleMono (const std::vector<Real>& samples, double fromRate, double toRate);

/** A file as the analyses hear it: mono at sampleRate. Decoded and
    converted as a stream (the same samples as resampleMono over the whole
    decoded file), so only the result is ever held whole. */
std::vector<Real> loadMono (const std::string& path, double sampleRate);

/** The integrated loudness (LUFS) of a whole file at its own rate and
    channels, measured as it decodes (what LoudnessEBUR128 gives for its
    channels, without holding them). Throws Error. */
Real integratedLoudnessOfFile (const std::string& path);

/** The integrated loudness (LUFS) after ITU-R BS.1770 and EBU R128 of a
    stream of interleaved frames fed in blocks of any size: what
    LoudnessEBUR128 measures, for callers that hold no whole signal (a
    capture of the master, a file as it decodes). One channel counts as dual
    mono; two are left and right; five or more follow the film order
    L R C LFE Ls Rs, the LFE left out. Silence, or less than one 400 ms
    block, is -70 LUFS. Not for the audio thread: it allocates. */
class IntegratedLoudness
{
public:
    /** Throws Error for no channels or a rate too low to measure. */
    IntegratedLoudness (int channels, double sampleRate);
    ~IntegratedLoudness();
    IntegratedLoudness (IntegratedLoudness&&) noexcept;
    IntegratedLoudness& operator= (IntegratedLoudness&&) noexcept;

    void add (const float* interleaved, size_t frames);
    Real integrated() const;

private:
    struct Meter;
    std::unique_ptr<Meter> meter;
};
} // namespace mir
