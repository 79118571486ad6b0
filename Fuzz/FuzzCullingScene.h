#pragma once
// The fixed scene the culling fuzz targets cull against: 64 nodes in an 8 x 8 grid around the
// origin (x and z from -21 to 21, 6 apart), on every layer, some removed, casting no shadow,
// shadows only or in another scene, split between the static (16) and the dynamic list; and the
// culling results' parameters over it as a view without occlusion, LOD groups or filters.
#include <cstdint>
#include <vector>

#include "Runtime/Math/Geometry/AABB.h"
#include "Runtime/Rendering/Core/RendererInterface.h"
#include "Runtime/Rendering/Culling/CullResults.h"
#include "Runtime/Rendering/Culling/CullingNode.h"

constexpr int kFuzzCullingNodeCount = 64;

// An intermediate renderer as culling sees it: nothing is sent to it and nothing flattens it.
class FuzzCullingRenderer : public RendererInterface
{
public:
    FuzzCullingRenderer() : RendererInterface(11) {}
    int32_t GetLayer() const override { return 0; }
    int32_t GetMaterialCount() const override { return 0; }
    int32_t GetMaterialID(int32_t) const override { return 0; }
};

struct FuzzCullingScene
{
    FuzzCullingRenderer renderer;
    std::vector<CullingNode> nodes[2];
    std::vector<AABB> bounds[2];

    FuzzCullingScene()
    {
        for (int i = 0; i < kFuzzCullingNodeCount; ++i)
        {
            CullingNode node(&renderer, i % 32);
            node.SetPendingRemoval(i % 11 == 5);
            node.SetShadowCastingMode(i % 13 == 7 ? 3u : i % 5 == 2 ? 0u : 1u);
            if (i % 9 == 4)
                node.m_SceneMask = 0x1ull;
            nodes[i < 16 ? 0 : 1].push_back(node);
            const float x = static_cast<float>(i % 8) * 6.0f - 21.0f;
            const float z = static_cast<float>(i / 8) * 6.0f - 21.0f;
            bounds[i < 16 ? 0 : 1].push_back(AABB(Vector3f(x, 0.0f, z), Vector3f(1.0f, 1.0f, 1.0f)));
        }
    }

    /// Points `results`' parameters (whose view part the caller sets) at the scene, asks for light
    /// culling, and sizes the output lists.
    void FillParameters(CullResults& results) const
    {
        CullingParameters& parameters = results.m_Parameters;
        for (SceneNodeList& list : parameters.m_SceneNodeLists)
            list = SceneNodeList();
        for (int list = 0; list < 2; ++list)
            parameters.m_SceneNodeLists[list] = {bounds[list].data(), nodes[list].data(), nodes[list].size()};
        parameters.m_Output = &results.m_Output;
        parameters.m_OcclusionData = nullptr;
        parameters.m_PortalState = nullptr;
        parameters.m_OcclusionQuery = nullptr;
        parameters.m_LODDataArrays = nullptr;
        parameters.m_LODDataArrayCount = 0;
        parameters.m_CullLights = 1;
        parameters.m_NodeFilter = nullptr;
        results.AllocateCullingOutput(parameters.m_SceneNodeLists);
    }
};
