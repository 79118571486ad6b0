// A canvas's batches on the device: the overlay draw of screen-overlay canvases and the hand-over
// of camera and world canvases to the cameras as intermediate renderers.
#include <cmath>
#include <limits>

#include "Runtime/GfxDevice/Geometry/DrawBuffersRange.h"
#include "Runtime/GfxDevice/Geometry/GeometryJobs.h"
#include "Runtime/GfxDevice/Geometry/VertexStreamSource.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/ShaderState/GlobalShaderState.h"
#include "Runtime/Objects/BaseLevels/StoredReference.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Tags/TagManager.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Rendering/Camera/Camera.h"
#include "Runtime/Rendering/Materials/Material.h"
#include "Runtime/Rendering/Meshes/MeshDrawData.h"
#include "Runtime/Rendering/Meshes/VertexData.h"
#include "Runtime/Rendering/Meshes/VertexFormat.h"
#include "Runtime/Rendering/Meshes/VertexLayout.h"
#include "Runtime/UI/Components/Canvas.h"
#include "Runtime/UI/Manager/UIManager.h"

namespace
{
// Both draw paths call this before they use the vertex and index buffers, which the geometry job
// fills.
void EndGeometryJob(CanvasBatchData& data)
{
    GfxDevice* device = GetGfxDevice();
    // Through the device's slot: a threaded client hands it to the worker whose jobs hold it.
    if (data.m_GeometryJobHandle != 0 && device != nullptr)
        device->SyncGeometryJob(data.m_GeometryJobHandle);
    // Cleared even when there is no device to sync with, so a second call on the same data does
    // nothing.
    data.m_GeometryJobHandle = 0;
}

// The declaration of the canvas's vertex buffer: the canvas channels in one stream, in the
// default formats the geometry job writes.
VertexDeclaration* CanvasVertexDeclaration(GfxDevice& device, uint32_t channelMask)
{
    // The mask must be the one the buffer was filled with, since it decides which channels the
    // layout contains and where they lie. DrawSection passes the same mask on to DrawBuffers for
    // that reason.
    VertexChannelsInfo channels;
    BuildVertexChannelLayout(channelMask, kDefaultChannelFormats, channels);
    VertexLayout& layout = GetVertexLayoutCache().GetLayout(channels);
    return GetDeviceLayoutDeclaration(device, layout, channelMask);
}

Material* ResolveSectionMaterial(const CanvasBatchSection& section)
{
    // An ID of 0 means that the section has no material. DrawSection then draws nothing.
    if (section.m_MaterialID == 0)
        return nullptr;
    return static_cast<Material*>(ResolveReferenceOfClass(section.m_MaterialID, Material::GetClassTypeRecord()));
}

DrawBuffersRange BatchRange(const CanvasBatch& batch)
{
    DrawBuffersRange range;
    range.m_FirstIndexByte = batch.m_FirstIndexByte;
    range.m_IndexCount = batch.m_IndexCount;
    // Indices count from the batch's own first vertex, so its place in the shared buffer goes in
    // as the base: with m_FirstVertex at 8, index 2 reads vertex 10. The range's own first vertex
    // is relative to that base and stays 0.
    range.m_BaseVertex = batch.m_FirstVertex;
    range.m_FirstVertex = 0;
    range.m_VertexCount = batch.m_VertexCount;
    return range;
}

// Null when the canvas has no GameObject; the callers then use the identity matrix.
Transform* TransformOfCanvas(Canvas& canvas)
{
    GameObject* gameObject = canvas.GetGameObjectPtr();
    return gameObject != nullptr ? gameObject->GetTransform() : nullptr;
}
} // namespace

