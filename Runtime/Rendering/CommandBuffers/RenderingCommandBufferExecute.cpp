// Playing a command buffer back: resolving its references, the command loop, the device state put
// back afterwards, and the clean-up that releases what the playback acquired.
#include "Runtime/Rendering/CommandBuffers/RenderingCommandBuffer.h"

#include <cstring>

#include "Runtime/Core/Logging/LogEntry.h"
#include "Runtime/Core/Logging/LogOnce.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/ShaderState/GlobalShaderState.h"
#include "Runtime/GfxDevice/RenderNodes/RenderNodeQueue.h"
#include "Runtime/GfxDevice/RenderPasses/RenderPassSetup.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Geometry/RectRounding.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Memory/Text/FormatString.h"
#include "Runtime/Objects/BaseLevels/StoredReference.h"
#include "Runtime/Rendering/Camera/CameraMatrices.h"
#include "Runtime/Rendering/Camera/RenderManager.h"
#include "Runtime/Rendering/CommandBuffers/CommandBufferComputeTarget.h"
#include "Runtime/Rendering/CommandBuffers/RenderingCommandBufferExecution.h"
#include "Runtime/Rendering/Compute/ComputeBuffer.h"
#include "Runtime/Rendering/Core/GraphicsClear.h"
#include "Runtime/Rendering/Materials/Material.h"
#include "Runtime/Rendering/Materials/MaterialSharedState.h"
#include "Runtime/Rendering/Shaders/BuiltinValueWrites.h"
#include "Runtime/Rendering/Textures/RenderTextures/RenderSurfaceRegistry.h"
#include "Runtime/Rendering/Textures/RenderTextures/RenderTexture.h"
#include "Runtime/Rendering/Textures/RenderTextures/TempRenderTexturePool.h"
#include "Runtime/Rendering/Textures/Texture.h"

namespace
{
// The "previous command" of the first command's message: no command yet.
constexpr int32_t kExecNoPreviousCommand = 40;
// Flags bit 0: leave the device state as the buffer left it.
constexpr int32_t kExecKeepDeviceState = 1;

// The top two bits of a property id that name a built-in vector (01) or matrix (10).
constexpr uint32_t kExecBuiltinKindShift = 30;
constexpr uint32_t kExecBuiltinVectorBits = 1;
constexpr uint32_t kExecBuiltinMatrixBits = 2;

// The cast to unsigned makes the shift bring in zeros, so an id with its top bit set still gives a
// small number. 0x40000003 gives 1 (vector), 0x80000005 gives 2 (matrix) and 37 gives 0, an
// ordinary property.
uint32_t BuiltinKindOf(int32_t nameID)
{
    return static_cast<uint32_t>(nameID) >> kExecBuiltinKindShift;
}

// The device state execution puts back unless the caller keeps the buffer's.
struct ExecSavedDeviceState
{
    float depthBias = 0.0f;
    float slopeDepthBias = 0.0f;
    Matrix4x4f view;
    Matrix4x4f world;
    Matrix4x4f projection;
    // Between 0 and kMaxColorRenderTargets; entries of the two colour arrays from this index on
    // stay null.
    int32_t colorCount = 0;
    RenderSurface* colors[kMaxColorRenderTargets] = {};
    RenderSurface* depth = nullptr;
    // Runs parallel to colors: the render texture found for the surface at the same index.
    RenderTexture* textures[kMaxColorRenderTargets] = {};
    int32_t cubemapFace = -1;
    bool applyPassStencil = true;
};

// Reads everything Execute later puts back, so it has to run before the first command changes the
// device. A new kind of state to restore needs a field, a read here and a write at the end of
// Execute.
void SaveExecDeviceState(GfxDevice& device, const GlobalShaderState& context, ExecSavedDeviceState& saved)
{
    device.GetGlobalDepthBias(saved.depthBias, saved.slopeDepthBias);
    saved.view = device.GetViewMatrix();
    saved.world = device.GetWorldMatrix();
    saved.projection = device.GetProjectionMatrix();
    const int32_t count = device.GetActiveRenderColorSurfaceCount();
    // Clamped because the count drives the loop over fixed-size arrays: -1 becomes 0, and one more
    // than kMaxColorRenderTargets becomes kMaxColorRenderTargets.
    saved.colorCount = count < 0 ? 0 : (count > kMaxColorRenderTargets ? kMaxColorRenderTargets : count);
    for (int32_t index = 0; index < saved.colorCount; ++index)
    {
        saved.colors[index] = device.GetActiveRenderColorSurface(index);
        // Rebinding takes the textures as well as the surfaces, so each owner is looked up while
        // its surface is still the active one.
        saved.textures[index] = FindRenderTextureForSurface(saved.colors[index]);
    }
    saved.depth = device.GetActiveRenderDepthSurface();
    saved.cubemapFace = device.GetActiveCubeFace();
    saved.applyPassStencil = context.GetApplyPassStencil();
}
}

