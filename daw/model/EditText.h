#pragma once
// Edit XML read from UTF-8 bytes that are not yet a juce::String: a session
// of a hundred megabytes need not be copied into one (and checked again)
// before it is read.
#include "daw/model/Edit.h"

#include <string_view>

namespace daw
{
/** As createEditFromXml, from bytes; bytes that are not well-formed UTF-8
    are refused. */
std::unique_ptr<Edit> createEditFromUtf8 (EngineContext&, std::string_view xmlText, juce::String& error,
                                          Edit::EditRole = Edit::EditRole::forEditing);

/** As parseEditXml, from bytes; bytes that are not well-formed UTF-8 are
    refused. */
juce::ValueTree parseEditUtf8 (std::string_view xmlText, juce::String& error);
} // namespace daw
