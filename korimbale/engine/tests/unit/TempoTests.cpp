// Tempo and time-signature round trips.
#include "EngineTestSupport.h"

#include "daw/playback/TransportControl.h"

#include <gtest/gtest.h>

using namespace zorvi::test;

namespace
{
struct Tempo : ::testing::Test, NullEngineFixture
{
    void at (double seconds) { daw::getTransport (edit()).setPosition (daw::TimePosition::fromSeconds (seconds)); }
};
} // namespace

TEST_F (Tempo, CurveInsertAndTempoAtABeat)
{
    EXPECT_EQ (engine->getBpmCurve(), "[[0.0,120.0,0.0]]");
    engine->insertBpm (90.0f, 8.0f);
    EXPECT_EQ (engine->getBpmCurve(), "[[0.0,120.0,0.0],[8.0,90.0,0.0]]");
    EXPECT_FLOAT_EQ (engine->getBpmIn (4.0f), 120.0f);
    EXPECT_FLOAT_EQ (engine->getBpmIn (8.0f), 90.0f);
    EXPECT_FLOAT_EQ (engine->getBpmIn (20.0f), 90.0f);
    edit().getUndoManager().undo();
    EXPECT_EQ (engine->getBpmCurve(), "[[0.0,120.0,0.0]]") << "through the undo manager";
}

TEST_F (Tempo, SetBpmChangesTheTempoInForceAtThePlayhead)
{
    engine->insertBpm (100.0f, 8.0f); // beat 8 is at 4 s
    at (5.0);
    engine->setBpmDirect (90.0f);
    EXPECT_EQ (engine->getBpmCurve(), "[[0.0,120.0,0.0],[8.0,90.0,0.0]]");

    // While automation is written a point is added and the setting in force kept.
    edit().getAutomationRecordManager().setWritingAutomation (true);
    at (1.0); // beat 2
    engine->setBpmDirect (140.0f);
    edit().getAutomationRecordManager().setWritingAutomation (false);
    EXPECT_EQ (engine->getBpmCurve(), "[[0.0,120.0,0.0],[2.0,140.0,0.0],[8.0,90.0,0.0]]");
}

TEST_F (Tempo, OriginalTempoIsRestoredOnlyWhenKnown)
{
    engine->setBpmOriginal();
    EXPECT_EQ (engine->getBpmCurve(), "[[0.0,120.0,0.0]]") << "no stem session: unchanged";
    engine->stemSession().originalBpm = 96.0;
    engine->setBpmOriginal();
    EXPECT_EQ (engine->getBpmCurve(), "[[0.0,96.0,0.0]]");
    EXPECT_FLOAT_EQ (engine->getPlaybackRate(), 1.0f);
}

TEST_F (Tempo, TimeSignatureRoundTripAtThePlayhead)
{
    EXPECT_EQ (engine->getTimeSignature(), R"({"numerator":4,"denominator":4,"signatures":[[0.0,4,4]]})");
    struct Case
    {
        int n, d;
        bool ok;
    };
    const Case bad[] = { { 0, 4, false }, { 3, 0, false }, { -1, 4, false } };
    for (auto& c : bad)
        EXPECT_FALSE (engine->setTimeSignature (c.n, c.d)) << c.n << "/" << c.d;
    EXPECT_EQ (edit().getTempoSequence().getNumTimeSigs(), 1);

    at (4.0); // beat 8, bar 3
    EXPECT_TRUE (engine->setTimeSignature (7, 8));
    EXPECT_EQ (engine->getTimeSignature(), R"({"numerator":7,"denominator":8,"signatures":[[0.0,4,4],[8.0,7,8]]})");
    EXPECT_TRUE (engine->setTimeSignature (3, 4));
    EXPECT_EQ (edit().getTempoSequence().getNumTimeSigs(), 2) << "the same beat reuses its setting";
    EXPECT_EQ (engine->getTimeSignature(), R"({"numerator":3,"denominator":4,"signatures":[[0.0,4,4],[8.0,3,4]]})");
    at (0.0);
    EXPECT_EQ (engine->getTimeSignature(), R"({"numerator":4,"denominator":4,"signatures":[[0.0,4,4],[8.0,3,4]]})");
}