const char* RenderingCommandBufferExecution::GetName() const
{
    return buffer.m_Name.c_str();
}

// A ref is an index into the recorded ID table, and the resolved table has the same order. Null
// stands for a ref out of range, such as -1, and for an object that did not resolve, so callers
// need one test for both.
Texture* RenderingCommandBufferExecution::GetTexture(int32_t ref) const
{
    return ref >= 0 && static_cast<size_t>(ref) < buffer.m_ResolvedTextures.size() ? buffer.m_ResolvedTextures[ref] : nullptr;
}

Texture* RenderingCommandBufferExecution::GetTarget(int32_t ref) const
{
    return ref >= 0 && static_cast<size_t>(ref) < buffer.m_ResolvedTargets.size() ? buffer.m_ResolvedTargets[ref] : nullptr;
}

Material* RenderingCommandBufferExecution::GetMaterial(int32_t ref) const
{
    return ref >= 0 && static_cast<size_t>(ref) < buffer.m_ResolvedMaterials.size() ? buffer.m_ResolvedMaterials[ref] : nullptr;
}

// Shared data is appended behind whatever earlier executions left unreleased, so a ref is offset
// by acquiredBase. With 3 entries left over, ref 1 reads entry 4. The first test keeps the ref
// within this execution's materials.
MaterialSharedState* RenderingCommandBufferExecution::GetMaterialData(int32_t ref) const
{
    if (ref < 0 || static_cast<size_t>(ref) >= buffer.m_ResolvedMaterials.size())
        return nullptr;
    const size_t index = acquiredBase + static_cast<size_t>(ref);
    return index < buffer.m_AcquiredMaterialData.size() ? buffer.m_AcquiredMaterialData[index] : nullptr;
}

Shader* RenderingCommandBufferExecution::GetShader(int32_t ref) const
{
    return ref >= 0 && static_cast<size_t>(ref) < buffer.m_MaterialShaders.size() ? buffer.m_MaterialShaders[ref] : nullptr;
}

// Draws recorded without a property block carry sheet index -1 and get null here.
ShaderParameterSheet* RenderingCommandBufferExecution::GetSheet(int32_t index) const
{
    return index >= 0 && static_cast<size_t>(index) < buffer.m_PropertySheets.size() ? buffer.m_PropertySheets[index] : nullptr;
}

// Yields -1 for a record without a node index, which includes every record once
// CleanupAfterExecution has emptied the table.
int32_t RenderingCommandBufferExecution::GetDrawNode(int32_t record) const
{
    return record >= 0 && static_cast<size_t>(record) < buffer.m_DrawNodeIndices.size() ? buffer.m_DrawNodeIndices[record] : -1;
}

// Turns the recorded instance IDs into pointers once per execution, before any command runs, so
// the getters above only index. Each resolved table keeps the order and length of its ID table.
void RenderingCommandBufferExecution::ResolveReferences()
{
    const TypeRecord* textureType = Texture::GetClassTypeRecord();
    const size_t textureCount = buffer.m_TextureRefs.size();
    // The new slots hold no defined values until the loop below has written each of them.
    buffer.m_ResolvedTextures.resize_uninitialized(textureCount);
    for (size_t index = 0; index < textureCount; ++index)
        buffer.m_ResolvedTextures[index] = static_cast<Texture*>(ResolveReferenceOfClass(buffer.m_TextureRefs[index], textureType));

    const TypeRecord* materialType = Material::GetClassTypeRecord();
    const size_t materialCount = buffer.m_MaterialRefs.size();
    buffer.m_ResolvedMaterials.resize_uninitialized(materialCount);
    buffer.m_MaterialShaders.resize_uninitialized(materialCount);
    // Must be taken before the loop pushes anything, as it marks where this execution's entries
    // begin.
    acquiredBase = static_cast<uint32_t>(buffer.m_AcquiredMaterialData.size());
    for (size_t index = 0; index < materialCount; ++index)
    {
        auto* material = static_cast<Material*>(ResolveReferenceOfClass(buffer.m_MaterialRefs[index], materialType));
        buffer.m_ResolvedMaterials[index] = material;
        // A missing material still pushes a null, otherwise the entries after it would shift and
        // GetMaterialData would return another material's data. CleanupAfterExecution skips these
        // nulls and releases the rest.
        buffer.m_AcquiredMaterialData.push_back(material != nullptr ? material->AcquireSharedData() : nullptr);
        buffer.m_MaterialShaders[index] = material != nullptr ? material->GetShader() : nullptr;
    }

    const size_t targetCount = buffer.m_TargetRefs.size();
    buffer.m_ResolvedTargets.resize_uninitialized(targetCount);
    // Targets are resolved as Texture, not as RenderTexture, so code that needs a render texture
    // has to check for itself.
    for (size_t index = 0; index < targetCount; ++index)
        buffer.m_ResolvedTargets[index] = static_cast<Texture*>(ResolveReferenceOfClass(buffer.m_TargetRefs[index], textureType));
}

