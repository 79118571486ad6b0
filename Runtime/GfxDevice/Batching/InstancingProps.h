#pragma once
// GPU instancing: many copies of one mesh in one draw, each instance reading its own values from
// the arrays of the program's per-instance constant buffer. InstancingProps is the layout of one
// shader pass: which properties it reads per instance and of which kind, how many instances a
// batch may hold and how many bytes an instance needs. The drawing functions cut instances into
// batches, give each batch an instance sheet (a property sheet with one array per instanced
// property) and set "quelt_BaseInstanceID" so a shader finds its instance's slot.
//
// A layout is built per pass by the render loop or the command-buffer execution and used by the
// thread rendering that pass, against that thread's device.
#include <cstdint>

#include "Runtime/Memory/Containers/DynamicArray.h"

class GpuProgramParameters;
class Matrix4x4f;
class ShaderParameterSheet;
struct DrawBuffersRange;
struct MeshDrawBuffers;
struct RenderNode;
struct RenderNodeQueueEntry;

/// The program stages a layout is built from.
constexpr int kInstancingStageCount = 6;

/// How a pass reads a property: 0 not per instance; 1 float, 2 vector, 3 matrix per instance.
enum InstancedPropertyKind : int32_t
{
    kInstancedNotPerInstance = 0,
    kInstancedFloat = 1,
    kInstancedVector = 2,
    kInstancedMatrix = 3,
};

/// Built-in per-instance arrays the layout fills from the render nodes.
enum InstancingBuiltinBits : uint32_t
{
    kInstancingLODFade = 1,
    kInstancingSpriteFlip = 2,
    kInstancingSpriteColor = 4,
    kInstancingObjectToWorld = 8,
    kInstancingWorldToObject = 16,
};

/// The most instances an instance sheet's arrays hold.
constexpr uint32_t kMaxInstancesPerBatch = 1023;

/// The interned per-instance property names.
struct InstancingPropertyNames
{
    int32_t m_BaseInstanceID = -1;
    int32_t m_LODFadeArray = -1;
    int32_t m_SpriteFlipArray = -1;
    int32_t m_SpriteRendererColorArray = -1;
    int32_t m_ObjectToWorldArray = -1;
    int32_t m_WorldToObjectArray = -1;
};
/// The names, interned on first use in the order above. Any thread.
const InstancingPropertyNames& GetInstancingPropertyNames();

struct InstancedProperty
{
    int32_t m_NameID = -1;
    int32_t m_Kind = kInstancedNotPerInstance;
};

/// One instanced property of a block for DrawFromArrays: its entry in the layout, where its array
/// lies in the block (-1 when the block lacks it) and how long it is, and its default's offset in
/// the default-value sheet (-1 when absent).
struct SuppliedInstancedProperty
{
    int32_t m_Entry = 0;
    int32_t m_BlockOffset = -1;
    int32_t m_ElementCount = 0;
    int32_t m_DefaultOffset = -1;
};

class InstancingProps
{
public:
    InstancingProps();

