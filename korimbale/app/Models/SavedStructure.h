#pragma once

#include "../Utils/Json.h"
#include "Date.h"

#include <string>
#include <vector>

namespace korimbale
{

/** One section of a saved song structure, in seconds. */
struct SavedStructureSection
{
    SavedStructureSection (std::string label, double startTime, double endTime);

    std::string label;
    double startTime;
    double endTime;

    /** The list identity: label, "-", and the start in its shortest decimal
        with at least one digit after the point ("Chorus-32.0"). */
    std::string identity() const;

    bool operator== (const SavedStructureSection&) const = default;

    json::OrderedJson toJson() const;
    static json::Decoded<SavedStructureSection> fromJson (const json::Json& value);
};

/** A named song structure kept to be laid onto another session. `id` is the
    upper-case UUID text; `createdAt` is stored as seconds since 2001. Every
    key is required. */
struct SavedStructure
{
    SavedStructure (std::string id, std::string name, std::vector<SavedStructureSection> sections, Date createdAt);

    /** A new structure: a fresh id, created now. */
    static SavedStructure create (std::string name, std::vector<SavedStructureSection> sections, Date createdAt);

    std::string id;
    std::string name;
    std::vector<SavedStructureSection> sections;
    Date createdAt;

    bool operator== (const SavedStructure&) const = default;

    json::OrderedJson toJson() const;
    static json::Decoded<SavedStructure> fromJson (const json::Json& value);
};

/** The drag payload of a saved structure: {"structureId": "<UUID>"} under
    the drag type below. Equal when the ids are equal. */
struct StructureDragItem
{
    static constexpr const char* dragType = "com.korimbale.structure-drag-item";

    explicit StructureDragItem (std::string structureId);

    std::string structureId;

    bool operator== (const StructureDragItem&) const = default;

    std::string encode() const;
    /** None when the payload does not decode (the drop then does nothing). */
    static std::optional<StructureDragItem> decode (std::string_view payload);
};

} // namespace korimbale