// Walks the stream from offset 0, lets ReadRenderCommandLocation check each command, then hands
// the payload to one of four handlers. A malformed command ends the walk; the effects of those
// already run remain, and Execute still goes on to its restore step.
void RenderingCommandBufferExecution::RunCommands()
{
    const GrowableBlock& stream = buffer.m_Stream;
    const uint8_t* data = stream.GetData();
    const uint64_t used = stream.GetUsed();
    int32_t previous = kExecNoPreviousCommand;
    uint64_t offset = 0;
    for (;;)
    {
        RenderCommandLocation location;
        const RenderCommandReadResult result = ReadRenderCommandLocation(data, used, offset, location);
        if (result == kRenderCommandReadEnd)
            break;
        // The size of an unknown kind is not known either, so there is no way to find the command
        // after it. The kind before it is logged because a wrong end offset there could be the
        // cause.
        if (result == kRenderCommandReadUnknownKind)
        {
            LogOnce(FormatString("Unknown RenderingCommandBuffer command: %d (previous command: %d) in %s", location.kind,
                        previous, GetName()),
                kLogModeError, 0);
            break;
        }
        if (result == kRenderCommandReadTruncated)
        {
            LogOnce(FormatString("RenderingCommandBuffer: truncated command %d in %s", location.kind, GetName()), kLogModeError, 0);
            break;
        }
        const uint8_t* payload = data + location.payloadOffset;
        const int32_t kind = location.kind;
        // The remembered pass carries over only between mesh draws that directly follow each
        // other, as other commands may change the state it describes. In DrawMesh, DrawMesh,
        // SetGlobalFloat, DrawMesh, the second draw sees what the first left and the last one
        // starts blank.
        if (kind != kRenderCommandDrawMesh)
            appliedPass = AppliedDrawPass();
        // Dispatch relies on the numbering of the kinds: draws form the lowest range and compute
        // commands a second one, with the random-write buffer outside it. A kind that is not
        // listed ends up in RunStateCommand, whose default ignores it, so a new kind that looks up
        // targets must be added to the list below.
        if (kind <= kRenderCommandDrawMeshInstancedIndirect)
            RunDrawCommand(kind, payload);
        else if ((kind >= kRenderCommandSetComputeValueParam && kind <= kRenderCommandCopyCounterValue) ||
                 kind == kRenderCommandSetRandomWriteTargetBuffer)
            RunComputeCommand(kind, payload, location.payloadSize);
        else if (kind == kRenderCommandSetRenderTargetSingle || kind == kRenderCommandSetRenderTargetMultiple ||
                 kind == kRenderCommandSetRandomWriteTargetTexture || kind == kRenderCommandCopyTexture ||
                 kind == kRenderCommandBlit || kind == kRenderCommandGetTemporaryRT || kind == kRenderCommandReleaseTemporaryRT ||
                 kind == kRenderCommandSetGlobalTexture || kind == kRenderCommandSetShadowSamplingMode ||
                 kind == kRenderCommandIssuePluginCustomBlit)
            RunTargetCommand(kind, payload);
        else
            RunStateCommand(kind, payload, location.payloadSize);
        // The walker's end offset includes any tail bytes, so array values and compute parameters
        // are stepped over with their command.
        offset = location.endOffset;
        if (offset >= used)
            break;
        previous = kind;
    }
}

