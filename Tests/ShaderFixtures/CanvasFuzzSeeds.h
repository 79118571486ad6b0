#pragma once
// The canvas batch target's seeds: canvases of quads of one and of several materials, a mesh of
// many sub-meshes, a nested-canvas placeholder between renderers, clipped and culled renderers,
// overlay and world space, extra vertex channels, half and zero canvas alpha, and a mesh whose
// indices and ranges run past its vertices. Each seed is laid out as Fuzz/CanvasBatchFuzzer.cpp
// reads it.
#include <string>

/// Writes the seeds into `folder`; false with `error` set when a file cannot be written.
bool WriteCanvasFuzzSeeds(const std::string& folder, std::string& error);
