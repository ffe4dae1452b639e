// links: korimbale_app_views bench_juce_main
//
// The assistant's conversation of 500 messages (every second one a reply of
// three lines, the last with eight tool-call steps) in a 450 x 900 panel,
// rendered off-screen:
//  - a step completing on the last message: the conversation handed its
//    messages again (the rows keep their views and only the changed one
//    updates), then what shows is drawn again;
//  - a scroll step of 40 points up and down the list, each followed by the
//    repaint (rows are built only near the visible area);
//  - a message arriving at the end, then the repaint.
// Goal for each: within one 60 Hz frame (16.7 ms).

#include "support/JuceBenchMain.h"
#include "Utils/Reactive/ManualScheduler.h"
#include "Views/Conversation/ConversationContent.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace
{
using korimbale::ConversationMessage;

std::vector<ConversationMessage> conversation (int count)
{
    std::vector<ConversationMessage> messages;
    for (int i = 0; i < count; ++i)
    {
        if (i % 2 == 0)
            messages.push_back (ConversationMessage::make (ConversationMessage::MessageRole::user, "turn up the drums on track " + std::to_string (i / 2 + 1)));
        else
            messages.push_back (ConversationMessage::make (ConversationMessage::MessageRole::assistant,
                                                           "Adjusted **Drums** volume from 0.0 dB to 3.0 dB.\nThe kick sits better now.\nAnything else for track "
                                                               + std::to_string (i / 2 + 1) + "?"));
    }
    auto& last = messages.back();
    for (int s = 0; s < 8; ++s)
        last.toolCallSteps.push_back ({ juce::Uuid(), "Set Track Volume " + std::to_string (s + 1), s < 7, true });
    return messages;
}

struct Conversation
{
    Conversation()
    {
        // Every reply already revealed, as a conversation opened again shows it.
        context.hasAnimated = [] (const juce::Uuid&) { return true; };
        context.hasFinished = [] (const juce::Uuid&) { return true; };
        context.scheduler = &queue;
        context.clock = &queue;
        context.audioOutput = &output;
        content = std::make_unique<korimbale::ConversationContent> (context);
        content->setSize (450, 900);
        content->setMessages (messages);
        content->viewport().setViewPosition (0, content->contentHeight());
        queue.advance (1.0);
        render();
    }

    void render() { content->paintEntireComponent (g, true); }

    korimbale::ManualScheduler queue;
    korimbale::GeneratedAudioOutput output { "NoSuchDeviceType" };
    korimbale::MessageRowContext context;
    std::vector<ConversationMessage> messages = conversation (500);
    std::unique_ptr<korimbale::ConversationContent> content;
    juce::Image image { juce::Image::ARGB, 450, 900, true };
    juce::Graphics g { image };
};

Conversation& shared()
{
    static auto* c = [] {
        auto* made = new Conversation();
        bench::releaseBeforeJuceShutdown ([made] { delete made; });
        return made;
    }();
    return *c;
}

void StepCompletesOnTheLast (benchmark::State& st)
{
    auto& c = shared();
    bool complete = false;
    for (auto _ : st)
    {
        complete = ! complete;
        c.messages.back().toolCallSteps.back().isComplete = complete;
        c.content->setMessages (c.messages);
        c.render();
    }
}
BENCHMARK (StepCompletesOnTheLast)->Unit (benchmark::kMillisecond);

void ScrollStep (benchmark::State& st)
{
    auto& c = shared();
    auto& view = c.content->viewport();
    const int bottom = juce::jmax (0, c.content->contentHeight() - view.getMaximumVisibleHeight());
    int step = 0;
    for (auto _ : st)
    {
        // Up from the end and back down, 40 points a step.
        const int n = step++ % 400;
        view.setViewPosition (0, bottom - 40 * (n < 200 ? n : 400 - n));
        c.render();
    }
}
BENCHMARK (ScrollStep)->Unit (benchmark::kMillisecond);

void MessageArrives (benchmark::State& st)
{
    Conversation c;
    int i = 0;
    for (auto _ : st)
    {
        c.messages.push_back (ConversationMessage::make (ConversationMessage::MessageRole::user, "one more request " + std::to_string (++i)));
        c.content->setMessages (c.messages);
        c.render();
    }
}
BENCHMARK (MessageArrives)->Unit (benchmark::kMillisecond);
} // namespace