// Compute shaders are named by instance ID in the payload itself and not through the reference
// tables, so each command resolves its own. A shader that is gone makes the command do nothing.
void RenderingCommandBufferExecution::RunComputeCommand(int32_t kind, const uint8_t* payload, uint64_t payloadSize)
{
    switch (kind)
    {
    case kRenderCommandSetComputeValueParam:
    {
        const auto command = ReadRenderCommandPayload<RenderCommandSetComputeValueParam>(payload);
        // The walker checked that the byte count fits the payload.
        if (command.byteCount < 0 || static_cast<uint64_t>(command.byteCount) > payloadSize - sizeof(command))
            return;
        // The value bytes follow the fixed struct directly, hence the pointer just past it. A
        // 16-byte value needs a payload of sizeof(command) + 16 bytes to get here.
        if (CommandBufferComputeTarget* target = ResolveCommandBufferComputeTarget(command.computeShaderInstanceID))
            target->SetValueParam(command.nameID, static_cast<uint32_t>(command.byteCount), payload + sizeof(command));
        return;
    }
    case kRenderCommandSetComputeTextureParam:
    {
        const auto command = ReadRenderCommandPayload<RenderCommandSetComputeTextureParam>(payload);
        CommandBufferComputeTarget* target = ResolveCommandBufferComputeTarget(command.computeShaderInstanceID);
        if (target == nullptr)
            return;
        // A texture object named by ID takes precedence; the built-in type or temporary name is
        // tried only when it does not resolve.
        auto* texture = static_cast<Texture*>(ResolveReferenceOfClass(command.textureInstanceID, Texture::GetClassTypeRecord()));
        if (texture == nullptr &&
            !buffer.ResolveRenderTarget(command.targetType, command.targetNameID, texture, "SetComputeTextureParam"))
            return;
        // Tested again because ResolveRenderTarget can return true and leave the texture null,
        // when the type names neither a built-in nor a temporary.
        if (texture != nullptr)
            target->SetTextureParam(command.kernelIndex, command.nameID, texture->GetTextureID(), texture->GetDimension());
        return;
    }
    case kRenderCommandSetComputeBufferParam:
    {
        const auto command = ReadRenderCommandPayload<RenderCommandSetComputeBufferParam>(payload);
        if (CommandBufferComputeTarget* target = ResolveCommandBufferComputeTarget(command.computeShaderInstanceID))
            target->SetBufferParam(command.kernelIndex, command.nameID, command.bufferID);
        return;
    }
    case kRenderCommandDispatchCompute:
    {
        const auto command = ReadRenderCommandPayload<RenderCommandDispatchCompute>(payload);
        CommandBufferComputeTarget* target = ResolveCommandBufferComputeTarget(command.computeShaderInstanceID);
        if (target == nullptr)
            return;
        // Direct and indirect dispatch share this kind. A nonzero arguments buffer selects the
        // indirect form, and the recorded group counts are then ignored.
        if (command.argsBufferID != 0)
            target->DispatchIndirect(command.kernelIndex, command.argsBufferID, static_cast<uint32_t>(command.argsOffset));
        else
            target->Dispatch(command.kernelIndex, static_cast<uint32_t>(command.threadGroupsX),
                static_cast<uint32_t>(command.threadGroupsY), static_cast<uint32_t>(command.threadGroupsZ));
        return;
    }
    case kRenderCommandCopyCounterValue:
    {
        // Buffers are held by device buffer ID: one that is gone (0) is skipped.
        const auto command = ReadRenderCommandPayload<RenderCommandCopyCounterValue>(payload);
        // The range check comes before the casts below, so an ID such as 0x100000005 is skipped
        // instead of being narrowed.
        if (command.sourceBufferID == 0 || command.destinationBufferID == 0 || command.sourceBufferID > UINT32_MAX ||
            command.destinationBufferID > UINT32_MAX)
            return;
        // Script buffers go through their own counter rules (types, the offset warning).
        ComputeBuffer* source = FindComputeBufferByID(static_cast<ComputeBufferID>(command.sourceBufferID));
        ComputeBuffer* destination = FindComputeBufferByID(static_cast<ComputeBufferID>(command.destinationBufferID));
        // Both ends have to be script buffers for CopyCount. If only one is found, the copy goes
        // to the device with the raw IDs.
        if (source != nullptr && destination != nullptr)
        {
            ComputeBuffer::CopyCount(source, destination, command.destinationOffsetBytes);
            return;
        }
        device.CopyComputeBufferCount(static_cast<ComputeBufferID>(command.sourceBufferID),
            static_cast<ComputeBufferID>(command.destinationBufferID), command.destinationOffsetBytes);
        return;
    }
    case kRenderCommandSetRandomWriteTargetBuffer:
    {
        const auto command = ReadRenderCommandPayload<RenderCommandSetRandomWriteTargetBuffer>(payload);
        if (command.bufferID == 0 || command.bufferID > UINT32_MAX)
            return;
        const auto id = static_cast<ComputeBufferID>(command.bufferID);
        // Without the preserve flag the counter restarts at 0, and it is reset before the buffer
        // is bound so that later work starts from the new value.
        if (command.preserveCounterValue == 0)
        {
            // This local hides the command buffer member of the same name inside the if and its
            // else.
            if (ComputeBuffer* buffer = FindComputeBufferByID(id))
                buffer->SetCounterValue(0);
            else
                device.SetComputeBufferCounterValue(id, 0);
        }
        device.SetRandomWriteTargetBuffer(command.index, id);
        return;
    }
    default:
        return;
    }
}

