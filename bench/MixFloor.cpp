// links:
//
// The least work the stem mix of bench/mix-vs-ecasound needs, as its floor:
// every 16-bit PCM WAV file in --stems=DIR read with plain read calls from
// the page cache, each sample converted to float and added times the fader
// gain (--fader-db=DB, 0 dB) into a stereo sum, on one thread, and the sum
// written to --out=FILE as 32-bit float WAV (at the first stem's rate) when
// given. No engine, no library: what any mix of these files has to do.
// Prints "floor_seconds <s>" (wall time of the mix), "cpu_seconds <s>"
// (the process's user and system time), each of the two on its own, and
// the page faults.
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "support/PcmWavStem.h"

namespace
{
using bench::openStem;
using bench::Stem;

double seconds (const timeval& t) { return (double) t.tv_sec + (double) t.tv_usec * 1.0e-6; }

rusage usageSoFar()
{
    rusage u {};
    getrusage (RUSAGE_SELF, &u);
    return u;
}

void writeFloatWav (const std::string& path, const std::vector<float>& interleaved, double rate)
{
    FILE* f = std::fopen (path.c_str(), "wb");
    if (f == nullptr)
        return;
    const auto dataBytes = (uint32_t) (interleaved.size() * sizeof (float));
    auto put32 = [f] (uint32_t v) { std::fwrite (&v, 4, 1, f); };
    auto put16 = [f] (uint16_t v) { std::fwrite (&v, 2, 1, f); };
    std::fwrite ("RIFF", 1, 4, f);
    put32 (36 + dataBytes);
    std::fwrite ("WAVEfmt ", 1, 8, f);
    put32 (16);
    put16 (3); // IEEE float
    put16 (2);
    put32 ((uint32_t) rate);
    put32 ((uint32_t) rate * 8);
    put16 (8);
    put16 (32);
    std::fwrite ("data", 1, 4, f);
    put32 (dataBytes);
    std::fwrite (interleaved.data(), sizeof (float), interleaved.size(), f);
    std::fclose (f);
}
} // namespace

int main (int argc, char** argv)
{
    std::string dir, out;
    double faderDb = 0;
    for (int i = 1; i < argc; ++i)
    {
        const std::string a = argv[i];
        if (a.rfind ("--stems=", 0) == 0)
            dir = a.substr (8);
        else if (a.rfind ("--out=", 0) == 0)
            out = a.substr (6);
        else if (a.rfind ("--fader-db=", 0) == 0)
            faderDb = std::atof (a.c_str() + 11);
    }
    std::vector<std::string> paths;
    if (! dir.empty() && std::filesystem::is_directory (dir))
        for (const auto& e : std::filesystem::directory_iterator (dir))
            if (e.path().extension() == ".wav")
                paths.push_back (e.path().string());
    std::sort (paths.begin(), paths.end());
    if (paths.empty())
    {
        std::fprintf (stderr, "MixFloor: no stems: give --stems=DIR with WAV files in it\n");
        return 1;
    }

    const auto start = std::chrono::steady_clock::now();
    const rusage usageStart = usageSoFar();
    std::vector<Stem> stems (paths.size());
    int64_t longest = 0;
    for (size_t i = 0; i < paths.size(); ++i)
    {
        if (! openStem (paths[i], stems[i]))
        {
            std::fprintf (stderr, "MixFloor: not a 16-bit PCM WAV file: %s\n", paths[i].c_str());
            return 1;
        }
        longest = std::max (longest, stems[i].frames);
    }

    // The sum, interleaved as the output file keeps it.
    const float gain = (float) (std::pow (10.0, faderDb / 20.0) / 32768.0);
    std::vector<float> sum ((size_t) longest * 2, 0.0f);
    constexpr int64_t block = 16384;
    std::vector<int16_t> samples ((size_t) block * 2);
    for (int64_t at = 0; at < longest; at += block)
        for (auto& s : stems)
        {
            const int64_t n = std::min (block, s.frames - at);
            if (n <= 0)
                continue;
            const auto bytes = (size_t) n * 2 * (size_t) s.channels;
            if (::pread (s.fd, samples.data(), bytes, s.dataStart + at * 2 * s.channels) != (ssize_t) bytes)
            {
                std::fprintf (stderr, "MixFloor: short read\n");
                return 1;
            }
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
    if (! out.empty())
        writeFloatWav (out, sum, stems[0].rate);

    const double took = std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
    const rusage usageEnd = usageSoFar();
    const double user = seconds (usageEnd.ru_utime) - seconds (usageStart.ru_utime);
    const double system = seconds (usageEnd.ru_stime) - seconds (usageStart.ru_stime);
    std::printf ("floor_seconds %.6f\ncpu_seconds %.6f\nuser_seconds %.6f\nsystem_seconds %.6f\nminor_faults %ld\n", took,
                 user + system, user, system, usageEnd.ru_minflt - usageStart.ru_minflt);
    for (auto& s : stems)
        ::close (s.fd);
    return 0;
}
