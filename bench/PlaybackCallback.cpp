// links: daw bench_juce_main
//
// Cost of the playback audio callback: 100 and 400 playing tracks (a clip
// through volume and pan and a level meter each), 128-frame blocks from the
// null device, paced at real time so the file read-ahead works as it would on
// a device; each with the tracks on the audio thread alone (0 workers) and
// with the default worker threads (one fewer than the cores) helping it.
// Reports the mean time per block as a share of the block's duration (the
// budget), the share of the slowest block in a hundred (99th percentile) and
// of the slowest of all, the number of workers, and with workers their mean
// share divided by the share of the same tracks without (run just before).
// Beside the time on the clock, cpu_share is the calling thread's processor
// time per block as a share of the budget (the time it was not preempted:
// on a loaded machine the clock's share is mostly other programs' time).
// read_ahead_cores is the processor time of the thread that fills the
// tracks' read-ahead rings, as a share of one core over the case.
//
// The thread calling the blocks runs at real-time priority (rt_caller 1), as
// an audio server's process thread does (the counter realtime says whether
// the system granted it), or at normal priority (rt_caller 0), as a server
// without real-time rights runs it. The workers take the caller's scheduling,
// one step below it. When they ran at real-time priority whatever the caller,
// a caller at normal priority was preempted by the very workers it woke. Four
// interleaved rounds of 400 tracks with workers, load 19.5 to 22.5: before,
// normal caller 0.19 to 0.24 of the budget (99th percentile 0.64 to 1.59);
// after, 0.25 to 0.33 (0.98 to 1.32): the workers are no longer above the
// caller, but at normal priority they lose the processor to other programs
// in the middle of a job, and the caller waits for them, so on a loaded
// machine the 99th percentile stays near a budget (the caller alone, 0.39 to
// 0.49). A real-time caller is as before: 0.079 to 0.106 (0.13 to 0.42)
// before, 0.079 to 0.101 (0.14 to 0.39) after. Since a normal caller held up
// by a preempted worker plays 512 blocks alone before it tries them again,
// two interleaved rounds, load 7 to 9.7: 400 tracks with workers, normal
// caller 0.28 of the budget (99th percentile 1.41 and 1.47), before 0.87 and
// 0.91 (4.3 and 4.9); the caller alone 0.29 and 0.35 (1.57, 1.62). The
// real-time caller, whose code did not change: 0.36 and 0.34 (4.0, 3.9),
// before 0.40 and 0.41 (3.8, 4.2), far from the 0.08 to 0.10 of earlier
// rounds, for a cause not found that day.
//
// The cause: the development machine is a virtual machine on a shared host.
// Its workers do run at real-time priority (one step below the caller), and
// nothing in it preempts them, but a worker's idle processor takes the host
// 180 us to bring back at the median (0.8 ms in one of ten wakes, 2.6 ms in
// one of a hundred), and the host takes a running processor away for
// milliseconds: the slow blocks are ones in which a worker held a track for
// 1 to 7 ms while its own processor time was 4 to 240 us. How often
// depends on the host's other load, not on this machine's: the same code
// measured 0.06 (99th percentile 0.10) and 0.37 (4.0) of the budget within
// minutes. Each wake-up call also cost the caller about 10 us (150 us at the
// median for 14 workers, before its own share): the workers now wake each
// other as a tree, the caller four (50 us at the median). Three interleaved
// rounds, load 5 to 6.6, with workers, before -> after: real-time caller,
// 100 tracks 0.054, 0.095, 0.066 (99th percentile 0.08, 0.71, 0.14) ->
// 0.059, 0.053, 0.048 (0.15, 0.11, 0.07); 400 tracks 0.074, 0.122, 0.118
// (0.31, 0.34, 0.45) -> 0.091, 0.089, 0.112 (0.24, 0.37, 0.40); normal
// caller, 100 tracks 0.063, 0.073, 0.062 (0.14, 0.16, 0.13) -> 0.061,
// 0.053, 0.072 (0.14, 0.10, 0.16); 400 tracks 0.33, 0.21, 0.26 (1.33, 0.41,
// 0.56) -> 0.17, 0.23, 0.25 (0.42, 0.51, 0.54). Three more, 400 tracks,
// load 4.6 to 8.7: real-time 0.19, 0.16, 0.070 (1.03, 1.10, 0.09) -> 0.068,
// 0.14, 0.074 (0.21, 0.49, 0.28); normal 0.33, 0.36, 0.16 (0.83, 0.87,
// 0.32) -> 0.26, 0.22, 0.19 (0.48, 0.53, 0.48); the caller waking one or
// two workers instead of four measured no better. A real-time caller that went
// on alone after such a stall, as a normal one does, was slower (400 tracks
// 0.28 to 0.32, 99th percentile 0.86 to 1.24, in three rounds at load 5.7
// to 6.7): on this machine alone is 0.25 to 0.3.
//
// Earlier, real-time, three interleaved rounds (RelWithDebInfo, load 17 to
// 23): 100 tracks 0.062 to 0.075 of the budget with 14 workers (99th
// percentile 0.09 to 0.15), 0.077 to 0.118 without; 400 tracks 0.078 to
// 0.098 with workers (99th percentile 0.106 to 0.139), 0.20 to 0.27
// without. Before the tracks' passes were merged and their state fetched
// ahead (same rounds, the whole program at real-time priority): 400 tracks
// 0.099 to 0.155 with workers (99th percentile 0.14 to 0.43), 0.28 to 0.42
// without; 100 tracks 0.070 to 0.078 with workers.
//
// With load 1 the bench runs a thread on every core beside the callback
// (busy at normal priority for the whole case). A normal-priority caller's
// workers were woken on its own processor and took it for the rest of their
// part: of a 2.7 ms block, the caller's four wake-ups took 0.5 to 1.1 ms at
// the mean (its own share 0.15 ms, its wait for the workers 0.02 to 0.4 ms),
// on the shared machine at load 18 to 28. Asking for the least time slice
// the scheduler grants (0.1 ms) for the caller and workers was tried and made
// it worse (with the load 1.17 to 4.07 of the budget, 0.99 to 1.26 without
// the slice in the same rounds); workers that do not preempt on
// waking (batch scheduling) woke in 0.04 ms but then waited for the
// processor while the caller did the tracks alone. Now a worker that wakes
// on the caller's processor gives it back first, and a caller held up by a
// preempted worker goes on alone for 64 blocks rather than 512. Three
// interleaved rounds, 400 tracks with workers, load 21 to 27 (from other
// programs, before the bench's own), before -> after: normal caller with
// the load, 1.35, 0.35, 1.31 of the budget (99th percentile 9.7, 3.9, 8.4)
// -> 0.64, 0.33, 0.67 (6.9, 3.8, 6.6); without it 0.30, 0.28, 0.39 (1.9,
// 1.2, 1.8) -> 0.38, 0.40, 0.36 (2.7, 2.2, 2.1); real-time caller with the
// load 0.10, 0.075, 0.10 (0.46, 0.30, 0.49) -> 0.079, 0.087, 0.11 (0.32,
// 0.43, 0.40), without 0.10, 0.087, 0.072 (0.37, 0.35, 0.24) -> 0.11,
// 0.069, 0.10 (0.50, 0.16, 0.56). Far from a tenth of the budget for the
// normal caller: at this load the machine has about one processor for every
// three runnable threads, and the caller spends 0.2 to 0.3 of the budget on
// its own processor time, most of the tracks done by itself.
//
// The profile of the caller alone (400 tracks) then: a third of its time in
// writing each track's block from its read-ahead ring, most of the rest in
// what every track touches once a block (its node, clip, reader, fader and
// meter), each a line not in the cache. Now playback mixes a plain track
// (one clip, a fader, a meter) as an offline render does: whoever sums it
// runs it, its frames go from the ring (or the file's decoded copy) into the
// sum in one pass with the gains and the meter's peak, and what the next
// two plain tracks of the sum touch first is fetched meanwhile. Interleaved
// runs of the caller alone, normal priority, no load of the bench's own
// (load 3.6 to 6 from other programs): 0.35, 0.30, 0.39, 0.41 of the budget
// (99th percentile 0.53, 0.49, 0.57, 0.59) -> 0.26, 0.21, 0.32, 0.32 (0.42,
// 0.37, 0.48, 0.44). Four cases with workers, load 10 to 15: real-time
// caller 0.074 (0.24) -> 0.061 (0.19), with the load 0.145 (0.29) -> 0.053
// (0.15); normal caller 0.23 (0.58) -> 0.15 (0.43), with the load 0.17
// (1.02) -> 0.12 (0.89). Two interleaved rounds of all eight 400-track
// cases, load 17 to 33 (other programs, a sanitizer's test run among them),
// before -> after: real-time caller alone 0.32, 0.31 (0.52, 0.54) -> 0.30,
// 0.28 (0.50, 0.39), with the load 0.30, 0.28 (0.51, 0.42) -> 0.23, 0.23
// (0.37, 0.29); real-time with workers 0.11, 0.096 (0.51, 0.49) -> 0.076,
// 0.080 (0.27, 0.25), with the load 0.095, 0.11 (0.42, 0.41) -> 0.080, 0.12
// (0.27, 0.25); normal caller alone 0.41, 0.43 (2.2, 3.6) -> 0.27, 0.33
// (1.4, 1.6), with the load 0.99, 1.18 (9.8, 8.2) -> 0.73, 0.26 (9.2, 1.9);
// normal with workers 0.33, 0.41 (2.3, 2.7) -> 0.35, 0.27 (3.0, 1.6), with
// the load 0.61, 0.60 (6.6, 5.0) -> 0.63, 0.24 (7.0, 3.2). Still far from a
// tenth of the budget for a normal caller on a loaded machine: its own
// processor time is 0.17 to 0.22 of the budget there, the rest of the clock
// is other programs' turn on its processor. What a track costs now is
// mostly the wait for its ring's frames (1 KB a block from memory, in two
// pages of rings 0.7 MB each, on a machine whose page walks go through the
// host's tables too) and for its own objects: a ring from huge pages and the
// plain tracks' state kept side by side would be the next things to try.
// Fetching each track's whole node, its steps and arrays ahead as well
// measured no better.
//
// Then both went to huge pages. The rings come from an arena of chunks
// aligned to 2 MB and advised for huge pages (LargePageArena; the kernel
// grants them here: huge_MB, the process's memory in huge pages, is 320 MB
// with the 294 MB of 400 rings, arena_MB), and a track's node, clip,
// reader, plug-in steps, plug-ins and their parameters from a pool of small
// pieces in that arena (InLargePages), so that what one plain track touches
// lies side by side, made one after another. The rings alone measured no
// steady gain: the caller alone, normal priority, no load of the bench's
// own (load 3 to 17 from other programs), processor time 0.18, 0.14, 0.14,
// 0.18, 0.21, 0.22, 0.13, 0.19, 0.12, 0.13 of the budget -> 0.16, 0.23,
// 0.15, 0.14, 0.19, 0.21, 0.11, 0.22, 0.13, 0.13 in ten interleaved
// rounds. With the objects too, lower in nine rounds of ten: 0.128, 0.190,
// 0.119, 0.132, 0.182, 0.266, 0.172, 0.235, 0.187, 0.385 -> 0.109, 0.173,
// 0.106, 0.099, 0.186, 0.152, 0.152, 0.198, 0.171, 0.120 (load 8 to 17).
// The arrays those objects own (a node's gains, chain and clips) in the
// pool as well measured worse in each of three rounds (0.255, 0.210, 0.244
// against 0.198, 0.171, 0.120), and were left in the ordinary heap. The whole heap in huge pages (the C
// library's hugetlb tunable, for a measurement only) was not steadily
// better than the pool (0.114, 0.134, 0.113, 0.110 against 0.109, 0.173,
// 0.106, 0.099). The normal caller with workers and the bench's load, before ->
// after, seven interleaved rounds at load 9 to 17: 0.072, 0.081, 0.047,
// 0.075, 0.087, 0.095, 0.093 of the budget (99th percentile 0.21, 0.22,
// 0.12, 0.22, 0.38, 0.30, 0.29) -> 0.054, 0.056, 0.068, 0.071, 0.069, 0.088,
// 0.078 (0.13, 0.11, 0.14, 0.21, 0.19, 0.26, 0.23): within a tenth of the
// budget and a quarter at the 99th percentile in six of seven rounds, where
// before the percentile was over a quarter in three. Three more rounds, load
// 8 to 11: 0.160, 0.076, 0.092 (1.61, 0.20, 0.33) -> 0.081, 0.058, 0.082
// (0.35, 0.19, 0.35): the mean within a tenth in all, the percentile over a
// quarter in two. The load of the
// earlier rounds (17 to 33 from other programs) did not come back while
// these ran; there the clock is mostly other programs' turn whatever the
// caller's own time. The same caller alone with
// the load 0.115, 0.188, 0.162 (0.32, 0.47, 0.36) -> 0.091, 0.106, 0.126
// (0.22, 0.23, 0.28). The real-time caller with workers stays as it was:
// 0.058, 0.067, 0.069 (0.07, 0.09, 0.09) -> 0.061, 0.055, 0.061 (0.09,
// 0.08, 0.08), with the load 0.048, 0.057, 0.050 (0.11, 0.16, 0.10) ->
// 0.049, 0.044, 0.045 (0.23, 0.11, 0.11).
// The read-ahead ran on juce::TimeSliceThread, which looks through all its
// clients for each slice it gives, and each ring was topped up by every
// block the audio thread took (a read call per track per block): at 400
// tracks that thread took 0.41 to 0.56 of a core. On a thread of the
// engine's own (daw::ReadAheadThread: a round looks at each ring once) with
// rings topped up in whole blocks of 16384 frames, 0.054 to 0.062; the
// bench's whole process took 1.5 s of processor time for its 8 s case
// rather than 5.2 s. Two interleaved rounds, load 5 to 8, normal caller with
// workers: 0.056, 0.057 of the budget (99th percentile 0.072, 0.070) ->
// 0.061, 0.062 (0.14, 0.079); with the bench's load 0.063, 0.062 (0.22,
// 0.16) -> 0.053, 0.043 (0.14, 0.072). With 18 processes spinning beside the
// bench's load (33 threads busy on the 15 cores, load 10 to 24), three
// rounds: 0.077, 0.088, 0.093 (0.19, 0.25, 0.24) -> 0.094, 0.081, 0.082
// (0.31, 0.30, 0.27). The mean stays within a tenth of the budget there; the
// 99th percentile is about a quarter of it, either side, in both builds: the
// slowest blocks are ones in which a thread of the job lost its processor.
// A later run, 400 tracks with workers, load 0.8 to 5: normal caller 0.063
// (0.081), with the bench's load 0.041 (0.11); with 18 processes spinning
// beside that too (load 5.6 rising to 12), two runs, 0.065 and 0.064 (0.16,
// 0.13). Real-time caller 0.053 (0.070), with the bench's load 0.031 (0.047).
//
// With KORIMBALE_BENCH_WHY_SLOW=1 the bench reads, outside the measured part,
// the caller's involuntary context switches and its wait on a run queue
// (/proc/thread-self/schedstat) around each block: slow_blocks is the number
// over a quarter of the budget, slow_preempted how many of them the caller
// was preempted in, slow_run_delay_share their mean wait for a processor.
// The reads themselves make the caller lose its processor more often (with
// them, 99th percentile 0.14 to 0.22 in three runs where the rounds below
// measured 0.07 to 0.12): for what the slow blocks are, not for the figures.
// With the bench's load the normal caller's slow blocks were the ones in
// which it lost its processor (46 of 47 in one run, each waiting 1.2 budgets
// for it at the mean): on a machine busy with its equals, a thread at normal
// priority that loses its processor waits out their time slices. Its workers,
// at normal priority, lost theirs mid-job too, and after each such stall it
// went on alone (processor time 0.10 to 0.17 of the budget). Now a normal
// caller's workers take the lowest real-time priority and the caller hands
// them the block, waiting (spinning) for them. That alone brought its
// processor time to 0.03 of the budget but not the slow blocks (99th
// percentile 1.5 and 1.3 in two runs): a real-time worker wakes where it last
// ran, and one woken on the caller's processor took it from the caller, which
// then waited for the load's slices. Leaving that worker out of the run:
// 400 tracks with workers, eight interleaved rounds, load 6.8 to 18.5 from
// other programs, before -> after, mean (99th percentile, slowest block):
// normal caller with the load 0.217 (2.13, 6.0), 0.160 (0.48, 3.1), 0.120
// (0.40, 2.9), 0.156 (0.97, 6.4), 0.078 (0.32, 3.1), 0.117 (0.60, 4.6),
// 0.145 (0.71, 5.3), 0.132 (0.30, 3.8) -> 0.063 (0.100, 2.4), 0.058 (0.092,
// 0.89), 0.061 (0.090, 0.33), 0.058 (0.083, 0.50), 0.060 (0.087, 1.57),
// 0.045 (0.071, 0.23), 0.054 (0.081, 0.14), 0.078 (0.116, 0.87); without it
// 0.109 (0.40), 0.087 (0.29), 0.079 (0.10), 0.113 (0.36), 0.073 (0.10),
// 0.076 (0.21), 0.075 (0.11), 0.186 (0.45) -> 0.076 (0.11), 0.067 (0.093),
// 0.074 (0.10), 0.085 (0.11), 0.070 (0.090), 0.067 (0.089), 0.062 (0.081),
// 0.077 (0.11). The real-time caller, whose way did not change: without the
// load 0.067 to 0.075 (0.088 to 0.25) -> 0.065 to 0.075 (0.082 to 0.115);
// with it 0.056 to 0.078 (0.17 to 0.32) -> 0.045 to 0.061 (0.062 to 0.084),
// lower in every round and in two runs of that case alone (0.30, 0.17 ->
// 0.092, 0.073), for a cause not isolated. 100 tracks stayed within 0.025 to
// 0.06 of the budget (99th percentile under 0.13) in both builds.
#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_graphics/juce_graphics.h>
#include "daw/devices/DeviceManager.h"
#include "daw/model/Edit.h"
#include "daw/engine/Engine.h"
#include "daw/playback/EditPlaybackContext.h"
#include "daw/playback/TransportControl.h"
#include "daw/plugins/DefaultPlugins.h"
#include "daw/plugins/PluginCache.h"
#include "daw/plugins/PluginManager.h"
#include "daw/rt/LargePageArena.h"
#include "daw/rt/WorkerPool.h"

