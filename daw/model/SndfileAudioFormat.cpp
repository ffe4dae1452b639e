/*
 * Decodes audio files with libsndfile behind JUCE's reader interface, taking the bytes from a
 * juce::InputStream through callbacks. A reader must pass open() before it is used: that sets the
 * format fields, sizes the float buffer and probes how many frames can really be decoded. Float
 * and 16-bit reads then share readFrames, which tracks the decoder's position and opens the file
 * again after a failure. At the end, the formats that create these readers are registered with
 * JUCE, with writing left to JUCE's own classes where they have it.
 */
#include "daw/model/SndfileAudioFormat.h"

#include <sndfile.h>

#include <algorithm>
#include <climits>
#include <vector>

namespace daw
{

namespace
{
// Frames converted per libsndfile call; the interleaved buffer for them is
// made when the reader opens, so reads never allocate.
constexpr int framesPerChunk = 1024;

// Gives the bit depth to report, not the type of the samples delivered. Encodings without a case
// here, compressed ones such as Vorbis among them, report 16.
int bitsPerSampleOf (int format)
{
    switch (format & SF_FORMAT_SUBMASK)
    {
        case SF_FORMAT_PCM_S8:
        case SF_FORMAT_PCM_U8:
            return 8;
        case SF_FORMAT_PCM_24:
            return 24;
        case SF_FORMAT_PCM_32:
        case SF_FORMAT_FLOAT:
        case SF_FORMAT_DOUBLE: // delivered as 32-bit floats
            return 32;
        default:
            return 16;
    }
}

class SndfileReader final : public juce::AudioFormatReader,
                            public Pcm16Source
{
public:
    // The base class takes over the stream and deletes it when the reader is destroyed.
    explicit SndfileReader (juce::InputStream* in) : juce::AudioFormatReader (in, "Audio file") {}

    ~SndfileReader() override
    {
        // This runs before the base destructor deletes the stream, so the decoder is closed while
        // its input still exists.
        if (file != nullptr)
            sf_close (file);
    }

    /** False when the stream is no audio this engine can play. */
    bool open()
    {
        SF_INFO info {};
        if (! openFile (info))
            return false;

        // At least one frame is needed here because the length probe below starts at frame
        // info.frames - 1.
        if (info.channels < 1 || info.channels > maximumAudioFileChannels || info.samplerate <= 0 || info.frames <= 0)
            return false;

        numChannels = (unsigned int) info.channels;
        sampleRate = info.samplerate;
        bitsPerSample = (unsigned int) bitsPerSampleOf (info.format);
        usesFloatingPointData = true;
        pcm16 = (info.format & SF_FORMAT_SUBMASK) == SF_FORMAT_PCM_16;
        // Has to be sized before the length is probed, since each probe decodes a frame into it. A
        // stereo file gets 1024 * 2 = 2048 floats.
        interleaved.assign ((size_t) framesPerChunk * numChannels, 0.0f);

        lengthInSamples = framesTheFileHolds (info.frames);
        // The last probe may have failed and left the decoder broken, so it is opened afresh
        // before the reader is handed out.
        return lengthInSamples > 0 && (! broken || reopen());
    }

    bool readSamples (int* const* destChannels, int numDestChannels, int startOffsetInDestBuffer,
                      juce::int64 startSampleInFile, int numSamples) override
    {
        // Silences what lies past the end and shortens numSamples, which is passed by reference.
        // With 1000 frames in the file, a request for 256 from frame 900 goes on with 100; one
        // starting past the end leaves zero or less.
        clearSamplesBeyondAvailableLength (destChannels, numDestChannels, startOffsetInDestBuffer, startSampleInFile,
                                           numSamples, lengthInSamples);
        if (numSamples <= 0)
            return true;

        // Decodes up to 1024 frames at a time into the interleaved buffer, then spreads them over
        // the channels. `at` counts from the start of the request, so each chunk lands behind the
        // one before.
        const int done = readFrames (startSampleInFile, numSamples, framesPerChunk, [&] (int at, int wanted) {
            const auto got = (int) sf_readf_float (file, interleaved.data(), wanted);
            if (got > 0)
                deinterleave (destChannels, numDestChannels, startOffsetInDestBuffer + at, got);
            return got;
        });
        // The rest is silence (see readFrames).
        for (int c = 0; c < numDestChannels && done < numSamples; ++c)
            if (destChannels[c] != nullptr)
                std::fill_n (reinterpret_cast<float*> (destChannels[c]) + startOffsetInDestBuffer + done, numSamples - done, 0.0f);
        return done == numSamples;
    }

    bool holdsPcm16() const noexcept override { return pcm16; }

    // Fills dest with interleaved 16-bit frames, numFrames * numChannels values in all, with
    // silence wherever the file has none. Answers false when frames inside the file could not be
    // read, which includes a file that is not 16-bit PCM.
    bool readPcm16 (juce::int64 start, int numFrames, std::int16_t* dest) noexcept override
    {
        if (numFrames <= 0)
            return true;
        const auto channels = (size_t) numChannels;
        // Frames before the file's start and after its end are silence.
        const int before = (int) std::clamp<juce::int64> (-start, 0, numFrames);
        // In a file of 1000 frames, 64 frames from -10 give 10 silent ones and 54 read from frame
        // 0; 64 frames from 980 give 20 read and 44 silent.
        const int inFile = (int) std::clamp<juce::int64> (lengthInSamples - std::max<juce::int64> (start, 0), 0, numFrames - before);
        std::fill_n (dest, (size_t) before * channels, (std::int16_t) 0);
        dest += (size_t) before * channels;
        // The samples go straight into dest without the float buffer, so the whole request can be
        // a single chunk.
        const int done = ! pcm16 ? 0 : readFrames (start + before, inFile, inFile, [&] (int at, int wanted) {
            return (int) sf_readf_short (file, dest + (size_t) at * channels, wanted);
        });
        std::fill_n (dest + (size_t) done * channels, (size_t) (numFrames - before - done) * channels, (std::int16_t) 0);
        return done == inFile;
    }

private:
    SNDFILE* file = nullptr;
    // The frame the decoder will deliver next, or -1 when that is not known and a seek is needed.
    juce::int64 position = -1;
    std::vector<float> interleaved;

    // A failed seek can leave a decoder unusable (FLAC's does): the file is
    // then opened again before it is read from.
    bool broken = false;
    bool pcm16 = false;

    /** Reads numFrames frames from `start` on through read (offset into the
        request, frames wanted; answers frames got), at most `chunk` at a
        time; answers the frames read. The file giving less than it held
        when it was opened (it changed, or its data is broken there) leaves
        the reader to be opened again before the next read. */
    template <typename Read>
    int readFrames (juce::int64 start, int numFrames, int chunk, Read&& read) noexcept
    {
        int done = 0;
        if (numFrames <= 0)
            return 0;
        // If this fails, broken stays set: nothing is read now, and the next call tries again.
        if (broken)
            reopen();
        // A read that carries on where the last one ended skips the seek.
        if (! broken && (position == start || seekTo (start)))
        {
            while (done < numFrames)
            {
                const int wanted = std::min (chunk, numFrames - done);
                const int got = read (done, wanted);
                if (got <= 0)
                    break;
                done += got;
                position += got;
                // A short chunk means the data has ended or failed, so no further call is made.
                if (got < wanted)
                    break;
            }
        }
        if (done < numFrames)
        {
            position = -1;
            broken = true;
        }
        return done;
    }

    // Used for the first opening and for every reopening, so the stream has to be wound back from
    // wherever the last decoder left it. `this` is what the callbacks get back as their user
    // pointer.
    bool openFile (SF_INFO& info)
    {
        if (! input->setPosition (0))
            return false;
        file = sf_open_virtual (&io, SFM_READ, &info, this);
        position = file != nullptr ? 0 : -1;
        return file != nullptr;
    }

    // Closes the old decoder and starts a new one on the same stream. A file that now has another
    // channel count or sample rate counts as broken, because the buffer and the reader's public
    // fields were set from the first opening.
    bool reopen()
    {
        sf_close (file);
        file = nullptr;
        SF_INFO info {};
        broken = ! openFile (info) || info.channels != (int) numChannels || info.samplerate != (int) sampleRate;
        return ! broken;
    }

    // Leaves position at -1 when the decoder did not land on the exact frame, so a later read
    // can't mistake it for a continuation.
    bool seekTo (juce::int64 frame)
    {
        position = sf_seek (file, (sf_count_t) frame, SEEK_SET) == (sf_count_t) frame ? frame : -1;
        return position == frame;
    }

    // Decodes a frame instead of trusting the seek alone, since a seek can succeed where the data
    // is missing. A failure marks the decoder broken, and the next probe then begins with a fresh
    // one.
    bool canReadFrameAt (juce::int64 frame)
    {
        if (broken && ! reopen())
            return false;
        if (seekTo (frame) && sf_readf_float (file, interleaved.data(), 1) == 1)
        {
            // The test itself consumed one frame.
            ++position;
            return true;
        }
        position = -1;
        broken = true;
        return false;
    }

    /** The claimed length when its last frame can be read; otherwise the
        frames up to the last one that can (found by halving: a file's data
        ends somewhere, and every frame before that end reads). */
    juce::int64 framesTheFileHolds (juce::int64 claimed)
    {
        if (canReadFrameAt (claimed - 1))
            return claimed;
        if (! canReadFrameAt (0))
            return 0;

        // `readable` has been read and `unreadable` has failed, and the loop keeps that true until
        // they are neighbours. With 10 frames claimed and 6 present, the pair goes from (0, 9) to
        // (4, 9), (4, 6) and (5, 6), which gives 6 frames.
        juce::int64 readable = 0, unreadable = claimed - 1;
        while (unreadable - readable > 1)
        {
            const auto middle = readable + (unreadable - readable) / 2;
            (canReadFrameAt (middle) ? readable : unreadable) = middle;
        }
        return readable + 1;
    }

    // JUCE passes float destinations as int pointers when usesFloatingPointData is set, hence the
    // cast. Channels the caller doesn't want are null and skipped. In stereo, channel 1 takes
    // values 1, 3, 5 and so on.
    void deinterleave (int* const* destChannels, int numDestChannels, int offset, int frames) noexcept
    {
        const int channels = (int) numChannels;
        for (int c = 0; c < numDestChannels; ++c)
        {
            if (destChannels[c] == nullptr)
                continue;
            auto* dest = reinterpret_cast<float*> (destChannels[c]) + offset;
            const float* src = interleaved.data() + c;
            for (int i = 0; i < frames; ++i, src += channels)
                dest[i] = *src;
        }
    }

    //==============================================================================
    static SndfileReader& of (void* user) { return *static_cast<SndfileReader*> (user); }

    static sf_count_t streamLength (void* user)
    {
        const auto length = of (user).input->getTotalLength();
        // JUCE streams answer a negative length when they don't know it; libsndfile is told 0
        // instead.
        return length >= 0 ? (sf_count_t) length : 0;
    }

    // Turns libsndfile's three kinds of seek into an absolute position, SEEK_SET being the offset
    // as it stands. Answers the position reached, or -1 on failure.
    static sf_count_t streamSeek (sf_count_t offset, int whence, void* user)
    {
        auto& in = *of (user).input;
        juce::int64 target = offset;
        if (whence == SEEK_CUR)
            target += in.getPosition();
        else if (whence == SEEK_END)
            target += in.getTotalLength();
        if (target < 0 || ! in.setPosition (target))
            return -1;
        return (sf_count_t) in.getPosition();
    }

    static sf_count_t streamRead (void* buffer, sf_count_t count, void* user)
    {
        auto& in = *of (user).input;
        sf_count_t done = 0;
        // A stream may hand over fewer bytes than asked before its end, so reading goes on until
        // the count is met or nothing more comes. Each request is capped because JUCE takes the
        // size as an int.
        while (done < count)
        {
            const auto n = in.read (static_cast<char*> (buffer) + done, (int) std::min<sf_count_t> (count - done, INT_MAX));
            if (n <= 0)
                break;
            done += n;
        }
        return done;
    }

    static sf_count_t streamWrite (const void*, sf_count_t, void*) { return 0; }
    static sf_count_t streamTell (void* user) { return (sf_count_t) of (user).input->getPosition(); }

    // The order is fixed by libsndfile's struct: length, seek, read, write, tell.
    SF_VIRTUAL_IO io { streamLength, streamSeek, streamRead, streamWrite, streamTell };
};

/** One of JUCE's formats, its reader replaced by libsndfile's. */
template <typename JuceFormat>
class SndfileReadFormat final : public JuceFormat
{
public:
    // Replaces only how files are read; the names, extensions and writers remain those of
    // JuceFormat.
    juce::AudioFormatReader* createReaderFor (juce::InputStream* in, bool deleteStreamIfOpeningFails) override
    {
        return createSndfileReader (in, deleteStreamIfOpeningFails);
    }

