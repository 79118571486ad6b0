/*
 * Turns a sorted list of canvas draw items into sections, batches and per-item geometry records.
 * The build walks the list once, opens a section for each run of one material or each nested
 * canvas, and cuts the run into batches wherever state changes or the vertex limit would be
 * passed. Running vertex and index totals place each batch in the canvas's shared buffers. Batch
 * records and their property sheets are reused between builds, and a sheet still referenced
 * elsewhere is swapped for a new one.
 */
#include "Runtime/UI/Batching/CanvasBatchData.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>

#include "Runtime/GfxDevice/Geometry/GeometryJobs.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/ShaderState/ShaderParameterSheet.h"
#include "Runtime/Math/ColorUtilities.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Player/Shaders/PropertyNameServices.h"
#include "Runtime/Rendering/Meshes/MeshDrawData.h"
#include "Runtime/UI/Batching/CanvasDrawItem.h"
#include "Runtime/UI/Batching/CanvasDrawOrder.h"

namespace
{
// The texture dimension code of a 2D texture.
constexpr int32_t kTextureDimension2D = 2;

// Gives up one reference and destroys the sheet when Release reports it was the last. The pointer
// is passed by reference and nulled in either case, so a second call does nothing.
void ReleaseSheet(ShaderParameterSheet*& sheet)
{
    if (sheet != nullptr && sheet->Release())
    {
        sheet->~ShaderParameterSheet();
        FreeMemory(sheet, kMemShader);
    }
    sheet = nullptr;
}

// Uses the same memory label that ReleaseSheet frees with; the two have to change together.
ShaderParameterSheet* CreateSheet()
{
    void* block = AllocateMemory(sizeof(ShaderParameterSheet), alignof(ShaderParameterSheet), kMemShader);
    return new (block) ShaderParameterSheet(kMemShader);
}

// Snaps a channel to the nearest of 256 levels: 0.5 becomes 127.5, plus 0.5 gives 128, and the
// result is 128/255, about 0.502. NaN is replaced first, because clamp would let it through and
// converting it to an integer is undefined.
float QuantizeChannel(float value)
{
    const float clamped = std::clamp(std::isnan(value) ? 0.0f : value, 0.0f, 1.0f);
    return float(uint32_t(clamped * 255.0f + 0.5f)) / 255.0f;
}

// Two items share a draw only when the compared sheet inputs agree, since a batch's sheet is
// filled from its first item alone. Clip rectangles are compared only when clipping is on; with it
// off their contents do not matter.
bool JoinsBatch(const CanvasDrawItem& first, const CanvasDrawItem& next)
{
    if (next.m_NestedCanvas || next.m_MaterialID != first.m_MaterialID || next.m_ClipEnabled != first.m_ClipEnabled
        || next.m_TextureID != first.m_TextureID || next.m_AlphaOnlyTexture != first.m_AlphaOnlyTexture)
        return false;
    return !first.m_ClipEnabled || SameCanvasClipRect(first, next);
}

// An item whose sub-mesh could not be drawn with 16-bit batch indices, or has no geometry, writes
// nothing.
bool IsDrawable(const CanvasDrawItem& item)
{
    // The signed limits exist because the build casts these counts and offsets to int32_t.
    return item.m_HasGeometry && item.m_SharedGeometry != nullptr && item.m_SubMesh.vertexCount <= kCanvasMaxBatchVertices
        && item.m_SubMesh.indexCount <= uint32_t(std::numeric_limits<int32_t>::max())
        && item.m_SubMesh.firstVertex <= uint32_t(std::numeric_limits<int32_t>::max())
        && item.m_SubMesh.firstByte <= uint32_t(std::numeric_limits<int32_t>::max());
}

ShaderParameterSheet& AcquireBatchSheet(CanvasBatch& batch)
{
    // A sheet also held elsewhere belongs to a draw of an earlier frame that may still run.
    if (batch.m_Sheet != nullptr && batch.m_Sheet->GetRefCount() > 1)
        ReleaseSheet(batch.m_Sheet);
    if (batch.m_Sheet == nullptr)
        batch.m_Sheet = CreateSheet();
    batch.m_Sheet->Clear(true);
    // One place for each of the six properties that FillBatchSheet sets.
    batch.m_Sheet->Reserve(6);
    return *batch.m_Sheet;
}

// Writes the full set of properties each time, because the sheet was just cleared. The clip
// rectangle is stored as position and size but sent as two corners: (10, 20, 100, 50) becomes (10,
// 20, 110, 70). Without clipping the corners are infinite, so every point lies inside.
void FillBatchSheet(ShaderParameterSheet& sheet, const CanvasDrawItem& first)
{
    const CanvasBatchPropertyNames& names = GetCanvasBatchPropertyNames();
    const float infinity = std::numeric_limits<float>::infinity();
    sheet.SetTextureProperty(names.m_MainTex, TextureID(first.m_TextureID), kTextureDimension2D);
    sheet.SetVector(names.m_MainTexTexelSize, first.m_TexelSize);
    sheet.SetTextureProperty(names.m_AlphaTex, TextureID(first.m_AlphaTextureID), kTextureDimension2D);
    sheet.SetVector(names.m_TextureSampleAdd, first.m_AlphaOnlyTexture ? Vector4f(1.0f, 1.0f, 1.0f, 0.0f) : Vector4f(0.0f, 0.0f, 0.0f, 0.0f));
    sheet.SetFloat(names.m_UseClipRect, first.m_ClipEnabled ? 1.0f : 0.0f);
    const Vector4f& clip = first.m_ClipRect;
    sheet.SetVector(names.m_ClipRect, first.m_ClipEnabled ? Vector4f(clip.x, clip.y, clip.x + clip.z, clip.y + clip.w)
                                                          : Vector4f(-infinity, -infinity, infinity, infinity));
}
} // namespace

