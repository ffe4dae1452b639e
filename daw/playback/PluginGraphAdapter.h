#pragma once
// Runs the Edit's plug-in objects (instruments, effects, volume and pan,
// level meters) as steps of a render graph.
namespace daw
{

class Edit;
struct GraphBuildOptions;

// Message thread: makes the graph take each PLUGIN element's object from the
// Edit's plug-in cache (nothing happens without a plug-in manager).
void useEditPlugins (Edit&, GraphBuildOptions&);

} // namespace daw
