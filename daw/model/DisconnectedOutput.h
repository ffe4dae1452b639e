#pragma once
// A track's output can also go nowhere: not to the master, a folder or
// another track. Its own chain still runs (its meter moves), but nothing of
// it is heard or rendered. Stored as "disconnected" on the track's OUTPUT
// element, so a file without it reads as before. Every routing of
// TrackOutput (default device, device, track) connects the track again, and
// TrackOutput::outputsToDefaultDevice() is false while it is disconnected.
// Message thread, through the Edit's undo manager.

namespace daw
{
class Track;

bool isOutputDisconnected (const Track&);
void disconnectOutput (Track&);
} // namespace daw
