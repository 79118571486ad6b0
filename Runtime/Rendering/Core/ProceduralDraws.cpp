/*
 * Draws immediately on the calling thread's device instead of queuing nodes. The procedural
 * functions check capabilities, issue a draw without vertex buffers and then update the frame
 * statistics themselves. The mesh functions prepare buffers for a channel mask and meet in
 * DrawMeshBuffers, which picks the index range; the DrawMeshNow overloads also set the world
 * matrix around that work. Without a device, each path ends without drawing.
 */
#include "Runtime/Rendering/Core/ProceduralDraws.h"

#include <algorithm>

#include "Runtime/Core/Logging/ReportError.h"
#include "Runtime/GfxDevice/Geometry/DrawBuffersRange.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceStats.h"
#include "Runtime/GfxDevice/Caps/GraphicsCaps.h"
#include "Runtime/GfxDevice/Services/MeshDrawServices.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Rendering/Meshes/Mesh.h"
#include "Runtime/Rendering/Meshes/MeshTriangulation.h"

namespace
{
// A direct draw needs the first bit only for two or more instances, while an indirect draw needs
// both bits.
constexpr uint32_t kProceduralInstancingCap = 1u << 11;
constexpr uint32_t kProceduralComputeCap = 1u << 14;
constexpr int32_t kHullStage = 4;
constexpr int32_t kDomainStage = 5;

void CountProceduralDraw(GfxDevice& device, int64_t geometry)
{
    GfxDeviceStats& stats = device.GetFrameStats();
    // The counters change only while the device is collecting frame statistics.
    if (!stats.IsTiming())
        return;
    GfxDeviceStatCounters& counters = stats.GetCounters();
    counters.m_DrawCalls += 1;
    counters.m_Batches += 1;
    counters.m_Triangles += geometry;
    counters.m_Vertices += geometry;
    counters.m_BatchedVertices += geometry;
}

void DrawEverySubMesh(GfxDevice& device, uint32_t channelMask, Mesh& mesh, int32_t subMeshIndex)
{
    const int32_t count = int32_t(mesh.GetSubMeshCount());
    // The bounds form a half-open range: -1 on a mesh with three sub-meshes gives 0 to 3, and 2
    // gives 2 to 3. Other values are not checked here because DrawMeshBuffers clamps them.
    const int32_t first = subMeshIndex == -1 ? 0 : subMeshIndex;
    const int32_t end = subMeshIndex == -1 ? count : subMeshIndex + 1;
    for (int32_t s = first; s < end; ++s)
    {
        MeshDrawBuffers buffers;
        // When the buffers cannot be prepared for this mask, the sub-mesh is skipped and the loop
        // goes on.
        if (mesh.FillDrawBuffers(device, buffers, channelMask, nullptr, false))
            DrawMeshBuffers(buffers, mesh, channelMask, s);
    }
}

void DrawMeshNowWith(uint32_t channelMask, Mesh& mesh, int32_t subMeshIndex, const Matrix4x4f& matrix, int32_t transformType)
{
    GfxDevice* device = GetGfxDevice();
    if (device == nullptr)
        return;
    // The matrix is copied by value, since the next call overwrites the device's own; the copy is
    // put back after the draws.
    const Matrix4x4f previous = device->GetWorldMatrix();
    device->SetWorldMatrixAndType(matrix, transformType);
    DrawEverySubMesh(*device, channelMask, mesh, subMeshIndex);
    device->SetWorldMatrix(previous);
}
} // namespace

void DrawProcedural(int32_t topology, int32_t vertexCount, int32_t instanceCount)
{
    GfxDevice* device = GetGfxDevice();
    if (device == nullptr)
        return;
    // A single instance passes without the capability, because it needs no instancing.
    if (instanceCount >= 2 && (GetGpuCapabilities().shaderCaps & kProceduralInstancingCap) == 0)
    {
        ReportError("Can't do instanced Graphics.DrawProcedural");
        return;
    }
    device->DrawNullGeometry(topology, vertexCount, instanceCount);
    // Both factors are widened before multiplying, so large counts do not overflow 32 bits. Six
    // vertices drawn ten times add 60.
    CountProceduralDraw(*device, int64_t(vertexCount) * int64_t(instanceCount));
}

