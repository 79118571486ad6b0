// The per-pass instancing layout, the instance sheets and the two instanced draws (node lists and
// caller-supplied arrays). See InstancingProps.h.
#include "Runtime/GfxDevice/Batching/InstancingProps.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstring>
#include <new>

#include "Runtime/Core/Callbacks/CallbackRegistry.h"
#include "Runtime/GfxDevice/Geometry/DrawBuffersRange.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/Programs/GpuProgramParameters.h"
#include "Runtime/GfxDevice/Caps/GraphicsCaps.h"
#include "Runtime/GfxDevice/Services/MeshDrawServices.h"
#include "Runtime/GfxDevice/RenderNodes/RenderNode.h"
#include "Runtime/GfxDevice/ShaderState/ShaderParameterSheet.h"
#include "Runtime/GfxDevice/RenderNodes/SpriteRenderNodeData.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Memory/Startup/RuntimeInitializeAndCleanup.h"
#include "Runtime/Player/Shaders/PropertyNameServices.h"

namespace
{
// Works out from a shader pass's constant buffers which properties each instance reads from its
// own array slot, then creates and fills the sheets that hold those arrays. Build comes first: it
// leaves a sorted property list, a mask of built-in arrays and size totals, and the other layout
// methods rely on them. It also clears the default-value sheet, so that pointer has to be set
// afterwards. A new instance sheet starts with unwritten arrays, and FillInstanceData then copies
// node values into a range of slots. Separately, one flag shared by all threads records whether
// the device supports instancing, refreshed by a callback registered at start-up.
constexpr uint32_t kInstancingCapsBit = 0x800;
// Every device made sets it, the threaded client's devices too, which render jobs may create on
// the main thread while jobs of an earlier list still read it on their threads.
std::atomic<bool> g_GpuInstancingSupported {false};

// The default instanced matrix: sixteen zeros, so a matrix nobody supplies draws nothing visible.
const float kZeroInstancedMatrix[16] = {};

uint32_t GetInstancedKindSize(int32_t kind)
{
    // A kind outside the three instanced ones counts as 0 bytes, so it adds nothing to a size
    // total.
    return kind == kInstancedFloat ? 4u : kind == kInstancedVector ? 16u : kind == kInstancedMatrix ? 64u : 0u;
}

ShaderParamType GetInstancedKindSection(int32_t kind)
{
    // The instanced kinds are the float, vector and matrix sections shifted up by one, which
    // leaves 0 free for "not per instance". Kind 2 (vector) gives section 1. Kind 0 would give -1,
    // so callers filter it out first. CanInstancePropertyBlock applies the same shift in reverse.
    return static_cast<ShaderParamType>(kind - 1);
}

ShaderParamType GetSheetSection(const ShaderParameterSheet& sheet, int32_t index)
{
    // A sheet keeps its entries grouped by section, and each section end is an index into the
    // whole sheet, so the first end above the index names the section. With ends of 2 for floats
    // and 5 for vectors, index 3 is a vector. Testing the ends in another order would give wrong
    // sections.
    if (index < sheet.GetSectionEnd(kShaderParamFloat))
        return kShaderParamFloat;
    if (index < sheet.GetSectionEnd(kShaderParamVector))
        return kShaderParamVector;
    if (index < sheet.GetSectionEnd(kShaderParamMatrix))
        return kShaderParamMatrix;
    return index < sheet.GetSectionEnd(kShaderParamTexture) ? kShaderParamTexture : kShaderParamBuffer;
}

uint32_t GetBuiltinBit(const InstancingPropertyNames& names, int32_t nameID)
{
    // The result is a single mask bit, or 0 for a name that is not built in. Build uses that 0 to
    // send the parameter to the custom property list instead.
    if (nameID == names.m_LODFadeArray)
        return kInstancingLODFade;
    if (nameID == names.m_SpriteFlipArray)
        return kInstancingSpriteFlip;
    if (nameID == names.m_SpriteRendererColorArray)
        return kInstancingSpriteColor;
    if (nameID == names.m_ObjectToWorldArray)
        return kInstancingObjectToWorld;
    if (nameID == names.m_WorldToObjectArray)
        return kInstancingWorldToObject;
    return 0;
}

void SortAndKeepFirstOfEachName(dynamic_array<InstancedProperty>& properties)
{
    // An insertion sort keeps equal names in their order (the first one wins below); a pass has a
    // few dozen properties at most. The library's stable sort is avoided because one compiler of the
    // fuzz build rejects its temporary buffer as deprecated.
    for (size_t i = 1; i < properties.size(); ++i)
    {
        const InstancedProperty moving = properties[i];
        size_t j = i;
        // The strict comparison stops at an equal name, so the later entry stays behind the
        // earlier one. Names 7, 3, 7 become 3, 7, 7 with the two sevens in their original order,
        // and the pass below then drops the second.
        for (; j > 0 && moving.m_NameID < properties[j - 1].m_NameID; --j)
            properties[j] = properties[j - 1];
        properties[j] = moving;
    }
    auto end = std::unique(properties.begin(), properties.end(),
        [](const InstancedProperty& a, const InstancedProperty& b) { return a.m_NameID == b.m_NameID; });
    properties.resize_uninitialized(static_cast<size_t>(end - properties.begin()));
}

void WriteInverseMatrices(uint8_t* destination, const Matrix4x4f* const* matrices, int32_t count)
{
    for (int32_t i = 0; i < count; ++i)
    {
        Matrix4x4f inverse;
        // A matrix that cannot be inverted yields sixteen zeros, so the slot never receives
        // whatever a failed inversion left in the local.
        if (!matrices[i]->InvertAffine(inverse))
            std::memset(&inverse, 0, sizeof(inverse));
        std::memcpy(destination + 64 * static_cast<size_t>(i), &inverse, 64);
    }
}

float QuantizeLODFade(float fade)
{
    // Zero and negative fades skip the quantising and only lose their sign: -0.3 becomes 0.3.
    if (fade <= 0.0f)
        return -fade;
    // Positive fades are rounded down to sixteenths and capped at 15/16. For example, 0.5 stays
    // 0.5, 0.99 becomes 0.9375, and 1.0 would reach 16/16 but is held at 0.9375 as well.
    return std::min(std::floor(16.0f * fade), 15.0f) / 16.0f;
}

void InstancingRuntimeInitialize(void*)
{
    // The cleanup function must unregister this same function, otherwise the registry would keep
    // calling it after shutdown of this module.
    GetCallbackRegistry().gfxDeviceInitialized.Register(OnInstancingCapabilitiesReady);
}

void InstancingRuntimeCleanup(void*)
{
    GetCallbackRegistry().gfxDeviceInitialized.Unregister(OnInstancingCapabilitiesReady);
}

RegisterRuntimeInitializeAndCleanup g_InstancingRegistration(InstancingRuntimeInitialize, InstancingRuntimeCleanup, 0);

// The per-instance names are interned at start-up, in their fixed order, before any shader or
// script can intern a name of its own.
const InstancingPropertyNames& g_InstancingPropertyNamesAtStartUp = GetInstancingPropertyNames();
} // namespace

