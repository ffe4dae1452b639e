#include "AudioImport.h"

#include "../Utils/Log.h"

namespace korimbale::AudioImport
{
namespace
{
juce::File numbered (const juce::File& target, int n)
{
    return target.getSiblingFile (target.getFileNameWithoutExtension() + " " + juce::String (n) + target.getFileExtension());
}
} // namespace

juce::File firstFreeFile (const juce::File& folder, const juce::String& fileName)
{
    const auto first = folder.getChildFile (fileName);
    auto target = first;
    for (int n = 2; target.exists(); ++n)
        target = numbered (first, n);
    return target;
}

Copied copyIntoFolder (const juce::Array<juce::File>& files, const juce::File& folder)
{
    Copied copied;
    for (const auto& file : files)
    {
        auto target = folder.getChildFile (file.getFileName());
        if (file.getLinkedTarget() == target.getLinkedTarget() && target.existsAsFile())
        {
            // Already in the session's folder: nothing to copy.
            copied.names.push_back (target.getFileName().toStdString());
            copied.sources.add (file);
            copied.madeNow.push_back (false);
            continue;
        }
        for (int n = 2; target.exists() && ! (target.existsAsFile() && target.hasIdenticalContentTo (file)); ++n)
            target = numbered (folder.getChildFile (file.getFileName()), n);
        const bool existed = target.existsAsFile();
        if (! existed && ! file.copyFileTo (target))
        {
            logLine ("Error copying " + file.getFileName() + ": the file could not be copied to " + target.getFullPathName());
            target.deleteFile(); // no half-written copy stays behind
            continue;
        }
        copied.names.push_back (target.getFileName().toStdString());
        copied.sources.add (file);
        copied.madeNow.push_back (! existed);
    }
    return copied;
}

} // namespace korimbale::AudioImport
