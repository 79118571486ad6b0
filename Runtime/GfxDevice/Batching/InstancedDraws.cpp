// The two instanced draws: a list of render nodes cut into batches of instance sheets filled from
// the nodes, and one mesh drawn from arrays a caller supplies in a property block.
#include <algorithm>
#include <cstring>

#include "Runtime/GfxDevice/Geometry/DrawBuffersRange.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/Batching/InstancingProps.h"
#include "Runtime/GfxDevice/Services/MeshDrawServices.h"
#include "Runtime/GfxDevice/RenderNodes/RenderNode.h"
#include "Runtime/GfxDevice/ShaderState/ShaderParameterSheet.h"
#include "Runtime/Math/Matrix4x4.h"

namespace
{
// Consecutive nodes whose property blocks share one layout.
struct InstancedPropertyRun
{
    // First entry of the run, an index into the entries array and not into the nodes.
    uint32_t m_First = 0;
    uint32_t m_Count = 0;
    // Element of the batch's instance arrays that the run's first node fills; it starts again at 0
    // with each batch.
    uint32_t m_Slot = 0;
};

// Consecutive nodes drawn by one call: one mesh and sub-mesh.
struct InstancedDrawRun
{
    uint32_t m_First = 0;
    uint32_t m_Count = 0;
    // Position of the run's first node within its batch. Zero marks the start of a batch, which is
    // where RenderInstancedBatches builds and applies a new instance sheet.
    uint32_t m_FirstInstance = 0;
    // False when the run only carries the previous run's mesh and sub-mesh over a batch boundary,
    // so the buffers already set up serve again.
    bool m_SetupNeeded = false;
};

uint32_t GetRunKindSize(int32_t kind)
{
    // Bytes of one element; a kind that is neither float nor vector counts as a 64-byte matrix.
    return kind == kInstancedFloat ? 4u : kind == kInstancedVector ? 16u : 64u;
}

// Writes `count` elements of the property's default: the default-value sheet's value, else zeros
// (the zero matrix for matrices).
void FillDefaultElements(const InstancingProps& layout, uint8_t* out, int32_t kind, int32_t defaultOffset, int32_t count)
{
    if (kind == kInstancedMatrix)
    {
        layout.FillDefaultMatrices(out, count, defaultOffset);
        return;
    }
    // Only floats and vectors get here, so 16 zero bytes are enough to stand in for a missing
    // sheet or a negative offset.
    const uint32_t size = GetRunKindSize(kind);
    const uint8_t zero[16] = {};
    const uint8_t* value = defaultOffset >= 0 && layout.GetDefaultValueSheet() != nullptr
        ? layout.GetDefaultValueSheet()->GetValueBytes() + defaultOffset : zero;
    for (int32_t i = 0; i < count; ++i)
        std::memcpy(out + size * static_cast<size_t>(i), value, size);
}

// Adds the inverse of each of the `count` matrices to the sheet under nameID. The array starts
// uninitialized, so every element has to be written, including those without an inverse.
void AddWorldToObjectArray(ShaderParameterSheet& sheet, int32_t nameID, const uint8_t* matrices, int32_t count)
{
    uint8_t* out = static_cast<uint8_t*>(sheet.AddUninitializedArray(nameID, kShaderParamMatrix, count));
    if (out == nullptr)
        return;
    for (int32_t i = 0; i < count; ++i)
    {
        // Going through local copies means neither byte array has to be aligned for Matrix4x4f.
        Matrix4x4f matrix;
        std::memcpy(&matrix, matrices + 64 * static_cast<size_t>(i), 64);
        Matrix4x4f inverse;
        // A matrix that cannot be inverted, such as one with a zero scale, gets the zero matrix.
        if (!matrix.InvertAffine(inverse))
            std::memset(&inverse, 0, sizeof(inverse));
        std::memcpy(out + 64 * static_cast<size_t>(i), &inverse, 64);
    }
}
} // namespace