const CanvasBatchPropertyNames& GetCanvasBatchPropertyNames()
{
    // A function-local static is initialised once even when several threads arrive together, which
    // matters because batches may be built on any thread.
    static const CanvasBatchPropertyNames names = [] {
        CanvasBatchPropertyNames interned;
        InternPropertyName(interned.m_MainTex, "_MainTex");
        InternPropertyName(interned.m_AlphaTex, "_AlphaTex");
        InternPropertyName(interned.m_MainTexTexelSize, "_MainTex_TexelSize");
        InternPropertyName(interned.m_TextureSampleAdd, "_TextureSampleAdd");
        InternPropertyName(interned.m_UseClipRect, "_UseClipRect");
        InternPropertyName(interned.m_ClipRect, "_ClipRect");
        return interned;
    }();
    return names;
}

CanvasBatchData::CanvasBatchData() : m_Sections(kMemRenderer), m_Batches(kMemRenderer)
{
}

CanvasBatchData::~CanvasBatchData()
{
    // With no device the geometry job handle is dropped without a wait, so waiting for a pending
    // job has to come from an earlier Clear that was given the device.
    Clear(nullptr);
}

void CanvasBatchData::Clear(GfxDevice* device)
{
    for (CanvasBatch& batch : m_Batches)
        ReleaseSheet(batch.m_Sheet);
    // Through the device's slot: a threaded client hands it to the worker whose jobs hold it.
    if (m_GeometryJobHandle != 0 && device != nullptr)
        device->SyncGeometryJob(m_GeometryJobHandle);
    // The job is ended before the buffers are released, since it may still be writing into them.
    m_GeometryJobHandle = 0;
    if (m_VertexBuffer != nullptr)
        m_VertexBuffer->Release();
    if (m_IndexBuffer != nullptr)
        m_IndexBuffer->Release();
    m_VertexBuffer = nullptr;
    m_IndexBuffer = nullptr;
    m_Sections.clear();
    m_Sections.shrink_to_fit();
    m_Batches.clear();
    m_Batches.shrink_to_fit();
    m_UsedBatchCount = 0;
}

