#pragma once
// A recorded list of rendering operations that scripts fill and the engine plays back later
// (camera and light events, Graphics::ExecuteCommandBuffer). Recording never touches the device
// and keeps no raw pointer to an engine object: objects enter per-buffer reference tables by
// instance ID and are resolved only at execution, so one destroyed in between resolves to
// nothing. Main thread; the reference count is atomic.
#include <atomic>
#include <cstdint>

#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Memory/Containers/GrowableBlock.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Rendering/CommandBuffers/CommandBufferCommands.h"

class GlobalShaderState;
class Material;
class MaterialSharedState;
class Matrix4x4f;
class Mesh;
class RenderNodeQueue;
class RenderTexture;
class Renderer;
class Shader;
class ShaderParameterSheet;
class Texture;
struct ColorRGBAf;
struct RectInt;
struct Vector2f;
struct Vector4f;

/// Built-in render texture types a command names (1: the active target, the rest the current
/// camera's textures); slots 0 to 19.
constexpr int32_t kCommandBufferBuiltinRenderTextureCount = 20;
/// The type scripts give a target that names a texture object; no type above it names anything.
constexpr int32_t kCommandBufferTextureTargetType = 20;
/// Stream block: first capacity, smallest growth step.
constexpr uint64_t kCommandBufferInitialCapacity = 256;
constexpr uint64_t kCommandBufferGrowthStep = 8192;

class RenderingCommandBuffer
{
public:
    /// A new buffer allocated under `label` with one reference (scripts use kMemRenderer).
    static RenderingCommandBuffer* Create(MemLabelIdentifier label);
    /// A new buffer, allocated under the source's label, holding a copy of its recording.
    static RenderingCommandBuffer* CreateCopy(const RenderingCommandBuffer& source);
    explicit RenderingCommandBuffer(MemLabelIdentifier label);
    /// Copies the recorded content (stream, property sheets with one more reference each, draw
    /// records, reference IDs, name); the copy has one reference and no execution state.
    RenderingCommandBuffer(const RenderingCommandBuffer& source);
    RenderingCommandBuffer& operator=(const RenderingCommandBuffer&) = delete;
    ~RenderingCommandBuffer();

    void AddRef();
    /// Drops one reference; the last one destroys a buffer made by Create or CreateCopy, giving
    /// back what an execution without its clean-up still holds. Off the main thread a buffer that
    /// still holds any of it is destroyed later, by DestroyBuffersReleasedOffMainThread.
    void Release();
    /// Destroys the buffers whose last reference went off the main thread. Main thread.
    static void DestroyBuffersReleasedOffMainThread();
    int32_t GetRefCount() const { return m_RefCount.load(std::memory_order_relaxed); }

    /// Empties the recording for re-recording: used length 0 (capacity kept), no draw records,
    /// sheets released, reference tables freed. The name and the execution state stay.
    void Clear();
    const core::string& GetName() const { return m_Name; }
    void SetName(const core::string& name);
    /// The stream's used length (the script property sizeInBytes).
    uint64_t GetSizeInBytes() const { return m_Stream.GetUsed(); }
    uint64_t GetCapacity() const { return m_Stream.GetCapacity(); }
    MemLabelIdentifier GetMemoryLabel() const { return m_MemLabel; }

