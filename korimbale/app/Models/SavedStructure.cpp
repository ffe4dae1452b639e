/*
 * Writes saved song structures and their drag payloads as JSON and reads them back. Decoding runs
 * inside json::decodeWith, so a failure raised while reading comes out as a failed result and not
 * as a half-filled value. Structure ids and drag payload ids pass through the same UUID check, and
 * a structure hands each of its sections to the section's own decoder.
 */
#include "SavedStructure.h"

#include "../Utils/NumberText.h"
#include "../Utils/Uuid.h"

namespace korimbale
{
namespace
{
// Returns the canonical text, not the text as read, because ids are compared as plain strings.
// Nothing is returned after json::fail, so that call has to leave by throwing.
std::string decodeUuid (const json::ObjectReader& r, const char* key)
{
    const auto text = r.string (key);
    if (auto canonical = canonicalUuidText (text))
        return *canonical;
    json::fail (json::DecodeError::Kind::dataCorrupted, key, "Attempted to decode UUID from invalid UUID string.");
}
} // namespace

SavedStructureSection::SavedStructureSection (std::string label_, double startTime_, double endTime_)
    : label (std::move (label_)),
      startTime (startTime_),
      endTime (endTime_)
{
}

std::string SavedStructureSection::identity() const
{
    // The end time takes no part: two sections labelled Chorus that both start at 32 share one
    // identity, whatever their ends.
    return label + "-" + shortestText (startTime);
}

json::OrderedJson SavedStructureSection::toJson() const
{
    json::OrderedJson out;
    out["label"] = label;
    out["startTime"] = startTime;
    out["endTime"] = endTime;
    return out;
}

json::Decoded<SavedStructureSection> SavedStructureSection::fromJson (const json::Json& value)
{
    return json::decodeWith<SavedStructureSection> ([&] {
        const json::ObjectReader r (value);
        // Label and start are read in statements of their own, because C++ leaves the evaluation
        // order of arguments open. With several bad keys the error names the first of label,
        // startTime and endTime.
        auto label = r.string ("label");
        const auto start = r.number ("startTime");
        return SavedStructureSection (std::move (label), start, r.number ("endTime"));
    });
}

SavedStructure::SavedStructure (std::string id_, std::string name_, std::vector<SavedStructureSection> sections_, Date createdAt_)
    : id (std::move (id_)),
      name (std::move (name_)),
      sections (std::move (sections_)),
      createdAt (createdAt_)
{
}

SavedStructure SavedStructure::create (std::string name, std::vector<SavedStructureSection> sections, Date createdAt)
{
    return SavedStructure (newUuidText(), std::move (name), std::move (sections), createdAt);
}

json::OrderedJson SavedStructure::toJson() const
{
    json::OrderedJson out;
    out["id"] = id;
    out["name"] = name;
    // Made an array from the start, so that a structure without sections writes [] and not null,
    // which fromJson refuses.
    auto list = json::OrderedJson::array();
    for (const auto& s : sections)
        list.push_back (s.toJson());
    out["sections"] = std::move (list);
    out["createdAt"] = createdAt.secondsSinceReferenceDate;
    return out;
}

json::Decoded<SavedStructure> SavedStructure::fromJson (const json::Json& value)
{
    return json::decodeWith<SavedStructure> ([&] {
        const json::ObjectReader r (value);
        auto id = decodeUuid (r, "id");
        auto name = r.string ("name");
        const auto& list = r.required ("sections");
        if (! list.is_array())
            json::fail (json::DecodeError::Kind::typeMismatch, "sections", "Expected to decode an array but found " + std::string (list.type_name()) + " instead.");
        std::vector<SavedStructureSection> sections;
        for (const auto& element : list)
        {
            auto section = SavedStructureSection::fromJson (element);
            // The section's error knows only its own key, so the path is put in front: a bad label
            // is reported as sections.label, without the section's index.
            if (! section)
                throw json::DecodeFailure (json::DecodeError { section.error().kind, "sections." + section.error().key, section.error().description });
            sections.push_back (std::move (section).value());
        }
        return SavedStructure (std::move (id), std::move (name), std::move (sections), Date { r.number ("createdAt") });
    });
}

StructureDragItem::StructureDragItem (std::string id) : structureId (std::move (id)) {}

std::string StructureDragItem::encode() const
{
    json::OrderedJson out;
    out["structureId"] = structureId;
    return json::write (out);
}

std::optional<StructureDragItem> StructureDragItem::decode (std::string_view payload)
{
    const auto parsed = json::parse (payload);
    if (! parsed.has_value())
        return std::nullopt;
    // The id comes back in canonical form, so an item encoded with another spelling of the same
    // UUID does not equal the decoded one.
    auto item = json::decodeWith<StructureDragItem> ([&] {
        const json::ObjectReader r (*parsed);
        return StructureDragItem (decodeUuid (r, "structureId"));
    });
    return item.toOptional();
}

} // namespace korimbale