// Handles commands that need no texture lookup. Globals and keywords set here outlive the
// execution: Execute puts back matrices, depth bias, pass stencil and targets, but neither the
// global sheet nor the keywords.
void RenderingCommandBufferExecution::RunStateCommand(int32_t kind, const uint8_t* payload, uint64_t payloadSize)
{
    ShaderParameterSheet& sheet = context.GetGlobalSheet();
    switch (kind)
    {
    case kRenderCommandClearRandomWriteTargets:
        device.ClearRandomWriteTargets();
        return;
    case kRenderCommandSetViewport:
    {
        const auto command = ReadRenderCommandPayload<RenderCommandSetViewport>(payload);
        device.SetViewport(RectInt {command.x, command.y, command.width, command.height});
        return;
    }
    case kRenderCommandClearRenderTarget:
    {
        const auto command = ReadRenderCommandPayload<RenderCommandClearRenderTarget>(payload);
        const ColorRGBAf color {command.color[0], command.color[1], command.color[2], command.color[3]};
        GraphicsClear(static_cast<uint32_t>(command.clearFlags), color, static_cast<uint32_t>(command.stencil), context, command.depth);
        return;
    }
    case kRenderCommandSetGlobalFloat:
    {
        // Built-in ids exist for vectors and matrices only, so a float goes to the sheet without a
        // kind test.
        const auto command = ReadRenderCommandPayload<RenderCommandSetGlobalFloat>(payload);
        sheet.SetFloat(command.nameID, command.value);
        return;
    }
    case kRenderCommandSetGlobalVector:
    {
        const auto command = ReadRenderCommandPayload<RenderCommandSetGlobalVector>(payload);
        const Vector4f value(command.value[0], command.value[1], command.value[2], command.value[3]);
        // A built-in id past the device's table is dropped (with its warning) by the checked write.
        if (BuiltinKindOf(command.nameID) == kExecBuiltinVectorBits)
            WriteBuiltinVectorValue(command.nameID, value);
        else
            sheet.SetVector(command.nameID, value);
        return;
    }
    case kRenderCommandSetGlobalMatrix:
    {
        const auto command = ReadRenderCommandPayload<RenderCommandSetGlobalMatrix>(payload);
        Matrix4x4f value;
        std::memcpy(value.GetPtr(), command.value, sizeof(command.value));
        // Only the matrix bits select the built-in table: id 0x80000002 is written there, while id
        // 12 goes to the global sheet.
        if (BuiltinKindOf(command.nameID) == kExecBuiltinMatrixBits)
            WriteBuiltinMatrixValue(command.nameID, value);
        else
            sheet.SetMatrix(command.nameID, value);
        return;
    }
    case kRenderCommandSetGlobalBuffer:
    {
        const auto command = ReadRenderCommandPayload<RenderCommandSetGlobalBuffer>(payload);
        // Stores the ID alone; this command does not look up whether the buffer still exists.
        sheet.SetBuffer(command.nameID, command.bufferID);
        return;
    }
    case kRenderCommandSetGlobalFloatArray:
    case kRenderCommandSetGlobalVectorArray:
    case kRenderCommandSetGlobalMatrixArray:
    {
        // The three array kinds share one payload layout and differ only in the element type,
        // which is derived from the kind.
        const auto command = ReadRenderCommandPayload<RenderCommandSetGlobalArray>(payload);
        const ShaderParamType type = kind == kRenderCommandSetGlobalFloatArray ? kShaderParamFloat
            : kind == kRenderCommandSetGlobalVectorArray                      ? kShaderParamVector
                                                                              : kShaderParamMatrix;
        // Bytes per element: one float, four floats, or sixteen floats. The check below divides
        // the tail instead of multiplying the count, so it cannot overflow: a 40-byte tail holds
        // 40 / 16 = 2 vectors, and a count of 3 is refused.
        const uint64_t element = type == kShaderParamFloat ? 4 : type == kShaderParamVector ? 16 : 64;
        // The walker checked count x element against the stream; check it against this payload too.
        if (command.count <= 0 || static_cast<uint64_t>(command.count) > (payloadSize - sizeof(command)) / element)
            return;
        // The last argument counts elements, not bytes.
        sheet.AddArrayProperty(command.nameID, type, payload + sizeof(command), static_cast<uint64_t>(command.count));
        return;
    }
    case kRenderCommandSetShaderKeyword:
    {
        const auto command = ReadRenderCommandPayload<RenderCommandSetShaderKeyword>(payload);
        if (command.enable != 0)
            context.GetKeywords().Enable(command.keywordIndex);
        else
            context.GetKeywords().Disable(command.keywordIndex);
        return;
    }
    case kRenderCommandSetViewProjectionMatrices:
    {
        const auto command = ReadRenderCommandPayload<RenderCommandSetViewProjectionMatrices>(payload);
        Matrix4x4f matrix;
        // The given-flags matter because a matrix that was not given is still stored, as identity.
        // Without the test, setting only a view would overwrite the projection with identity.
        if (command.projectionGiven != 0)
        {
            std::memcpy(matrix.GetPtr(), command.projection, sizeof(command.projection));
            device.SetProjectionMatrix(matrix);
        }
        // The view comes second. When only the projection was given, the combined matrix is
        // refreshed by an explicit call, which the branch that sets a view does not make.
        if (command.viewGiven != 0)
        {
            std::memcpy(matrix.GetPtr(), command.view, sizeof(command.view));
            device.SetViewMatrix(matrix);
        }
        else if (command.projectionGiven != 0)
            device.UpdateViewProjectionMatrix();
        // Comes after both matrices so the clip planes are taken from the final pair.
        UpdateDeviceCameraClipPlanes(device);
        return;
    }
    case kRenderCommandSetGlobalDepthBias:
    {
        const auto command = ReadRenderCommandPayload<RenderCommandSetGlobalDepthBias>(payload);
        device.SetGlobalDepthBias(command.bias, command.slopeBias);
        return;
    }
    case kRenderCommandIssuePluginEvent:
    {
        const auto command = ReadRenderCommandPayload<RenderCommandIssuePluginEvent>(payload);
        device.IssuePluginEventAndData(command.callback, command.eventID);
        return;
    }
    case kRenderCommandIssuePluginEventAndData:
    {
        const auto command = ReadRenderCommandPayload<RenderCommandIssuePluginEventAndData>(payload);
        device.InvokePluginCallback(command.callback, command.eventID, command.data, 0);
        return;
    }
    case kRenderCommandIssuePluginCustomTextureUpdate:
    {
        const auto command = ReadRenderCommandPayload<RenderCommandIssuePluginCustomTextureUpdate>(payload);
        // A 32-byte record with the user data at byte 8 and the texture ID at byte 12; bytes not
        // written stay zero. It lives on the stack, so the pointer passed to the device is valid
        // only during the call.
        uint8_t record[32] = {};
        std::memcpy(record + 8, &command.userData, sizeof(command.userData));
        std::memcpy(record + 12, &command.textureID, sizeof(command.textureID));
        device.IssuePluginCustomTextureUpdate(command.callback, record);
        return;
    }
    default:
        // Kinds 35 and 36 are reserved: stepped over.
        return;
    }
}

