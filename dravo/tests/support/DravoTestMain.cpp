// A GoogleTest main for the instrument's unit tests: JUCE (with the message
// manager on the main thread) is up for the whole run, using the plug-in's own
// copy of JUCE.
#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
