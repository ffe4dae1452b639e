#pragma once

// A server's own words as this program passes them on. An error's detail or
// a refused request's body is whatever the server chose to send, up to the
// whole size an answer may have: shown as it came, one message of 64 MB
// filled the conversation and the memory. Every such text goes through here
// before it reaches the conversation, the agent or a log.
#include "Json.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace korimbale
{

/** The most characters of a server's own text that are passed on: more
    than any message written for a person needs. */
inline constexpr std::size_t maximumServerTextCharacters = 300;

/** How deep the JSON of an error body may nest, and how many values it may
    hold, as it is read: an error is a message or a short list in an object
    or two, never a document. */
inline constexpr int maximumErrorBodyDepth = 16;
inline constexpr std::size_t maximumErrorBodyValues = 1024;

/** The JSON of an error body read within those bounds; none when it is no
    JSON or goes past them (the caller then has no error object). */
std::optional<json::Json> errorBodyDocument (std::string_view body);

/** The text as it may be shown and logged: its first `maximumCharacters`
    characters (whole code points: a character is never cut in two), any
    byte that is no part of well-formed UTF-8 replaced by U+FFFD, and when
    anything was left out, "… (cut from N bytes)" after it, N the length
    of the whole text. */
std::string boundedServerText (std::string_view text, std::size_t maximumCharacters = maximumServerTextCharacters);

} // namespace korimbale