#include <benchmark/benchmark.h>

#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>
#include <thread>

namespace
{
constexpr int blockSize = 128;
constexpr double clipSeconds = 30.0;

// A device calls back on a real-time thread (an audio server runs its
// clients' process callbacks so), above the workers' priority: one at normal
// priority is preempted by the very workers it wakes. Returns whether the
// system granted it; the caller puts the previous scheduling back.
bool becomeDeviceThread()
{
    sched_param p {};
    p.sched_priority = std::min (10, sched_get_priority_max (SCHED_FIFO));
    return pthread_setschedparam (pthread_self(), SCHED_FIFO, &p) == 0;
}

// The process's anonymous memory in huge pages, in MB (what the kernel
// granted of the rings' arena, and of anything else).
double anonHugePagesMB()
{
    std::ifstream in ("/proc/self/smaps_rollup");
    std::string name;
    double kb = 0.0;
    while (in >> name)
        if (name == "AnonHugePages:" && in >> kb)
            return kb / 1024.0;
    return 0.0;
}

struct SchedulingSoFar
{
    double runDelay = 0.0; // seconds this thread waited on a run queue
    long preempted = 0;    // its involuntary context switches
};

SchedulingSoFar schedulingSoFar()
{
    SchedulingSoFar s;
    std::ifstream in ("/proc/thread-self/schedstat");
    double running = 0.0, waiting = 0.0;
    if (in >> running >> waiting)
        s.runDelay = 1.0e-9 * waiting;
    rusage usage {};
    getrusage (RUSAGE_THREAD, &usage);
    s.preempted = usage.ru_nivcsw;
    return s;
}

double threadCpuSeconds()
{
    timespec t {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return (double) t.tv_sec + 1.0e-9 * (double) t.tv_nsec;
}

// Processor seconds so far of this process's threads named `name` (the
// kernel's count, in its clock ticks).
double namedThreadsCpuSeconds (const std::string& name)
{
    double total = 0.0;
    std::error_code error;
    for (const auto& task : std::filesystem::directory_iterator ("/proc/self/task", error))
    {
        std::string comm, stat;
        std::getline (std::ifstream (task.path() / "comm"), comm);
        if (comm != name || ! std::getline (std::ifstream (task.path() / "stat"), stat))
            continue;
        // After the name in parentheses: the state is the third field, user and system time the 14th and 15th.
        std::istringstream fields (stat.substr (stat.rfind (')') + 2));
        std::string field;
        double ticks = 0.0;
        for (int i = 3; i <= 15 && fields >> field; ++i)
            if (i >= 14)
                ticks += std::stod (field);
        total += ticks / (double) sysconf (_SC_CLK_TCK);
    }
    return total;
}

// A machine busy with other programs: a thread on every core at normal
// priority, each spinning on arithmetic of its own for as long as it lives.
class BusyLoad
{
public:
    explicit BusyLoad (bool on)
    {
        if (! on)
            return;
        for (unsigned i = 0; i < std::max (1u, std::thread::hardware_concurrency()); ++i)
            threads.emplace_back ([this] {
                double x = 1.0;
                while (! stop.load (std::memory_order_relaxed))
                    for (int k = 0; k < 10000; ++k)
                        x = x * 1.0000001 + 1.0e-9;
                benchmark::DoNotOptimize (x);
            });
    }
    ~BusyLoad()
    {
        stop.store (true);
        for (auto& t : threads)
            t.join();
    }
    int size() const noexcept { return (int) threads.size(); }

private:
    std::atomic<bool> stop { false };
    std::vector<std::thread> threads;
};

juce::File makeSource (const juce::File& dir, int index, double rate)
{
    auto f = dir.getChildFile ("cb-source" + juce::String (index) + "-" + juce::String ((int) rate) + ".wav");
    if (f.existsAsFile())
        return f;
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> w (wav.createWriterFor (f.createOutputStream().release(), rate, 2, 16, {}, 0));
    juce::AudioBuffer<float> b (2, (int) (rate * clipSeconds));
    for (int i = 0; i < b.getNumSamples(); ++i)
    {
        const double t = i / rate;
        b.setSample (0, i, 0.2f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * (200.0 + 50.0 * index) * t));
        b.setSample (1, i, b.getSample (0, i));
    }
    w->writeFromAudioSampleBuffer (b, 0, b.getNumSamples());
    return f;
}

void BM_PlaybackCallback (benchmark::State& state)
{
    const int numTracks = (int) state.range (0);
    const int workers = state.range (1) < 0 ? daw::WorkerPool::defaultNumWorkers() : (int) state.range (1);
    const bool realtimeCaller = state.range (2) != 0;
    const bool loaded = state.range (3) != 0;
    daw::DeviceManager::Options o;
    o.useHardwareDeviceTypes = false;
    o.useNullDevice = true;
    o.scanMidiDevices = false;
    auto devices = std::make_shared<daw::DeviceManager> (o);
    devices->initialise (0, 2);
    auto& adm = devices->getAudioDeviceManager();
    auto setup = adm.getAudioDeviceSetup();
    setup.bufferSize = blockSize;
    adm.setAudioDeviceSetup (setup, true);
    auto* device = devices->getNullDevice();
    if (device == nullptr || device->getCurrentBufferSizeSamples() != blockSize)
    {
        state.SkipWithError ("the null device did not open at 128 frames");
        return;
    }
    const double rate = device->getCurrentSampleRate();

    daw::Engine engine ("PlaybackCallbackBench");
    engine.setDeviceManager (devices);
    engine.setNumAudioWorkers (workers);
    auto plugins = std::make_shared<daw::PluginManager>();
    plugins->initialise();
    engine.setPluginManager (plugins);

    auto dir = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("korimbale-bench-callback");
    dir.createDirectory();
    std::vector<juce::File> sources;
    for (int i = 0; i < 8; ++i)
        sources.push_back (makeSource (dir, i, rate));

    {
        daw::Edit edit (daw::Edit::Options { engine, daw::createEmptyEdit (engine), {} });
        for (int i = 0; i < numTracks; ++i)
        {
            auto t = edit.insertNewAudioTrack (daw::TrackInsertPoint::getEndOfTracks (edit), nullptr, true);
            t->insertWaveClip ("clip", sources[(size_t) (i % 8)],
                               { daw::TimeRange (daw::TimePosition(), daw::TimeDuration::fromSeconds (clipSeconds)), {} });
            daw::getVolumePlugin (*t)->setVolumeDb (-20.0f);
            daw::getVolumePlugin (*t)->setPan (-1.0f + 2.0f * (float) i / (numTracks - 1));
        }
        auto& transport = daw::getTransport (edit);
        transport.ensureContextAllocated();
        auto* ctx = transport.getCurrentPlaybackContext();
        transport.play (false);

        juce::AudioBuffer<float> out (2, blockSize);
        device->processBlock (nullptr, out); // takes the graph over
        const BusyLoad load (loaded);
        int oldPolicy = SCHED_OTHER;
        sched_param oldParam {};
        pthread_getschedparam (pthread_self(), &oldPolicy, &oldParam);
        const bool realtime = realtimeCaller && becomeDeviceThread();
        const auto blockDuration = std::chrono::duration<double> (blockSize / rate);
        auto due = std::chrono::steady_clock::now();
        const auto caseStart = due;
        const double readAheadStart = namedThreadsCpuSeconds ("Edit read-ahead");
        double busy = 0.0, cpu = 0.0;
        juce::int64 blocks = 0;
        std::vector<double> times;
        times.reserve ((size_t) state.max_iterations);
        // KORIMBALE_BENCH_WHY_SLOW=1: what the slow blocks were made of (the
        // caller preempted or waiting for a processor), read outside the
        // measured part.
        const bool whySlow = std::getenv ("KORIMBALE_BENCH_WHY_SLOW") != nullptr;
        struct Why
        {
            double took, runDelay;
            long preempted;
        };
        std::vector<Why> why;
        why.reserve ((size_t) state.max_iterations);
        for (auto _ : state)
        {
            // Keep to real time outside the measured part, as a device would.
            due += std::chrono::duration_cast<std::chrono::steady_clock::duration> (blockDuration);
            const auto before = whySlow ? schedulingSoFar() : SchedulingSoFar {};
            const double c0 = threadCpuSeconds();
            const auto t0 = std::chrono::steady_clock::now();
            device->processBlock (nullptr, out);
            const auto t1 = std::chrono::steady_clock::now();
            cpu += threadCpuSeconds() - c0;
            const double took = std::chrono::duration<double> (t1 - t0).count();
            if (whySlow)
            {
                const auto after = schedulingSoFar();
                why.push_back ({ took, after.runDelay - before.runDelay, after.preempted - before.preempted });
            }
            state.SetIterationTime (took);
            busy += took;
            ++blocks;
            times.push_back (took);
            benchmark::DoNotOptimize (out.getReadPointer (0));
            std::this_thread::sleep_until (due);
        }
        pthread_setschedparam (pthread_self(), oldPolicy, &oldParam);
        // The read-ahead thread's processor time, as a share of one core over the case.
        state.counters["read_ahead_cores"] = (namedThreadsCpuSeconds ("Edit read-ahead") - readAheadStart)
                                             / std::chrono::duration<double> (std::chrono::steady_clock::now() - caseStart).count();
        state.counters["realtime"] = realtime ? 1.0 : 0.0;
        const auto arena = daw::LargePageArena::shared().getStats();
        state.counters["arena_MB"] = (double) arena.usedBytes / (1 << 20);
        state.counters["huge_MB"] = anonHugePagesMB();
        state.counters["load_threads"] = load.size();
        const double budget = blockDuration.count();
        const double share = busy / ((double) blocks * budget);
        state.counters["share_of_block"] = share;
        state.counters["cpu_share"] = cpu / ((double) blocks * budget);
        if (whySlow && ! why.empty())
        {
            // Of the blocks over a quarter of the budget: how many, how many
            // of them preempted, and their mean wait for a processor.
            double slow = 0, preempted = 0, delay = 0;
            for (const auto& w : why)
                if (w.took > 0.25 * blockDuration.count())
                {
                    ++slow;
                    preempted += w.preempted > 0 ? 1 : 0;
                    delay += w.runDelay;
                }
            state.counters["slow_blocks"] = slow;
            state.counters["slow_preempted"] = preempted;
            state.counters["slow_run_delay_share"] = slow > 0 ? delay / slow / blockDuration.count() : 0.0;
        }
        if (! times.empty())
        {
            std::sort (times.begin(), times.end());
            state.counters["p99_share"] = times[(size_t) ((double) (times.size() - 1) * 0.99)] / budget;
            state.counters["max_share"] = times.back() / budget;
        }
        // Without workers first, then with them: how much of the one-thread time they leave.
        static std::map<std::pair<int, bool>, double> oneThreadShare;
        const std::pair key { numTracks, realtimeCaller };
        if (workers == 0)
            oneThreadShare[key] = share;
        else if (oneThreadShare.count (key) != 0)
            state.counters["vs_one_thread"] = share / oneThreadShare[key];
        state.counters["workers"] = ctx->getNumWorkers();
        state.counters["blocks"] = (double) blocks;
        state.counters["position_s"] = transport.getPosition().inSeconds();
        transport.stop();
    }
    devices->closeDevices();
}
// Tracks, workers (-1: the default), the calling thread real-time (1) or
// not, and a busy thread on every core beside it (1) or none.
BENCHMARK (BM_PlaybackCallback)
    ->ArgNames ({ "tracks", "workers", "rt_caller", "load" })
    ->ArgsProduct ({ { 100, 400 }, { 0, -1 }, { 1, 0 }, { 0, 1 } })
    ->Unit (benchmark::kMicrosecond)
    ->Iterations (3000)
    ->UseManualTime();
} // namespace
