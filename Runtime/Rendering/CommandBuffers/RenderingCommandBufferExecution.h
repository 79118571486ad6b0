#pragma once
// One playback of a command buffer: the buffer, the pass context, the node queue and the device
// it runs against, and what the command loop notes for the restore. Every reference index a
// command carries came from a script-built stream, so the table lookups here check it and answer
// null for an index outside its table, which the commands treat like a destroyed object. Lives on
// the stack of RenderingCommandBuffer::Execute. Main thread.
#include <cstdint>
#include <cstring>

#include "Runtime/Rendering/CommandBuffers/RenderingCommandBuffer.h"

class GfxDevice;
class MaterialSharedState;
class Shader;
class ShaderPass;
struct RenderCommandLocation;

/// A payload read out of the stream: commands sit at 4- or 8-byte boundaries of a byte block.
template <class T>
T ReadRenderCommandPayload(const uint8_t* payload)
{
    T value;
    std::memcpy(&value, payload, sizeof(T));
    return value;
}

struct RenderingCommandBufferExecution
{
    RenderingCommandBuffer& buffer;
    GlobalShaderState& context;
    RenderNodeQueue& queue;
    GfxDevice& device;
    /// Where this execution's acquired material data starts in the buffer's table (an execution
    /// repeated without the clean-up appends after the earlier one's).
    uint32_t acquiredBase = 0;
    /// Kinds 11, 12 and 18 changed the render targets.
    bool targetsChanged = false;
    /// The last shadow map whose sampling mode kind 33 changed, with its filter mode before.
    RenderTexture* shadowMap = nullptr;
    int32_t shadowMapFilterMode = 0;
    /// The pass the command just run left applied, when it was a DrawMesh without a property
    /// block drawn with one normal pass: a DrawMesh right after it with the same material state,
    /// shader and pass draws under it (only the world matrix differs, which the device sends with
    /// the draw), as the render loops' runs do. Any other command forgets it.
    struct AppliedDrawPass
    {
        const MaterialSharedState* data = nullptr;
        const Shader* shader = nullptr;
        const ShaderPass* pass = nullptr;
        uint32_t channels = 0;
    } appliedPass {};

    const char* GetName() const;

    // Reference tables, bounds-checked.
    Texture* GetTexture(int32_t ref) const;
    Texture* GetTarget(int32_t ref) const;
    Material* GetMaterial(int32_t ref) const;
    MaterialSharedState* GetMaterialData(int32_t ref) const;
    Shader* GetShader(int32_t ref) const;
    /// Null for -1 and any index outside the property sheets.
    ShaderParameterSheet* GetSheet(int32_t index) const;
    /// The node index of draw record `record`, or -1.
    int32_t GetDrawNode(int32_t record) const;

    // Set-up (before the command loop).
    void FillBuiltinSlots();
    void ResolveReferences();
    void BuildDrawNodes();

    /// The command loop over the whole stream; ends at the first unknown or truncated command.
    void RunCommands();

    // Commands, by the file that runs them.
    void RunDrawCommand(int32_t kind, const uint8_t* payload);
    void RunTargetCommand(int32_t kind, const uint8_t* payload);
    void RunComputeCommand(int32_t kind, const uint8_t* payload, uint64_t payloadSize);
    void RunStateCommand(int32_t kind, const uint8_t* payload, uint64_t payloadSize);
};