// Passes are the outer loop and batches the inner one, so each pass is bound once and the batches
// change only their properties. With two passes and three batches, all three are drawn with the
// first pass before the second begins.
void Canvas::DrawSection(const CanvasBatchSection& section)
{
    Material* material = ResolveSectionMaterial(section);
    GfxDevice* device = GetGfxDevice();
    if (material == nullptr || device == nullptr)
        return;
    VertexDeclaration* declaration = nullptr;
    for (int32_t pass = 0; pass < material->GetPassCount(); ++pass)
    {
        // Must come before SetPass, because the material's keywords take part in choosing the
        // shader variant that gets bound.
        SetupClipKeyword(*this, section, material);
        // The largest uint32_t is the result that stands for a pass that was not bound. Only that
        // pass is skipped and the later ones are still tried.
        if (material->SetPass(pass, GetGlobalShaderState()) == std::numeric_limits<uint32_t>::max())
            continue;
        for (int32_t b = 0; b < section.m_BatchCount; ++b)
        {
            if (m_BatchData.m_VertexBuffer == nullptr || m_BatchData.m_IndexBuffer == nullptr)
                return;
            const size_t index = size_t(section.m_FirstBatch + b);
            // A section may reach past the batches: one that starts at batch 3 with a count of 2
            // draws only batch 3 when there are four.
            if (index >= m_BatchData.m_Batches.size())
                break;
            const CanvasBatch& batch = m_BatchData.m_Batches[index];
            // Applied after SetPass because it writes to the program that is bound at that moment.
            if (batch.m_Sheet != nullptr)
                device->ApplyPropertiesToCurrentProgram(*batch.m_Sheet);
            // Looked up at the first batch drawn and reused for the remaining batches and passes,
            // as the channel mask is the same for the whole canvas.
            if (declaration == nullptr)
                declaration = CanvasVertexDeclaration(*device, m_BatchData.m_ChannelMask);
            const VertexStreamSource stream {m_BatchData.m_VertexBuffer->m_Buffer, m_BatchData.m_VertexStride};
            const DrawBuffersRange range = BatchRange(batch);
            device->DrawBuffers(m_BatchData.m_IndexBuffer->m_Buffer, &stream, 1, &range, 1, declaration,
                m_BatchData.m_ChannelMask);
        }
    }
}

void Canvas::DrawOverlay()
{
    // The wait comes before the loop because the sections and batches are read directly below.
    SyncFence(m_BatchData.m_Fence);
    EndGeometryJob(m_BatchData);
    GfxDevice* device = GetGfxDevice();
    size_t nested = 0;
    for (const CanvasBatchSection& section : m_BatchData.m_Sections)
    {
        // Placeholders and nested canvases are paired by position: the first placeholder draws the
        // first list entry, and so on. The list must therefore be in the order in which the
        // sections were built. A placeholder with no canvas left for it is handled as an ordinary
        // section.
        if (section.m_NestedCanvas && nested < m_NestedCanvases.size())
        {
            m_NestedCanvases[nested++]->DrawOverlay();
            continue;
        }
        if (m_OverlayMatrixAuto)
        {
            float w = 0.0f;
            float h = 0.0f;
            GetCanvasDisplaySize(m_TargetDisplay, w, h);
            Matrix4x4f ortho;
            // Maps the display's pixels to clip space with the origin at the lower left; on 1920
            // by 1080, the point (960, 540) lands at (0, 0). The root's transform goes in front,
            // for nested canvases too, so vertices are taken to be in the root's space.
            ortho.SetOrtho(0.0f, w, 0.0f, h, -1000.0f, 1000.0f);
            Transform* root = TransformOfCanvas(GetRootCanvas());
            const Matrix4x4f localToWorld = root != nullptr ? root->GetLocalToWorldMatrix() : Matrix4x4f::identity;
            MultiplyMatrices4x4(ortho, localToWorld, m_OverlayMatrix);
        }
        if (device != nullptr)
        {
            // The combined matrix is set as the projection, with view and world as identity, so
            // each vertex is transformed just once. It is set again for every section because a
            // nested canvas drawn in between has set its own.
            device->SetProjectionMatrix(m_OverlayMatrix);
            device->SetViewMatrix(Matrix4x4f::identity);
            device->SetWorldMatrix(Matrix4x4f::identity);
        }
        if (m_BatchData.m_VertexBuffer != nullptr && m_BatchData.m_IndexBuffer != nullptr)
            DrawSection(section);
    }
    // Nested canvases that had no placeholder are drawn last, on top of this canvas's sections.
    while (nested < m_NestedCanvases.size())
        m_NestedCanvases[nested++]->DrawOverlay();
}