// Works in two passes. The first cuts the entries into property runs and draw runs, both of which
// end wherever a batch reaches the maximum instance count. The second walks the draw runs, fills
// one instance sheet at each batch start and issues one draw per run. The two kinds of run are
// otherwise independent: a change of property layout does not split a draw.
void RenderInstancedBatches(const InstancingProps& layout, const RenderNode* nodes, const RenderNodeQueueEntry* entries,
    uint32_t count, uint32_t channelMask, InstancedMeshSetupFunction setup)
{
    GfxDevice* device = GetGfxDevice();
    const uint32_t maxInstances = layout.GetMaxInstanceCount();
    if (device == nullptr || count == 0 || maxInstances == 0 || setup == nullptr)
        return;
    const InstancingPropertyNames& names = GetInstancingPropertyNames();
    // Set once from the first entry and kept for the whole list, so entries of differing
    // handedness must not be mixed in one call.
    device->SetOddNegativeScale((nodes[entries[0].m_NodeIndex].m_RendererData.m_TransformType & kTransformTypeOddNegativeScale) != 0);

    // Splitting into property runs and draw runs.
    dynamic_array<InstancedPropertyRun> propertyRuns(kMemTempAlloc);
    dynamic_array<InstancedDrawRun> drawRuns(kMemTempAlloc);
    InstancedPropertyRun propertyRun;
    InstancedDrawRun drawRun;
    // The first run has no earlier buffers to reuse.
    drawRun.m_SetupNeeded = true;
    const RenderNode& first = nodes[entries[0].m_NodeIndex];
    // Value size and layout hash identify a property run; mesh batch ID and sub-mesh identify a
    // draw run.
    uint32_t runValueSize = first.m_CustomPropertiesValueSize;
    uint64_t runLayoutHash = first.m_CustomPropertiesLayoutHash;
    uint64_t runDrawKey = first.m_MeshBatchID;
    uint32_t runSubMesh = entries[0].m_SubMeshIndex;
    for (uint32_t i = 1; i < count; ++i)
    {
        const RenderNode& node = nodes[entries[i].m_NodeIndex];
        const bool changed = node.m_MeshBatchID != runDrawKey || entries[i].m_SubMeshIndex != runSubMesh;
        // The batch is full, so both runs close even if nothing changed. With a maximum of 4 and a
        // property change at entry 2, the second run has slot 2, and at entry 4 the sum 2 + (4 -
        // 2) reaches 4.
        if (propertyRun.m_Slot + (i - propertyRun.m_First) == maxInstances)
        {
            propertyRun.m_Count = i - propertyRun.m_First;
            propertyRuns.push_back(propertyRun);
            propertyRun = {i, 0, 0};
            drawRun.m_Count = i - drawRun.m_First;
            drawRuns.push_back(drawRun);
            // Setup is skipped if entry i continues the same mesh: six entries of one mesh with a
            // maximum of 4 give draw runs of 4 and 2, and only the first calls setup.
            drawRun = {i, 0, 0, changed};
            runValueSize = node.m_CustomPropertiesValueSize;
            runLayoutHash = node.m_CustomPropertiesLayoutHash;
            runDrawKey = node.m_MeshBatchID;
            runSubMesh = entries[i].m_SubMeshIndex;
            // Entry i already opens both new runs and has supplied their keys, so the comparisons
            // below have nothing left to do.
            continue;
        }
        if (node.m_CustomPropertiesValueSize != runValueSize || node.m_CustomPropertiesLayoutHash != runLayoutHash)
        {
            propertyRun.m_Count = i - propertyRun.m_First;
            propertyRuns.push_back(propertyRun);
            // The slot continues within the batch, because the new run's values go into the same
            // sheet right after the closed run's.
            propertyRun = {i, 0, propertyRun.m_Slot + propertyRun.m_Count};
            runValueSize = node.m_CustomPropertiesValueSize;
            runLayoutHash = node.m_CustomPropertiesLayoutHash;
        }
        if (changed)
        {
            drawRun.m_Count = i - drawRun.m_First;
            drawRuns.push_back(drawRun);
            // Instances are numbered on through the batch: after a run of 3 from instance 0, the
            // next mesh starts at instance 3.
            drawRun = {i, 0, drawRun.m_FirstInstance + drawRun.m_Count, true};
            runDrawKey = node.m_MeshBatchID;
            runSubMesh = entries[i].m_SubMeshIndex;
        }
    }
    // The loop closes a run only when a later entry starts another, so the last of each kind is
    // closed here.
    propertyRun.m_Count = count - propertyRun.m_First;
    propertyRuns.push_back(propertyRun);
    drawRun.m_Count = count - drawRun.m_First;
    drawRuns.push_back(drawRun);

    ShaderParameterSheet local(kMemTempAlloc);
    local.SetFloat(names.m_BaseInstanceID, 0.0f);
    size_t nextPropertyRun = 0;
    // Result of the latest setup call; like buffers and range it lives outside the loop, since
    // runs without a setup of their own rely on it.
    bool drawable = false;
    MeshDrawBuffers buffers;
    DrawBuffersRange range;
    for (const InstancedDrawRun& run : drawRuns)
    {
        if (run.m_FirstInstance == 0)
        {
            const uint32_t batchSize = std::min(maxInstances, count - run.m_First);
            ShaderParameterSheet* sheet = layout.CreateInstanceSheet(static_cast<int32_t>(batchSize));
            uint32_t covered = 0;
            // Property runs never cross a batch boundary, so taking whole runs in order lands
            // exactly on batchSize, and nextPropertyRun is left at the next batch's first run.
            while (covered < batchSize && nextPropertyRun < propertyRuns.size())
            {
                const InstancedPropertyRun& properties = propertyRuns[nextPropertyRun++];
                layout.FillInstanceData(*sheet, static_cast<int32_t>(properties.m_Slot), entries + properties.m_First,
                    static_cast<int32_t>(properties.m_Count), nodes);
                covered += properties.m_Count;
            }
            device->ApplySharedPropertiesToCurrentProgram(*sheet);
            ReleaseSharedParameterSheet(sheet);
        }
        if (run.m_SetupNeeded)
        {
            // Reset first, so that nothing of the previous mesh remains in fields the setup
            // function leaves alone.
            buffers = MeshDrawBuffers();
            range = DrawBuffersRange();
            drawable = setup(nodes[entries[run.m_First].m_NodeIndex], channelMask,
                static_cast<int32_t>(entries[run.m_First].m_SubMeshIndex), buffers, range);
        }
        // Checked only after the sheet was applied: later runs of the same batch still need its
        // instance data even when this mesh cannot be drawn.
        if (!drawable)
            continue;
        // The half keeps the float clear of the integer boundary: instance 7 is passed as 7.5,
        // which still truncates to 7 if it comes out slightly off.
        local.SetFloat(names.m_BaseInstanceID, static_cast<float>(run.m_FirstInstance) + 0.5f);
        device->ApplyPropertiesToCurrentProgram(local);
        range.m_InstanceCount = static_cast<int32_t>(run.m_Count);
        range.m_FirstInstance = static_cast<int32_t>(run.m_FirstInstance);
        device->DrawBuffers(buffers.m_IndexBuffer, buffers.m_Streams, buffers.m_StreamCount, &range, 1,
            buffers.m_Declaration, channelMask);
    }
}

