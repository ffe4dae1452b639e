// links: daw
//
// The edit engine's mix of a folder of stems, the engine's half of
// bench/mix-vs-ecasound: every WAV file in --stems=DIR (by name) on a track
// of its own, fader at --fader-db=DB (0 dB) and pan centred, rendered from 0 to the end of
// the longest to --out=FILE (32-bit float WAV at the first stem's rate, 512
// frames a block). Prints "render_seconds <s>", the time from the render call
// to the file being complete (the render's report), "render_end_seconds
// <s>" to the render thread's end (it gives back the clips' files and its
// helpers after the report), "cpu_seconds <s>", the processor time all the
// process's threads spent to that end (then "user_seconds", "system_seconds",
// "minor_faults", "voluntary_switches" and "involuntary_switches" of it:
// where that time went), and "setup_seconds <s>", the time before it
// (start-up, reading the stems' headers, building the Edit). With --compare=FILE (another mix of the same
// stems, the peer's), also "null_peak_db <dB>": the largest difference
// between the two, sample by sample. --workers=N sets the threads that help
// the render thread with the tracks (0: the render thread alone; default:
// one fewer than the cores). Then "limit_seconds <s>", the memory's own
// limit for a mix of these files on this machine at this moment: their
// samples read where the page cache holds them (mapped, not copied, the
// pages already in the process's tables), converted and multiplied and
// added into a sum, on every core, the best of three passes (16-bit PCM
// stems only); and "render_over_limit <x>", the render's time as a multiple
// of it. Then "mapping_limit_seconds <s>" and "render_over_mapping_limit
// <x>": the same passes, each mapping the files afresh (its threads
// faulting their pages in as they read them) as a render of them must, so
// the least any mix of these files can take from the page cache. Then
// "write_limit_seconds" and "render_over_write_limit": the least time the
// render's file (as many bytes) takes to write into the page cache here, on
// the one thread a file's writes go through (see writeLimit), the floor of a
// render whose file is large beside its stems (16 stems write 69 MB beside
// their 553). --no-limit leaves the limits out (a profile of the render
// alone).
//
// On the shared 15-core machine, load 13 to 20 (other builds beside it),
// through bench/mix-vs-ecasound: 64 stems x 180 s, the limit 0.09 s, the
// render 13 and 18 times it in two rounds (1.2 and 1.6 s; 0.053 and 0.120 of
// ecasound's time; processor time 2.5 and 2.7 times MixFloor's); 16 x 180
// s, the limit 0.015 to 0.021 s, the render 12 to 18 times it (0.19 to 0.36
// s). Of a 16-stem render's 0.22 s the render thread spent 0.20 s in the
// graph and 0.012 s handing spans to the file writer: the writer is not what
// holds a small mix up. Summing a mix of few plain tracks in smaller groups
// first (so 16 stems make 8 parts for the threads rather than 2) was tried:
// three interleaved rounds, load 13.6 to 13.8, 16 stems 0.26, 0.26, 0.23 s
// (before 0.25, 0.19, 0.23) with 15 to 60 % more processor time, 32 stems
// 0.27, 0.29, 0.24 s (0.33, 0.27, 0.31); not kept. At this load a span of
// the render waits for the slowest of its threads, and one that lost its
// processor holds it for a time slice.
//
// Where a render's time went (perf, one thread, 64 x 180 s): a third in the
// read calls' copy of every block from the page cache, a third in the pass
// that converts and sums (its stage and destinations read again after every
// vector store), the rest the graph. The stems are now read mapped (safe
// against a file cut short, see daw/playback/MappedPcm16File.h), the pass
// keeps what it uses in registers, and the threads take a render's spans
// sixteen at a time as steps, each track its own in turn (a held-up thread
// holds up its track alone). Two interleaved rounds each through
// bench/mix-vs-ecasound, before and after, load 25 to 27 (other builds): 64
// x 180 s 0.085 -> 0.068 of ecasound's time, 9.8 -> 7.6 times the limit,
// processor time 2.5 -> 2.0 times the floor's; 16 x 180 s 0.144 -> 0.128,
// 16.5 -> 16.0 times the limit, 2.0 -> 1.6 times the floor; 256 x 45 s
// 0.081 -> 0.064, 11.2 -> 9.4 times the limit, 3.5 -> 2.1 times the floor.
// Two more rounds each at load 8 to 10: 64 x 180 s 0.040 -> 0.030 of
// ecasound's time, 9.2 -> 8.2 times the limit (0.046 to 0.049 s), 2.8 -> 2.0
// times the floor; 16 x 180 s 0.065 -> 0.064, 19 -> 18 times the limit,
// 1.4 -> 1.1 times the floor. On one thread 64 x 180 s takes 1.15 to 1.26 s
// (1.63 before). The mixes are
// the same to the byte as before and on one thread. Smaller first sums for a
// mix of few plain tracks (16 stems as 8 sums of 2) were tried again beside
// the steps: 0.24 and 0.30 s against 0.32 and 0.33 s at 16 stems, with 55 %
// more processor time (past twice the floor's); not kept.
// A sum of plain tracks from mapped files now has each step's frames mixed
// in chunks of 2048 by whichever threads come (the same inputs in the same
// order for every frame, so the same bytes), the next step's chains run
// while a step is mixed, and the master's step goes to an idle thread. On
// the shared 15-core machine, load 5.5 to 9, interleaved with the build
// before (/work/main): 16 x 180 s, three rounds of this program alone, 0.135,
// 0.148 and 0.139 s (before 0.236, 0.233, 0.188), processor time 0.52 to
// 0.59 s (0.37 to 0.46; the floor 0.31 to 0.34); through
// bench/mix-vs-ecasound, 64 x 180 s, two rounds, 0.355 and 0.382 s, 0.025
// and 0.029 of ecasound's time (before 0.464, 0.475; 0.041, 0.037), 7.6 and
// 6.5 times the limit (9.1, 7.9), 1.97 and 1.89 times the floor's processor
// time (1.92, 1.89); 256 x 45 s unchanged, 0.517 and 0.500 s (0.437,
// 0.509), 0.039 and 0.044 of ecasound's time, 11 times the limit, 2.0 to
// 2.5 times the floor: there the sums of sums and the master, not split,
// hold it. The mixing's thread time grows by half when split (0.26 s on one
// thread, 0.40 to 0.43 s over 8): the threads wait on memory and on
// first-touch faults of the same mapped files.
// At 256 x 45 s this program took 0.33 s with --workers=7 and 0.45 to 0.58 s
// with the default pool of as many (load 17): the default pool wakes a
// helper for each 200 us of a span's work as measured, and before the first
// span it had measured none, so the first of the mix's nine spans ran on the
// render thread alone (its 0.11 s). The render now has the pool expect every
// helper's share of its first span. With that, sums of sums (the four sums
// of eight sums at 256 stems) split by frames as well, ten interleaved
// rounds of this program alone, load 17 to 19, against the same build with
// them unsplit: median 0.42 s (0.34 to 0.51) against 0.47 s (0.40 to 0.56),
// faster in eight of the ten, processor time 1.46 to 1.76 s against 1.35
// to 1.76 s.
// The render thread now sleeps while the last workers finish a span (it
// yielded in a loop), idle threads leave a span after 100 us (200), the
// 16-bit pass asks its source into the cache a block ahead, and the span
// buffers of the sums and the master are in large pages (their first-touch
// faults were a twentieth of a 256-stem render). Through
// bench/mix-vs-ecasound, interleaved with the build before, load 3.8 to
// 10: 64 x 180 s 0.209 and 0.222 s (before 0.261, 0.259), 1.67 and 1.65
// times the floor's processor time (2.05, 1.80); 256 x 45 s 0.228 and
// 0.253 s (0.280, 0.449), 2.11 and 2.26 times the floor (2.69, 1.94); on
// one thread 64 x 180 s 0.81 s (0.96 to 1.01), 256 x 45 s 0.84 s (1.09 to
// 1.19). Of what is left over the floor at 256 stems: the faults of the
// mapped stems (fixed by their size), the faders' and meters' work of each
// block of each track, and the sums of sums.
// A steady fader's gains (no curve on it, not moving) are now worked out for
// the first block of each step and copied for the step's other blocks,
// rather than the fader and meter run for every block: their objects, out
// of the cache since the step before, are read once a step. Interleaved
// with the build before, this program alone, load 1.6 to 2.9, medians: 256
// x 45 s processor time 0.979 -> 0.904 s over ten rounds (on the clock
// 0.187 -> 0.175 s); 64 x 180 s 1.118 -> 1.023 s over six (0.193 -> 0.190
// s); 16 x 180 s 0.397 -> 0.358 s over eight (0.095 -> 0.089 s). The same
// bytes. Also tried, no better in ten interleaved rounds: a chunk's inputs
// mixed one by one over its blocks rather than block by block; the span
// buffers held to 16 or 32 MB rather than 128 (fewer steps a span).
// Tried later, no better in interleaved rounds (load 0.5 to 2): the stereo
// 16-bit pass eight frames at a time in 256-bit vectors where the processor
// has them (the same samples; 4 % fewer of the pass's samples in a profile
// on one thread, and no change in time or processor time: the pass waits on
// memory, not on its instructions); each track's buffer holding four of the
// span's sixteen steps in turn, a step's place freed when its sum had read
// it (21 MB of new memory at 256 stems rather than 76 MB, a new page here
// about 1.4 ms a MB; processor time 0.86 to 0.96 s against 0.84 to 1.11 s in
// six rounds); the source asked into the cache 4 or 8 KB ahead rather than
// 2 KB. Fewer helpers than half the cores take less processor time and
// longer on the clock, more take more and less: at 64 x 180 s, five rounds
// each, load 1.4 to 1.6, 7 helpers 0.18 to 0.20 s and 1.03 to 1.11 s of
// processor time, 14 helpers 0.15 to 0.16 s and 1.46 to 1.47 s. The
// 16-bit pass's processor time grows by 40 % from one thread to eight (it
// waits on memory shared with them), so the processor time against the
// floor's, which reads on one thread, and the time against the limit, on
// every core, pull apart.
// The master's steps now write into the file writer's block, where the
// render thread copied each span twice (into its own block, then into the
// writer's) while the helpers waited for the next span. Eight interleaved
// rounds of this program alone, load 2.2 to 2.4: 16 x 180 s median 0.106 ->
// 0.090 s (0.101 to 0.113 -> 0.081 to 0.100), processor time 0.44 -> 0.42
// s; six rounds, load 2.4 to 3: 64 x 180 s 0.255 -> 0.219 s, 256 x 45 s
// 0.245 -> 0.233 s. The same bytes.
// Tried later and not kept: a 64-stem span made in columns, each column two
// chunks of a step whose thread mixes every sum's chunks there in the
// master's order, each added to the master's block from its cache, so no
// sum goes through its buffer and no chunk waits for its turn (the sums'
// chains over the whole span first). The same bytes; five interleaved
// rounds, load 1 to 2, 64 x 180 s 0.096-0.100 s on the clock rather than
// 0.073-0.077, processor time 1.13 s rather than 0.91 s; columns of one
// chunk 0.095-0.102 s with 42 000 faults rather than 34 000 (threads
// faulting in the same stretches). Every thread then reads all 64 files
// side by side and contends for their page tables (the kernel's queued
// lock 4.8 % of a profile's samples rather than 1.9 %), and a span's 16
// columns over 12 threads leave most of them waiting at its end; with 24
// steps a span the spans took 0.070 s, the whole render no less than now.
// Also no faster: every file's pages mapped in by the threads that open
// them (0.19-0.21 s rather than 0.081-0.086); the next step's pages of a
// sum's files mapped in (MADV_POPULATE_READ) by the thread that runs that
// step's chains while the others mix this one, so the mixing threads find
// them mapped (five rounds, 0.081-0.098 s against 0.076-0.086: the
// populating thread arms the next step that much later); and 16 or 24
// steps a span as the render is now (0.075-0.102 and 0.079-0.117 s against
// 0.078-0.082).
// The page cache's state moves these figures by a fifth: with the stems in
// small pieces (34 000 faults a render rather than 5 800) the render took
// 0.075-0.085 s rather than 0.065-0.070 and the limit mapped afresh 0.041 s
// rather than 0.030.
// New memory is dear on this machine and its cost varies by the run: a
// fresh huge page takes 0.2 to 3 ms to be zeroed (whether the host still
// backs it), 2 MB of small pages 1.8 ms of faults. A profile's 0.5 ms bins
// showed a 64-stem render's first span followed, in about half the runs,
// by 2.5 to 4 ms on one thread alone: the master's chunks first writing
// the file writer's block (the others wait for its turn order). Tried and
// not kept, eight interleaved rounds each at 64 x 180 s: the writer's
// blocks in huge pages (0.073 s median against 0.071: each of the first
// four spans then waited on one thread zeroing its block's page); the
// blocks' pages faulted in ahead (MADV_POPULATE_WRITE) by the writer's
// thread while the render starts (0.081 s against 0.077). Nor did fewer
// steps a span at 256 stems, which halves the span buffers' new memory
// (38 MB rather than 76): medians of eight rounds 0.088 s and 0.96 s of
// processor time against 0.091 s and 0.97 s, and six more alike.
// Where a 64-stem render's 0.075 s went, against the limit's 0.029 s
// (mapped) and 0.036 s (afresh), stems in small pieces (28 000 faults): 5.7
// ms before the first span (the Edit copied 1.5 ms, its files opened 1.9,
// the tracks made 1.1, buffers 0.7, the helpers started 0.5), 1.8 ms after
// the last (1.2 of it the writer's last span); the spans themselves 0.067 s,
// 0.061-0.072 s with the files mapped populated beforehand (the faults' part,
// 0.01 s, is what the limit mapped afresh pays too). Of the spans' samples
// with no faults: the 16-bit pass 54 %, the master adding its sums 10 %, the
// steps' and chunks' bookkeeping 13 %, new memory 3 %, the writer 3 %.
// Tried then and not kept (interleaved rounds at 64 x 180 s, medians): a
// sum's chunk that found an earlier sum's chunk still being mixed waiting up
// to 20, 100 or 300 us for its turn rather than going through its buffer
// (more than half of them did, and waiting turned 3 000 of 7 400 into 5 000
// added from the cache: 0.0915 s against 0.0914, ten rounds); idle threads
// each starting from a sum of their own rather than the first; whether a
// chunk's input mixes in one pass known once a step (its samples, 2 %, moved
// elsewhere: 0.0860 s against 0.0854); the render file's room taken ahead
// (fallocate: its thread's writes a fifth shorter, 0.024 s against 0.030,
// the render no faster); the writer with 2 or 3 blocks rather than 4 (less
// new memory in the first spans); idle threads staying up to 3 ms in the
// first span, where a fresh page held one thread while the others left
// (2 % faster in four of five batches of 10 to 20 rounds, none in the fifth
// of 20). Mapping the files populated (MAP_POPULATE) is no answer for a
// render: their opening then took 0.18 to 0.2 s more.
// A mix of plain tracks with still faders is now rendered in stretches (a
// step's frames across every sum, from one queue over the whole render, no
// hand-over between spans; now RenderPlan::renderAcross). A trial program
// doing only that on these files took 0.044-0.050 s with stretches of
// 32768-65536 frames (8192: 0.055 s). Through bench/mix-vs-ecasound, three
// rounds each, load 0.9, stems in large pieces (6 000 faults at 64): 64 x
// 180 s 0.064 s, 2.05 times the limit mapped (0.030 s) and 1.85 times it
// mapped afresh, 1.28 times the floor's processor time; 128 x 90 s 0.060
// s, 1.86 and 1.72 times; 256 x 45 s 0.073 s, 2.27 and 2.01 times; 16 x 180
// s 0.045 s. Six more runs at 64: 2.11-2.24 times the limit mapped. What is
// left: 5.7 ms before the first stretch and 1.8 ms after the last.
// Then, with the stems in small pieces (38 000 faults), marks in the
// render showed its helpers waiting for blocks to be lent a third of their
// time (three spans lent, each handed back only once the chain had passed
// its end and the render thread had finished the stretch it was mixing),
// the writer still writing the last span 1.4 to 3.4 ms after the last
// stretch, and the last stretches ending up to 2 ms apart. Now the writer
// writes a span's frames as the master's chain passes them
// (RenderFileWriter::offer), seven spans are lent, and the last stretches
// are taken in quarters; the Edit is copied from its state (its text
// written and read back took 1.8 ms) and the files are opened on four
// threads (eight took 0.8 ms longer: each mapping locks the address space).
// Ten interleaved rounds, load 1.5 to 3, medians: 64 x 180 s 0.073 ->
// 0.062 s, processor time 0.84 -> 0.77 s; six rounds, 256 x 45 s 0.083 ->
// 0.073 s, 128 x 90 s 0.071 -> 0.063 s, 16 x 180 s unchanged (0.047 s).
// The same bytes. Where the render's 0.062 s goes: 5 ms before the first
// stretch, about 2 ms after the last (the writer's last blocks, then
// closing the file), the stretches 55 ms, against the limit's 0.031 s
// mapped and 0.045 s afresh. The writer is near its limit: its thread
// spends a third of its time turning samples into the file's bytes and
// the rest in the system's write (1.4 ms a span of 2 MB), and with no
// writes at all the render took 3 ms less. Tried and not kept (interleaved
// rounds): the file's room taken ahead again (fallocate, keeping its size:
// 0.064 s against 0.062); 10 or 14 helpers rather than 12 (0.071 and
// 0.070 s against 0.067, at load 4); the stretches taken in an order that
// keeps the threads in different parts of each file (a trial program: no
// change, so the threads do not contend for one file's page tables); the
// pages asked in (MADV_POPULATE_READ) by all the threads before mixing (a
// trial program: 0.10 to 0.15 s for that alone, against 0.05 s for the
// whole mix faulting them in); the files read rather than mapped (the same
// time); the helpers' threads started on a thread of their own while the
// Edit is copied and its graph built (medians 0.069 and 0.074 s against
// 0.071 and 0.073 s in two batches of 12 and 14 rounds: no clear gain);
// the writer's samples turned into bytes by a plain loop and written
// straight to a file, rather than through the WAV writer's conversion (a
// trial: 0.074 s against 0.073 in 14 rounds; what the writer costs is the
// system's write of 63 MB into the page cache).
// Marks in the render later showed the file's thread busy for 57 of a
// 70 ms render, 22 ms of it in the WAV writer's conversion (a sample at a
// time, one channel after the other), and still writing 3 to 11 ms after
// the last stretch. A float render's file is now written by
// FloatWavWriter (the channels interleaved four frames at a time, the same
// bytes): that thread's conversion 11 to 13 ms, its writes 26 to 31 ms,
// the file complete 1 to 2 ms after the last stretch. Interleaved rounds,
// medians of 10 to 12: 64 x 180 s 0.0649 -> 0.0619, 0.0762 -> 0.0717 and
// 0.0709 -> 0.0673 s, and one batch the same (0.0738 s); 16 x 180 s
// 0.0468 -> 0.0403 s; 128 and 256 stems the same. The writes' cost did
// not move with where their block sits in a page (its bytes at the file's own offset in a page, or 16 or 0 bytes
// into it: 0.064 to 0.065 s each), nor with smaller writes (128 KB a call
// left the writer 5 to 8 ms behind). Then: the tracks' blocks offline in one
// allocation touched only where used (two fresh pages a track, 5 us each,
// 1 ms before the first stretch), the writer's 2 MB given back after the
// render is reported (0.5 ms), and 13 helpers rather than 12 (see
// defaultHelpers). Through bench/mix-vs-ecasound, three rounds each, load 1
// to 2.3, stems in small pieces (36 000 faults at 64): 64 x 180 s, five
// runs, 1.84, 1.99, 1.76, 1.82 and 1.86 times the limit mapped (rounds
// 1.67 to 2.25; limit 0.031 to 0.038 s), 1.34 to 1.43 times it mapped
// afresh, 0.062 to 0.074 s; 128 x 90 s 1.99 (1.89 to 2.02); 256 x 45 s
// 2.25 (1.93 to 2.37); 16 x 180 s 0.040 s. Tried and not kept: stretches
// taken so that neighbouring threads fault in different 2 MB of each file
// (their page tables' lock is 4 % of a profile's samples), in pairs of 8 or
// 16 apart: 0.0738 and 0.0701 s against 0.0698 (12 rounds), and 0.0712 and
// 0.0702 against 0.0693; the first stretches cost 4.2 ms a thread rather
// than 3.4 (fresh pages), so the render's start is a small part of it.
#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_graphics/juce_graphics.h>
#include "daw/engine/Engine.h"
#include "daw/model/Edit.h"
#include "daw/plugins/DefaultPlugins.h"
#include "daw/plugins/PluginCache.h"
#include "daw/plugins/PluginManager.h"
#include "daw/render/Renderer.h"

