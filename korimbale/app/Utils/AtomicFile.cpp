#include "AtomicFile.h"

namespace korimbale
{

juce::Result writeFileAtomically (const juce::File& target, std::string_view bytes)
{
    if (! target.getParentDirectory().isDirectory())
        return juce::Result::fail ("The folder " + target.getParentDirectory().getFullPathName() + " does not exist");

    juce::TemporaryFile temporary (target, juce::TemporaryFile::useHiddenFile);
    {
        juce::FileOutputStream out (temporary.getFile());
        if (! out.openedOk())
            return juce::Result::fail ("Could not create " + temporary.getFile().getFullPathName() + ": " + out.getStatus().getErrorMessage());
        if (! out.write (bytes.data(), bytes.size()))
            return juce::Result::fail ("Could not write " + target.getFullPathName() + ": " + out.getStatus().getErrorMessage());
        out.flush();
        if (out.getStatus().failed())
            return juce::Result::fail ("Could not write " + target.getFullPathName() + ": " + out.getStatus().getErrorMessage());
    }
    if (! temporary.overwriteTargetFileWithTemporary())
        return juce::Result::fail ("Could not replace " + target.getFullPathName());
    return juce::Result::ok();
}

} // namespace korimbale
