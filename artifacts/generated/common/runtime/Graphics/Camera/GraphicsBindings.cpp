// The internal calls of the static Graphics class and of RenderBufferHelper. They are thin: the
// random-write slots, the blit materials and offsets, and the argument buffers are checked here,
// in the order the calls list them; everything else is checked and reported by the engine
// operation each call reaches. None has a receiver.
#include <cstdint>

#include "artifacts/generated/common/runtime/BindingConventions.h"
#include "artifacts/generated/common/runtime/BindingRegistration.h"
#include "artifacts/generated/common/runtime/CoreBindingRegistrars.h"
#include "artifacts/generated/common/runtime/Graphics/CommandBuffers/CommandBufferWrappers.h"
#include "artifacts/generated/common/runtime/Graphics/Meshes/ComputeBufferWrappers.h"
#include "Runtime/Core/Logging/ReportError.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/ShaderState/GlobalShaderState.h"
#include "Runtime/GfxDevice/Caps/GraphicsCaps.h"
#include "Runtime/GfxDevice/RenderPasses/RenderSurface.h"
#include "Runtime/Math/Geometry/AABB.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Mono/ManagedExceptions.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Rendering/CommandBuffers/RenderingCommandBuffer.h"
#include "Runtime/Rendering/Compute/ComputeBuffer.h"
#include "Runtime/Rendering/Core/GraphicsBlit.h"
#include "Runtime/Rendering/Core/GraphicsScriptDraws.h"
#include "Runtime/Rendering/Core/ProceduralDraws.h"
#include "Runtime/Rendering/Camera/Camera.h"
#include "Runtime/Rendering/Materials/Material.h"
#include "Runtime/Rendering/Meshes/Mesh.h"
#include "Runtime/Rendering/Textures/RenderTextures/RenderTargetArgumentChecks.h"
#include "Runtime/Rendering/Textures/RenderTextures/RenderTexture.h"
#include "Runtime/Rendering/Textures/RenderTextures/RenderTextureDescriptor.h"
#include "Runtime/Rendering/Textures/RenderTextures/TempRenderTexturePool.h"
#include "Runtime/Rendering/Textures/Texture.h"
#include "Runtime/Rendering/Textures/TextureConversion.h"
#include "Runtime/Rendering/Textures/TextureCopy.h"

