// Callbacks through the bridge, seen at the engine double: setting replaces,
// an absent closure removes, a replaced or removed closure is never called
// again (also through a copy the engine still holds, also from the audio
// thread), and the render completion arrives once, on the main queue, after
// the render call returned.
#include "BridgeTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace zorvi::bridge::test
{
namespace
{
using B = ZorviEngineBindings;

// The tests set closures through the bridge and then play the engine's part themselves, calling
// whatever the engine double has stored in its slots. Slots are copied before a replacement or
// removal, so a call through the copy shows whether the bridge cuts the old closure off, and not
// merely whether the slot was overwritten. The render tests work the same way on the completion
// the double was handed, and add a main queue that delivers only when the test runs it, which
// separates a reported result from a delivered one.
TEST (BridgeCallbacks, SettingReplacesAndAReplacedClosureIsNotCalledThroughTheEnginesOldCopy)
{
    RecordingBridge r;
    std::vector<std::string> heard;
    r.bridge.setCurrentTimeCallback ([&] (float t) { heard.push_back ("first " + std::to_string ((int) t)); });
    auto enginesOldCopy = r.engine.currentTime_; // as the engine's timer copies it before calling
    r.bridge.setCurrentTimeCallback ([&] (float t) { heard.push_back ("second " + std::to_string ((int) t)); });

    // The old copy goes first: were it still connected, "first 1" would stand ahead of "second 2"
    // in the list.
    enginesOldCopy (1.0f);
    r.engine.currentTime_ (2.0f);
    EXPECT_EQ (heard, (std::vector<std::string> { "second 2" }));

    r.bridge.setCurrentTimeCallback ({});
    // Still the callable from before the replacement. Put back into the emptied slot and called
    // there, it has to stay as silent as it was outside.
    auto removedCopy = enginesOldCopy;
    EXPECT_FALSE (r.engine.currentTime_);
    r.engine.currentTime_ = removedCopy;
    r.engine.currentTime_ (3.0f);
    EXPECT_EQ (heard, (std::vector<std::string> { "second 2" }));
}

// Three rounds over the same slots: set the closures, call the live slots and compare the
// arguments, then remove the closures and call copies taken before the removal.
TEST (BridgeCallbacks, EverySlotCallsItsClosureWithTheEnginesArgumentsUntilRemoved)
{
    RecordingBridge r;
    std::vector<std::string> heard;
    r.bridge.setAudioDeviceChangedCallback ([&] { heard.push_back ("devices"); });
    r.bridge.setTrackLevelMeterCallback ("4", [&] (const std::string& id, float l, float rr, float lowL, float lowR) {
        heard.push_back ("level " + id + " " + std::to_string ((int) l) + " " + std::to_string ((int) rr) + " " + std::to_string ((int) lowL) + " " + std::to_string ((int) lowR));
    });
    // The four levels are folded into one number, so 1, 2, 3 and 4 are heard as "master 10".
    r.bridge.setMasterLevelMeterCallback ([&] (float a, float b, float c, float d) { heard.push_back ("master " + std::to_string ((int) (a + b + c + d))); });
    // Bar, beat and sixteenth get a decimal place of their own, so a swapped argument shows: 2, 3,
    // 1 gives 200 + 30 + 1 = 231.
    r.bridge.setCurrentBarsBeatsCallback ([&] (int bar, int beat, int sixteenth) { heard.push_back ("bars " + std::to_string (bar * 100 + beat * 10 + sixteenth)); });
    r.bridge.setIsPlayingCallback ([&] (bool p) { heard.push_back (p ? "playing" : "stopped"); });
    r.bridge.setIsEnabledClickTrackCallback ([&] (bool c) { heard.push_back (c ? "click" : "no click"); });
    r.bridge.setPluginProblemCallback ([&] (const std::string& problem) { heard.push_back ("problem: " + problem); });
    int frames = 0;
    r.bridge.setMasterAudioOutputCallback ([&] (const float*, const float*, std::uint32_t n, double) { frames += (int) n; });

    // Copies the whole double with its filled slots. This must come before the removals below, or
    // there would be no old callables left to try.
    auto copies = r.engine;
    r.engine.deviceChanged();
    r.engine.trackLevels.at ("4") ("4", -6.0f, -12.0f, -9.0f, -15.0f);
    r.engine.masterLevel (1.0f, 2.0f, 3.0f, 4.0f);
    r.engine.barsBeats (2, 3, 1);
    r.engine.isPlaying_ (true);
    r.engine.click (false);
    r.engine.pluginProblem ("Plug-in \"Delay\" on track \"Drums\" reports a latency of -5 samples");
    // Null channel pointers do here because the closure only adds up the frame count and reads no
    // samples.
    r.engine.masterAudio (nullptr, nullptr, 256, 44100.0);
    EXPECT_EQ (heard, (std::vector<std::string> { "devices", "level 4 -6 -12 -9 -15", "master 10", "bars 231", "playing", "no click",
                                                  "problem: Plug-in \"Delay\" on track \"Drums\" reports a latency of -5 samples" }));
    EXPECT_EQ (frames, 256);

    r.bridge.removeAudioDeviceChangedCallback();
    r.bridge.removeTrackLevelMeterCallback ("4");
    r.bridge.removeMasterLevelMeterCallback();
    r.bridge.removeCurrentBarsBeatsCallback();
    r.bridge.removeIsPlayingCallback();
    r.bridge.removeIsEnabledClickTrackCallback();
    r.bridge.removePluginProblemCallback();
    r.bridge.removeMasterAudioOutputCallback();
    // The engine's copies from before the removal reach no closure.
    copies.deviceChanged();
    copies.trackLevels.at ("4") ("4", 0, 0, 0, 0);
    copies.masterLevel (0, 0, 0, 0);
    copies.barsBeats (1, 1, 0);
    copies.isPlaying_ (false);
    copies.click (true);
    copies.pluginProblem ("again");
    copies.masterAudio (nullptr, nullptr, 512, 44100.0);
    // Seven texts came from the first round, one from each slot but the master output, which
    // counts frames instead. A late call would add an eighth text, or bring the frames to 256 +
    // 512 = 768.
    EXPECT_EQ (heard.size(), 7u);
    EXPECT_EQ (frames, 256);
}

// Closures are kept by track id, so emptying the slot of track 4 must leave track 5 connected.
// Both are called through copies, which shows the cut is made per track inside the bridge too.
TEST (BridgeCallbacks, TrackLevelSlotsAreOnePerTrackAndRemoveAllEmptiesThem)
{
    RecordingBridge r;
    int four = 0, five = 0;
    r.bridge.setTrackLevelMeterCallback ("4", [&] (const std::string&, float, float, float, float) { ++four; });
    r.bridge.setTrackLevelMeterCallback ("5", [&] (const std::string&, float, float, float, float) { ++five; });
    auto copies = r.engine.trackLevels;
    r.bridge.setTrackLevelMeterCallback ("4", {}); // removes that track's closure only
    copies.at ("4") ("4", 0, 0, 0, 0);
    copies.at ("5") ("5", 0, 0, 0, 0);
    EXPECT_EQ (four, 0);
    EXPECT_EQ (five, 1);

    r.bridge.removeAllTrackLevelMeterCallbacks();
    // Track 5 has been heard once already; a count of 2 would mean that removing all slots left
    // its old callable connected.
    copies.at ("5") ("5", 0, 0, 0, 0);
    EXPECT_EQ (five, 1);
    EXPECT_TRUE (r.engine.trackLevels.empty());
}

// The door for sound files the engine takes in: the application hears the
// file as UTF-8 text, its answers reach the engine as files and texts, and
// nothing the engine throws in them leaves the bridge; once removed, the
// door is not reached through the engine's old copy.
TEST (BridgeCallbacks, TheSoundDoorCarriesTheFileAndBothAnswersUntilRemoved)
{
    RecordingBridge r;
    std::vector<std::string> sources;
    // Both answers are moved out of the door's closure and called after it has returned, as an
    // application would that decides later. They must therefore work beyond the door call itself.
    B::SoundTaken taken;
    B::SoundRefused refused;
    r.bridge.setSessionSoundDoor ([&] (const std::string& source, B::SoundTaken t, B::SoundRefused f) {
        sources.push_back (source);
        taken = std::move (t);
        refused = std::move (f);
    });
    ASSERT_TRUE (r.engine.soundDoor);
    std::vector<juce::String> kept, why;
    // The bytes c3 a9 are one character in UTF-8. fromUTF8 is needed because a juce::String built
    // from a plain char pointer expects ASCII, and the name has to come out below with the same
    // bytes.
    const auto source = juce::File (juce::String::fromUTF8 ("/music/caf\xc3\xa9/kick.wav"));
    r.engine.soundDoor (
        source,
        [&] (const juce::File& f) -> juce::String {
            // Noted before the throw, so "throws.wav" is in the list too, which shows that the
            // engine was really asked.
            kept.push_back (f.getFullPathName());
            if (f.getFileName() == "throws.wav")
                throw std::runtime_error ("the engine's own failure");
            // An empty text means the engine took the file; other text is its reason for refusing.
            // The bridge hands both on unchanged, as "" and "not this one".
            return f.getFileName() == "kick.wav" ? juce::String() : juce::String ("not this one");
        },
        [&] (const juce::String& w) { why.push_back (w); });
    // Stops the test if the door's closure did not run, since taken and refused would then be
    // empty and calling them would throw.
    ASSERT_EQ (sources, (std::vector<std::string> { "/music/caf\xc3\xa9/kick.wav" }));
    EXPECT_EQ (taken ("/session/Audio/kick.wav"), "");
    EXPECT_EQ (taken ("/session/Audio/other.wav"), "not this one");
    EXPECT_FALSE (taken ("/session/Audio/throws.wav").empty()) << "answered as a refusal, not thrown";
    EXPECT_EQ (kept, (std::vector<juce::String> { "/session/Audio/kick.wav", "/session/Audio/other.wav", "/session/Audio/throws.wav" }));
    refused ("it is not a regular file");
    EXPECT_EQ (why, (std::vector<juce::String> { "it is not a regular file" }));

    auto enginesOldCopy = r.engine.soundDoor;
    r.bridge.removeSessionSoundDoor();
    EXPECT_FALSE (r.engine.soundDoor);
    enginesOldCopy (
        source, [] (const juce::File&) { return juce::String(); }, [] (const juce::String&) {});
    // Still the one source from the first call: the old copy ran without reaching the application.
    EXPECT_EQ (sources.size(), 1u);
}

// The removal has to do more than stop later calls: it must not return while a call is still
// running, because the receiver is destroyed right after it. The test keeps calls coming from a
// second thread to catch either failure.
TEST (BridgeCallbacks, AMasterOutputClosureRemovedWhileTheAudioThreadCallsIsNeverCalledAfterTheRemoval)
{
    RecordingBridge r;
    struct Owner
    {
        std::atomic<int> blocks { 0 };
    };
    // On the heap so that the test can end its life at a chosen moment, while the audio thread is
    // still calling.
    auto owner = std::make_unique<Owner>();
    std::atomic<int> callsAfterRemoval { 0 };
    std::atomic<bool> removed { false }, stop { false };
    // The closure holds a bare pointer and does not keep the owner alive. It uses that pointer
    // after reading the flag, so a call that outlasted the removal would touch a destroyed object.
    r.bridge.setMasterAudioOutputCallback ([o = owner.get(), &removed, &callsAfterRemoval] (const float*, const float*, std::uint32_t, double) {
        if (removed.load())
            ++callsAfterRemoval;
        o->blocks++;
        std::this_thread::sleep_for (std::chrono::microseconds (50)); // a block that takes a while
    });
    // Taken before the thread starts, so the thread calls its own copy and does not read the slot
    // while the removal changes it.
    auto audioThreadsCopy = r.engine.masterAudio;
    std::thread audio ([&] {
        while (! stop.load())
            audioThreadsCopy (nullptr, nullptr, 64, 48000.0);
    });
    // Waits for 20 blocks, so the removal falls amid a steady run of calls and not before the
    // thread has got going.
    while (owner->blocks.load() < 20)
        std::this_thread::yield();

    r.bridge.removeMasterAudioOutputCallback();
    // Raised only once the removal has returned, so a call that was let finish during the removal
    // is not counted as late.
    removed = true;
    owner.reset(); // the receiver goes as soon as it has removed its closure
    // The audio thread goes on calling its copy during this pause, which gives a late call the
    // time to show itself.
    std::this_thread::sleep_for (std::chrono::milliseconds (20));
    stop = true;
    audio.join();
    EXPECT_EQ (callsAfterRemoval.load(), 0);
}

// The closure runs inside its own slot while it replaces it. A removal that waits for running
// calls would wait for ever here unless it lets the calling thread through.
TEST (BridgeCallbacks, AClosureThatReplacesItsOwnSlotDoesNotWaitForItself)
{
    RecordingBridge r;
    int calls = 0;
    r.bridge.setIsPlayingCallback ([&] (bool) {
        ++calls;
        r.bridge.setIsPlayingCallback ([&] (bool) { calls += 10; });
    });
    r.engine.isPlaying_ (true);
    r.engine.isPlaying_ (true);
    // The first call adds 1 and installs the second closure, whose call adds 10. Had the first
    // stayed in place, the count would be 2.
    EXPECT_EQ (calls, 11);
}

TEST (BridgeCallbacks, NoClosureIsCalledOnceTheBridgeObjectHasGone)
{
    int calls = 0;
    // Declared outside the block so that it outlives the bridge. After the block it can only stay
    // silent by knowing, without touching the bridge, that the bridge is gone.
    CurrentTimeCallback enginesCopy;
    {
        RecordingBridge r;
        r.bridge.setCurrentTimeCallback ([&] (float) { ++calls; });
        enginesCopy = r.engine.currentTime_;
    }
    enginesCopy (1.0f);
    EXPECT_EQ (calls, 0);
}

//==============================================================================
TEST (BridgeRenderCompletion, AnImmediateFailureArrivesOnceOnTheMainQueueAfterTheCallReturned)
{
    RecordingBridge r;
    // The engine without an Edit: completion(false) at once, answer false.
    r.engine.answers["renderMix"] = std::function<bool (std::function<void (bool)>)> ([] (std::function<void (bool)> done) {
        done (false);
        done (false); // even if it reports twice
        return false;
    });
    std::vector<bool> heard;
    EXPECT_FALSE (r.bridge.renderMixWithFileName ("Mix", ".wav", "Exports", [&] (bool ok) { heard.push_back (ok); }));
    EXPECT_TRUE (heard.empty()); // not before the call returned
    // Both reports were made during the render call, yet one false comes out: the second is
    // dropped, and the first waits for the queue.
    r.mainQueue.run();
    EXPECT_EQ (heard, (std::vector<bool> { false }));
}

TEST (BridgeRenderCompletion, ARenderThatEndsElsewhereIsReportedOnceOnTheMainQueue)
{
    RecordingBridge r;
    std::vector<bool> heard;
    EXPECT_TRUE (r.bridge.renderMixWithFileName ("Mix", ".wav", "Exports", [&] (bool ok) { heard.push_back (ok); }));
    ASSERT_EQ (r.engine.renderCallbacks.size(), 1u);
    auto done = r.engine.renderCallbacks[0];
    std::thread renderThread ([done] { done (true); });
    renderThread.join();
    // The render thread has reported and ended, but the result still waits for the main queue; it
    // was not delivered on the render thread.
    EXPECT_TRUE (heard.empty());
    // Releases the remaining copies of the completion before the queue runs. Letting go without a
    // report counts as false, so this shows that no extra false follows a true.
    r.engine.renderCallbacks.clear();
    done = nullptr;
    r.mainQueue.run();
    EXPECT_EQ (heard, (std::vector<bool> { true }));
}

TEST (BridgeRenderCompletion, AnEngineThatLetsGoWithoutReportingGivesFalseOnce)
{
    RecordingBridge r;
    // The scripted engine drops its completion without calling it. The bridge has to notice the
    // release and report false itself, or the caller would wait for ever.
    r.engine.answers["renderMix"] = std::function<bool (std::function<void (bool)>)> ([] (std::function<void (bool)>) { return false; });
    std::vector<bool> heard;
    EXPECT_FALSE (r.bridge.renderMixWithFileName ("Mix", ".wav", "Exports", [&] (bool ok) { heard.push_back (ok); }));
    EXPECT_TRUE (heard.empty());
    r.mainQueue.run();
    EXPECT_EQ (heard, (std::vector<bool> { false }));
}

TEST (BridgeRenderCompletion, WithAnAbsentClosureTheRenderStillRunsAndNothingIsCalled)
{
    RecordingBridge r;
    EXPECT_TRUE (r.bridge.renderMixWithFileName ("Mix", ".wav", "Exports", {}));
    ASSERT_EQ (r.engine.renderCallbacks.size(), 1u);
    EXPECT_TRUE (r.engine.renderCallbacks[0]); // the engine got a callable: it renders
    r.engine.renderCallbacks[0](true);
    r.engine.renderCallbacks.clear();
    // Neither the report nor the release of the callable leaves anything for the queue when there
    // is no closure to tell.
    EXPECT_EQ (r.mainQueue.run(), 0);
}
} // namespace
} // namespace zorvi::bridge::test
