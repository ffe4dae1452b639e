// The MIDI style guide the program ships beside itself: every genre the
// assistant's vocabulary names, each with its cues and only presets the
// instrument has, small enough to ride along with every request; and the
// music context's prompt carrying it.
#include "Assistant/AssistantText.h"
#include "Assistant/MusicContext.h"
#include "Utils/Json.h"
#include "ViewModels/ArrangementRules.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <set>
#include <sstream>

using namespace korimbale;

namespace
{
// Points into the source tree through a path fixed at build time, so the tests read the resource
// itself and depend on this folder layout.
const std::string shippedFolder = std::string (KORIMBALE_APP_SOURCE_DIR) + "/../resources/assistant";

// A guide that cannot be loaded becomes an empty string, so callers must assert that the text is
// not empty before they judge its content.
std::string shippedGuide()
{
    const auto text = MusicContext::loadMIDIStyleGuideText (shippedFolder);
    return text ? *text : std::string();
}

/** The guide's sections by their "## " heading, each its lines. */
std::map<std::string, std::vector<std::string>> sectionsOf (const std::string& guide)
{
    std::map<std::string, std::vector<std::string>> sections;
    std::istringstream in (guide);
    std::string heading;
    for (std::string line; std::getline (in, line);)
    {
        // rfind with position 0 matches only at the start of the line. Indexing the map creates
        // the section even if no line follows, so a heading without cues is still checked and
        // fails. Text before the first heading is dropped.
        if (line.rfind ("## ", 0) == 0)
            sections[heading = line.substr (3)];
        else if (! heading.empty() && ! line.empty())
            sections[heading].push_back (line);
    }
    return sections;
}

std::string lowered (std::string text)
{
    // The cast to unsigned char is needed because tolower is undefined for negative values, which
    // a plain char can hold in UTF-8 text.
    for (auto& c : text)
        c = (char) std::tolower ((unsigned char) c);
    return text;
}

std::set<std::string> dravoPresetNames()
{
    std::ifstream in (std::string (KORIMBALE_APP_SOURCE_DIR) + "/../../dravo/resources/factory_presets.json");
    std::set<std::string> names;
    for (const auto& preset : json::Json::parse (in))
        names.insert (preset.at ("name").get<std::string>());
    return names;
}

std::vector<std::string> presetsOf (const std::string& cue)
{
    std::vector<std::string> out;
    std::string name;
    // The added comma closes the last name, which would otherwise be lost: "A, B; C" gives A, B
    // and C. Two separators in a row give an empty name, which the preset check then looks up like
    // any other.
    for (char c : cue + ",")
    {
        if (c == ',' || c == ';')
        {
            out.push_back (assistant::trimBlanksAndLineBreaks (name));
            name.clear();
        }
        else
            name += c;
    }
    return out;
}
} // namespace

TEST (AssistantStyleGuide, CoversEveryGenreOfTheVocabularyWithItsCues)
{
    const auto guide = shippedGuide();
    ASSERT_FALSE (guide.empty()) << "no style guide in " << shippedFolder;
    EXPECT_LT (guide.size(), 4096u) << "the guide goes with every request that carries the music context's prompt";
    const auto sections = sectionsOf (guide);

    // The arrangement genres a request can name, and the drum patterns the prompt teaches.
    using G = arrangement::ArrangementGenre;
    for (const auto genre : { G::pop, G::hipHop, G::rnb, G::rock, G::edm, G::lofi })
    {
        bool found = false;
        // Headings go through the program's own genreFrom, so a section counts only if the
        // arrangement rules would recognise its heading as that genre.
        for (const auto& [heading, lines] : sections)
            found = found || arrangement::genreFrom (heading) == genre;
        EXPECT_TRUE (found) << "no section for " << arrangement::rawValue (genre);
    }
    // Patterns are looked for inside the lowered heading, so they must be lower case here. The
    // hyphen in "hip-hop" matters: "trip hop" contains "hip hop", and a Trip Hop section would
    // otherwise pass for both.
    for (const char* pattern : { "trip hop", "hip-hop", "house", "trap", "rock", "funk" })
    {
        bool found = false;
        for (const auto& [heading, lines] : sections)
            found = found || lowered (heading).find (pattern) != std::string::npos;
        EXPECT_TRUE (found) << "no section for the drum pattern " << pattern;
    }

    const auto presets = dravoPresetNames();
    // Guards the lookups below: if too few presets were read, the test stops here instead of
    // blaming each name in the guide.
    ASSERT_GT (presets.size(), 100u);
    for (const auto& [heading, lines] : sections)
    {
        SCOPED_TRACE (heading);
        std::map<std::string, std::string> cues;
        // Splits at the first ": " only, so a value may hold more colons. For "- Tempo: 90 BPM"
        // the colon is at 7, the key is the 5 characters from 2, and the value starts at 9. Lines
        // of another shape are skipped, and a repeated cue keeps its last value.
        for (const auto& line : lines)
            if (const auto colon = line.find (": "); line.rfind ("- ", 0) == 0 && colon != std::string::npos)
                cues[line.substr (2, colon - 2)] = line.substr (colon + 2);
        // Indexing adds an empty entry for a cue that is not there, so an absent cue and an empty
        // one fail in the same way.
        for (const char* cue : { "Tempo", "Drums", "Bass", "Chords", "Dravo" })
            EXPECT_FALSE (cues[cue].empty()) << "no " << cue << " cue";
        EXPECT_NE (cues["Tempo"].find (" BPM"), std::string::npos) << cues["Tempo"];
        EXPECT_TRUE (std::isdigit ((unsigned char) cues["Tempo"].front())) << cues["Tempo"];
        for (const auto& name : presetsOf (cues["Dravo"]))
            EXPECT_EQ (presets.count (name), 1u) << "Dravo has no preset named \"" << name << "\"";
    }
}

TEST (AssistantStyleGuide, TheMusicContextPromptCarriesTheGuideInPlaceOfTheFallback)
{
    const auto guide = assistant::trimBlanksAndLineBreaks (shippedGuide());
    ASSERT_FALSE (guide.empty());
    MusicContext session;
    session.key = "D minor";
    // An empty guide makes the prompt use the fallback sentence. Both prompts come from the same
    // session, so the guide is the only thing that may differ.
    const auto without = session.systemPromptWith ("");
    const auto with = session.systemPromptWith (guide);

    const std::string fallback =
        "Refer to the MIDIStyleGuide.md document for the genre definitions and instrumentation cues that should shape the MIDI output.";
    // Searching with the heading before and step 6 after pins the place of the guide in the
    // prompt, not just its presence.
    const auto at = without.find ("MIDI STYLE GUIDE:\n\n" + fallback + "\n\n6. Use ACTION format for MIDI operations:\n");
    ASSERT_NE (at, std::string::npos);
    auto expected = without;
    // Swaps only the fallback's own characters, leaving the heading and all that follows.
    // Comparing whole prompts then shows that nothing else moved.
    expected.replace (at + std::string ("MIDI STYLE GUIDE:\n\n").size(), fallback.size(), guide);
    EXPECT_EQ (with, expected);
    EXPECT_EQ (with.find (fallback), std::string::npos);
}