    // Recording: one command per call. Null objects are entered as instance ID 0; property blocks
    // are copied now, so later changes to them do not reach the recorded draw. A command whose
    // stream space cannot be obtained is dropped, tables untouched, with an error.
    void AddDrawRenderer(Renderer* renderer, Material* material, int32_t subMeshIndex, int32_t shaderPass);
    void AddDrawMesh(const Matrix4x4f& matrix, Mesh* mesh, Material* material, int32_t subMeshIndex,
        int32_t shaderPass, const ShaderParameterSheet* properties);
    void AddDrawProcedural(const Matrix4x4f& matrix, Material* material, int32_t shaderPass, int32_t topology,
        int32_t vertexCount, int32_t instanceCount, const ShaderParameterSheet* properties);
    void DrawProceduralIndirect(const Matrix4x4f& matrix, Material* material, int32_t shaderPass, int32_t topology,
        ComputeBufferID argsBufferID, int32_t argsOffset, const ShaderParameterSheet* properties);
    /// With a block, the matrices join the recorded sheet as the instancing matrix array; without
    /// one they are not recorded and the sheet index is -1.
    void AddDrawMeshInstanced(Mesh* mesh, int32_t subMeshIndex, Material* material, int32_t shaderPass,
        const Matrix4x4f* matrices, int32_t count, const ShaderParameterSheet* properties);
    void DrawMeshInstancedIndirect(Mesh* mesh, int32_t subMeshIndex, Material* material, int32_t shaderPass,
        ComputeBufferID argsBufferID, int32_t argsOffset, const ShaderParameterSheet* properties);
    void SetComputeValueParam(int32_t computeShaderInstanceID, int32_t nameID, int32_t byteCount, const void* bytes);
    void SetComputeTextureParam(int32_t computeShaderInstanceID, int32_t kernelIndex, int32_t nameID,
        const RenderTargetIdentifier& target);
    void SetComputeBufferParam(int32_t computeShaderInstanceID, int32_t kernelIndex, int32_t nameID,
        ComputeBufferID bufferID);
    void DispatchCompute(int32_t computeShaderInstanceID, int32_t kernelIndex, int32_t threadGroupsX,
        int32_t threadGroupsY, int32_t threadGroupsZ);
    void DispatchComputeIndirect(int32_t computeShaderInstanceID, int32_t kernelIndex, ComputeBufferID argsBufferID,
        int32_t argsOffset);
    void CopyCounterValue(ComputeBufferID source, ComputeBufferID destination, uint32_t destinationOffsetBytes);
    void SetRenderTarget_Single(const RenderTargetIdentifier& target, int32_t mipLevel, int32_t cubemapFace,
        int32_t depthSlice);
    /// colorCount 1 to 8 (the script layer refuses others); a count past 8 records 8.
    void SetRenderTarget_Multiple(int32_t colorCount, const RenderTargetIdentifier* colors,
        const RenderTargetIdentifier& depth, int32_t mipLevel, int32_t cubemapFace, int32_t depthSlice);
    void SetRandomWriteTarget_Texture(int32_t index, const RenderTargetIdentifier& target);
    void SetRandomWriteTarget_Buffer(int32_t index, ComputeBufferID buffer, bool preserveCounterValue);
    void ClearRandomWriteTargets();
    void SetViewport(const RectInt& rect);
    void CopyTexture_Internal(const RenderTargetIdentifier& source, int32_t sourceElement, int32_t sourceMip,
        int32_t sourceX, int32_t sourceY, int32_t sourceWidth, int32_t sourceHeight,
        const RenderTargetIdentifier& destination, int32_t destinationElement, int32_t destinationMip,
        int32_t destinationX, int32_t destinationY, int32_t mode);
    void Blit(const RenderTargetIdentifier& source, const RenderTargetIdentifier& destination, Material* material,
        int32_t pass, const Vector2f& scale, const Vector2f& offset);
    void ClearRenderTarget(int32_t clearFlags, const ColorRGBAf& color, int32_t stencil, float depth);
    void GetTemporaryRT(int32_t nameID, const RenderTextureDescriptorRecord& desc, int32_t filterMode);
    void GetTemporaryRTByArgs(int32_t nameID, int32_t width, int32_t height, int32_t colorFormat, int32_t depthFormat,
        int32_t filterMode, int32_t readWrite, int32_t antiAliasing, bool enableRandomWrite, int32_t memorylessMode);
    void GetTemporaryRTArray(int32_t nameID, int32_t width, int32_t height, int32_t slices, int32_t colorFormat,
        int32_t depthFormat, int32_t filterMode, int32_t readWrite, int32_t antiAliasing, bool enableRandomWrite);
    void ReleaseTemporaryRT(int32_t nameID);
    void SetGlobalFloat(int32_t nameID, float value);
    void SetGlobalVector(int32_t nameID, const Vector4f& value);
    void SetGlobalMatrix(int32_t nameID, const Matrix4x4f& value);
    void SetGlobalTexture(int32_t nameID, const RenderTargetIdentifier& target);
    void SetGlobalBuffer(int32_t nameID, ComputeBufferID bufferID);
    /// The values are copied into the stream; a negative count records none.
    void SetGlobalFloatArray(int32_t nameID, const float* values, int32_t count);
    void SetGlobalVectorArray(int32_t nameID, const Vector4f* values, int32_t count);
    void SetGlobalMatrixArray(int32_t nameID, const Matrix4x4f* values, int32_t count);
    void SetShaderKeyword(int32_t keywordIndex, bool enable);
    /// Either may be null: it is stored as identity with its given-flag 0.
    void SetViewProjectionMatrices(const Matrix4x4f* view, const Matrix4x4f* projection);
    void SetGlobalDepthBias(float bias, float slopeBias);
    void SetShadowSamplingMode(const RenderTargetIdentifier& shadowmap, int32_t mode);
    void IssuePluginEventInternal(GfxPluginEventCallback callback, int32_t eventID);
    void IssuePluginEventAndDataInternal(GfxPluginCallback callback, int32_t eventID, void* data);
    void IssuePluginCustomBlitInternal(GfxPluginCallback callback, uint32_t command,
        const RenderTargetIdentifier& source, const RenderTargetIdentifier& destination, uint32_t commandParam,
        uint32_t commandFlags);
    /// Stores the texture's device texture ID (0 without a texture).
    void IssuePluginCustomTextureUpdateInternal(GfxPluginCallback callback, Texture* texture, uint32_t userData);

