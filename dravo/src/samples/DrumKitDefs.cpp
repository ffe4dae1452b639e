/*
 * Ties the drum kits to the audio embedded in the program. A kit row holds sample indices, and the
 * three accessors turn an index into a resource name, a data pointer and a byte count. They share
 * one lookup table, built from DrumSynthesis::sampleName on the first valid request and read-only
 * from then on. The order of the names there is what the numbers in the kits mean, so the two
 * tables have to change together.
 */
#include "samples/DrumKitDefs.h"

#include "samples/DrumSynthesis.h"

#include <BinaryData.h>

#include <string>

namespace DrumKitDefs
{
// Pad places: 0 kick, 1 snare, 2-3 claps, 4 closed and 5 open hi-hat (the
// mute group), 6 crash, 7 ride, 8-11 further kicks or percussion in the tom
// places, 12-13 percussion or claps, 14-15 glitch or foley effects. Every
// kit uses 16 different samples and every sample is used by some kit.
const std::array<DrumKit, numKits> kits { {
    { "Dubstep Riddim A", { 0, 24, 44, 45, 69, 67, 73, 75, 77, 78, 79, 80, 52, 53, 121, 123 } },
    { "Dubstep Riddim B", { 15, 27, 44, 45, 72, 68, 73, 75, 2, 3, 77, 1, 58, 47, 113, 100 } },
    { "Dubstep Heavy", { 0, 30, 44, 45, 72, 68, 73, 75, 2, 3, 1, 11, 52, 64, 115, 100 } },
    { "PsyTrance A", { 19, 31, 63, 64, 69, 70, 74, 76, 20, 21, 79, 16, 44, 58, 117, 100 } },
    { "PsyTrance B", { 19, 34, 63, 64, 69, 70, 74, 76, 20, 21, 5, 23, 59, 53, 119, 100 } },
    { "PsyTrance Dark", { 19, 42, 63, 64, 69, 70, 74, 76, 20, 21, 79, 4, 53, 49, 121, 100 } },
    { "Tech House A", { 22, 36, 65, 66, 71, 68, 73, 76, 23, 19, 14, 11, 47, 45, 123, 100 } },
    { "Tech House B", { 22, 39, 65, 66, 71, 68, 73, 76, 23, 11, 79, 14, 62, 61, 125, 100 } },
    { "Minimal Tech", { 22, 43, 65, 66, 71, 68, 73, 76, 23, 3, 2, 5, 56, 58, 110, 100 } },
    { "Zuduvudav Hard", { 13, 28, 57, 49, 72, 68, 73, 76, 4, 10, 79, 14, 56, 60, 112, 100 } },
    { "Zuduvudav Layered", { 4, 40, 59, 53, 72, 68, 73, 76, 13, 7, 8, 16, 46, 52, 114, 100 } },
    { "Zuduvudav Tight", { 10, 41, 61, 57, 72, 68, 73, 76, 6, 18, 79, 13, 52, 62, 116, 100 } },
    { "Zuduvudav Pitched", { 16, 35, 46, 62, 72, 68, 73, 76, 14, 13, 6, 8, 59, 54, 118, 100 } },
    { "Zuduvudav Dark", { 7, 35, 48, 50, 72, 68, 73, 76, 9, 12, 79, 14, 51, 47, 120, 100 } },
    { "Zuduvudav Foley", { 13, 41, 58, 46, 72, 68, 73, 76, 17, 7, 6, 16, 57, 59, 122, 100 } },
    { "Zuduvudav Processed", { 4, 32, 52, 53, 72, 68, 73, 76, 11, 5, 79, 14, 46, 50, 124, 100 } },
    { "Zuduvudav Preshifted", { 10, 38, 61, 62, 72, 68, 73, 76, 4, 16, 7, 11, 60, 57, 109, 100 } },
    { "World Percussion A", { 90, 87, 46, 81, 94, 93, 74, 76, 82, 84, 83, 85, 95, 96, 91, 92 } },
    { "World Percussion B", { 89, 90, 58, 86, 72, 68, 73, 76, 96, 93, 87, 84, 92, 78, 107, 105 } },
    { "Indian Tabla", { 93, 96, 48, 95, 72, 68, 73, 76, 90, 91, 89, 94, 87, 78, 107, 97 } },
    { "Bongo Kit", { 81, 87, 61, 90, 72, 68, 73, 76, 89, 94, 82, 91, 93, 78, 107, 100 } },
    { "Middle Eastern", { 85, 93, 51, 82, 72, 68, 73, 76, 86, 94, 87, 83, 92, 78, 107, 103 } },
    { "Glitch Circuit", { 0, 41, 64, 59, 72, 68, 73, 76, 125, 114, 111, 118, 119, 116, 107, 106 } },
    { "Glitch Insects", { 12, 37, 54, 51, 72, 68, 73, 76, 117, 114, 113, 118, 110, 112, 107, 98 } },
    { "Glitch Tronik", { 0, 33, 44, 66, 72, 68, 73, 76, 114, 123, 125, 119, 112, 116, 107, 101 } },
    { "Glitch Warped", { 12, 29, 57, 58, 72, 68, 73, 76, 111, 124, 113, 110, 121, 115, 107, 104 } },
    { "Foley Kit A", { 97, 104, 47, 50, 72, 68, 73, 76, 105, 98, 101, 106, 99, 78, 112, 113 } },
    { "Foley Kit B", { 97, 107, 60, 64, 72, 68, 73, 76, 100, 98, 106, 105, 99, 78, 114, 117 } },
    { "Glass & Impact", { 97, 99, 50, 56, 72, 68, 73, 76, 107, 98, 102, 108, 100, 78, 116, 121 } },
    { "Foley Percussion", { 97, 102, 63, 47, 72, 68, 73, 76, 103, 98, 107, 99, 100, 78, 118, 125 } },
    { "Experimental", { 0, 29, 53, 62, 72, 68, 73, 76, 124, 114, 99, 100, 109, 104, 112, 123 } },
    { "Hybrid Electronic", { 12, 25, 66, 53, 72, 68, 73, 76, 6, 19, 79, 18, 44, 46, 122, 100 } },
    { "Organic Electronic", { 0, 41, 56, 45, 72, 68, 73, 76, 20, 10, 6, 9, 61, 64, 124, 100 } },
    { "Hybrid Dubstep", { 0, 26, 44, 45, 72, 68, 73, 75, 2, 3, 77, 1, 55, 60, 109, 100 } },
    { "Hybrid World", { 89, 96, 59, 88, 72, 68, 73, 76, 84, 93, 94, 95, 90, 78, 107, 98 } },
    { "Festival", { 12, 29, 49, 66, 72, 68, 73, 76, 13, 7, 79, 16, 63, 50, 113, 100 } },
    { "Cross-Genre Mix", { 0, 25, 62, 57, 72, 68, 73, 76, 3, 23, 4, 14, 56, 45, 115, 100 } },
    { "Cinematic Dark", { 12, 41, 52, 49, 72, 68, 73, 76, 16, 14, 79, 1, 51, 64, 117, 100 } },
    { "Cinematic Epic", { 0, 37, 65, 63, 72, 68, 73, 76, 6, 7, 14, 4, 44, 58, 119, 100 } },
    { "Lo-fi Beats", { 12, 33, 55, 56, 72, 68, 73, 76, 19, 21, 79, 10, 61, 53, 121, 100 } },
    { "Trap Kit", { 0, 29, 45, 48, 72, 68, 73, 76, 9, 13, 23, 18, 55, 51, 123, 100 } },
    { "Dark Trap", { 12, 25, 58, 62, 72, 68, 73, 76, 22, 3, 79, 21, 47, 45, 125, 100 } },
    { "DnB Roller", { 0, 41, 48, 54, 72, 68, 73, 76, 12, 19, 9, 8, 64, 63, 110, 100 } },
    { "DnB Neurofunk", { 12, 37, 61, 45, 72, 68, 73, 76, 1, 10, 79, 8, 57, 59, 112, 100 } },
    { "IDM", { 0, 33, 51, 60, 72, 68, 73, 76, 118, 123, 99, 97, 119, 108, 111, 120 } },
    { "Ambient Textures", { 12, 29, 64, 51, 72, 68, 73, 76, 120, 110, 99, 101, 109, 104, 122, 116 } },
    { "Percussion Only", { 89, 93, 54, 86, 72, 68, 73, 76, 88, 94, 82, 83, 77, 80, 107, 101 } },
    { "Starter Kit", { 4, 29, 48, 49, 69, 70, 73, 75, 7, 11, 17, 5, 79, 106, 102, 112 } },
    { "Essentials", { 0, 37, 57, 49, 72, 68, 73, 76, 21, 14, 16, 4, 47, 60, 122, 100 } },
    { "All FX", { 104, 121, 122, 110, 116, 120, 100, 105, 123, 124, 125, 101, 111, 114, 97, 98 } },
} };

namespace
{
// Keeps name, pointer and size for each sample in three arrays with the same index. The audio
// itself stays in the embedded data and is not copied.
struct ResourceTable
{
    ResourceTable()
    {
        // sampleName gives null past the end of its own list, and a std::string must not be built
        // from null. The sample count of this namespace must therefore not exceed the one in
        // DrumSynthesis.
        for (int i = 0; i < numSamples; ++i)
        {
            // Embedded names carry "_wav" in place of ".wav", as a resource name has to be a valid
            // identifier. Index 44, for example, becomes "dub_clap_01_wav".
            names[static_cast<size_t> (i)] = std::string (DrumSynthesis::sampleName (i)) + "_wav";
            int size = 0;
            // Looks the name up and fills in size. An unknown name gives null, which the next two
            // lines turn into the "missing" entry.
            const char* data = BinaryData::getNamedResource (names[static_cast<size_t> (i)].c_str(), size);
            // Pointer and size are checked against each other so that they agree: a sample has
            // both, or it has null and 0. A caller may test either one.
            ptrs[static_cast<size_t> (i)] = size > 0 ? data : nullptr;
            sizes[static_cast<size_t> (i)] = data != nullptr ? size : 0;
        }
    }