// Runs in four steps: choose the temporary list, prepare lookups and draw nodes, run the stream,
// restore the device. What was acquired stays held afterwards, so CleanupAfterExecution has to
// follow, also when the keep flag is set.
void RenderingCommandBuffer::Execute(GlobalShaderState& context, RenderNodeQueue& queue, int32_t flags,
    CommandBufferTempRTList* externalTemps)
{
    // Returns before anything is touched, so an empty buffer acquires nothing and leaves the
    // active temporary list as it was.
    if (m_Stream.GetUsed() == 0)
        return;
    GfxDevice* device = GetGfxDevice();
    if (device == nullptr)
        return;
    // CleanupAfterExecution releases only m_TempRTs, so whatever is in an external list remains
    // for the caller to release, for example with ReleaseTempRTList.
    m_ActiveTempRTs = externalTemps != nullptr ? externalTemps : &m_TempRTs;

    RenderingCommandBufferExecution run {*this, context, queue, *device};
    run.FillBuiltinSlots();
    // Has to precede RunCommands, whose handlers read the resolved tables by index without
    // checking whether they were filled.
    run.ResolveReferences();
    run.BuildDrawNodes();

    ExecSavedDeviceState saved;
    // The last point at which the device still has the caller's state, as the next lines begin to
    // change it.
    SaveExecDeviceState(*device, context, saved);
    // On for the whole playback whatever the caller had. The old value returns below, except with
    // the keep flag, where it stays on.
    context.SetApplyPassStencil(true);

    run.RunCommands();
    // Nothing below looks a temporary up, and the caller may free its list once this returns.
    m_ActiveTempRTs = &m_TempRTs;

    // Only bit 0 counts: flags 1 returns here, 0 and 2 go on to restore. Returning early also
    // leaves the shadow map's sampling and filter modes as the commands set them.
    if ((flags & kExecKeepDeviceState) != 0)
        return;
    if (run.shadowMap != nullptr)
    {
        // Sampling goes back to mode 0 and not to a remembered value; only the filter mode was
        // kept by the run.
        run.shadowMap->SetShadowSamplingMode(0);
        run.shadowMap->SetFilterMode(run.shadowMapFilterMode);
    }
    // Targets are bound again only if a command changed them, which spares the device a needless
    // switch.
    if (run.targetsChanged)
        RenderTexture::BindRenderTargets(saved.colorCount, saved.colors, saved.depth, saved.textures, 0, saved.cubemapFace, 0, 0);
    context.SetApplyPassStencil(saved.applyPassStencil);
    device->SetGlobalDepthBias(saved.depthBias, saved.slopeDepthBias);
    // Projection, then view, as in the command that sets them. The clip planes follow last because
    // they depend on the restored matrices.
    device->SetProjectionMatrix(saved.projection);
    device->SetViewMatrix(saved.view);
    device->SetWorldMatrix(saved.world);
    UpdateDeviceCameraClipPlanes(*device);
}