    // Execution.
    /// Plays the stream back against the current device. flags bit 0 keeps the device state the
    /// stream changed; `externalTemps` (may be null) replaces the buffer's own temporary list
    /// until the command loop ends, after which no pointer to it is kept.
    void Execute(GlobalShaderState& context, RenderNodeQueue& queue, int32_t flags,
        CommandBufferTempRTList* externalTemps);
    /// Releases what the last execution acquired: material data, own temporaries, node indices.
    void CleanupAfterExecution();
    /// Resolves a built-in type or a temporary into `inOut` (kept when neither applies); false,
    /// after a warning naming `commandName`, when the named one does not exist.
    bool ResolveRenderTarget(int32_t type, int32_t nameID, Texture*& inOut, const char* commandName);

    /// The first entry of the active temporary list with this name (front to back); null when none,
    /// or, with an error, when the buffer is not set up for execution.
    const CommandBufferTempRT* FindTempRTPair(int32_t nameID) const;
    RenderTexture* FindTempRT(int32_t nameID) const;
    /// The entry's index, or -1 (with an error when not set up for execution).
    int32_t FindTempRTIndex(int32_t nameID) const;

    // Read access for execution, tests and tools.
    const GrowableBlock& GetStream() const { return m_Stream; }
    const dynamic_array<ShaderParameterSheet*>& GetPropertySheets() const { return m_PropertySheets; }
    const dynamic_array<int32_t>& GetTextureRefs() const { return m_TextureRefs; }
    const dynamic_array<int32_t>& GetMaterialRefs() const { return m_MaterialRefs; }
    const dynamic_array<int32_t>& GetTargetRefs() const { return m_TargetRefs; }
    const dynamic_array<CommandBufferDrawRecord>& GetDrawRecords() const { return m_DrawRecords; }
    int32_t GetAcquiredMaterialCount() const { return static_cast<int32_t>(m_AcquiredMaterialData.size()); }
    CommandBufferTempRTList* GetActiveTempRTs() const { return m_ActiveTempRTs; }
    const CommandBufferTempRTList& GetOwnTempRTs() const { return m_TempRTs; }

private:
    // The executor's helpers (in the execution sources) reach the execution state directly.
    friend struct RenderingCommandBufferExecution;