#include <benchmark/benchmark.h>

#include "support/PcmWavStem.h"
#include "support/RenderTimed.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <atomic>
#include <cmath>
#include <numeric>
#include <iostream>
#include <memory>
#include <thread>
#include <vector>

namespace
{
const auto programStart = std::chrono::steady_clock::now();
juce::File stemsDir, outFile, compareFile;
float faderDb = 0.0f;
int workers = -1;
bool measureLimit = true;

double seconds (const timeval& t) { return (double) t.tv_sec + (double) t.tv_usec * 1.0e-6; }

rusage usageSoFar()
{
    rusage u {};
    getrusage (RUSAGE_SELF, &u);
    return u;
}

double cpuSeconds()
{
    const auto u = usageSoFar();
    return seconds (u.ru_utime) + seconds (u.ru_stime);
}

// Where the render's processor time went, every thread together: in the
// program or in the system (the faults of the mapped stems, wakes, the
// file's writes), the page faults, and the times a thread gave the
// processor up (a sleep) or had it taken (preempted).
void printUsageBetween (const rusage& a, const rusage& b)
{
    std::cout << "user_seconds " << seconds (b.ru_utime) - seconds (a.ru_utime) << "\n";
    std::cout << "system_seconds " << seconds (b.ru_stime) - seconds (a.ru_stime) << "\n";
    std::cout << "minor_faults " << b.ru_minflt - a.ru_minflt << "\n";
    std::cout << "voluntary_switches " << b.ru_nvcsw - a.ru_nvcsw << "\n";
    std::cout << "involuntary_switches " << b.ru_nivcsw - a.ru_nivcsw << "\n";
}

// The largest difference between two files' samples, over the longer one
// (frames past the end of the shorter count as 0); negative when unreadable.
double largestDifference (const juce::File& a, const juce::File& b)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> ra (formats.createReaderFor (a)), rb (formats.createReaderFor (b));
    if (ra == nullptr || rb == nullptr)
        return -1.0;
    const int channels = (int) std::max (ra->numChannels, rb->numChannels);
    const auto length = std::max (ra->lengthInSamples, rb->lengthInSamples);
    constexpr int block = 65536;
    juce::AudioBuffer<float> x (channels, block), y (channels, block);
    double largest = 0.0;
    for (juce::int64 at = 0; at < length; at += block)
    {
        const int n = (int) std::min<juce::int64> (block, length - at);
        x.clear();
        y.clear();
        ra->read (&x, 0, n, at, true, true);
        rb->read (&y, 0, n, at, true, true);
        for (int ch = 0; ch < channels; ++ch)
            for (int i = 0; i < n; ++i)
                largest = std::max (largest, (double) std::abs (x.getSample (ch, i) - y.getSample (ch, i)));
    }
    return largest;
}

