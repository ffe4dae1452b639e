// links: daw
//
// bench/MixStems's render with its stems on disk rather than in the page
// cache: the case of a session just copied or recorded, or the first render
// after a restart. Every WAV file in --stems=DIR (by name) on a track of its
// own, fader at 0 dB, pan centred, rendered from 0 to the end of the longest
// to --out=FILE (32-bit float WAV at the first stem's rate, 512 frames a
// block), --rounds=N times (3). Before each render, and before each of the
// floors below, only these files are put out of the page cache, one by one
// (written back, then dropped), and mincore on a mapping of each says how
// much of them is still held ("resident_pages", 0 when dropped as asked;
// another program mapping them keeps its pages).
//
// Each round prints, for the render: "render_seconds" (to the file being
// complete), "cpu_seconds" (every thread of the process, to the render
// thread's end), "user_seconds", "system_seconds", "major_faults",
// "minor_faults", "voluntary_switches"; for "cold_read" the same files read
// whole with pread in pieces of 1 MB by --readers=N threads at once (15),
// each taking the next file, the least time the disk gives them; for
// "cold_floor" MixFloor's mix (every file's frames converted and summed
// times the gain on one thread, read with pread in blocks of 16384 frames),
// the least processor time the mix needs from disk. Then
// "render_over_cold_read" and "render_cpu_over_cold_floor_cpu".
// --warm skips every drop (the same figures with the files cached).
// --drop-only drops the files, prints "resident_pages" and ends (for
// bench/mix-vs-ecasound with COLD=1).
// --workers=N as in MixStems.
#include <juce_audio_processors/juce_audio_processors.h>
#include "daw/engine/Engine.h"
#include "daw/model/Edit.h"
#include "daw/plugins/DefaultPlugins.h"
#include "daw/plugins/PluginCache.h"
#include "daw/plugins/PluginManager.h"
#include "daw/render/Renderer.h"

#include "support/PcmWavStem.h"
#include "support/RenderTimed.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <iostream>
#include <thread>
#include <vector>

namespace juce
{
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace
{
// The render hands its copy of the Edit (and its mapped files) back to the
// message thread; until that has run, the files stay mapped and cannot be
// dropped from the cache.
void runMessagesFor (int ms)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) ms;
    while (juce::Time::getMillisecondCounter() < end)
        if (! juce::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (1);
}

double seconds (const timeval& t) { return (double) t.tv_sec + (double) t.tv_usec * 1.0e-6; }

rusage usageNow()
{
    rusage u {};
    getrusage (RUSAGE_SELF, &u);
    return u;
}

struct Usage
{
    double wall = 0, user = 0, system = 0;
    long major = 0, minor = 0, voluntary = 0;
};

template <typename Work>
Usage measure (Work&& work)
{
    const auto a = usageNow();
    const auto start = std::chrono::steady_clock::now();
    work();
    Usage u;
    u.wall = std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
    const auto b = usageNow();
    u.user = seconds (b.ru_utime) - seconds (a.ru_utime);
    u.system = seconds (b.ru_stime) - seconds (a.ru_stime);
    u.major = b.ru_majflt - a.ru_majflt;
    u.minor = b.ru_minflt - a.ru_minflt;
    u.voluntary = b.ru_nvcsw - a.ru_nvcsw;
    return u;
}

void print (const char* what, const Usage& u)
{
    std::printf ("%s_seconds %.4f\n%s_cpu_seconds %.4f\n%s_user_seconds %.4f\n%s_system_seconds %.4f\n"
                 "%s_major_faults %ld\n%s_minor_faults %ld\n%s_voluntary_switches %ld\n",
                 what, u.wall, what, u.user + u.system, what, u.user, what, u.system, what, u.major, what, u.minor, what,
                 u.voluntary);
}

// The file's pages the page cache holds now, by mincore on a mapping of it.
long residentPages (int fd)
{
    struct stat st
    {};
    if (::fstat (fd, &st) != 0 || st.st_size == 0)
        return 0;
    const auto length = (size_t) st.st_size;
    void* base = ::mmap (nullptr, length, PROT_READ, MAP_SHARED, fd, 0);
    if (base == MAP_FAILED)
        return -1;
    const auto page = (size_t)::sysconf (_SC_PAGESIZE);
    std::vector<unsigned char> held ((length + page - 1) / page);
    long n = -1;
    if (::mincore (base, length, held.data()) == 0)
    {
        n = 0;
        for (auto h : held)
            n += (h & 1) != 0;
    }
    ::munmap (base, length);
    return n;
}

// Only these files out of the page cache, one by one. Answers the pages
// still held afterwards, over all of them.
long dropFromCache (const std::vector<std::string>& paths)
{
    long held = 0;
    for (const auto& p : paths)
    {
        const int fd = ::open (p.c_str(), O_RDONLY);
        if (fd < 0)
            continue;
        ::fdatasync (fd);
        ::posix_fadvise (fd, 0, 0, POSIX_FADV_DONTNEED);
        held += residentPages (fd);
        ::close (fd);
    }
    return held;
}

// The files read whole by `threads` threads at once, each taking the next.
void coldRead (const std::vector<std::string>& paths, int threads)
{
    std::atomic<size_t> next { 0 };
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t)
        pool.emplace_back ([&] {
            std::vector<char> piece (1 << 20);
            for (size_t k; (k = next.fetch_add (1)) < paths.size();)
            {
                const int fd = ::open (paths[k].c_str(), O_RDONLY);
                if (fd < 0)
                    continue;
                for (off_t at = 0;; at += (off_t) piece.size())
                    if (::pread (fd, piece.data(), piece.size(), at) <= 0)
                        break;
                ::close (fd);
            }
        });
    for (auto& t : pool)
        t.join();
}

