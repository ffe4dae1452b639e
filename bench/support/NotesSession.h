#pragma once
// The session of notes the load benchmarks read: 400 tracks x 50 MIDI clips x
// 100 notes (two million notes, 119 MB of XML), written as our writer writes
// it, around the XML of an empty Edit of the given engine.
#include "daw/engine/Engine.h"
#include "daw/model/Edit.h"

#include <cstdlib>

namespace bench
{
inline juce::String notesSessionXml (daw::Engine& engine)
{
    daw::Edit edit (daw::Edit::Options { engine, daw::createEmptyEdit (engine), {} });
    auto text = edit.toXmlString();
    juce::MemoryOutputStream tracks;
    int id = 100000;
    for (int t = 0; t < 400; ++t)
    {
        tracks << "  <TRACK id=\"" << id++ << "\" name=\"Track " << t + 1 << "\" tags=\"midi\">\n";
        for (int c = 0; c < 50; ++c)
        {
            tracks << "    <MIDICLIP id=\"" << id++ << "\" name=\"MIDI Clip\" start=\"" << c * 4 << "\" length=\"4\" offset=\"0\" sync=\"0\">\n"
                   << "      <SEQUENCE>\n";
            for (int n = 0; n < 100; ++n)
                tracks << "        <NOTE p=\"" << 36 + n % 48 << "\" b=\"" << n * 0.0625 << "\" l=\"0.0625\" v=\"100\" c=\"0\"/>\n";
            tracks << "      </SEQUENCE>\n    </MIDICLIP>\n";
        }
        tracks << "  </TRACK>\n";
    }
    return text.replace ("</EDIT>", tracks.toString() + "</EDIT>");
}

/** The machine's load over the last minute: the figures mean little on a
    machine busy with other work, so they say how busy it was. */
inline double loadAverage()
{
    double load[1] = { -1.0 };
    return getloadavg (load, 1) == 1 ? load[0] : -1.0;
}
} // namespace bench
