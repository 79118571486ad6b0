#pragma once
// The text mesh family ("QueltEngine.TextMesh::...", 24 names). Main thread, when the managed
// runtime starts.

void RegisterTextMeshBindings();