TEST_F (Tempo, EverySignatureIsListedInBeatOrderWhereverThePlayheadIs)
{
    // 4/4, a tempo change to 60 at beat 8 (4 s), 3/4 from beat 8 and 7/8
    // from beat 12, the bar that 10 s (beat 14) lies in: each set at the start
    // of its bar, the playhead left last at 1 s.
    engine->insertBpm (60.0f, 8.0f);
    struct Step
    {
        double seconds;
        int n, d;
    } steps[] = { { 10.0, 7, 8 }, { 4.0, 3, 4 } };
    for (const auto& s : steps)
    {
        edit().getUndoManager().beginNewTransaction();
        at (s.seconds);
        ASSERT_TRUE (engine->setTimeSignature (s.n, s.d));
    }
    at (1.0);
    EXPECT_EQ (engine->getTimeSignature(), R"({"numerator":4,"denominator":4,"signatures":[[0.0,4,4],[8.0,3,4],[12.0,7,8]]})");
    // Undone, the list loses the last signature set.
    edit().getUndoManager().undo();
    EXPECT_EQ (engine->getTimeSignature(), R"({"numerator":4,"denominator":4,"signatures":[[0.0,4,4],[12.0,7,8]]})");
}

TEST_F (Tempo, ATypedMetreStartsAtTheBarThePlayheadIsIn)
{
    // 120 bpm: a beat is 0.5 s, a 4/4 bar 2 s.
    struct Case
    {
        const char* what;
        double seconds;
        const char* signatures;
    } cases[] = {
        { "mid-bar 4 (beat 13): from bar 4", 6.5, R"([[0.0,4,4],[12.0,3,4]])" },
        { "on the bar line of bar 4", 6.0, R"([[0.0,4,4],[12.0,3,4]])" },
        { "just before bar 4: from bar 3", 5.9, R"([[0.0,4,4],[8.0,3,4]])" },
        { "in bar 1: the session's own", 1.3, R"([[0.0,3,4]])" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        at (c.seconds);
        ASSERT_TRUE (engine->setTimeSignature (3, 4));
        EXPECT_EQ (engine->getTimeSignature().substr (engine->getTimeSignature().find ("[[")), std::string (c.signatures) + "}");
        // Back to one 4/4 for the next case.
        auto& tempo = edit().getTempoSequence();
        while (tempo.getNumTimeSigs() > 1)
            tempo.removeTimeSig (tempo.getNumTimeSigs() - 1);
        tempo.getTimeSig (0)->setNumerator (4);
        tempo.getTimeSig (0)->setDenominator (4);
    }
    // Bars count from the signature in force: 3/4 from beat 8 has bars at
    // 8, 11 and 14, so 6.9 s (beat 13.8) lies in the bar from beat 11.
    at (4.0);
    ASSERT_TRUE (engine->setTimeSignature (3, 4));
    at (6.9);
    ASSERT_TRUE (engine->setTimeSignature (6, 8));
    EXPECT_EQ (engine->getTimeSignature().substr (engine->getTimeSignature().find ("[[")), R"([[0.0,4,4],[8.0,3,4],[11.0,6,8]]})");
}

TEST_F (Tempo, WithoutAnEdit)
{
    engine->replaceEdit (nullptr);
    EXPECT_EQ (engine->getTimeSignature(), R"({"numerator":4,"denominator":4})");
    EXPECT_FALSE (engine->setTimeSignature (3, 4));
    EXPECT_EQ (engine->getBpmCurve(), "");
    EXPECT_EQ (engine->getBpmIn (1.0f), 0.0f);
    engine->setBpmDirect (100.0f);
    engine->insertBpm (100.0f, 1.0f);
}