// Executions without a clean-up in between append to the same lists, so one call releases what all
// of them acquired. A second call finds the lists empty and does nothing more, which lets the
// destructor call it unconditionally.
void RenderingCommandBuffer::CleanupAfterExecution()
{
    ReleaseTempRTList(m_TempRTs);
    for (MaterialSharedState* data : m_AcquiredMaterialData)
    {
        // Null entries stand for materials that did not resolve; they only kept the indices
        // aligned.
        if (data != nullptr)
            data->Release();
    }
    m_AcquiredMaterialData.clear();
    m_DrawNodeIndices.clear();
    m_MaterialShaders.clear();
}

void ReleaseTempRTList(CommandBufferTempRTList& list)
{
    TempRenderTexturePool* pool = GetTempRenderTexturePool();
    for (const CommandBufferTempRT& entry : list)
    {
        // Without a pool the entries are dropped and nothing is given back.
        if (pool != nullptr && entry.texture != nullptr)
            pool->ReleaseTempBuffer(entry.texture);
    }
    // Emptied so that another call cannot return the same textures twice.
    list.clear();
}

namespace Graphics
{
void ExecuteCommandBuffer(RenderingCommandBuffer& buffer)
{
    UpdateCullingSceneAndLights();
    RenderNodeQueue queue;
    // Flags 0 restores the device state, and the null list makes the buffer use its own
    // temporaries.
    buffer.Execute(GetGlobalShaderState(), queue, 0, nullptr);
    // The temporaries go back to the pool here, so a later ExecuteCommandBuffer call cannot find
    // them by name.
    buffer.CleanupAfterExecution();
    // The queue is local to this call and is cleaned up last, once the buffer has dropped its node
    // indices.
    queue.Cleanup();
}
}