const InstancingPropertyNames& GetInstancingPropertyNames()
{
    // The language runs this initialiser once even when several threads arrive together, and later
    // calls return the same object. The ids can therefore be compared as plain integers
    // everywhere.
    static const InstancingPropertyNames names = [] {
        InstancingPropertyNames interned;
        InternPropertyName(interned.m_BaseInstanceID, "quelt_BaseInstanceID");
        InternPropertyName(interned.m_LODFadeArray, "quelt_LODFadeArray");
        InternPropertyName(interned.m_SpriteFlipArray, "quelt_SpriteFlipArray");
        InternPropertyName(interned.m_SpriteRendererColorArray, "quelt_SpriteRendererColorArray");
        InternPropertyName(interned.m_ObjectToWorldArray, "quelt_ObjectToWorldArray");
        InternPropertyName(interned.m_WorldToObjectArray, "quelt_WorldToObjectArray");
        return interned;
    }();
    return names;
}

bool IsGpuInstancingSupported()
{
    // Relaxed order is enough because the flag stands alone: no other data is published through
    // it.
    return g_GpuInstancingSupported.load(std::memory_order_relaxed);
}

void OnInstancingCapabilitiesReady()
{
    g_GpuInstancingSupported.store((GetGpuCapabilities().shaderCaps & kInstancingCapsBit) != 0, std::memory_order_relaxed);
}

ShaderParameterSheet* NewSharedParameterSheet(MemLabelIdentifier label)
{
    // The storage comes from the labelled allocator and the object is constructed in place, so a
    // plain delete must not be used on it. ReleaseSharedParameterSheet is the matching way out.
    // The label is also handed to the sheet, which is where the release finds it again.
    void* block = AllocateMemory(sizeof(ShaderParameterSheet), alignof(ShaderParameterSheet), label);
    return new (block) ShaderParameterSheet(label);
}

