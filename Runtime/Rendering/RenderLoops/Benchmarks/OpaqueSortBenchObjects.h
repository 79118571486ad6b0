#pragma once
// The opaque objects the sort benchmarks order: one node each, from 16 materials, 3 queues, 8
// lightmaps and distances over 0.5 to 400 units, a tenth statically batched (one of 4 meshes, one
// of 32 sub-meshes), the same for a seed.
#include <cstdint>
#include <random>
#include <vector>

#include "Runtime/GfxDevice/RenderNodes/RenderNode.h"
#include "Runtime/Rendering/RenderLoops/RenderObjectData.h"

inline void MakeOpaqueSortBenchObjects(uint32_t count, uint32_t seed, std::vector<RenderObjectData>& objects,
    std::vector<RenderNode>& nodes)
{
    std::mt19937 random(seed);
    objects.resize(count);
    nodes.resize(count);
    for (uint32_t i = 0; i < count; ++i)
    {
        RenderObjectData& object = objects[i];
        object.nodeIndex = i;
        object.renderQueue = int16_t(random() % 8 == 0 ? 2450 : random() % 16 == 0 ? 1000 : 2000);
        object.materialKey = uint32_t(1 + random() % 16) << 20;
        const float distance = std::uniform_real_distribution<float>(0.5f, 400.0f)(random);
        object.sortDistance = -distance * distance;
        RenderNode& node = nodes[i];
        node.m_RendererData.m_LightmapIndex[0] = uint16_t(random() % 8);
        if (random() % 10 == 0)
        {
            node.m_RendererData.m_StaticBatchSubMeshCount = 1;
            node.m_RendererData.m_StaticBatchFirstSubMesh = uint16_t(random() % 32);
            node.m_MeshBatchID = 1 + random() % 4;
        }
    }
}