// See the header: seconds (the pages mapped before the passes, and each
// pass mapping the files afresh), or negative when a stem is not 16-bit PCM
// WAV or cannot be mapped.
struct Limits
{
    double mapped = -1.0; // the pages already in the process's tables
    double afresh = -1.0; // the files mapped anew by each pass, as a render maps them
};

Limits bandwidthLimits (const juce::Array<juce::File>& files, float gain)
{
    struct Mapped
    {
        int fd = -1;
        off_t dataStart = 0;
        size_t length = 0;
        void* base = MAP_FAILED;
        const std::int16_t* samples = nullptr;
        std::int64_t count = 0;
    };
    std::vector<Mapped> maps;
    Limits none;
    auto unmapAll = [&] {
        for (auto& m : maps)
            if (m.base != MAP_FAILED)
            {
                ::munmap (m.base, m.length);
                m.base = MAP_FAILED;
            }
    };
    auto closeAll = [&] {
        unmapAll();
        for (auto& m : maps)
            ::close (m.fd);
    };
    for (const auto& f : files)
    {
        bench::Stem s;
        struct stat st
        {};
        if (! bench::openStem (f.getFullPathName().toStdString(), s) || ::fstat (s.fd, &st) != 0)
        {
            if (s.fd >= 0)
                ::close (s.fd);
            closeAll();
            return none;
        }
        Mapped m;
        m.fd = s.fd;
        m.dataStart = s.dataStart;
        m.length = (size_t) st.st_size;
        m.count = std::min<std::int64_t> (s.frames * s.channels, ((std::int64_t) m.length - s.dataStart) / 2);
        maps.push_back (m);
    }
    // Populated: the passes then touch no page for the first time.
    auto mapAll = [&] (bool populate) {
        for (auto& m : maps)
        {
            m.base = ::mmap (nullptr, m.length, PROT_READ, MAP_PRIVATE | (populate ? MAP_POPULATE : 0), m.fd, 0);
            if (m.base == MAP_FAILED)
                return false;
            m.samples = reinterpret_cast<const std::int16_t*> (static_cast<const char*> (m.base) + m.dataStart);
        }
        return true;
    };

    // Parts of 131072 stereo frames (512 KB of a file), taken by the threads
    // in turn; each adds into a sum of its own that stays in its cache
    // (32 KB), piece by piece. With parts of 64 KB the threads faulted in
    // neighbouring parts of one file at once, contending for its page
    // tables: mapped afresh, 64 x 180 s took 0.066 to 0.070 s, against
    // 0.045 s with parts of 256 KB and 0.031 to 0.034 s with 512 KB or 1 MB
    // (the pages already mapped, 0.023 to 0.026 s at every size).
    constexpr std::int64_t part = 262144;
    constexpr size_t sumLength = 8192;
    std::vector<std::pair<size_t, std::int64_t>> parts;
    for (size_t i = 0; i < maps.size(); ++i)
        for (std::int64_t at = 0; at < maps[i].count; at += part)
            parts.emplace_back (i, at);
    const unsigned threads = std::max (1u, std::thread::hardware_concurrency());
    // One pass on every core; with `afresh`, the files mapped within it (and
    // their pages faulted in by the threads that read them).
    auto pass = [&] (bool afresh) {
        std::atomic<size_t> next { 0 };
        std::vector<float> results (threads);
        const auto start = std::chrono::steady_clock::now();
        if (afresh && ! mapAll (false))
            return -1.0;
        std::vector<std::thread> pool;
        for (unsigned t = 0; t < threads; ++t)
            pool.emplace_back ([&, t] {
                std::vector<float> sum (sumLength, 0.0f);
                for (size_t k; (k = next.fetch_add (1)) < parts.size();)
                {
                    const auto& m = maps[parts[k].first];
                    const std::int16_t* from = m.samples + parts[k].second;
                    const auto n = (size_t) std::min (part, m.count - parts[k].second);
                    float* into = sum.data();
                    for (size_t at = 0; at < n; at += sumLength)
                        for (size_t i = 0, e = std::min (sumLength, n - at); i < e; ++i)
                            into[i] += (float) from[at + i] * gain;
                }
                results[t] = std::accumulate (sum.begin(), sum.end(), 0.0f);
            });
        for (auto& t : pool)
            t.join();
        const double took = std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
        benchmark::DoNotOptimize (results.data());
        if (afresh)
            unmapAll();
        return took;
    };
    // The best of three passes each way.
    auto best = [&] (bool afresh) {
        double b = -1.0;
        for (int k = 0; k < 3; ++k)
        {
            const double took = pass (afresh);
            if (took < 0.0)
                return -1.0;
            b = b < 0.0 ? took : std::min (b, took);
        }
        return b;
    };
    Limits limits;
    limits.afresh = best (true);
    if (limits.afresh >= 0.0 && mapAll (true))
        limits.mapped = best (false);
    closeAll();
    return limits;
}