void ReleaseSharedParameterSheet(ShaderParameterSheet* sheet)
{
    // Null is accepted and ignored. Release reports true when the last reference has gone; until
    // then the sheet stays alive for its other holders.
    if (sheet == nullptr || !sheet->Release())
        return;
    // The label is stored in the sheet, so it has to be copied out before the destructor runs.
    const MemLabelIdentifier label = sheet->GetLabel();
    sheet->~ShaderParameterSheet();
    FreeMemory(sheet, label);
}

// ---------------------------------------------------------------------------------------------
// Layout

InstancingProps::InstancingProps() : m_Properties(kMemTempAlloc) {}

void InstancingProps::Reset()
{
    m_MaxInstanceCount = 0;
    m_BuiltinMask = 0;
    // The layout only borrows this sheet: setting or clearing the pointer takes and drops no
    // reference, so the owner must keep the sheet alive while the layout is used.
    m_DefaultValueSheet = nullptr;
    m_Properties.resize_uninitialized(0);
    m_PropertyCount = 0;
    m_BytesPerInstance = 0;
}

void InstancingProps::Build(const GpuProgramParameters* const stages[kInstancingStageCount])
{
    Reset();
    const InstancingPropertyNames& names = GetInstancingPropertyNames();
    for (int stage = 0; stage < kInstancingStageCount; ++stage)
    {
        if (stages[stage] == nullptr)
            continue;
        for (const ConstantBuffer& buffer : stages[stage]->m_ConstantBuffers)
        {
            if (buffer.m_Kind != kConstantBufferInstancing)
                continue;
            for (const ValueParameter& parameter : buffer.m_ValueParams)
            {
                // A parameter that is not an array has no slot per instance, so it neither limits
                // the batch nor becomes an instanced property.
                if (parameter.m_ArraySize == 0)
                    continue;
                const uint32_t size = static_cast<uint32_t>(parameter.m_ArraySize);
                // The shortest array decides, since a larger batch would index past its end. Zero
                // means "none seen yet": arrays of 500 and 250 give 250.
                if (m_MaxInstanceCount == 0 || size < m_MaxInstanceCount)
                    m_MaxInstanceCount = size;
                // Built-in arrays are tracked only as mask bits and never enter the custom list as
                // instanced. Setting a bit twice changes nothing, so an array read by several
                // stages still counts once.
                if (const uint32_t bit = GetBuiltinBit(names, parameter.m_NameID))
                    m_BuiltinMask |= bit;
                else
                    m_Properties.push_back({parameter.m_NameID, parameter.IsMatrix() ? kInstancedMatrix
                            : parameter.m_ColCount == 1                             ? kInstancedFloat
                                                                                    : kInstancedVector});
            }
        }
    }
    // No instanced array was found, so the list is still empty and the other totals are still zero
    // from Reset.
    if (m_MaxInstanceCount == 0)
        return;
    // A shader may declare longer arrays than an instance sheet holds; a batch never outgrows them.
    m_MaxInstanceCount = std::min(m_MaxInstanceCount, kMaxInstancesPerBatch);

    // Duplicates must go before the totals are taken, or a property read by both a vertex and a
    // fragment stage would be counted and sized twice.
    SortAndKeepFirstOfEachName(m_Properties);
    // The count is taken while the list holds instanced properties alone. The entries appended
    // further down must not be part of it, because CreateInstanceSheet reserves by this number.
    m_PropertyCount = static_cast<uint32_t>(std::popcount(m_BuiltinMask)) + static_cast<uint32_t>(m_Properties.size());
    m_BytesPerInstance = 0;
    for (const InstancedProperty& property : m_Properties)
        m_BytesPerInstance += GetInstancedKindSize(property.m_Kind);
    // LOD fade is one float, the sprite arrays are vectors and the transforms are matrices. A pass
    // with one custom vector, LOD fade and both transforms needs 16 + 4 + 2 * 64 = 148 bytes per
    // instance, over four properties.
    m_BytesPerInstance += (m_BuiltinMask & kInstancingLODFade) != 0 ? 4u : 0u;
    m_BytesPerInstance += 16u * static_cast<uint32_t>(std::popcount(m_BuiltinMask & (kInstancingSpriteFlip | kInstancingSpriteColor)));
    m_BytesPerInstance +=
        64u * static_cast<uint32_t>(std::popcount(m_BuiltinMask & (kInstancingObjectToWorld | kInstancingWorldToObject)));

    // Names read elsewhere go in after the instanced ones, so a name read both ways stays instanced.
    for (int stage = 0; stage < kInstancingStageCount; ++stage)
    {
        if (stages[stage] == nullptr)
            continue;
        for (const ValueParameter& parameter : stages[stage]->m_ValueParams)
            m_Properties.push_back({parameter.m_NameID, kInstancedNotPerInstance});
        for (const ConstantBuffer& buffer : stages[stage]->m_ConstantBuffers)
            if (buffer.m_Kind != kConstantBufferInstancing)
                for (const ValueParameter& parameter : buffer.m_ValueParams)
                    m_Properties.push_back({parameter.m_NameID, kInstancedNotPerInstance});
    }
    // The second sort restores the order by name that the binary search in
    // CanInstancePropertyBlock depends on.
    SortAndKeepFirstOfEachName(m_Properties);
}

