#include "core/SessionAudio.h"

#include <juce_graphics/juce_graphics.h> // the model headers use juce::Colour
#include "daw/model/Edit.h"

namespace zorvi
{
namespace
{
bool sameBytes (const juce::File& a, const juce::File& b)
{
    if (a.getSize() != b.getSize())
        return false;
    juce::FileInputStream x (a), y (b);
    if (x.failedToOpen() || y.failedToOpen())
        return false;
    juce::HeapBlock<char> bx (65536), by (65536);
    for (;;)
    {
        const auto nx = x.read (bx.get(), 65536), ny = y.read (by.get(), 65536);
        if (nx != ny || std::memcmp (bx.get(), by.get(), (size_t) std::max (0, nx)) != 0)
            return false;
        if (nx <= 0)
            return true;
    }
}
} // namespace

juce::File keepWithSession (const daw::Edit& edit, const juce::File& source, juce::String& problem)
{
    problem = {};
    const auto sessionFile = edit.editFileRetriever ? edit.editFileRetriever() : juce::File();
    if (sessionFile == juce::File())
        return source;
    // The session's folder, as the program lays sessions out: beside the
    // session file, named after it, its audio in "Audio".
    const auto sessionFolder = sessionFile.getParentDirectory().getChildFile (sessionFile.getFileNameWithoutExtension());
    if (source.isAChildOf (sessionFolder))
        return source;
    const auto audio = sessionFolder.getChildFile ("Audio");
    if (auto made = audio.createDirectory(); made.failed())
    {
        problem = "the session's Audio folder could not be made (" + made.getErrorMessage() + ")";
        return source;
    }
    const auto name = source.getFileNameWithoutExtension(), extension = source.getFileExtension();
    auto target = audio.getChildFile (source.getFileName());
    for (int n = 2; target.exists(); ++n)
    {
        if (target.existsAsFile() && sameBytes (target, source))
            return target;
        target = audio.getChildFile (name + " (" + juce::String (n) + ")" + extension);
    }
    if (! source.copyFileTo (target))
    {
        target.deleteFile();
        problem = "it could not be copied into the session's Audio folder";
        return source;
    }
    return target;
}
} // namespace zorvi
