// dravo_samplegen <output-folder>: writes "<name>.wav" for every drum sample.
#include "samples/DrumSynthesis.h"

#include <cstdio>
#include <filesystem>
#include <fstream>

// Synthesizes and encodes the samples one at a time and stops at the first file that fails,
// leaving those already finished in place; it returns 2 for wrong arguments, 1 for a failed write
// or rename.
int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf (stderr, "usage: dravo_samplegen <output-folder>\n");
        return 2;
    }

    const std::filesystem::path folder (argv[1]);
    std::error_code ec;
    // An error here does not end the run by itself: without a usable folder, the first temporary
    // file fails to open and the stream check below returns 1.
    std::filesystem::create_directories (folder, ec);

    for (int i = 0; i < DrumSynthesis::numSamples; ++i)
    {
        const std::string name = DrumSynthesis::sampleName (i);
        const auto bytes = DrumSynthesis::encodeWav24 (DrumSynthesis::synthesize (name));

        // Write beside, then rename, so a build never embeds a half-written file.
        const auto target = folder / (name + ".wav");
        const auto temp = folder / (name + ".wav.tmp");
        {
            // The enclosing block closes the stream, flushing its buffer, before the rename; trunc
            // discards a temporary file left by an interrupted run.
            std::ofstream out (temp, std::ios::binary | std::ios::trunc);
            out.write (reinterpret_cast<const char*> (bytes.data()), static_cast<std::streamsize> (bytes.size()));
            if (! out)
            {
                std::fprintf (stderr, "dravo_samplegen: cannot write %s\n", temp.string().c_str());
                return 1;
            }
        }
        std::filesystem::rename (temp, target, ec);
        if (ec)
        {
            std::fprintf (stderr, "dravo_samplegen: cannot write %s\n", target.string().c_str());
            return 1;
        }
    }
    return 0;
}
