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
        auto engineNow = [e] { return e->engineManager != nullptr ? e->engineManager->getEngineInstance() : nullptr; };
        // Each change is read back at once, so the marker row follows the
        // engine even where one removal is refused.
        for (const auto& marker : std::vector<SectionMarker> (e->sectionMarkers.get()))
            if (auto bridge = engineNow(); bridge != nullptr && bridge->removeMarker (marker.id))
            {
                e->lastMarkersData.reset();
                e->refreshSectionMarkers();
            }
        for (const auto& section : structure.sections)
            if (auto bridge = engineNow())
            {
                (void) bridge->addMarker (section.label, section.startTime, section.endTime - section.startTime);
                e->lastMarkersData.reset();
                e->refreshSectionMarkers();
            }
    });
    return true;
}

} // namespace korimbale::ArrangementDrops