bool InstancingProps::CanInstancePropertyBlock(const ShaderParameterSheet& block) const
{
    const int32_t count = block.GetCount();
    // The end of the matrix section equals the total only when the block holds no textures or
    // buffers. Those cannot vary inside one draw's arrays, so such a block is refused. An empty
    // block passes.
    if (count != block.GetSectionEnd(kShaderParamMatrix))
        return false;
    for (int32_t index = 0; index < count; ++index)
    {
        // Each instance has one element per property, so a block value that is itself an array has
        // no place in a slot.
        if (block.GetArraySize(index) != 1)
            return false;
        const int32_t nameID = block.GetNameID(index);
        auto found = std::lower_bound(m_Properties.begin(), m_Properties.end(), nameID,
            [](const InstancedProperty& entry, int32_t name) { return entry.m_NameID < name; });
        // The layout does not list this name, so the value does not stand in the way of a batch.
        if (found == m_Properties.end() || found->m_NameID != nameID)
            continue;
        // The block must hold the value in the same section the pass reads it from. A vector in
        // the block (section 1, kind 2) does not match a property the pass declares as a float
        // (kind 1). A property read outside the instancing buffers would need one value for the
        // whole batch, so it is refused too.
        const int32_t sectionKind = static_cast<int32_t>(GetSheetSection(block, index)) + 1;
        if (found->m_Kind == kInstancedNotPerInstance || found->m_Kind != sectionKind)
            return false;
    }
    return true;
}

ShaderParameterSheet* InstancingProps::CreateInstanceSheet(int32_t instanceCount) const
{
    const InstancingPropertyNames& names = GetInstancingPropertyNames();
    ShaderParameterSheet* sheet = NewSharedParameterSheet(kMemTempJobAlloc);
    sheet->Reserve(m_PropertyCount);
    // Both reservations use Build's totals, which cover exactly the arrays added below. Ten
    // instances at 148 bytes reserve 1480 bytes.
    sheet->ReserveValueBytes(static_cast<uint32_t>(instanceCount) * m_BytesPerInstance);
    for (const InstancedProperty& property : m_Properties)
        if (property.m_Kind != kInstancedNotPerInstance)
            sheet->AddUninitializedArray(property.m_NameID, GetInstancedKindSection(property.m_Kind), instanceCount);
    if ((m_BuiltinMask & kInstancingLODFade) != 0)
        sheet->AddUninitializedArray(names.m_LODFadeArray, kShaderParamFloat, instanceCount);
    if ((m_BuiltinMask & kInstancingSpriteFlip) != 0)
        sheet->AddUninitializedArray(names.m_SpriteFlipArray, kShaderParamVector, instanceCount);
    if ((m_BuiltinMask & kInstancingSpriteColor) != 0)
        sheet->AddUninitializedArray(names.m_SpriteRendererColorArray, kShaderParamVector, instanceCount);
    if ((m_BuiltinMask & kInstancingObjectToWorld) != 0)
        sheet->AddUninitializedArray(names.m_ObjectToWorldArray, kShaderParamMatrix, instanceCount);
    if ((m_BuiltinMask & kInstancingWorldToObject) != 0)
        sheet->AddUninitializedArray(names.m_WorldToObjectArray, kShaderParamMatrix, instanceCount);
    return sheet;
}

