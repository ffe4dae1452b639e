#pragma once

#include <juce_core/juce_core.h>

#include <string>
#include <vector>

namespace korimbale::test
{

/** Collects the log lines written while it lives (and still prints nothing). */
class LogCapture final : private juce::Logger
{
public:
    LogCapture() : previous (juce::Logger::getCurrentLogger()) { juce::Logger::setCurrentLogger (this); }
    ~LogCapture() override { juce::Logger::setCurrentLogger (previous); }

    const std::vector<std::string>& lines() const noexcept { return captured; }

    bool contains (const std::string& fragment) const
    {
        for (const auto& line : captured)
            if (line.find (fragment) != std::string::npos)
                return true;
        return false;
    }

    bool anyLineContains (const std::string& fragment) const { return contains (fragment); }

    std::size_t countContaining (const std::string& fragment) const
    {
        std::size_t n = 0;
        for (const auto& line : captured)
            if (line.find (fragment) != std::string::npos)
                ++n;
        return n;
    }

    void clear() { captured.clear(); }

private:
    void logMessage (const juce::String& message) override { captured.push_back (message.toStdString()); }

    juce::Logger* previous;
    std::vector<std::string> captured;
};

/** A folder of its own for one test, removed afterwards. */
class TemporaryFolder
{
public:
    TemporaryFolder() : folder (juce::File::createTempFile ("korimbale-app-test"))
    {
        (void) folder.createDirectory();
    }
    ~TemporaryFolder() { (void) folder.deleteRecursively(); }

    const juce::File& path() const noexcept { return folder; }
    juce::File child (const juce::String& relative) const { return folder.getChildFile (relative); }

private:
    juce::File folder;
};

} // namespace korimbale::test