    /// Reserves the kind and a payload of `payloadSize` bytes at `alignment`, the padding zeroed
    /// and the payload bytes left to the caller; null (and the stream unchanged) when the block
    /// cannot grow. Inline: every recorded command goes through it.
    [[gnu::always_inline]] inline uint8_t* AppendCommand(int32_t kind, uint32_t payloadSize, uint32_t alignment);
    /// AppendCommand for the payload struct of `kind`, value-initialised; null when refused.
    template<typename Payload>
    Payload* AppendPayload(int32_t kind);
    /// AppendPayload followed by `tailBytes` bytes copied from `tail` (kinds 6, 27 to 29), all or nothing.
    template<typename Payload>
    Payload* AppendPayloadWithTail(int32_t kind, const void* tail, uint64_t tailBytes);
    /// The material reference, sub-mesh, pass and draw record of a mesh draw (kinds 1, 4, 5).
    template<typename Payload>
    void RecordMeshDraw(Payload& payload, const Mesh* mesh, const Material* material, int32_t subMeshIndex,
        int32_t shaderPass, int32_t instanced);
    /// The matrix, sheet, material reference, pass and topology of a procedural draw (kinds 2, 3).
    template<typename Payload>
    void RecordProceduralDraw(Payload& payload, const Matrix4x4f& matrix, const Material* material,
        int32_t shaderPass, int32_t topology, const ShaderParameterSheet* properties);
    /// `byteCount` bytes at alignment 1 after the last command; null when the block cannot grow.
    uint8_t* AppendTail(uint64_t byteCount);
    /// Makes the capacity reach `end`; false, with one error, when the block cannot grow.
    bool ReserveStream(uint64_t end)
    {
        return (end <= m_Stream.GetCapacity() && m_Stream.GetData() != nullptr) || GrowStream(end);
    }
    bool GrowStream(uint64_t end);
    int32_t AddTextureRef(int32_t instanceID);
    inline int32_t AddMaterialRef(const Material* material);
    int32_t AddTargetRef(int32_t instanceID);
    inline int32_t AddDrawRecord(int32_t rendererInstanceID, int32_t meshInstanceID, int32_t materialRef, int32_t instanced);
    /// A copy of the block's sheet entered into the property sheets, or -1 without a block.
    int32_t AddPropertySheet(const ShaderParameterSheet* properties, int32_t extraMatrices, const Matrix4x4f* matrices)
    {
        return properties != nullptr ? CopyPropertySheet(*properties, extraMatrices, matrices) : -1;
    }
    int32_t CopyPropertySheet(const ShaderParameterSheet& properties, int32_t extraMatrices, const Matrix4x4f* matrices);
    void ReleasePropertySheets();
    /// Material data or own temporaries of an execution that no clean-up followed.
    bool HoldsExecutionState() const { return !m_AcquiredMaterialData.empty() || !m_TempRTs.empty(); }
    /// Runs the destructor and frees the buffer under its label.
    void Destroy();
    void AppendGlobalArray(int32_t kind, int32_t nameID, const void* values, int32_t count, uint32_t elementSize);

    MemLabelIdentifier m_MemLabel;
    std::atomic<int32_t> m_RefCount;
    GrowableBlock m_Stream;
    dynamic_array<ShaderParameterSheet*> m_PropertySheets;
    dynamic_array<MaterialSharedState*> m_AcquiredMaterialData;
    RenderTexture* m_BuiltinRenderTextures[kCommandBufferBuiltinRenderTextureCount];
    CommandBufferTempRTList m_TempRTs;
    CommandBufferTempRTList* m_ActiveTempRTs;
    dynamic_array<CommandBufferDrawRecord> m_DrawRecords;
    dynamic_array<int32_t> m_DrawNodeIndices;
    dynamic_array<int32_t> m_TextureRefs;
    dynamic_array<Texture*> m_ResolvedTextures;
    dynamic_array<int32_t> m_MaterialRefs;
    dynamic_array<Material*> m_ResolvedMaterials;
    dynamic_array<Shader*> m_MaterialShaders;
    dynamic_array<int32_t> m_TargetRefs;
    dynamic_array<Texture*> m_ResolvedTargets;
    core::string m_Name;
    /// Made by Create/CreateCopy: the last Release frees it under m_MemLabel.
    bool m_HeapAllocated = false;
    /// The next buffer waiting for the main thread to destroy it.
    RenderingCommandBuffer* m_NextReleased = nullptr;
};

/// Gives every temporary of the list back to the pool and empties it.
void ReleaseTempRTList(CommandBufferTempRTList& list);

namespace Graphics
{
/// Runs the buffer now, outside any camera event, with its own temporaries, then cleans up.
void ExecuteCommandBuffer(RenderingCommandBuffer& buffer);
}