void InstancingProps::FillDefaultMatrices(void* destination, int32_t count, int32_t defaultOffset) const
{
    const void* source = kZeroInstancedMatrix;
    // Offset 0 is a valid position in the sheet, so absence is marked by a negative offset and not
    // by zero.
    if (defaultOffset >= 0 && m_DefaultValueSheet != nullptr)
        source = m_DefaultValueSheet->GetValueBytes() + defaultOffset;
    for (int32_t i = 0; i < count; ++i)
        std::memcpy(static_cast<uint8_t*>(destination) + 64 * static_cast<size_t>(i), source, 64);
}

void InstancingProps::FillInstanceData(ShaderParameterSheet& sheet, int32_t firstSlot,
    const RenderNodeQueueEntry* entries, int32_t count, const RenderNode* nodes) const
{
    const InstancingPropertyNames& names = GetInstancingPropertyNames();
    // The first node's block stands for the whole run and decides which custom properties come
    // from blocks, so the caller must pass at least one entry and group nodes whose blocks share a
    // layout. If the first node has no block, every custom property of the run takes its default.
    const ShaderParameterSheet* runBlock = nodes[entries[0].m_NodeIndex].m_RendererData.m_CustomProperties;
    bool worldToObjectWritten = false;
    for (int32_t index = 0; index < sheet.GetCount(); ++index)
    {
        const ShaderParamType section = GetSheetSection(sheet, index);
        // Sections come in ascending order, so nothing after the first texture or buffer entry
        // holds instance values.
        if (section > kShaderParamMatrix)
            break;
        const int32_t nameID = sheet.GetNameID(index);
        const uint32_t elementSize = GetShaderParamElementSize(section);
        // Writing starts at the run's own first slot, which lets several runs fill one sheet piece
        // by piece. With firstSlot 10, a vector array is entered 160 bytes in.
        uint8_t* out = sheet.GetWritableValueData(index) + static_cast<size_t>(firstSlot) * elementSize;
        if (nameID == names.m_LODFadeArray)
        {
            for (int32_t j = 0; j < count; ++j)
            {
                const float fade = QuantizeLODFade(nodes[entries[j].m_NodeIndex].m_LODFade);
                std::memcpy(out + 4 * j, &fade, 4);
            }
        }
        else if (nameID == names.m_SpriteRendererColorArray || nameID == names.m_SpriteFlipArray)
        {
            const bool color = nameID == names.m_SpriteRendererColorArray;
            for (int32_t j = 0; j < count; ++j)
            {
                const SpriteRenderNodeData* sprite =
                    static_cast<const SpriteRenderNodeData*>(nodes[entries[j].m_NodeIndex].m_CustomData);
                // A node without sprite data writes four zeros, for colour and flip alike.
                float value[4] = {};
                if (sprite != nullptr && color)
                    std::memcpy(value, sprite->m_Color, sizeof(value));
                else if (sprite != nullptr)
                {
                    // The flip flags become scale factors: 0 gives 1 and any other value gives 1 -
                    // 2 = -1. The last two components stay zero.
                    value[0] = 1.0f - 2.0f * static_cast<float>(sprite->m_FlipX != 0);
                    value[1] = 1.0f - 2.0f * static_cast<float>(sprite->m_FlipY != 0);
                }
                std::memcpy(out + 16 * j, value, 16);
            }
        }
        else if (nameID == names.m_ObjectToWorldArray)
        {
            // When the pass also reads the inverse, both arrays are filled in this one walk over
            // the nodes. The mask test avoids searching the sheet for an array that the layout did
            // not ask for.
            const int32_t inverseIndex = (m_BuiltinMask & kInstancingWorldToObject) != 0
                ? sheet.Find(kShaderParamMatrix, names.m_WorldToObjectArray) : -1;
            uint8_t* inverses = inverseIndex >= 0 ? sheet.GetWritableValueData(inverseIndex) + 64 * static_cast<size_t>(firstSlot) : nullptr;
            for (int32_t j = 0; j < count; ++j)
            {
                const Matrix4x4f* world = &nodes[entries[j].m_NodeIndex].m_RendererData.m_WorldMatrix;
                std::memcpy(out + 64 * static_cast<size_t>(j), world, 64);
                if (inverses != nullptr)
                    WriteInverseMatrices(inverses + 64 * static_cast<size_t>(j), &world, 1);
            }
            worldToObjectWritten = inverses != nullptr;
        }
        else if (nameID == names.m_WorldToObjectArray)
        {
            // The inverses were already written next to the world matrices, and repeating them
            // would only cost a second inversion per node. A pass that reads just the inverse
            // reaches the loop below instead.
            if (worldToObjectWritten)
                continue;
            for (int32_t j = 0; j < count; ++j)
            {
                const Matrix4x4f* world = &nodes[entries[j].m_NodeIndex].m_RendererData.m_WorldMatrix;
                WriteInverseMatrices(out + 64 * static_cast<size_t>(j), &world, 1);
            }
        }
        else
        {
            const int32_t blockIndex = runBlock != nullptr ? runBlock->Find(section, nameID) : -1;
            if (blockIndex >= 0)
            {
                // Every block of the run has this layout, so the value sits at the same offset.
                const uint32_t offset = GetShaderParamOffset(runBlock->GetPackedWord(blockIndex));
                for (int32_t j = 0; j < count; ++j)
                {
                    const ShaderParameterSheet* own = nodes[entries[j].m_NodeIndex].m_RendererData.m_CustomProperties;
                    // A node with no block, or with one too short for this offset, gets zeros
                    // instead of bytes from beyond the block's values. A vector at offset 16 needs
                    // at least 32 value bytes.
                    if (own != nullptr && offset + elementSize <= own->GetValueByteSize())
                        std::memcpy(out + elementSize * j, own->GetValueBytes() + offset, elementSize);
                    else
                        std::memset(out + elementSize * j, 0, elementSize);
                }
                continue;
            }
            // The search includes the section, so a default stored under the same name but with
            // another type is not used.
            const int32_t defaultIndex = m_DefaultValueSheet != nullptr ? m_DefaultValueSheet->Find(section, nameID) : -1;
            if (section == kShaderParamMatrix)
                FillDefaultMatrices(out, count,
                    defaultIndex >= 0 ? static_cast<int32_t>(GetShaderParamOffset(m_DefaultValueSheet->GetPackedWord(defaultIndex))) : -1);
            else
            {
                // Sixteen bytes cover the larger of the two remaining element sizes, 4 for a float
                // and 16 for a vector. Matrices took the branch above.
                uint8_t zero[16] = {};
                const uint8_t* value = defaultIndex >= 0 ? m_DefaultValueSheet->GetValueData(defaultIndex) : zero;
                for (int32_t j = 0; j < count; ++j)
                    std::memcpy(out + elementSize * j, value, elementSize);
            }
        }
    }
}

