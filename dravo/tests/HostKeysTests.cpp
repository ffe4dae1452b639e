// The keys Dravo's editor hands on to its host: each as the key symbol and
// modifier bits the host's window is sent.
#include "gui/HostKeys.h"

#include <gtest/gtest.h>

namespace
{
// The display's modifier bits (shift, control, the first of the others: alt).
constexpr unsigned int shift = 1u, control = 4u, alt = 8u;

TEST (HostKeys, EachKeyIsSentAsTheSymbolAndModifiersTheHostReads)
{
    using K = juce::KeyPress;
    using M = juce::ModifierKeys;
    struct Case
    {
        const char* what;
        K key;
        unsigned long symbol;
        unsigned int modifiers;
    };
    const Case cases[] = {
        { "save", K ('s', M::ctrlModifier, 0), 's', control },
        { "save, as a capital", K ('S', M::ctrlModifier, 0), 's', control },
        { "quit", K ('q', M::commandModifier, 0), 'q', control },
        { "redo", K ('z', M::ctrlModifier | M::shiftModifier, 0), 'z', control | shift },
        { "an alt letter", K ('m', M::altModifier, 0), 'm', alt },
        { "a comma", K (',', M::ctrlModifier, 0), ',', control },
        { "a digit", K ('1', M::ctrlModifier, 0), '1', control },
        { "play", K (K::spaceKey), 0x0020, 0 },
        { "return", K (K::returnKey), 0xff0d, 0 },
        { "escape", K (K::escapeKey), 0xff1b, 0 },
        { "delete", K (K::deleteKey), 0xffff, 0 },
        { "backspace", K (K::backspaceKey), 0xff08, 0 },
        { "left", K (K::leftKey, M::shiftModifier, 0), 0xff51, shift },
        { "home", K (K::homeKey), 0xff50, 0 },
        { "F5", K (K::F5Key), 0xffc2, 0 },
        { "F12", K (K::F12Key), 0xffc9, 0 },
    };
    for (const auto& c : cases)
    {
        const auto event = HostKeys::eventFor (c.key);
        EXPECT_EQ (event.symbol, c.symbol) << c.what;
        EXPECT_EQ (event.modifiers, c.modifiers) << c.what;
    }
}

TEST (HostKeys, AKeyWithoutASymbolOfItsOwnIsNotSent)
{
    // A character beyond ASCII has no key of its own to press on the host's side.
    EXPECT_EQ (HostKeys::eventFor (juce::KeyPress (0x00e9, juce::ModifierKeys::ctrlModifier, 0x00e9)).symbol, 0u);
    EXPECT_EQ (HostKeys::eventFor (juce::KeyPress()).symbol, 0u);
}

TEST (HostKeys, WithoutAWindowNothingIsSent)
{
    juce::Component editor;
    editor.setSize (100, 100);
    EXPECT_FALSE (HostKeys::passToHost (editor, juce::KeyPress ('s', juce::ModifierKeys::ctrlModifier, 0)));
}
} // namespace
