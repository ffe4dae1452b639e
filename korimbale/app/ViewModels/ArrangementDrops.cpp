#include "ArrangementDrops.h"

namespace korimbale::ArrangementDrops
{

bool dropStructure (std::string_view payload, EditViewModel& edit, SavedStructureStore& store, Scheduler& scheduler)
{
    const auto item = StructureDragItem::decode (payload);
    if (! item)
        return false;
    scheduler.post ([weakEdit = edit.weakReference(), &store, id = item->structureId] {
        auto* e = weakEdit.get();
        if (e == nullptr)
            return;
        const auto* found = store.find (id);
        if (found == nullptr)
            return;
        const auto structure = *found;
        // Each marker command reads the markers back at once, so the marker
        // row follows the engine even where one removal is refused.
        for (const auto& marker : std::vector<SectionMarker> (e->sectionMarkers.get()))
            (void) e->removeSectionMarker (marker.id);
        for (const auto& section : structure.sections)
            (void) e->addSectionMarker (section.label, section.startTime, section.endTime - section.startTime);
    });
    return true;
}

} // namespace korimbale::ArrangementDrops
