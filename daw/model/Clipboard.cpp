/*
 * Holds whatever content was last copied, taking deep copies of clip states so that later edits
 * don't reach it.
 */
#include "daw/model/Clipboard.h"

namespace daw
{

void Clipboard::Clips::addClip (int trackOffset, const juce::ValueTree& state)
{
    clips.push_back ({ trackOffset, state.createCopy() });
}

Clipboard& Clipboard::getInstance()
{
    static Clipboard instance;
    return instance;
}

void Clipboard::setContent (std::unique_ptr<ContentType> newContent)
{
    content = std::move (newContent);
}

} // namespace daw