    /// Zero counts and mask, no default sheet, an empty list (storage kept).
    void Reset();
    /// Fills the layout from the six stages' tables (null for an absent stage). A maximum instance
    /// count of 0 afterwards means the pass cannot be instanced.
    void Build(const GpuProgramParameters* const stages[kInstancingStageCount]);
    /// Whether a renderer's property block can join a batch of this layout.
    bool CanInstancePropertyBlock(const ShaderParameterSheet& block) const;
    /// A new sheet (reference count 1, label "TempJobAlloc") with one unwritten array of
    /// `instanceCount` elements per instanced property: custom ones first, then the built-ins.
    ShaderParameterSheet* CreateInstanceSheet(int32_t instanceCount) const;
    /// Writes slots firstSlot .. firstSlot + count - 1 of every array of `sheet` from the nodes.
    void FillInstanceData(ShaderParameterSheet& sheet, int32_t firstSlot, const RenderNodeQueueEntry* entries,
        int32_t count, const RenderNode* nodes) const;
    /// Writes the default matrix `count` times: the default-value sheet's matrix at byte
    /// `defaultOffset` of its values, or sixteen zeros for -1.
    void FillDefaultMatrices(void* destination, int32_t count, int32_t defaultOffset) const;
    /// Splits the layout's instanced custom properties into those `block` supplies and the others,
    /// adding 4, 16 or 64 per entry to the matching byte total.
    void SplitSuppliedProperties(const ShaderParameterSheet& block, dynamic_array<SuppliedInstancedProperty>& supplied,
        dynamic_array<SuppliedInstancedProperty>& others, uint32_t& suppliedBytes, uint32_t& otherBytes) const;
    /// Draws the prepared mesh once per matrix of the block's "quelt_ObjectToWorldArray", in
    /// batches of at most the maximum instance count.
    void DrawFromArrays(const ShaderParameterSheet& block, const MeshDrawBuffers& buffers, const DrawBuffersRange& range,
        uint32_t channelMask) const;

    uint32_t GetMaxInstanceCount() const { return m_MaxInstanceCount; }
    uint32_t GetBuiltinMask() const { return m_BuiltinMask; }
    const dynamic_array<InstancedProperty>& GetProperties() const { return m_Properties; }
    uint32_t GetPropertyCount() const { return m_PropertyCount; }
    uint32_t GetBytesPerInstance() const { return m_BytesPerInstance; }
    /// The material's sheet, read for instanced properties no block supplies. The caller sets it
    /// after Build.
    void SetDefaultValueSheet(const ShaderParameterSheet* sheet) { m_DefaultValueSheet = sheet; }
    const ShaderParameterSheet* GetDefaultValueSheet() const { return m_DefaultValueSheet; }

private:
    uint32_t m_MaxInstanceCount = 0;
    uint32_t m_BuiltinMask = 0;
    const ShaderParameterSheet* m_DefaultValueSheet = nullptr;
    /// Sorted by name id, one entry per name.
    dynamic_array<InstancedProperty> m_Properties;
    uint32_t m_PropertyCount = 0;
    uint32_t m_BytesPerInstance = 0;
};

/// Sets up a node's mesh for a draw: buffers and one range for the sub-mesh; false when the mesh
/// cannot be drawn.
using InstancedMeshSetupFunction = bool (*)(const RenderNode& node, uint32_t channelMask, int32_t subMeshIndex,
    MeshDrawBuffers& buffers, DrawBuffersRange& range);

/// Draws `count` listed nodes as instanced batches of the layout: one instance sheet per batch and
/// one draw per stretch of nodes with the same mesh and sub-mesh.
void RenderInstancedBatches(const InstancingProps& layout, const RenderNode* nodes, const RenderNodeQueueEntry* entries,
    uint32_t count, uint32_t channelMask, InstancedMeshSetupFunction setup);
/// Adds `block`'s properties (when given) and the `count` matrices as "quelt_ObjectToWorldArray"
/// (capped at 1023) to `target`.
void AddInstanceMatricesProperty(ShaderParameterSheet& target, const Matrix4x4f* matrices, int32_t count,
    const ShaderParameterSheet* block);
/// The same into a new sheet (label "TempJobAlloc", reference count 1).
ShaderParameterSheet* CreateInstanceMatricesSheet(const Matrix4x4f* matrices, int32_t count,
    const ShaderParameterSheet* block);
/// A new sheet under `label` with one reference.
ShaderParameterSheet* NewSharedParameterSheet(MemLabelIdentifier label);
/// Drops one reference; the last one destroys the sheet and frees it under its own label.
void ReleaseSharedParameterSheet(ShaderParameterSheet* sheet);

/// Whether the current device supports GPU instancing; written when the capabilities are known.
bool IsGpuInstancingSupported();
/// Called once the capabilities are known: copies their instancing bit.
void OnInstancingCapabilitiesReady();