// MixFloor's mix, read from wherever the files are.
float floorMix (const std::vector<std::string>& paths)
{
    std::vector<bench::Stem> stems (paths.size());
    int64_t longest = 0;
    for (size_t i = 0; i < paths.size(); ++i)
        if (bench::openStem (paths[i], stems[i]))
            longest = std::max (longest, stems[i].frames);
    constexpr int64_t block = 16384;
    std::vector<float> sum ((size_t) longest * 2, 0.0f);
    std::vector<int16_t> samples ((size_t) block * 2);
    const float gain = 1.0f / 32768.0f;
    for (int64_t at = 0; at < longest; at += block)
        for (auto& s : stems)
        {
            const int64_t n = std::min (block, s.frames - at);
            if (s.fd < 0 || n <= 0)
                continue;
            const auto bytes = (size_t) n * 2 * (size_t) s.channels;
            if (::pread (s.fd, samples.data(), bytes, s.dataStart + at * 2 * s.channels) != (ssize_t) bytes)
                continue;
            float* into = sum.data() + at * 2;
            if (s.channels == 2)
                for (int64_t i = 0; i < n * 2; ++i)
                    into[i] += (float) samples[(size_t) i] * gain;
            else
                for (int64_t i = 0; i < n; ++i)
                {
                    const float v = (float) samples[(size_t) i] * gain;
                    into[2 * i] += v;
                    into[2 * i + 1] += v;
                }
        }
    for (auto& s : stems)
        if (s.fd >= 0)
            ::close (s.fd);
    float total = 0.0f;
    for (size_t i = 0; i < sum.size(); i += 4096)
        total += sum[i];
    return total;
}

