/*
 * Builds the canvas data by hand, with no Canvas component or transform behind it, so the batching
 * code can be run and timed alone. The constructor makes one shared quad, then adds entries that
 * each take a reference to it and add to the list's vertex and index totals. The destructor undoes
 * this in order: entries first, then the fixture's own quad reference, then the materials. The
 * device class gives geometry writes real memory to land in.
 */
#pragma once
// The benchmarks' canvas: 10,000 renderers of one quad each (4 vertices) in a 100 x 100 grid that
// does not overlap, of two materials, on a device whose buffer writes land in memory.
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "Runtime/GfxDevice/Geometry/GfxBuffer.h"
#include "Runtime/GfxDevice/Null/NullGfxDevice.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Rendering/Materials/Material.h"
#include "Runtime/Rendering/Meshes/MeshGeometry.h"
#include "Runtime/Rendering/Meshes/VertexFormat.h"
#include "Runtime/UI/Batching/CanvasRenderEntry.h"

/// A null device that maps every buffer to memory of its own.
class MemoryBufferGfxDevice : public NullGfxDevice
{
public:
    void* BeginBufferWrite(GfxBuffer*, size_t offset, size_t size) override
    {
        // The block only grows, so once the largest write has been asked for, later frames do not
        // allocate here.
        if (m_Memory.size() < offset + size)
            m_Memory.resize(offset + size);
        return m_Memory.data() + offset;
    }

private:
    std::vector<uint8_t> m_Memory;
};

class BenchCanvas
{
public:
    // Must be even: the material index is i / (kRenderers / 2), so with 10001 the last entry would
    // give 10000 / 5000 = 2, past the two materials.
    static constexpr int kRenderers = 10000;

    BenchCanvas()
    {
        for (int i = 0; i < 2; ++i)
            m_Materials.push_back(static_cast<Material*>(CreateObjectOfType(Material::GetClassTypeRecord())));
        // The reference from Create stays with the fixture and is released in the destructor.
        m_Quad = SharedMeshGeometry::Create(kMemGeometry);
        // Channel 0 takes three floats of position and channel 3 two floats of texture coordinate.
        // Both sit in stream 0, so they interleave, and the stride read from channel 0 serves for
        // both.
        const uint32_t mask = VertexChannelBit(0) | VertexChannelBit(3);
        const uint32_t streams[kMaxVertexStreams] = {mask, 0, 0, 0};
        m_Quad->m_VertexData.Resize(4, mask, 0, streams, kDefaultChannelFormats);
        const float corners[4][2] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
        const uint32_t stride = m_Quad->m_VertexData.GetChannelStride(0);
        for (uint32_t v = 0; v < 4; ++v)
        {
            const float position[3] = {corners[v][0], corners[v][1], 0.0f};
            std::memcpy(m_Quad->m_VertexData.GetChannelDataPtr(0) + v * stride, position, sizeof(position));
            std::memcpy(m_Quad->m_VertexData.GetChannelDataPtr(3) + v * stride, corners[v], sizeof(corners[v]));
        }
        // Two triangles that share the diagonal from corner (0, 0) to corner (1, 1).
        const uint16_t indices[6] = {0, 1, 2, 2, 3, 0};
        m_Quad->m_IndexBuffer.resize_initialized(sizeof(indices));
        std::memcpy(m_Quad->m_IndexBuffer.data(), indices, sizeof(indices));
        m_Quad->m_SubMeshes.resize_initialized(1);
        m_Quad->m_SubMeshes[0].indexCount = 6;
        m_Quad->m_SubMeshes[0].vertexCount = 4;
        for (int i = 0; i < kRenderers; ++i)
        {
            // Each handle is allocated separately so that its address stays the same while
            // m_Handles grows.
            m_Handles.push_back(std::make_unique<CanvasRenderEntryHandle>());
            m_List.AddEntry(*m_Handles.back());
            CanvasRenderEntry& entry = m_List.m_Entries.back();
            m_Quad->AddRef();
            entry.m_SharedGeometry = m_Quad;
            entry.m_DrawCount = 1;
            // Halves of the canvas in either material.
            entry.m_MaterialIDs[0] = m_Materials[size_t(i / (kRenderers / 2))]->GetInstanceID();
            entry.m_TextureID = 1;
            entry.m_SubMeshes[0] = m_Quad->m_SubMeshes[0];
            // Unit quads at a spacing of 2 leave gaps of 1. Entry 205 is column 5, row 2, and goes
            // to (10, 4).
            entry.m_Matrix.SetTranslate(Vector3f(float(i % 100) * 2.0f, float(i / 100) * 2.0f, 0.0f));
            entry.SetCanvasBounds(MinMaxAABB(entry.m_Matrix.MultiplyPoint3(Vector3f(0, 0, 0)),
                entry.m_Matrix.MultiplyPoint3(Vector3f(1, 1, 0))));
            m_List.m_VertexTotal += 4;
            m_List.m_IndexTotal += 6;
        }
    }
    ~BenchCanvas()
    {
        // An empty fence is passed, so whoever uses the canvas must have waited for its jobs
        // before this runs.
        JobFence none;
        m_List.ClearEntries(none);
        m_Quad->Release();
        for (Material* material : m_Materials)
            DestroyObjectInstance(material);
    }

    CanvasRenderEntryList m_List;
    std::vector<std::unique_ptr<CanvasRenderEntryHandle>> m_Handles;
    std::vector<Material*> m_Materials;
    SharedMeshGeometry* m_Quad = nullptr;
};