// Draws one mesh as many times as the block's object-to-world array has matrices, in batches of at
// most m_MaxInstanceCount. Properties missing from the block get defaults once, up front; those it
// supplies are applied from the block itself where possible and otherwise copied batch by batch.
void InstancingProps::DrawFromArrays(const ShaderParameterSheet& block, const MeshDrawBuffers& buffers,
    const DrawBuffersRange& range, uint32_t channelMask) const
{
    GfxDevice* device = GetGfxDevice();
    const InstancingPropertyNames& names = GetInstancingPropertyNames();
    const int32_t matricesIndex = block.Find(kShaderParamMatrix, names.m_ObjectToWorldArray);
    const int32_t instanceCount = matricesIndex >= 0 ? block.GetArraySize(matricesIndex) : 0;
    const int32_t maxInstances = static_cast<int32_t>(m_MaxInstanceCount);
    // A maximum of zero has to leave here, since the batch loop advances by it and would never
    // end.
    if (device == nullptr || instanceCount == 0 || maxInstances == 0)
        return;
    const uint8_t* matrices = block.GetValueData(matricesIndex);
    {
        // Each batch's arrays start at its own first instance, so a base of 0 holds for all of
        // them.
        ShaderParameterSheet local(kMemTempAlloc);
        local.SetFloat(names.m_BaseInstanceID, 0.0f);
        device->ApplyPropertiesToCurrentProgram(local);
    }

    dynamic_array<SuppliedInstancedProperty> supplied(kMemTempAlloc);
    dynamic_array<SuppliedInstancedProperty> others(kMemTempAlloc);
    uint32_t suppliedBytes = 0;
    uint32_t otherBytes = 0;
    SplitSuppliedProperties(block, supplied, others, suppliedBytes, otherBytes);

    // Defaults of the properties the block lacks serve every batch.
    if (!others.empty())
    {
        // The size of the largest batch, so the one sheet also covers a shorter last batch.
        const int32_t elements = std::min(maxInstances, instanceCount);
        ShaderParameterSheet* defaults = NewSharedParameterSheet(kMemTempJobAlloc);
        defaults->Reserve(static_cast<uint32_t>(others.size()));
        defaults->ReserveValueBytes(otherBytes * static_cast<uint32_t>(elements));
        for (const SuppliedInstancedProperty& other : others)
        {
            const InstancedProperty& property = m_Properties[static_cast<size_t>(other.m_Entry)];
            // Kinds are numbered one above the matching ShaderParamType, so the two enumerations
            // must keep the same order.
            if (void* out = defaults->AddUninitializedArray(property.m_NameID, static_cast<ShaderParamType>(property.m_Kind - 1), elements))
                FillDefaultElements(*this, static_cast<uint8_t*>(out), property.m_Kind, other.m_DefaultOffset, elements);
        }
        device->ApplySharedPropertiesToCurrentProgram(*defaults);
        ReleaseSharedParameterSheet(defaults);
    }

    const bool wantsWorld = (m_BuiltinMask & kInstancingObjectToWorld) != 0;
    const bool wantsInverse = (m_BuiltinMask & kInstancingWorldToObject) != 0;
    DrawBuffersRange batchRange = range;
    // For example, 250 instances with a maximum of 100 are drawn as 100, 100 and 50.
    for (int32_t start = 0; start < instanceCount; start += maxInstances)
    {
        const int32_t batch = std::min(maxInstances, instanceCount - start);
        // The block's arrays begin at instance 0, so only the first batch can use them in place,
        // and only if every supplied array is long enough. An array of 60 elements in a batch of
        // 100 forces the copy, which pads it.
        bool blockCovers = start == 0;
        for (const SuppliedInstancedProperty& property : supplied)
            blockCovers = blockCovers && property.m_ElementCount >= batch;
        ShaderParameterSheet* sheet = nullptr;
        if (blockCovers)
        {
            device->ApplySharedPropertiesToCurrentProgram(block);
            // The block already holds the world matrices, so this sheet is needed for the inverses
            // alone.
            if (wantsInverse)
                sheet = NewSharedParameterSheet(kMemTempJobAlloc);
        }
        else
        {
            sheet = NewSharedParameterSheet(kMemTempJobAlloc);
            // Two more entries and 128 more bytes per instance leave room for the world matrices
            // and their inverses.
            sheet->Reserve(static_cast<uint32_t>(supplied.size()) + 2);
            sheet->ReserveValueBytes((suppliedBytes + 128u) * static_cast<uint32_t>(batch));
            for (const SuppliedInstancedProperty& property : supplied)
            {
                const InstancedProperty& entry = m_Properties[static_cast<size_t>(property.m_Entry)];
                uint8_t* out = static_cast<uint8_t*>(
                    sheet->AddUninitializedArray(entry.m_NameID, static_cast<ShaderParamType>(entry.m_Kind - 1), batch));
                if (out == nullptr)
                    continue;
                const uint32_t size = GetRunKindSize(entry.m_Kind);
                // An array of 150 elements in batches of 100 gives 100 copied, then 50 copied and
                // 50 defaults; from start 200 the difference is negative and clamps to 0, leaving
                // only defaults.
                const int32_t copied = std::clamp(property.m_ElementCount - start, 0, batch);
                std::memcpy(out, block.GetValueBytes() + property.m_BlockOffset + size * static_cast<size_t>(start),
                    size * static_cast<size_t>(copied));
                FillDefaultElements(*this, out + size * static_cast<size_t>(copied), entry.m_Kind, property.m_DefaultOffset,
                    batch - copied);
            }
            if (wantsWorld)
                sheet->AddArrayProperty(names.m_ObjectToWorldArray, kShaderParamMatrix, matrices + 64 * static_cast<size_t>(start), batch);
        }
        if (sheet != nullptr)
        {
            // Computed from this batch's slice of the matrices, so inverse and world matrix agree
            // index by index.
            if (wantsInverse)
                AddWorldToObjectArray(*sheet, names.m_WorldToObjectArray, matrices + 64 * static_cast<size_t>(start), batch);
            device->ApplySharedPropertiesToCurrentProgram(*sheet);
            ReleaseSharedParameterSheet(sheet);
        }
        // The rest of batchRange stays as the caller's range gave it; only the instance count
        // varies between batches.
        batchRange.m_InstanceCount = batch;
        device->DrawBuffers(buffers.m_IndexBuffer, buffers.m_Streams, buffers.m_StreamCount, &batchRange, 1,
            buffers.m_Declaration, channelMask);
    }
}