void InstancingProps::SplitSuppliedProperties(const ShaderParameterSheet& block,
    dynamic_array<SuppliedInstancedProperty>& supplied, dynamic_array<SuppliedInstancedProperty>& others,
    uint32_t& suppliedBytes, uint32_t& otherBytes) const
{
    // Built-in arrays are not in this list as instanced entries, so neither output mentions them
    // and neither total includes their bytes. Results are appended and added to what the caller
    // passes in, so the lists should start empty and the totals at zero.
    for (size_t entry = 0; entry < m_Properties.size(); ++entry)
    {
        const InstancedProperty& property = m_Properties[entry];
        if (property.m_Kind == kInstancedNotPerInstance)
            continue;
        const ShaderParamType section = GetInstancedKindSection(property.m_Kind);
        SuppliedInstancedProperty split;
        // The index leads back to the name and kind in the layout's list. It is valid only until
        // the next Build or Reset.
        split.m_Entry = static_cast<int32_t>(entry);
        const int32_t defaultIndex = m_DefaultValueSheet != nullptr ? m_DefaultValueSheet->Find(section, property.m_NameID) : -1;
        // The default is looked up even for properties the block supplies. The offset, or -1, has
        // the form FillDefaultMatrices expects.
        split.m_DefaultOffset =
            defaultIndex >= 0 ? static_cast<int32_t>(GetShaderParamOffset(m_DefaultValueSheet->GetPackedWord(defaultIndex))) : -1;
        const int32_t blockIndex = block.Find(section, property.m_NameID);
        if (blockIndex >= 0)
        {
            split.m_BlockOffset = static_cast<int32_t>(GetShaderParamOffset(block.GetPackedWord(blockIndex)));
            split.m_ElementCount = block.GetArraySize(blockIndex);
            supplied.push_back(split);
            suppliedBytes += GetInstancedKindSize(property.m_Kind);
        }
        else
        {
            others.push_back(split);
            otherBytes += GetInstancedKindSize(property.m_Kind);
        }
    }
}