juce::File argFile (const juce::String& option)
{
    return juce::File::getCurrentWorkingDirectory().getChildFile (option.fromFirstOccurrenceOf ("=", false, false));
}
} // namespace

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juceUp;
    juce::File stemsDir, outFile;
    int workers = -1, rounds = 3, readers = 15;
    bool warm = false, dropOnly = false;
    for (int i = 1; i < argc; ++i)
    {
        const juce::String a (argv[i]);
        const auto value = a.fromFirstOccurrenceOf ("=", false, false);
        if (a.startsWith ("--stems="))
            stemsDir = argFile (a);
        else if (a.startsWith ("--out="))
            outFile = argFile (a);
        else if (a.startsWith ("--workers="))
            workers = value.getIntValue();
        else if (a.startsWith ("--rounds="))
            rounds = std::max (1, value.getIntValue());
        else if (a.startsWith ("--readers="))
            readers = std::max (1, value.getIntValue());
        else if (a == "--warm")
            warm = true;
        else if (a == "--drop-only")
            dropOnly = true;
    }
    auto stems = stemsDir.findChildFiles (juce::File::findFiles, false, "*.wav");
    stems.sort();
    if (stems.isEmpty())
    {
        std::fprintf (stderr, "MixStemsCold: no stems: give --stems=DIR with WAV files in it\n");
        return 1;
    }
    if (outFile == juce::File())
        outFile = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("korimbale-mix-stems-cold.wav");
    std::vector<std::string> paths;
    for (const auto& f : stems)
        paths.push_back (f.getFullPathName().toStdString());
    if (dropOnly)
    {
        const long held = dropFromCache (paths);
        std::printf ("resident_pages %ld\n", held);
        return held == 0 ? 0 : 2;
    }

    daw::Engine engine ("MixStemsColdBench");
    auto plugins = std::make_shared<daw::PluginManager>();
    plugins->initialise();
    engine.setPluginManager (plugins);
    daw::Edit edit (daw::Edit::Options { engine, daw::createEmptyEdit (engine), {} });
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    double rate = 0.0, longest = 0.0;
    for (const auto& f : stems)
    {
        std::unique_ptr<juce::AudioFormatReader> r (formats.createReaderFor (f));
        if (r == nullptr || r->sampleRate <= 0)
        {
            std::fprintf (stderr, "MixStemsCold: unreadable stem: %s\n", f.getFullPathName().toRawUTF8());
            return 1;
        }
        if (rate == 0.0)
            rate = r->sampleRate;
        const double length = (double) r->lengthInSamples / r->sampleRate;
        longest = std::max (longest, length);
        auto t = edit.insertNewAudioTrack (daw::TrackInsertPoint::getEndOfTracks (edit), nullptr, true);
        t->insertWaveClip (f.getFileNameWithoutExtension(), f,
                           { daw::TimeRange (daw::TimePosition(), daw::TimeDuration::fromSeconds (length)), {} });
        daw::getVolumePlugin (*t)->setVolumeDb (0.0f);
        daw::getVolumePlugin (*t)->setPan (0.0f);
    }
    daw::Renderer::Parameters p (edit);
    p.destFile = outFile;
    p.time = daw::TimeRange (daw::TimePosition(), daw::TimeDuration::fromSeconds (longest));
    p.bitDepth = 32;
    p.sampleRateForAudio = rate;
    p.blockSizeForAudio = 512;
    p.numWorkers = workers;

    auto drop = [&] {
        if (! warm)
            std::printf ("resident_pages %ld\n", dropFromCache (paths));
    };
    for (int round = 0; round < rounds; ++round)
    {
        std::printf ("round %d\n", round + 1);
        p.destFile.deleteFile();
        drop();
        bool ok = false;
        double complete = 0;
        auto render = measure ([&] {
            const auto timed = bench::renderTimed (p);
            ok = timed.result.succeeded;
            complete = timed.completeSeconds;
        });
        // On the clock to the file being complete; its processor time to the render thread's end.
        render.wall = complete;
        if (! ok)
        {
            std::fprintf (stderr, "MixStemsCold: the render failed\n");
            return 1;
        }
        print ("render", render);
        runMessagesFor (300);
        drop();
        const auto read = measure ([&] { coldRead (paths, readers); });
        print ("cold_read", read);
        drop();
        float kept = 0.0f;
        const auto floor = measure ([&] { kept = floorMix (paths); });
        print ("cold_floor", floor);
        std::printf ("render_over_cold_read %.3f\nrender_cpu_over_cold_floor_cpu %.3f\n", render.wall / read.wall,
                     (render.user + render.system) / std::max (1e-9, floor.user + floor.system));
        if (kept == 12345.0f)
            std::printf ("\n");
        std::fflush (stdout);
    }
    return 0;
}