// The least time the render's file takes to write here: as many bytes, 256
// KB a call from one thread, into a new file beside it whose room is taken
// first, as the render's writer takes it; the best of three (each file
// removed after). One thread, since a file's writes go one at a time
// whatever the threads: four writing 2 MB each at their own offsets took
// longer than one. Negative when it cannot be written.
double writeLimit (const juce::File& beside, std::int64_t bytes)
{
    const auto path = beside.getSiblingFile ("." + beside.getFileName() + ".write-limit").getFullPathName().toStdString();
    constexpr size_t piece = 262144;
    std::vector<char> block (piece, 1); // touched before the clock starts
    double best = -1.0;
    for (int k = 0; k < 3; ++k)
    {
        const auto start = std::chrono::steady_clock::now();
        const int fd = ::open (path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd < 0)
            return -1.0;
        (void) ::fallocate (fd, 0, 0, (off_t) bytes); // as the writer: only a hint
        bool ok = true;
        for (std::int64_t at = 0; ok && at < bytes;)
        {
            const auto n = ::write (fd, block.data(), (size_t) std::min<std::int64_t> ((std::int64_t) piece, bytes - at));
            ok = n > 0;
            at += ok ? n : 0;
        }
        ok = ::close (fd) == 0 && ok;
        const double took = std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
        ::unlink (path.c_str());
        if (! ok)
            return -1.0;
        best = best < 0.0 ? took : std::min (best, took);
    }
    return best;
}

