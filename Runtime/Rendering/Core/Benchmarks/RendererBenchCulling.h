#pragma once
// Benchmark support for the culling benchmarks: the renderer their nodes point at (node culling
// reads only the nodes' bounds and never calls it) and the culling of one list of those nodes.
#include <cstdint>
#include <vector>

#include "Runtime/Math/Geometry/AABB.h"
#include "Runtime/Math/Geometry/Plane.h"
#include "Runtime/Rendering/Core/RendererInterface.h"
#include "Runtime/Rendering/Culling/CullResults.h"
#include "Runtime/Rendering/Culling/CullingNode.h"
#include "Runtime/Rendering/Culling/SceneCulling.h"

/// A culling target and nothing else: one layer 0 renderer without materials.
class RendererBenchCullTarget : public RendererInterface
{
public:
    RendererBenchCullTarget() : RendererInterface(1) {}
    int32_t GetLayer() const override { return 0; }
    int32_t GetMaterialCount() const override { return 0; }
    int32_t GetMaterialID(int32_t) const override { return 0; }
};

/// Culling parameters of every layer by the six `planes` over node list `list` alone, no LOD data
/// and no filter, writing into `results`' output. The output is not yet allocated: a caller sets
/// what else it culls by first.
inline void SetRendererBenchCulling(CullResults& results, const Plane planes[6], int32_t list, std::vector<AABB>& bounds,
    std::vector<CullingNode>& nodes)
{
    CullingParameters& parameters = results.m_Parameters;
    InitCullingParameters(parameters, LODParameters{}, 0xFFFFFFFFu, planes, 6);
    for (SceneNodeList& each : parameters.m_SceneNodeLists)
        each = SceneNodeList();
    parameters.m_SceneNodeLists[list] = {bounds.data(), nodes.data(), nodes.size()};
    parameters.m_Output = &results.m_Output;
    parameters.m_LODDataArrays = nullptr;
    parameters.m_LODDataArrayCount = 0;
    parameters.m_NodeFilter = nullptr;
}
