#pragma once
// The active render pipeline's default materials, which the built-in materials defer to: each kind
// is a parameterless managed method of the pipeline asset. Main thread.
#include <cstdint>

class Material;

/// The active pipeline's default material of `kind` (0 standard, 1 particle, 2 line, 3 terrain,
/// 4 UI, 5 UI overdraw, 6 UI with split alpha, 7 2D); null for any other kind, without a pipeline,
/// or when the pipeline has none.
Material* GetDefaultMaterialFromRenderPipeline(int32_t kind);