    // A mapped reader would read the file without libsndfile.
    juce::MemoryMappedAudioFormatReader* createMemoryMappedReader (const juce::File&) override { return nullptr; }
    juce::MemoryMappedAudioFormatReader* createMemoryMappedReader (juce::FileInputStream* in) override
    {
        // The caller gives the stream away with this call, so it must be deleted even though no
        // reader is made.
        delete in;
        return nullptr;
    }
};

/** The other files libsndfile reads; nothing is written in them. */
class OtherSndfileFormat final : public juce::AudioFormat
{
public:
    OtherSndfileFormat() : juce::AudioFormat ("Audio file", juce::StringArray { ".mp3", ".mp2", ".caf", ".w64", ".au", ".snd", ".opus", ".oga", ".rf64", ".voc", ".sf", ".htk", ".mat", ".pvf", ".xi", ".sds", ".avr", ".wve", ".nist", ".sph", ".ircam", ".paf", ".svx", ".8svx" }) {}

    juce::Array<int> getPossibleSampleRates() override { return {}; }
    juce::Array<int> getPossibleBitDepths() override { return {}; }
    bool canDoStereo() override { return true; }
    bool canDoMono() override { return true; }
    bool isCompressed() override { return true; }

    juce::AudioFormatReader* createReaderFor (juce::InputStream* in, bool deleteStreamIfOpeningFails) override
    {
        return createSndfileReader (in, deleteStreamIfOpeningFails);
    }