namespace
{
/// The dimension code of a two-dimensional array texture, whose blits read every slice.
constexpr int32_t kGraphicsTexture2DArrayDimension = 5;
/// The most colour buffers one render-target setup binds.
constexpr int32_t kGraphicsMaxColorBuffers = 8;

/// A random-write slot index: negative, or not below the device's slots, raises.
void GraphicsRandomWriteIndexOrRaise(int32_t index)
{
    // Slot 0 is valid, so only values below 0 raise here; the accepted range is 0 to one less than
    // the device's slot count.
    if (index < 0)
        RaiseIndexOutOfRangeException("index must be positive");
    // The limit is read from the capabilities on each call instead of being fixed. With a maximum
    // of 8, index 7 passes and index 8 raises with both numbers in the message.
    const int32_t maximum = GetGpuCapabilities().maxRandomWriteTargets;
    if (index >= maximum)
        RaiseIndexOutOfRangeException("index (%d) must be less than the number of random write targets (%d)", index, maximum);
}

/// The slice a blit from `source` reads: every slice of a two-dimensional array, else the first.
int32_t GraphicsSliceFor(const Texture* source)
{
    // -1 stands for every slice and 0 names the first. A null source also gives 0, so the material
    // and multi-tap blits can pass a texture that did not resolve without testing it first.
    return source != nullptr && source->GetDimension() == kGraphicsTexture2DArrayDimension ? -1 : 0;
}

// The cast carries no type check, so the block has to be a wrapper whose native side is a
// ShaderParameterSheet. The draw calls below hand the result on without looking inside it.
ShaderParameterSheet* GraphicsPropertySheet(ScriptingObjectPtr block)
{
    return static_cast<ShaderParameterSheet*>(GetWrapperNativePointer(block));
}

// Gives 0 when no render texture is active. Both active-buffer getters store this value next to
// the surface, so an ID of 0 in their result means that no render texture backs the buffer.
int32_t GraphicsActiveInstanceID()
{
    const RenderTexture* active = RenderTexture::GetActive();
    return active != nullptr ? active->GetInstanceID() : 0;
}

/// The colour buffers of an array argument: at most eight, read in place.
const RenderBuffer* GraphicsColorBuffers(ScriptingArrayPtr colors, int32_t& count)
{
    // The pointer leads into the script array's own storage and count is filled from the array, so
    // the result is meant for use within the same internal call.
    const RenderBuffer* buffers = ScriptingArrayElements<RenderBuffer>(colors, count);
    // Extra buffers are dropped without an error: an array of ten gives a count of 8.
    // Graphics_Internal_SetMRTFullSetup relies on this limit, because its load and store arrays
    // have exactly that many entries and are filled up to count.
    if (count > kGraphicsMaxColorBuffers)
        count = kGraphicsMaxColorBuffers;
    return buffers;
}

/// Copies up to `count` entries of a script int array as actions; entries it lacks stay 0.
void GraphicsActionsFrom(ScriptingArrayPtr actions, int32_t count, uint32_t* out)
{
    // The loop runs to count and not to the script array's length, so out needs room for count
    // entries. With count 3 and actions {1, 2} it writes {1, 2, 0}; script entries past count are
    // ignored.
    int32_t length = 0;
    const int32_t* values = ScriptingArrayElements<int32_t>(actions, length);
    for (int32_t i = 0; i < count; ++i)
        out[i] = i < length ? static_cast<uint32_t>(values[i]) : 0u;
}

int32_t Graphics_Internal_GetMaxDrawMeshInstanceCount()
{
    return kMaxDrawMeshInstanceCount;
}

ScriptingArrayPtr Graphics_ExtractArrayFromList(ScriptingObjectPtr list)
{
    return ExtractArrayFromList(list);
}

int32_t Graphics_get_activeTier()
{
    return GetGpuCapabilities().activeTier;
}

void Graphics_set_activeTier(int32_t tier)
{
    // Without a device the new tier is dropped silently. The getter above reads the capabilities
    // and not the device, so a change shows there only once the device has carried it over.
    if (GfxDevice* device = GetGfxDevice())
        device->SetActiveTier(tier);
}

int32_t Graphics_get_activeColorGamut()
{
    return GetActiveColorGamut();
}

void Graphics_ClearRandomWriteTargets()
{
    if (GfxDevice* device = GetGfxDevice())
        device->ClearRandomWriteTargets();
}

void Graphics_Internal_SetRandomWriteTargetRT(int32_t index, ScriptingObjectPtr uav)
{
    // The index is checked before the wrapper is resolved, so a bad slot raises even when uav is
    // null.
    GraphicsRandomWriteIndexOrRaise(index);
    RenderTexture* texture = NativeOrNull<RenderTexture>(uav);
    // Stays at its default value when uav yields no texture, and is still sent to the device
    // below. A null texture is therefore an accepted argument here, unlike a null buffer in the
    // next call.
    TextureID id{};
    if (texture != nullptr)
    {
        // Tested before the device is touched, so a texture lacking the flag raises and leaves the
        // slot as it was.
        if ((texture->GetFlags() & kRTFlagEnableRandomWrite) == 0)
            RaiseArgumentException("uav RenderTexture must have random write enabled");
        id = texture->GetTextureID();
    }
    if (GfxDevice* device = GetGfxDevice())
        device->SetRandomWriteTargetTexture(index, id);
}

void Graphics_Internal_SetRandomWriteTargetBuffer(int32_t index, ScriptingObjectPtr uav, uint8_t preserveCounterValue)
{
    GraphicsRandomWriteIndexOrRaise(index);
    // A missing buffer raises, where the render texture version goes on with a default ID. The
    // order is index, buffer, counter, binding, so neither raise can leave the counter already
    // reset.
    ComputeBuffer& buffer = ComputeBufferOrRaise(uav, "GetRef");
    // Any non-zero byte keeps the counter. The reset happens before the buffer is bound and does
    // not depend on a device being present.
    if (preserveCounterValue == 0)
        buffer.SetCounterValue(0);
    if (GfxDevice* device = GetGfxDevice())
        device->SetRandomWriteTargetBuffer(index, buffer.GetBufferID());
}

void Graphics_GetActiveColorBuffer(RenderBuffer* result)
{
    // The ID comes from the active render texture and the surface from the device, two separate
    // sources: with no active render texture the ID is 0 while the surface is still whatever the
    // device reports. Without a device the surface is null. Only colour surface 0 is returned,
    // even if several are bound.
    GfxDevice* device = GetGfxDevice();
    result->instanceID = GraphicsActiveInstanceID();
    result->surface = device != nullptr ? device->GetActiveRenderColorSurface(0) : nullptr;
}

void Graphics_GetActiveDepthBuffer(RenderBuffer* result)
{
    // Built in the same way as the colour version, and stores the same instance ID, so the two
    // results differ only in their surface.
    GfxDevice* device = GetGfxDevice();
    result->instanceID = GraphicsActiveInstanceID();
    result->surface = device != nullptr ? device->GetActiveRenderDepthSurface() : nullptr;
}

void Graphics_Internal_SetRTSimple(const RenderBuffer* color, const RenderBuffer* depth, int32_t mip, int32_t face,
    int32_t depthSlice)
{
    // The single colour buffer is passed as an array of one, which lets this call and the array
    // version below share one engine operation.
    SetRenderTargetBuffersSimple(1, color, *depth, mip, face, depthSlice);
}

void Graphics_Internal_SetMRTSimple(ScriptingArrayPtr colors, const RenderBuffer* depth, int32_t mip, int32_t face,
    int32_t depthSlice)
{
    // Filled by GraphicsColorBuffers, already cut to the limit, so this is the number of buffers
    // bound and not necessarily the length of the script's array.
    int32_t count = 0;
    const RenderBuffer* buffers = GraphicsColorBuffers(colors, count);
    SetRenderTargetBuffersSimple(count, buffers, *depth, mip, face, depthSlice);
}

void Graphics_Internal_SetMRTFullSetup(ScriptingArrayPtr colors, const RenderBuffer* depth, int32_t mip, int32_t face,
    int32_t depthSlice, ScriptingArrayPtr colorLoads, ScriptingArrayPtr colorStores, int32_t depthLoad, int32_t depthStore)
{
    int32_t count = 0;
    const RenderBuffer* buffers = GraphicsColorBuffers(colors, count);
    // The action arrays are read only within their lengths: a short one leaves the rest 0.
    uint32_t loads[kGraphicsMaxColorBuffers] = {};
    uint32_t stores[kGraphicsMaxColorBuffers] = {};
    // Both calls use the colour count and not the lengths of the action arrays. With three colours
    // and a single load action, entry 0 takes that action, entries 1 and 2 are written as 0, and
    // the rest keep the 0 of their initialiser.
    GraphicsActionsFrom(colorLoads, count, loads);
    GraphicsActionsFrom(colorStores, count, stores);
    SetRenderTargetBuffersFullSetup(count, buffers, *depth, mip, face, depthSlice, loads, stores,
        static_cast<uint32_t>(depthLoad), static_cast<uint32_t>(depthStore));
}

void Graphics_Internal_SetNullRT()
{
    RenderTexture::SetActive(nullptr, 0, -1, 0);
}

bool Graphics_ConvertTexture_Full(ScriptingObjectPtr src, ScriptingObjectPtr dst)
{
    // A texture that does not resolve is passed on as null instead of raising here, and the
    // conversion's own result goes back to the script. The slice conversion and the copies below
    // resolve their textures in the same way.
    return ConvertTexture(NativeOrNull<Texture>(src), NativeOrNull<Texture>(dst));
}

bool Graphics_ConvertTexture_Slice(ScriptingObjectPtr src, int32_t srcElement, ScriptingObjectPtr dst, int32_t dstElement)
{
    return Graphics::ConvertTexture_Slice(NativeOrNull<Texture>(src), srcElement, NativeOrNull<Texture>(dst), dstElement);
}

void Graphics_CopyTexture_Full(ScriptingObjectPtr src, ScriptingObjectPtr dst)
{
    CopyTexture(NativeOrNull<Texture>(src), NativeOrNull<Texture>(dst));
}

void Graphics_CopyTexture_Slice_AllMips(ScriptingObjectPtr src, int32_t srcElement, ScriptingObjectPtr dst, int32_t dstElement)
{
    Graphics::CopyTexture_Slice_AllMips(NativeOrNull<Texture>(src), srcElement, NativeOrNull<Texture>(dst), dstElement);
}

void Graphics_CopyTexture_Slice(ScriptingObjectPtr src, int32_t srcElement, int32_t srcMip, ScriptingObjectPtr dst,
    int32_t dstElement, int32_t dstMip)
{
    Graphics::CopyTexture_Slice(NativeOrNull<Texture>(src), srcElement, srcMip, NativeOrNull<Texture>(dst), dstElement, dstMip);
}

void Graphics_CopyTexture_Region(ScriptingObjectPtr src, int32_t srcElement, int32_t srcMip, int32_t srcX, int32_t srcY,
    int32_t srcWidth, int32_t srcHeight, ScriptingObjectPtr dst, int32_t dstElement, int32_t dstMip, int32_t dstX, int32_t dstY)
{
    CopyTextureRegion(NativeOrNull<Texture>(src), srcElement, srcMip, srcX, srcY, srcWidth, srcHeight,
        NativeOrNull<Texture>(dst), dstElement, dstMip, dstX, dstY);
}

void Graphics_INTERNAL_CALL_Blit(ScriptingObjectPtr source, ScriptingObjectPtr dest, const Vector2f* scale, const Vector2f* offset)
{
    Blit(GetGlobalShaderState(), NativeOrNull<Texture>(source), NativeOrNull<RenderTexture>(dest), 0, *scale, *offset);
}

void Graphics_Blit(ScriptingObjectPtr source, ScriptingObjectPtr dest)
{
    // Unit scale and zero offset leave the source coordinates unchanged. The call goes through the
    // scaled version so that both take the same path; the two locals outlive that call, so their
    // addresses stay valid throughout.
    const Vector2f scale(1.0f, 1.0f);
    const Vector2f offset(0.0f, 0.0f);
    Graphics_INTERNAL_CALL_Blit(source, dest, &scale, &offset);
}

void Graphics_INTERNAL_CALL_Internal_BlitMaterial(ScriptingObjectPtr source, ScriptingObjectPtr dest, ScriptingObjectPtr material,
    int32_t pass, uint8_t setRT, const Vector2f* scale, const Vector2f* offset)
{
    // The material is resolved and checked before the source and destination are looked at, so a
    // null material raises whatever the other arguments are. Past the check it can be
    // dereferenced.
    Material* blitMaterial = NativeOrNull<Material>(material);
    if (blitMaterial == nullptr)
        RaiseArgumentException("material is null");
    Texture* sourceTexture = NativeOrNull<Texture>(source);
    // setRT arrives as a byte and is reduced to exactly 1 or 0, so a byte of 2 counts as 1. A null
    // source is let through, with slice 0.
    BlitMaterial(GetGlobalShaderState(), sourceTexture, NativeOrNull<RenderTexture>(dest), GraphicsSliceFor(sourceTexture),
        *blitMaterial, pass, setRT != 0 ? 1u : 0u, -1, *scale, *offset);
}

void Graphics_Internal_BlitMultiTap(ScriptingObjectPtr source, ScriptingObjectPtr dest, ScriptingObjectPtr material,
    ScriptingArrayPtr offsets)
{
    Material* blitMaterial = NativeOrNull<Material>(material);
    if (blitMaterial == nullptr)
        RaiseArgumentException("material is null");
    // Comes after the material check, so when both are null the material's message is the one
    // raised. An empty array is not null and goes on with a tap count of 0.
    if (offsets == nullptr)
        RaiseArgumentException("offsets is null");
    int32_t tapCount = 0;
    // The taps are read in place from the script's array, not copied first.
    const Vector2f* taps = ScriptingArrayElements<Vector2f>(offsets, tapCount);
    Texture* sourceTexture = NativeOrNull<Texture>(source);
    Graphics::BlitMultiTap(GetGlobalShaderState(), sourceTexture, NativeOrNull<RenderTexture>(dest),
        GraphicsSliceFor(sourceTexture), *blitMaterial, tapCount, taps, -1);
}

void Graphics_Internal_DrawTexture(const DrawTextureArguments* arguments)
{
    Graphics::DrawTexture(*arguments);
}

void Graphics_Internal_DrawMeshMatrix(const DrawMeshMatrixArguments* arguments, ScriptingObjectPtr properties,
    ScriptingObjectPtr material, ScriptingObjectPtr mesh, ScriptingObjectPtr camera)
{
    // A missing material, mesh or camera is handed to the engine as null. The immediate and
    // instanced draws below differ: they raise for a missing mesh.
    Graphics::DrawMeshMatrix(*arguments, GraphicsPropertySheet(properties), NativeOrNull<Material>(material),
        NativeOrNull<Mesh>(mesh), NativeOrNull<Camera>(camera));
}

void Graphics_INTERNAL_CALL_Internal_DrawMeshNow1(ScriptingObjectPtr mesh, int32_t subsetIndex, const Vector3f* position,
    const Quaternionf* rotation)
{
    Graphics::DrawMeshNow(NativeOrRaise<Mesh>(mesh), subsetIndex, *position, *rotation);
}

void Graphics_INTERNAL_CALL_Internal_DrawMeshNow2(ScriptingObjectPtr mesh, int32_t subsetIndex, const Matrix4x4f* matrix)
{
    Graphics::DrawMeshNow(NativeOrRaise<Mesh>(mesh), subsetIndex, *matrix);
}

void Graphics_Internal_DrawMeshInstanced(ScriptingObjectPtr mesh, int32_t subMeshIndex, ScriptingObjectPtr material,
    ScriptingArrayPtr matrices, int32_t count, ScriptingObjectPtr properties, int32_t castShadows, uint8_t receiveShadows,
    int32_t layer, ScriptingObjectPtr camera)
{
    // The mesh is resolved before the material, so when both are missing the mesh decides what is
    // raised. Nothing is drawn in either case.
    Mesh& drawnMesh = NativeOrRaise<Mesh>(mesh);
    Material& drawnMaterial = NativeOrRaise<Material>(material);
    // The managed caller keeps the count within the array and the draw limit; one that is not is
    // cut to them rather than read past the matrices.
    const int32_t instances = ClampInstanceCount(matrices, count);
    // With no instances element 0 may not exist, so its address is not taken and the draw receives
    // a null pointer with a count of 0. For five matrices and a requested count of 8, the clamp
    // gives 5.
    const Matrix4x4f* elements =
        instances > 0 ? static_cast<const Matrix4x4f*>(GetScriptingArrayElementPtr(matrices, 0, sizeof(Matrix4x4f))) : nullptr;
    Graphics::DrawMeshInstanced(&drawnMesh, subMeshIndex, &drawnMaterial, elements, instances, GraphicsPropertySheet(properties),
        castShadows, receiveShadows != 0, layer, NativeOrNull<Camera>(camera));
}

void Graphics_INTERNAL_CALL_Internal_DrawMeshInstancedIndirect(ScriptingObjectPtr mesh, int32_t subMeshIndex,
    ScriptingObjectPtr material, const AABB* bounds, ScriptingObjectPtr argsBuffer, int32_t argsOffset,
    ScriptingObjectPtr properties, int32_t castShadows, uint8_t receiveShadows, int32_t layer, ScriptingObjectPtr camera)
{
    // Mesh, material and argument buffer are resolved in this order, each raising if it is
    // missing, before the draw is issued. The camera is optional and may be passed on as null.
    Mesh& drawnMesh = NativeOrRaise<Mesh>(mesh);
    Material& drawnMaterial = NativeOrRaise<Material>(material);
    ComputeBuffer& arguments = ComputeBufferOrRaise(argsBuffer, "GetRef");
    Graphics::DrawMeshInstancedIndirect(&drawnMesh, subMeshIndex, &drawnMaterial, *bounds, arguments.GetBufferID(), argsOffset,
        GraphicsPropertySheet(properties), castShadows, receiveShadows != 0, layer, NativeOrNull<Camera>(camera));
}

void Graphics_DrawProcedural(int32_t topology, int32_t vertexCount, int32_t instanceCount)
{
    DrawProcedural(topology, vertexCount, instanceCount);
}

void Graphics_DrawProceduralIndirect(int32_t topology, ScriptingObjectPtr bufferWithArgs, int32_t argsOffset)
{
    ComputeBuffer* buffer = ComputeBufferOrNull(bufferWithArgs);
    if (buffer == nullptr)
    {
        // A missing buffer is logged and the draw skipped, with no managed exception, so the
        // script carries on. The indirect mesh draw above raises in the same situation.
        ReportError("Graphics.DrawProceduralIndirect with null buffer");
        return;
    }
    DrawProceduralIndirect(topology, buffer->GetBufferID(), static_cast<uint32_t>(argsOffset));
}

void Graphics_ExecuteCommandBuffer(ScriptingObjectPtr buffer)
{
    Graphics::ExecuteCommandBuffer(CommandBufferOrRaise(buffer));
}

// The render buffer's surface keeps its pending actions; a buffer without one, or one of a released
// render texture, reads 0 and keeps nothing.

RenderSurface* GraphicsLiveSurface(const RenderBuffer* buffer)
{
    // Starts as null, so a buffer that resolves to no live surface gives null. Each caller has to
    // test the result before using it.
    RenderSurface* surface = nullptr;
    ResolveLiveRenderBufferSurface(buffer->instanceID, buffer->surface, &surface);
    return surface;
}

int32_t RenderBufferHelper_GetLoadAction(const RenderBuffer* buffer)
{
    const RenderSurface* surface = GraphicsLiveSurface(buffer);
    return surface != nullptr ? surface->m_LoadAction : 0;
}

void RenderBufferHelper_SetLoadAction(const RenderBuffer* buffer, int32_t action)
{
    // The action is cut to eight bits, so 257 would be stored as 1. Without a live surface the
    // call does nothing, and a later read gives 0.
    if (RenderSurface* surface = GraphicsLiveSurface(buffer))
        surface->m_LoadAction = static_cast<uint8_t>(action);
}

int32_t RenderBufferHelper_GetStoreAction(const RenderBuffer* buffer)
{
    const RenderSurface* surface = GraphicsLiveSurface(buffer);
    return surface != nullptr ? surface->m_StoreAction : 0;
}

void RenderBufferHelper_SetStoreAction(const RenderBuffer* buffer, int32_t action)
{
    // Keeps the store action separately from the load action, with the same eight-bit cut and the
    // same silent skip when there is no live surface.
    if (RenderSurface* surface = GraphicsLiveSurface(buffer))
        surface->m_StoreAction = static_cast<uint8_t>(action);
}

// Only the pointer comes in, so it must be a surface something still owns; a stale one reads null.
void RenderBufferHelper_INTERNAL_CALL_GetNativeRenderBufferPtr(RenderSurface* surface, void** value)
{
    GfxDevice* device = GetGfxDevice();
    RenderSurface* live = nullptr;
    // This overload has no instance ID to go by, only the pointer. The device is given the
    // resolved surface and not the incoming one, and value is written in every case, with null
    // when there is no device or no live surface.
    ResolveLiveRenderBufferSurface(surface, &live);
    *value = device != nullptr && live != nullptr ? device->GetNativeRenderBufferPtr(live) : nullptr;
}
} // namespace

#include "GraphicsBindings.gen.h"
