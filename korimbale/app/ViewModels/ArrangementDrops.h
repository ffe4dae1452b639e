#pragma once

#include "../Services/SavedStructureStore.h"
#include "EditViewModel.h"

#include <string_view>

namespace korimbale
{

/** What the arrangement does with a saved song structure dropped on it. */
namespace ArrangementDrops
{
/** Takes the payload of a dropped structure ({"structureId": ...}) and
    answers whether it is one. On the next turn of the queue the session's
    section markers are replaced by the structure's sections (each at its
    own times, named after its label); a structure gone from the store by
    then, or an engine that cannot be reached, changes nothing. */
bool dropStructure (std::string_view payload, EditViewModel& edit, SavedStructureStore& store = SavedStructureStore::shared(),
                    Scheduler& scheduler = Scheduler::shared());
} // namespace ArrangementDrops

} // namespace korimbale