    juce::AudioFormatWriter* createWriterFor (juce::OutputStream*, double, unsigned int, int, const juce::StringPairArray&, int) override
    {
        return nullptr;
    }
    using juce::AudioFormat::createWriterFor;
};
} // namespace

// On success the caller owns the reader, and the reader owns the stream. On failure the stream is
// deleted or left to the caller, as the flag says.
juce::AudioFormatReader* createSndfileReader (juce::InputStream* in, bool deleteStreamIfOpeningFails)
{
    if (in == nullptr)
        return nullptr;

    auto reader = std::make_unique<SndfileReader> (in);
    if (reader->open())
        return reader.release();

    // Detaching the stream keeps the reader's destructor from deleting what still belongs to the
    // caller.
    if (! deleteStreamIfOpeningFails)
        reader->input = nullptr;
    return nullptr;
}

// The manager takes ownership of each format and tries them in this order; `true` makes WAV the
// default format.
void registerAudioFileFormats (juce::AudioFormatManager& formats)
{
    formats.registerFormat (new SndfileReadFormat<juce::WavAudioFormat>(), true);
    formats.registerFormat (new SndfileReadFormat<juce::AiffAudioFormat>(), false);
    formats.registerFormat (new SndfileReadFormat<juce::FlacAudioFormat>(), false);
    formats.registerFormat (new SndfileReadFormat<juce::OggVorbisAudioFormat>(), false);
    formats.registerFormat (new OtherSndfileFormat(), false);
}

} // namespace daw
