// The edit engine's own load: Edit XML text into daw::createEditFromXml, and
// the same bytes into daw::createEditFromUtf8.

#include "EngineTargets.h"
#include "Invariants.h"

#include "daw/engine/Engine.h"
#include "daw/model/EditText.h"
#include "daw/model/PackedEvents.h"
#include "daw/model/XmlReader.h"
#include "daw/model/Utf8Text.h"

#include <string_view>

namespace korimbale::fuzz
{

namespace
{
/** The bytes as text, each byte of a malformed UTF-8 sequence read as U+FFFD:
    a juce::String must never be made from malformed UTF-8 (JUCE's decoder
    reads past the end of a cut sequence), and making one is the caller's
    part, not the edit engine's. */
juce::String textOf (const std::uint8_t* data, std::size_t size)
{
    juce::MemoryOutputStream out;
    for (std::size_t i = 0; i < size;)
    {
        const auto b = data[i];
        const int length = b < 0x80 ? 1 : (b >= 0xc2 && b <= 0xdf) ? 2
                                      : (b >= 0xe0 && b <= 0xef)   ? 3
                                      : (b >= 0xf0 && b <= 0xf4)   ? 4
                                                                   : 0;
        bool ok = length > 0 && i + (std::size_t) length <= size;
        juce::uint32 c = length == 1 ? b : length == 2 ? (b & 0x1fu)
                                       : length == 3   ? (b & 0x0fu)
                                                       : (b & 0x07u);
        for (int k = 1; ok && k < length; ++k)
        {
            ok = (data[i + (std::size_t) k] & 0xc0) == 0x80;
            c = (c << 6) | (data[i + (std::size_t) k] & 0x3fu);
        }
        const juce::uint32 least[] = { 0, 0, 0x80, 0x800, 0x10000 };
        ok = ok && c >= least[length] && c <= 0x10ffff && ! (c >= 0xd800 && c <= 0xdfff);
        if (ok && c != 0)
            out.write (data + i, (size_t) length);
        else if (! ok)
            out << juce::String::charToString ((juce::juce_wchar) 0xfffd);
        i += ok ? (std::size_t) length : 1;
    }
    return out.toUTF8();
}
} // namespace

Result runEditXml (const std::uint8_t* data, std::size_t size)
{
    // An Edit that is open while others load: no load may touch it.
    static daw::Engine engine ("EditXmlFuzz");
    static const auto current = std::make_unique<daw::Edit> (daw::Edit::Options { engine, daw::createEmptyEdit (engine), {} });
    const auto before = current->toXmlString();

    juce::String error;
    auto edit = daw::createEditFromXml (engine, textOf (data, size), error);

    Result r;
    r.accepted = edit != nullptr;
    if (current->toXmlString() != before)
        r.violation = "a load changed another Edit";
    else if (! r.accepted && error.isEmpty())
        r.violation = "refused without a reason";
    else if (r.accepted)
    {
        r.violation = timesOutsideSessionLimits (*edit);
        if (r.violation.empty())
            r.violation = saveAndLoadProblem (engine, *edit);
    }

    // Notes kept packed (as an Edit's load keeps them) read as the same tree,
    // or are refused for the same reason, as notes read as elements.
    if (r.violation.empty())
    {
        const auto text = textOf (data, size);
        juce::String plainError, packedError;
        const auto plain = daw::readXmlAsValueTree (text, plainError);
        const auto packed = daw::readXmlAsValueTree (text, packedError, {}, daw::NoteLists::keptPacked);
        if (plain.isValid() != packed.isValid() || plainError != packedError)
            r.violation = "kept packed, the notes were read otherwise: " + packedError.toStdString();
        else if (plain.isValid())
        {
            const auto written = daw::createXmlOf (packed);
            auto expanded = packed.createCopy();
            daw::expandAllPackedEvents (expanded);
            if (written == nullptr || written->toString() != plain.toXmlString())
                r.violation = "kept packed, the notes were written otherwise";
            else if (! expanded.isEquivalentTo (plain))
                r.violation = "kept packed, the notes became other elements";
        }
    }

    // Read from the bytes themselves (as the engine reads a caller's
    // session), the answer is the same: refused when they are no UTF-8,
    // else the same Edit or the same refusal.
    const std::string_view bytes (reinterpret_cast<const char*> (data), size);
    if (r.violation.empty() && bytes.find ('\0') == std::string_view::npos)
    {
        juce::String bytesError;
        auto fromBytes = daw::createEditFromUtf8 (engine, bytes, bytesError);
        if (! daw::isWellFormedUtf8 (bytes))
        {
            if (fromBytes != nullptr)
                r.violation = "bytes that are no UTF-8 were read";
        }
        else if ((fromBytes != nullptr) != r.accepted)
            r.violation = std::string ("read from its bytes, the text was ") + (r.accepted ? "refused: " : "accepted: ")
                          + bytesError.toStdString();
        else if (fromBytes != nullptr && fromBytes->toXmlString() != edit->toXmlString())
            r.violation = "read from its bytes, the text made another Edit";
        else if (fromBytes == nullptr && bytesError != error)
            r.violation = "read from its bytes, the text was refused for another reason: " + bytesError.toStdString();
    }
    return r;
}

} // namespace korimbale::fuzz