void Canvas::AddCanvasToCamera(Camera& camera, uint16_t& counter, bool force)
{
    SyncFence(m_BatchData.m_Fence);
    EndGeometryJob(m_BatchData);
    // This test comes after the waits, so the jobs are finished even when the camera is passed
    // over.
    if (!force && !camera.IsAddedToManager())
        return;
    GameObject* gameObject = GetGameObjectPtr();
    const int32_t layer = gameObject != nullptr ? int32_t(gameObject->GetLayer()) : 0;
    Transform* root = TransformOfCanvas(GetRootCanvas());
    const Matrix4x4f matrix = root != nullptr ? root->GetLocalToWorldMatrix() : Matrix4x4f::identity;
    size_t nested = 0;
    for (const CanvasBatchSection& section : m_BatchData.m_Sections)
    {
        if (section.m_NestedCanvas && nested < m_NestedCanvases.size())
        {
            m_NestedCanvases[nested++]->AddCanvasToCamera(camera, counter, force);
            continue;
        }
        // Raised before use, so the first section has depth 1 when the counter starts at 0. It is
        // shared by reference with the nested canvases: a section, a nested canvas with one
        // section and another section get 1, 2 and 3.
        ++counter;
        AddSectionToCamera(section, layer, camera, counter, matrix);
    }
    while (nested < m_NestedCanvases.size())
        m_NestedCanvases[nested++]->AddCanvasToCamera(camera, counter, force);
}

void Canvas::AddSectionToCamera(const CanvasBatchSection& section, int32_t layer, Camera& camera, uint16_t depth,
    const Matrix4x4f& matrix)
{
    // A root or an overriding canvas uses its own bounds; other nested canvases use those of the
    // canvas they sort with.
    const MinMaxAABB& bounds = (m_ParentCanvas == nullptr || m_OverrideSorting) ? GetBounds() : GetSortingCanvasBounds();
    const float inf = std::numeric_limits<float>::infinity();
    // Bounds that took in no point still have +infinity as minimum and -infinity as maximum. Their
    // centre would be infinity minus infinity, which is NaN, so nothing is added for them.
    if ((bounds.m_Min.x == inf && bounds.m_Min.y == inf && bounds.m_Min.z == inf) ||
        (bounds.m_Max.x == -inf && bounds.m_Max.y == -inf && bounds.m_Max.z == -inf))
        return;
    GfxDevice* device = GetGfxDevice();
    if (device == nullptr)
        return;
    // An AABB is a centre and a half size: corners (0, 0, 0) and (4, 2, 0) give centre (2, 1, 0)
    // and half size (2, 1, 0).
    const AABB box((bounds.m_Min + bounds.m_Max) * 0.5f, (bounds.m_Max - bounds.m_Min) * 0.5f);
    const int32_t cameraID = camera.GetInstanceID();
    CanvasBatchIntermediateRenderer* renderer = CreateCanvasBatchIntermediateRenderer(m_IntermediateRenderers,
        m_BatchData.m_VertexBuffer, CanvasVertexDeclaration(*device, m_BatchData.m_ChannelMask),
        int32_t(m_BatchData.m_VertexStride), m_BatchData.m_IndexBuffer, matrix, depth, box, section.m_MaterialID, layer, 0,
        false, &cameraID);
    if (renderer == nullptr)
        return;
    // Layer and order come from the sorting canvas, so a nested canvas without override gets the
    // same sorting word as its parent, and only the depth separates their sections.
    const Canvas& sorting = GetSortingCanvas();
    const TagManager* tags = GetTagManager();
    const int32_t layerValue = tags != nullptr ? tags->SortingLayerIDToValue(uint32_t(sorting.GetStoredSortingLayerID())) : 0;
    renderer->SetSortingData(ComputeCanvasSortingKey(sorting.GetSortingOrder(), layerValue), 0);
    SetupClipKeyword(*this, section, ResolveSectionMaterial(section));
    for (int32_t b = 0; b < section.m_BatchCount; ++b)
    {
        const size_t index = size_t(section.m_FirstBatch + b);
        if (index >= m_BatchData.m_Batches.size())
            break;
        const CanvasBatch& batch = m_BatchData.m_Batches[index];
        // A batch without a sheet is left out, because the call needs a sheet to refer to.
        if (batch.m_Sheet != nullptr)
            renderer->AddSubBatch(BatchRange(batch), *batch.m_Sheet);
    }
}
