// A GoogleTest main for code that needs JUCE: the message manager lives on the
// main thread for the whole run, so tests may post to it and pump it.
#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