void DrawProceduralIndirect(int32_t topology, ComputeBufferID argumentBuffer, uint32_t argumentOffset)
{
    GfxDevice* device = GetGfxDevice();
    if (device == nullptr)
        return;
    const uint32_t needed = kProceduralInstancingCap | kProceduralComputeCap;
    // Comparing with the whole mask requires both bits; a plain non-zero test would accept a
    // device that has just one of them.
    if ((GetGpuCapabilities().shaderCaps & needed) != needed)
    {
        ReportError("Can't do indirect Graphics.DrawProcedural");
        return;
    }
    // Buffer ID 0 means no buffer. The test follows the capability check, so an unsupported device
    // reports that error first.
    if (argumentBuffer == 0)
    {
        ReportError("Graphics.DrawProceduralIndirect with invalid buffer");
        return;
    }
    device->DrawNullGeometryIndirect(topology, argumentBuffer, argumentOffset);
    // The real counts are in a GPU buffer that is not read back here, so the draw is recorded with
    // a geometry count of 1.
    CountProceduralDraw(*device, 1);
}

void DrawMeshBuffers(const MeshDrawBuffers& buffers, const Mesh& mesh, uint32_t channelMask, int32_t subMeshIndex)
{
    GfxDevice* device = GetGfxDevice();
    if (device == nullptr)
        return;
    const size_t count = mesh.GetSubMeshCount();
    // With three sub-meshes, 7 becomes 2 and -1 becomes 0. A mesh without sub-meshes is handled
    // separately, because std::clamp would get an upper limit of -1 below its lower limit of 0,
    // which is undefined.
    const size_t index = count == 0 ? 0 : size_t(std::clamp<int64_t>(subMeshIndex, 0, int64_t(count) - 1));
    // One active tessellation stage is enough for the range to be requested in its tessellated
    // form.
    const bool tessellating = device->IsShaderActive(kHullStage) || device->IsShaderActive(kDomainStage);
    DrawBuffersRange range;
    if (!GetSubMeshDrawRange(mesh, index, tessellating, range) || range.m_IndexCount == 0)
        return;
    device->DrawBuffers(buffers.m_IndexBuffer, buffers.m_Streams, buffers.m_StreamCount, &range, 1, buffers.m_Declaration,
        channelMask);
}

void DrawMeshSubMesh(uint32_t channelMask, Mesh& mesh, int32_t subMeshIndex, Mesh* additionalStreams)
{
    GfxDevice* device = GetGfxDevice();
    MeshDrawBuffers buffers;
    // The null test comes first, so the device is dereferenced only when there is one.
    if (device != nullptr && mesh.FillDrawBuffers(*device, buffers, channelMask, additionalStreams, false))
        DrawMeshBuffers(buffers, mesh, channelMask, subMeshIndex);
}

void DrawMeshNow(uint32_t channelMask, Mesh& mesh, int32_t subMeshIndex, const Matrix4x4f& matrix)
{
    DrawMeshNowWith(channelMask, mesh, subMeshIndex, matrix, 1);
}

void DrawMeshNow(uint32_t channelMask, Mesh& mesh, int32_t subMeshIndex, const Vector3f& position, const Quaternionf& rotation)
{
    Matrix4x4f matrix;
    // A position and a rotation bring no scale, so this overload passes transform type 0, where
    // the one taking an arbitrary matrix passes 1.
    matrix.SetTR(position, rotation);
    DrawMeshNowWith(channelMask, mesh, subMeshIndex, matrix, 0);
}

void DrawMeshFirstSubMesh(uint32_t channelMask, Mesh& mesh)
{
    if (mesh.GetGeometry().m_IndexBuffer.empty())
        return;
    DrawMeshSubMesh(channelMask, mesh, 0);
}
