#pragma once
// Benchmark support: the renderer the culling benchmarks' nodes point at. Node culling reads only
// the nodes' bounds and never calls it.
#include <cstdint>

#include "Runtime/Rendering/Core/RendererInterface.h"

/// A culling target and nothing else: one layer 0 renderer without materials.
class RendererBenchCullTarget : public RendererInterface
{
public:
    RendererBenchCullTarget() : RendererInterface(1) {}
    int32_t GetLayer() const override { return 0; }
    int32_t GetMaterialCount() const override { return 0; }
    int32_t GetMaterialID(int32_t) const override { return 0; }
};
