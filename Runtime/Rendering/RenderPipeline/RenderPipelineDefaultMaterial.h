#pragma once
// The active render pipeline's default materials, which the built-in materials defer to. The player
// runs no scriptable render pipeline yet, so there is never one. Main thread.
#include <cstdint>

class Material;

/// The active pipeline's default material of `kind` (materials ask for 0); null without a pipeline
/// or when the pipeline has none.
Material* GetDefaultMaterialFromRenderPipeline(int32_t kind);