void BuildCanvasBatches(CanvasBatchData& data, const CanvasDrawItem* sortedItems, CanvasGeometryItem* geometryItems,
    int32_t count, const ColorRGBAf& canvasColor)
{
    const bool linear = GetActiveColorSpace() == 1;
    ColorRGBAf canvas(QuantizeChannel(canvasColor.r), QuantizeChannel(canvasColor.g), QuantizeChannel(canvasColor.b),
        QuantizeChannel(canvasColor.a));
    // Only the colour channels are converted; alpha is linear already. Quantizing comes first, so
    // the steps are those of the gamma value.
    if (linear)
        canvas = ColorRGBAf(GammaToLinearSpace(canvas.r), GammaToLinearSpace(canvas.g), GammaToLinearSpace(canvas.b), canvas.a);

    data.m_Sections.clear();
    // Only the counter is reset. The batch records stay in the array so that their sheets can be
    // reused.
    data.m_UsedBatchCount = 0;
    MinMaxAABB bounds;
    // Wider than the records: a sum of hostile counts must not wrap before it is refused.
    int64_t vertexTotal = 0;
    int64_t indexTotal = 0;
    int32_t i = 0;
    while (i < count)
    {
        if (sortedItems[i].m_NestedCanvas)
        {
            // A nested canvas gets a section of its own with no batches, which splits the
            // surrounding run even when the material is the same on both sides.
            data.m_Sections.push_back(CanvasBatchSection {true, 0, 0, 0});
            geometryItems[i] = CanvasGeometryItem();
            ++i;
            continue;
        }
        CanvasBatchSection section {false, sortedItems[i].m_MaterialID, data.m_UsedBatchCount, 0};
        while (i < count && !sortedItems[i].m_NestedCanvas && sortedItems[i].m_MaterialID == section.m_MaterialID)
        {
            const CanvasDrawItem& first = sortedItems[i];
            // The array grows only when all kept records are in use. The reference below is taken
            // after the push, which may move the records.
            if (size_t(data.m_UsedBatchCount) == data.m_Batches.size())
                data.m_Batches.push_back(CanvasBatch());
            CanvasBatch& batch = data.m_Batches[size_t(data.m_UsedBatchCount++)];
            FillBatchSheet(AcquireBatchSheet(batch), first);
            batch.m_State = 0;
            const int64_t batchFirstVertex = vertexTotal;
            const int64_t batchFirstIndex = indexTotal;
            int32_t j = i;
            do
            {
                const CanvasDrawItem& item = sortedItems[j];
                CanvasGeometryItem& geometry = geometryItems[j];
                // Reset before any test, so an item that is skipped or pushed to the next batch
                // does not keep an old valid mark.
                geometry = CanvasGeometryItem();
                if (IsDrawable(item))
                {
                    // Ends the batch before it outgrows 16-bit indices: 40000 vertices plus 30000
                    // would make 70000, above 65535. The break leaves j on this item, which then
                    // opens the next batch. The first item is exempt so the loop always advances,
                    // and IsDrawable already keeps a single item within the limit.
                    if (j != i && vertexTotal - batchFirstVertex + int64_t(item.m_SubMesh.vertexCount) > int64_t(kCanvasMaxBatchVertices))
                        break;
                    ColorRGBAf color = item.m_Color;
                    if (linear)
                        color = ColorRGBAf(GammaToLinearSpace(color.r), GammaToLinearSpace(color.g), GammaToLinearSpace(color.b), color.a);
                    geometry.m_SharedGeometry = item.m_SharedGeometry;
                    geometry.m_FirstVertex = int32_t(item.m_SubMesh.firstVertex);
                    geometry.m_VertexCount = int32_t(item.m_SubMesh.vertexCount);
                    geometry.m_FirstByte = int32_t(item.m_SubMesh.firstByte);
                    geometry.m_IndexCount = int32_t(item.m_SubMesh.indexCount);
                    geometry.m_Matrix = item.m_Matrix;
                    // Canvas and item colours are multiplied after both are in the same colour
                    // space; the inherited alpha affects only the alpha channel.
                    geometry.m_Color = ColorRGBAf(canvas.r * color.r, canvas.g * color.g, canvas.b * color.b,
                        canvas.a * color.a * item.m_InheritedAlpha);
                    geometry.m_BatchFirstVertex = int32_t(batchFirstVertex);
                    geometry.m_Valid = true;
                    vertexTotal += item.m_SubMesh.vertexCount;
                    indexTotal += item.m_SubMesh.indexCount;
                    bounds.Encapsulate(item.m_CanvasBounds);
                }
                ++j;
            } while (j < count && JoinsBatch(first, sortedItems[j]));
            batch.m_FirstVertex = int32_t(batchFirstVertex);
            // Indices take two bytes, so a batch starting at index 300 begins at byte 600. The
            // value stops at the int32_t maximum instead of wrapping.
            batch.m_FirstIndexByte = int32_t(std::min<int64_t>(batchFirstIndex * 2, std::numeric_limits<int32_t>::max()));
            batch.m_VertexCount = int32_t(vertexTotal - batchFirstVertex);
            batch.m_IndexCount = int32_t(std::min<int64_t>(indexTotal - batchFirstIndex, std::numeric_limits<int32_t>::max()));
            ++section.m_BatchCount;
            // Continues at the first item the batch did not take, either one that cannot join it
            // or one that would have overfilled it.
            i = j;
        }
        data.m_Sections.push_back(section);
    }
    data.m_Bounds = bounds;
}