void BM_MixStems (benchmark::State& state)
{
    auto stems = stemsDir.findChildFiles (juce::File::findFiles, false, "*.wav");
    stems.sort();
    if (stems.isEmpty())
    {
        state.SkipWithError ("no stems: give --stems=DIR with WAV files in it");
        return;
    }

    daw::Engine engine ("MixStemsBench");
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
            state.SkipWithError (("unreadable stem: " + f.getFullPathName()).toRawUTF8());
            return;
        }
        if (rate == 0.0)
            rate = r->sampleRate;
        const double seconds = (double) r->lengthInSamples / r->sampleRate;
        longest = std::max (longest, seconds);
        auto t = edit.insertNewAudioTrack (daw::TrackInsertPoint::getEndOfTracks (edit), nullptr, true);
        t->insertWaveClip (f.getFileNameWithoutExtension(), f,
                           { daw::TimeRange (daw::TimePosition(), daw::TimeDuration::fromSeconds (seconds)), {} });
        daw::getVolumePlugin (*t)->setVolumeDb (faderDb);
        daw::getVolumePlugin (*t)->setPan (0.0f);
    }

    daw::Renderer::Parameters p (edit);
    p.destFile = outFile;
    p.time = daw::TimeRange (daw::TimePosition(), daw::TimeDuration::fromSeconds (longest));
    p.bitDepth = 32;
    p.sampleRateForAudio = rate;
    p.blockSizeForAudio = 512;
    p.numWorkers = workers;

    for (auto _ : state)
    {
        p.destFile.deleteFile();
        const auto start = std::chrono::steady_clock::now();
        std::cout << "setup_seconds " << std::chrono::duration<double> (start - programStart).count() << "\n";
        const auto usageStart = usageSoFar();
        const double cpuStart = cpuSeconds();
        const auto timed = bench::renderTimed (p);
        const auto& result = timed.result;
        const double took = timed.completeSeconds;
        const double cpu = cpuSeconds() - cpuStart;
        const auto usageEnd = usageSoFar();
        if (! result.succeeded)
        {
            state.SkipWithError (result.error.toRawUTF8());
            return;
        }
        state.SetIterationTime (took);
        state.counters["tracks"] = stems.size();
        state.counters["x_realtime"] = longest / took;
        std::cout << "render_seconds " << took << "\n";
        std::cout << "render_end_seconds " << timed.endSeconds << "\n";
        std::cout << "cpu_seconds " << cpu << "\n";
        printUsageBetween (usageStart, usageEnd);
        const auto limits = measureLimit ? bandwidthLimits (stems, juce::Decibels::decibelsToGain (faderDb) / 32768.0f) : Limits {};
        if (limits.mapped > 0.0)
        {
            std::cout << "limit_seconds " << limits.mapped << "\n";
            std::cout << "render_over_limit " << took / limits.mapped << "\n";
            state.counters["over_limit"] = took / limits.mapped;
        }
        if (limits.afresh > 0.0)
        {
            std::cout << "mapping_limit_seconds " << limits.afresh << "\n";
            std::cout << "render_over_mapping_limit " << took / limits.afresh << "\n";
            state.counters["over_mapping_limit"] = took / limits.afresh;
        }
        const double written = measureLimit ? writeLimit (outFile, (std::int64_t) outFile.getSize()) : -1.0;
        if (written > 0.0)
        {
            std::cout << "write_limit_seconds " << written << "\n";
            std::cout << "render_over_write_limit " << took / written << "\n";
        }
    }

    if (compareFile != juce::File())
    {
        const double d = largestDifference (outFile, compareFile);
        if (d < 0.0)
            std::cout << "null_peak_db unreadable\n";
        else
            std::cout << "null_peak_db " << juce::Decibels::gainToDecibels (d, -200.0) << "\n";
    }
}
} // namespace