    // Owns the text behind the pointers that getResourceName hands out, so the strings must not
    // change once the table is built.
    std::array<std::string, numSamples> names;
    std::array<const char*, numSamples> ptrs {};
    std::array<int, numSamples> sizes {};
};

// Filled once, on first use, from whichever thread gets there first.
const ResourceTable& table()
{
    // The language lets one thread build a local static while others wait. The first call thus
    // pays for all 126 lookups and the string allocations, and later calls just return the
    // reference.
    static const ResourceTable t;
    return t;
}

// Both ends are tested on the signed value, before the accessors cast it to an unsigned position.
// The negative index of an empty pad fails here and comes back as null or 0.
bool inRange (int i) noexcept { return i >= 0 && i < numSamples; }
} // namespace

// The pointer stays valid until the program shuts down, because the table is static and its
// strings stay put.
const char* getResourceName (int sampleIndex) noexcept
{
    return inRange (sampleIndex) ? table().names[static_cast<size_t> (sampleIndex)].c_str() : nullptr;
}

// Points into the embedded resource, so the caller must not free it. It is the whole file
// including its header, not bare sample values.
const char* getSampleData (int sampleIndex) noexcept
{
    return inRange (sampleIndex) ? table().ptrs[static_cast<size_t> (sampleIndex)] : nullptr;
}

// Counts bytes of the embedded file, not audio frames.
int getSampleSize (int sampleIndex) noexcept
{
    return inRange (sampleIndex) ? table().sizes[static_cast<size_t> (sampleIndex)] : 0;
}
} // namespace DrumKitDefs
