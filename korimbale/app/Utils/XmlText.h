#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace korimbale
{

/** Decodes the XML escapes of an attribute's raw text in one pass: decimal
    references ("&#233;") that name a valid Unicode scalar, and the five named
    ones. Text a replacement produced is never decoded again ("&amp;lt;" gives
    "&lt;"); hexadecimal references and other entities stay as written. */
std::string decodeXmlEntities (std::string_view raw);

/** Escapes a text for an attribute value: "&", "<", ">" and the double quote,
    and the single quote too when the value is in single quotes. */
std::string escapeXmlAttribute (std::string_view text, char quote = '"');

/** One attribute value found in a start tag: the raw text between its quotes. */
struct XmlAttributeValue
{
    std::string_view element;
    std::size_t valueBegin;
    std::size_t valueEnd;
    char quote;
};

/** Every attribute named exactly `attribute` in the start tags of the text, in
    document order, found by one linear scan: comments, CDATA sections,
    processing instructions, declarations and the text between tags are passed
    over, so a name inside them, or one that merely ends in the name
    ("resource"), is never taken. A malformed tag is passed over. */
std::vector<XmlAttributeValue> findXmlAttributes (std::string_view xml, std::string_view attribute);

} // namespace korimbale
