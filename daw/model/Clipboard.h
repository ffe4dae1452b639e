#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <memory>
#include <vector>

namespace daw
{

/** The process-wide clipboard of copied Edit content. It lives on the message
    thread; content stays until replaced (also across Edits). */
class Clipboard
{
public:
    class ContentType
    {
    public:
        virtual ~ContentType() = default;
    };

    /** Copied clips: each a copy of a clip's state and the offset of its track
        from the first copied clip's track. */
    class Clips : public ContentType
    {
    public:
        struct ClipInfo
        {
            int trackOffset = 0;
            juce::ValueTree state;
        };

        void addClip (int trackOffset, const juce::ValueTree& state);
        std::vector<ClipInfo> clips;
    };

    static Clipboard& getInstance();

    void setContent (std::unique_ptr<ContentType>);
    const ContentType* getContent() const noexcept { return content.get(); }
    template <typename T>
    const T* getContentWithType() const
    {
        return dynamic_cast<const T*> (content.get());
    }
    bool isEmpty() const noexcept { return content == nullptr; }
    void clear() { content.reset(); }

private:
    Clipboard() = default;
    std::unique_ptr<ContentType> content;
};

} // namespace daw
