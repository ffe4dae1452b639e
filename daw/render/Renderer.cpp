#include "daw/render/Renderer.h"

#include <juce_graphics/juce_graphics.h> // the model headers use juce::Colour
#include "daw/model/Edit.h"
#include "daw/model/EngineContext.h"
#include "daw/playback/PluginGraphAdapter.h"
#include "daw/playback/RenderGraph.h"
#include "daw/playback/WaveClipNode.h"
#include <juce_audio_processors/juce_audio_processors.h> // the plug-in cache names juce::PluginDescription
#include "daw/plugins/PluginCache.h"
#include "daw/render/RenderFileWriter.h"
#include "daw/render/RenderPlan.h"
#include "daw/render/RenderReadAhead.h"
#include "daw/rt/WorkerPool.h"

#include <cmath>
#include <thread>

namespace daw
{

namespace
{
// About this many frames each track renders (in blocks) before handing over
// to the tracks it feeds. Every span ends with the render thread waiting for
// the slowest thread; on a busy machine that is often a worker that lost the
// processor for a time slice in the middle of a track, so the fewer spans the
// better, while a track's span (256 KB) still stays in the processor's cache
// until the sum it goes into reads it.
constexpr int kSpanFrames = 32768;
// ... and, with a plan, the render thread hands over this many such spans at
// a time, which the threads take as steps, each track its own in turn (see
// RenderPlan::Options::stepsPerSpan): a thread that loses its processor for a
// time slice in the middle of one holds up that track alone, not every
// thread, and the threads wait for the slowest an eighth as often. Steps of
// this length leave a sum's step long enough for chunks of
// RenderPlan::Options::kChunkFrames; longer ones were no faster.
constexpr int kStepsPerSpan = 8;

// With the engine's number of workers, a render wakes one for about this
// much of a span's work: a worker also looks for the next span while the
// render thread writes this one (see WorkerPool), which costs about as much
// each time however little it did, so a helper is worth it once its share is
// about twice that.
constexpr std::chrono::microseconds kLeastWorkPerThread { 200 };

// The engine's number of workers, but for a mix mostly of plain tracks (their
// files' frames converted and summed, see GraphBuildOptions::fusePlainTracks)
// at most three quarters of the cores, rounded up: that work is bound by
// memory, and more threads only wait on it; fewer than half leave a span
// waiting for one sum done after the others. Since a float render's file
// thread interleaves four frames at a time (see FloatWavWriter), it leaves a
// core to one more helper: all the cores but the render thread's and the
// file thread's, where that is more. (The figures behind these numbers:
// bench/RESULTS.md.)
int defaultHelpers (const RenderGraph& graph, int engineWorkers)
{
    if (graph.getNumFusedTracks() * 2 < graph.getNumTrackNodes())
        return engineWorkers;
    const int cores = (int) std::thread::hardware_concurrency();
    return std::min (engineWorkers, std::max ({ 1, (cores * 3 + 3) / 4, cores - 2 }));
}

// A render across the mix into the file's writer: span k is the writer's
// block k (nothing is queued before it), its frames offered as they become
// final, queued once done.
struct WriterSink final : RenderPlan::SpanSink
{
    WriterSink (RenderFileWriter& w, std::atomic<float>& p, juce::int64 t, juce::Thread& th, std::atomic<juce::int64>& r,
                SamplePosition f)
        : writer (w),
          progress (p),
          total (t),
          thread (th),
          reached (r),
          first (f)
    {
    }
    juce::AudioBuffer<float>* blockFor (int span, int numSamples) noexcept override
    {
        return writer.nextBlock (numSamples, span - queuedSpans);
    }
    void framesFinal (int span, int numSamples) noexcept override { writer.offer (span, numSamples); }
    bool spanDone (int, int numSamples) noexcept override
    {
        if (thread.threadShouldExit())
            return false;
        ++queuedSpans;
        done += numSamples;
        progress.store ((float) ((double) done / (double) total));
        reached.store (first + done, std::memory_order_relaxed);
        return writer.queue (numSamples);
    }
    RenderFileWriter& writer;
    std::atomic<float>& progress;
    const juce::int64 total;
    juce::Thread& thread;
    std::atomic<juce::int64>& reached;
    const SamplePosition first;
    juce::int64 done = 0;
    int queuedSpans = 0;
};

class RenderJob final : public EditRenderer::Handle,
                        private juce::Thread,
                        public std::enable_shared_from_this<RenderJob>
{
public:
    RenderJob() : juce::Thread ("Edit render") {}

    ~RenderJob() override
    {
        stopThread (-1);
        releaseModel(); // when the clean-up message never ran (the loop ended first)
    }

    float getProgress() const noexcept override { return progress.load(); }
    bool isFinished() const noexcept override { return finished.load(); }
    void cancel() noexcept override { cancelled.store (true); }

    bool waitForCompletion (int timeoutMs) override { return done.wait ((double) timeoutMs); }

    // Message thread: everything that needs the model.
    void setUp (const Renderer::Parameters& p, EditRenderer::Completion c)
    {
        completion = std::move (c);
        rate = p.sampleRateForAudio > 0 ? p.sampleRateForAudio : 44100.0;
        blockSize = std::clamp (p.blockSizeForAudio, 16, 65536);
        range = p.time;
        destination = p.destFile;
        bitDepth = p.bitDepth;

        if (p.edit == nullptr)
            return fail ("No Edit to render");
        if (p.audioFormat != nullptr && dynamic_cast<juce::WavAudioFormat*> (p.audioFormat) == nullptr)
            return fail ("Only WAV files can be rendered");
        if (range.isEmpty() || ! std::isfinite (range.getEnd().inSeconds()))
            return fail ("Nothing to render: the time range is empty");
        if (destination == juce::File())
            return fail ("No destination file");

        // The copy plays the plug-ins as they are set now, not as last saved.
        p.edit->flushState();
        // A copy of the state itself: written out as text and read back, a
        // large Edit took a noticeable part of a fast render.
        editCopy = std::make_unique<Edit> (Edit::Options { p.edit->engine, p.edit->state.createCopy(), p.edit->getProjectItemID(),
                                                           Edit::EditRole::forRendering });
        // Relative sources resolve against the original Edit's file.
        editCopy->editFileRetriever = p.edit->editFileRetriever;

        GraphBuildOptions options;
        options.sampleRate = rate;
        options.blockSize = blockSize;
        options.readAheadThread = nullptr;
        options.blocksPerSpan = std::max (1, kSpanFrames / blockSize);
        options.onlyTracks = p.tracksToDo;
        options.includeMasterPlugins = p.useMasterPlugins;
        if (p.usePlugins)
            useEditPlugins (*editCopy, options);
        graph = RenderGraph::build (*editCopy, options);
        if (graph->hasMissingAudio())
            return fail (graph->getProblems().joinIntoString ("; "));
        // What renders without the part that failed (a routing loop cut, a
        // latency not compensated) is told in the log.
        for (const auto& problem : graph->getProblems())
            juce::Logger::writeToLog ("Render: " + problem);

        // From disk the files come in large pieces ahead of the render
        // rather than page by page as its threads fault them in.
        reached.store (firstSampleAtOrAfter (range.getStart().inSeconds(), rate));
        readAhead = RenderReadAhead::make (*graph, rate, reached);

        juce::String error;
        writer = RenderFileWriter::open (destination, rate, 2, bitDepth, error, (juce::int64) std::llround (range.getLength().inSeconds() * rate));
        if (writer == nullptr)
            return fail (error);
        if (p.numWorkers >= 0)
            workers = std::make_unique<WorkerPool> (p.numWorkers);
        else
        {
            workers = std::make_unique<WorkerPool> (defaultHelpers (*graph, p.edit->engine.getNumAudioWorkers()),
                                                    WorkerPool::Priority::normal, kLeastWorkPerThread);
            // Until a span is measured its work is unknown; taken for none,
            // the first span would be the render thread's alone, a good part
            // of a short mix of many stems. Every helper for it, then as many
            // as its work is worth.
            workers->expectFirstJobForEveryWorker();
        }
    }

    // The job keeps itself alive until its thread is done, whoever holds the handle.
    void start()
    {
        keepAlive = shared_from_this();
        startThread();
    }

private:
    void fail (const juce::String& why)
    {
        if (earlyError.isEmpty())
            earlyError = why;
    }

    void run() override
    {
        RenderResult result;
        if (readAhead != nullptr && earlyError.isEmpty())
            readAhead->start (graph->getSpanSize());
        if (earlyError.isEmpty())
            renderRange (result);
        if (result.succeeded)
            result.cutShort = sourcesCutShort();
        if (! result.succeeded)
        {
            result.error = earlyError;
            writer.reset(); // an unfinished file goes before the failure is told
        }

        if (completion)
            completion (result);
        // What is the render's own goes here, once it is reported, not on
        // the message thread: the read-ahead, the finished file's writer,
        // the helpers' threads and the clips' files (giving the pages of a
        // large mix's mapped stems back takes tens of milliseconds, which
        // the message thread would spend before whatever the report posts
        // there next).
        releaseOwnParts();
        finished.store (true);
        // The copy and its plug-ins belong to the message thread, and the
        // last reference goes there too. The clean-up is on its way before
        // anyone waiting is let go, so a caller that ends its message loop
        // after the wait never races this thread's post; this thread does
        // nothing after the signal, so the clean-up's wait for it is short.
        juce::MessageManager::callAsync ([self = std::move (keepAlive)] {
            self->waitForThreadToExit (-1);
            self->releaseModel();
        });
        done.signal();
    }

    // Render thread, after the render: everything it used that is not the
    // model's.
    void releaseOwnParts() noexcept
    {
        readAhead.reset(); // before the files it reads ahead
        writer.reset();
        workers.reset();
        if (graph != nullptr)
            graph->closeClipFiles();
    }

    // The sources whose files were cut short while they were read (what
    // was gone read as silence), each once.
    juce::Array<juce::File> sourcesCutShort() const
    {
        juce::Array<juce::File> cut;
        for (int k = 0; k < graph->getNumNodes(); ++k)
            for (const auto& clip : graph->getNode (k).waveClips())
                if (clip->getReader().wasCut())
                    cut.addIfNotAlreadyThere (clip->getSettings().file);
        return cut;
    }

    // The range into the file: with the graph's plan where it has one, else
    // as the graph plays, span after span.
    void renderRange (RenderResult& result)
    {
        const SamplePosition first = firstSampleAtOrAfter (range.getStart().inSeconds(), rate);
        const auto total = (juce::int64) std::llround (range.getLength().inSeconds() * rate);
        RenderPlan::Options options;
        options.stepsPerSpan = kStepsPerSpan;
        // A cancel stops a span of many steps at its next step.
        options.abandon = &cancelled;
        plan = RenderPlan::make (*graph, first, total, options).plan;
        const bool ok = plan != nullptr && plan->rendersAcross() ? renderAcross (total) : renderInSpans (first, dropLatency (first), total);
        juce::String error;
        if (! ok)
            earlyError = "Writing the audio file failed";
        else if (earlyError.isEmpty() && writer->finish (error))
        {
            result.succeeded = true;
            result.file = destination;
        }
        else if (earlyError.isEmpty())
            earlyError = error;
    }

    // The graph's output is its latency late: that much is rendered first
    // and dropped, so the file starts with the range's start (a plan across
    // the mix is never of a graph with a latency). Answers the sample the
    // range's first frame is rendered at.
    SamplePosition dropLatency (SamplePosition first)
    {
        SamplePosition at = first;
        if (graph->getLatencySamples() == 0)
            return at;
        juce::AudioBuffer<float> dropped (2, graph->getSpanSize());
        for (juce::int64 skip = graph->getLatencySamples(); skip > 0 && ! cancelled.load();)
        {
            const int n = (int) std::min<juce::int64> (graph->getSpanSize(), skip);
            renderSpan (at, at == first, dropped, n);
            at += n;
            reached.store (at, std::memory_order_relaxed);
            skip -= n;
        }
        return at;
    }

    void renderSpan (SamplePosition at, bool jumped, juce::AudioBuffer<float>& block, int n)
    {
        if (plan != nullptr)
            plan->process (at, true, jumped, block, 0, n, workers.get());
        else
            graph->process (at, true, jumped, block, 0, n, workers.get());
    }

    // Span after span from `at`, each rendered into the writer's own block:
    // no copy between spans, while the threads helping the render wait.
    // False when writing failed.
    bool renderInSpans (SamplePosition first, SamplePosition at, juce::int64 total)
    {
        for (juce::int64 doneSamples = 0; doneSamples < total;)
        {
            if (cancelled.load() || threadShouldExit())
            {
                earlyError = "The render was cancelled";
                return true;
            }
            const int n = (int) std::min<juce::int64> (graph->getSpanSize(), total - doneSamples);
            auto* block = writer->nextBlock (n);
            if (block == nullptr)
                return false;
            renderSpan (at, at == first, *block, n);
            if (! writer->queue (n))
                return false;
            at += n;
            doneSamples += n;
            reached.store (at, std::memory_order_relaxed);
            progress.store ((float) ((double) doneSamples / (double) total));
        }
        return true;
    }

    // A mix of plain tracks with still faders, across its sums, into the
    // writer's blocks as they come free. False when writing failed.
    bool renderAcross (juce::int64 total)
    {
        static_assert (RenderPlan::kSpansLent < RenderFileWriter::kSlots);
        WriterSink sink (*writer, progress, total, *this, reached, reached.load());
        plan->renderAcross (sink, workers.get());
        if (cancelled.load() || threadShouldExit())
            earlyError = "The render was cancelled";
        else if (sink.done < total)
            return false;
        return true;
    }

    // The message thread (or the job's end, when the clean-up never ran).
    void releaseModel()
    {
        releaseOwnParts(); // when the render never ran
        plan.reset();
        graph.reset();
        // The copy's plug-in objects go before the copy they refer to.
        if (editCopy != nullptr)
            releasePluginCache (*editCopy);
        editCopy.reset();
    }

    std::shared_ptr<RenderJob> keepAlive;
    EditRenderer::Completion completion;
    double rate = 44100.0;
    int blockSize = 512;
    int bitDepth = 16;
    TimeRange range;
    juce::File destination;
    std::unique_ptr<Edit> editCopy;
    std::unique_ptr<RenderGraph> graph;
    std::unique_ptr<RenderPlan> plan; // of the graph, or null: the graph's own schedule
    std::unique_ptr<RenderFileWriter> writer;
    std::unique_ptr<WorkerPool> workers;
    // The timeline sample the render has finished up to, for the read-ahead.
    std::atomic<juce::int64> reached { 0 };
    std::unique_ptr<RenderReadAhead> readAhead; // of the graph's mapped files, or null
    juce::String earlyError;
    std::atomic<float> progress { 0.0f };
    std::atomic<bool> cancelled { false }, finished { false };
    juce::WaitableEvent done { true };

    friend class daw::EditRenderer;
};
} // namespace

std::shared_ptr<EditRenderer::Handle> EditRenderer::render (const Renderer::Parameters& p, Completion c)
{
    auto job = std::make_shared<RenderJob>();
    job->setUp (p, std::move (c));
    job->start();
    return job;
}

RenderResult EditRenderer::renderBlocking (const Renderer::Parameters& p)
{
    RenderResult out;
    juce::WaitableEvent finished;
    auto h = render (p, [&] (const RenderResult& r) {
        out = r;
        finished.signal();
    });
    finished.wait (-1);
    h->waitForCompletion (-1);
    return out;
}

} // namespace daw
