#pragma once
// The link family ("QueltEngine.AI.OffMeshLinkData::GetOffMeshLinkInternal", then
// "QueltEngine.AI.OffMeshLink::...", 19 names). Main thread, when the managed runtime starts.

void RegisterOffMeshLinkBindings();