void AddInstanceMatricesProperty(ShaderParameterSheet& target, const Matrix4x4f* matrices, int32_t count,
    const ShaderParameterSheet* block)
{
    const uint32_t blockCount = block != nullptr ? static_cast<uint32_t>(block->GetCount()) : 0u;
    const uint32_t blockBytes = block != nullptr ? block->GetValueByteSize() : 0u;
    target.Reserve(blockCount + 1);
    // Clamped before the unsigned conversion: a count of -1 would otherwise ask for 4294967232
    // bytes.
    target.ReserveValueBytes(64u * static_cast<uint32_t>(std::max(count, 0)) + blockBytes);
    if (block != nullptr)
        target.CopyFrom(*block);
    target.AddArrayProperty(GetInstancingPropertyNames().m_ObjectToWorldArray, kShaderParamMatrix, matrices, count);
}

// The new sheet is not released here; the caller takes over the reference and gives it up with
// ReleaseSharedParameterSheet.
ShaderParameterSheet* CreateInstanceMatricesSheet(const Matrix4x4f* matrices, int32_t count,
    const ShaderParameterSheet* block)
{
    ShaderParameterSheet* sheet = NewSharedParameterSheet(kMemTempJobAlloc);
    AddInstanceMatricesProperty(*sheet, matrices, count, block);
    return sheet;
}