static juce::File argFile (const juce::String& option)
{
    return juce::File::getCurrentWorkingDirectory().getChildFile (option.fromFirstOccurrenceOf ("=", false, false));
}

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    // Our own options first; the rest are Google Benchmark's.
    std::vector<char*> rest;
    for (int i = 0; i < argc; ++i)
    {
        const juce::String a (argv[i]);
        if (a.startsWith ("--stems="))
            stemsDir = argFile (a);
        else if (a.startsWith ("--out="))
            outFile = argFile (a);
        else if (a.startsWith ("--fader-db="))
            faderDb = a.fromFirstOccurrenceOf ("=", false, false).getFloatValue();
        else if (a.startsWith ("--workers="))
            workers = a.fromFirstOccurrenceOf ("=", false, false).getIntValue();
        else if (a == "--no-limit")
            measureLimit = false;
        else if (a.startsWith ("--compare="))
            compareFile = argFile (a);
        else
            rest.push_back (argv[i]);
    }
    if (outFile == juce::File())
        outFile = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("korimbale-mix-stems.wav");

    int n = (int) rest.size();
    benchmark::RegisterBenchmark ("BM_MixStems", BM_MixStems)->Unit (benchmark::kSecond)->Iterations (1)->UseManualTime();
    benchmark::Initialize (&n, rest.data());
    if (benchmark::ReportUnrecognizedArguments (n, rest.data()))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
