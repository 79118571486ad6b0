#pragma once
// A system's albedo and emission rendered again through its renderers' Meta pass and rebuilt into
// the kit's albedo and emissive buffers: every renderer of the system (from the scene mapping) is
// drawn at twice the system's size and reduced, with one dilation pass limited to the system's
// charts, to the system's size; a terrain chunk draws only its part of the terrain. Without
// real-time emission wanted, the emission is black. The caller then queues the system for the
// hand-over to the solver (ApplyAlbedo). Main thread, with the main thread's device.
#include <cstdint>

#include "Runtime/GI/Kit/GeoGuid.h"
#include "Runtime/Memory/Containers/DynamicArray.h"

class EnlightenRuntimeManager;
class EnlightenSceneMapping;
struct GIRendererRecord;

/// True when both buffers were rebuilt. False when the system's data or buffers are missing, the
/// render failed (no usable device) or the kit refused the images; the buffers are then as they
/// were, except that a refused emission leaves the new albedo in place.
bool RenderSystemAlbedoAndEmission(EnlightenRuntimeManager& manager, const Geo::GeoGuid& system,
    const EnlightenSceneMapping& mapping, bool renderEmission);

/// The Meta-pass records of the system's renderers in mapping order: each renderer's scale-offset
/// inside the system and, for a chunk of a terrain, the chunk's part of the terrain (the terrain's
/// chunk scale-offset asked of the terrain module). A system the mapping does not list has none.
void BuildGIRendererRecords(const EnlightenSceneMapping& mapping, const Geo::GeoGuid& system,
    dynamic_array<GIRendererRecord>& records);
