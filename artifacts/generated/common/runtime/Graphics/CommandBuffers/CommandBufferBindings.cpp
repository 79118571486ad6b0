// The internal calls of the managed CommandBuffer: every wrapper owns one reference to an engine
// RenderingCommandBuffer in its first field (InitBuffer takes it, ReleaseBuffer drops it), and
// each recording call checks and converts its arguments, in the order the call lists them, before
// it looks at the receiver (NullReferenceException "GetRef" without a buffer), then records one
// command. The compute-shader calls check the shader, then the kernel, convert the name, check the
// buffer, and only then look at the receiver.
#include <climits>
#include <cstdint>
#include <cstring>

#include "artifacts/generated/common/runtime/BindingConventions.h"
#include "artifacts/generated/common/runtime/BindingRegistration.h"
#include "artifacts/generated/common/runtime/CoreBindingRegistrars.h"
#include "artifacts/generated/common/runtime/Graphics/CommandBuffers/CommandBufferWrappers.h"
#include "artifacts/generated/common/runtime/Graphics/Meshes/ComputeBufferWrappers.h"
#include "Runtime/Core/Logging/ReportError.h"
#include "Runtime/Core/Threads/MainThreadDisposals.h"
#include "Runtime/GfxDevice/Caps/GraphicsCaps.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Geometry/RectRounding.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Mono/ManagedExceptions.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Player/Shaders/ScriptingStringToPropertyName.h"
#include "Runtime/Rendering/Compute/ComputeBuffer.h"
#include "Runtime/Rendering/CommandBuffers/RenderingCommandBuffer.h"
#include "Runtime/Rendering/Materials/Material.h"
#include "Runtime/Rendering/Meshes/Mesh.h"
#include "Runtime/Rendering/Renderers/Renderer.h"
#include "Runtime/Rendering/Shaders/ShaderKeywords.h"
#include "Runtime/Rendering/Textures/Texture.h"

namespace
{
/// Bytes of one managed identifier; the engine reads the first three integers.
constexpr int kCommandBufferManagedIdentifierSize = 40;

// Raises instead of returning null, so callers use the reference without a check of their own.
// Most recording calls reach it last; the name setter and the keyword calls resolve it first,
// before their string is converted.
RenderingCommandBuffer& CommandBufferRecordOrRaise(ScriptingObjectPtr self)
{
    return CommandBufferOrRaise(self);
}

// The cast has no type check behind it, so the caller must pass the wrapper of a property sheet.
// The draw calls hand the result straight to the recorder.
const ShaderParameterSheet* CommandBufferPropertySheet(ScriptingObjectPtr block)
{
    return static_cast<const ShaderParameterSheet*>(GetWrapperNativePointer(block));
}

// Yields 0 when the wrapper gives no native object, so a blit from a null texture is still
// recorded, with 0 as its instance ID, instead of raising.
int32_t CommandBufferInstanceIDOf(ScriptingObjectPtr wrapper)
{
    const Object* object = NativeOrNull<Object>(wrapper);
    return object != nullptr ? object->GetInstanceID() : 0;
}

/// The compute shader's instance ID; NullReferenceException "computeShader is null" without one.
int32_t CommandBufferComputeShaderOrRaise(ScriptingObjectPtr shader)
{
    const Object* object = NativeOrNull<Object>(shader);
    // The raise must not return: the line after it dereferences the object.
    if (object == nullptr)
        RaiseNullReferenceExceptionMessage("computeShader is null");
    return object->GetInstanceID();
}

// Shared by the two dispatch calls. Only negative indices are refused, so 0 passes; the index is
// not compared with the number of kernels the shader has.
void CommandBufferKernelOrRaise(int32_t kernelIndex)
{
    if (kernelIndex < 0)
        RaiseArgumentException("kernelIndex is negative");
}

// Reduces a managed buffer to the ID that the command stores. It raises for a missing buffer with
// the same "GetRef" text as a missing receiver, and callers run it before they resolve the
// receiver.
ComputeBufferID CommandBufferComputeBufferOrRaise(ScriptingObjectPtr buffer)
{
    return ComputeBufferOrRaise(buffer, "GetRef").GetBufferID();
}

/// The device's random-write slots: a negative index or one past them raises.
void CommandBufferRandomWriteIndexOrRaise(int32_t index)
{
    if (index < 0)
        RaiseIndexOutOfRangeException("index must be positive");
    // The limit is read from the device on each call, not fixed here. With a maximum of 8, index 7
    // passes, while 8 raises and reports both numbers; -1 has already raised above with its own
    // message.
    const int32_t maximum = GetGpuCapabilities().maxRandomWriteTargets;
    if (index >= maximum)
        RaiseIndexOutOfRangeException("index (%d) must be less than the number of random write targets (%d)", index, maximum);
}

/// Depth bits as a script gives them, as the temporary's depth kind: none, up to 16, deeper.
int32_t CommandBufferDepthKindFromBits(int32_t depthBits)
{
    // Zero and negative bits both mean no depth. For example 0 gives 0, 16 gives 1, and 24 or 32
    // gives 2.
    if (depthBits <= 0)
        return 0;
    return depthBits <= 16 ? 1 : 2;
}

/// The elements of a global array a script passes: ArgumentNullException "values" for null,
/// ArgumentException for an empty one.
template<class T>
const T* CommandBufferGlobalArrayOrRaise(ScriptingArrayPtr values, int32_t& count)
{
    // Null has to be ruled out before the array is read, so that the script gets the parameter's
    // name and not the message for an empty array.
    RaiseArgumentNullIfNull(values, "values");
    // Fills count as well as returning the elements, so the test below sees the array's real
    // length and callers may pass count in as 0.
    const T* elements = ScriptingArrayElements<T>(values, count);
    if (count == 0)
        RaiseArgumentException("Zero-sized array is not allowed.");
    return elements;
}

/// The bytes of a compute value array: 4 per element, refused when they would not fit a command.
int32_t CommandBufferComputeArrayBytesOrRaise(ScriptingArrayPtr values)
{
    // The length is widened before the multiplication, so the product cannot wrap. 536870911
    // elements give 2147483644 bytes and pass; one more gives 2147483648, which is past INT32_MAX
    // and raises.
    const int64_t bytes = int64_t(GetScriptingArrayLength(values)) * 4;
    if (bytes > INT32_MAX)
        RaiseArgumentException("values holds too many elements for one command");
    return static_cast<int32_t>(bytes);
}

// Common path of the float, int and vector setters. The value travels as raw bytes with a length,
// so byteCount must match what bytes points to: 4 for a float or an int, 16 for a vector. The
// shader is checked before the name is converted, and the receiver comes last, which fixes the
// exception a script sees when several arguments are bad.
void CommandBufferRecordComputeValue(ScriptingObjectPtr self, ScriptingObjectPtr shader, ScriptingStringPtr name,
    const void* bytes, int32_t byteCount)
{
    const int32_t shaderID = CommandBufferComputeShaderOrRaise(shader);
    const int32_t nameID = ScriptingStringToPropertyName(name);
    CommandBufferRecordOrRaise(self).SetComputeValueParam(shaderID, nameID, byteCount, bytes);
}

// Has the void pointer signature that the main-thread disposal queue calls. The pointer must be
// the RenderingCommandBuffer handed over by ReleaseBuffer, since the cast back is unchecked.
void CommandBufferReleaseReference(void* buffer)
{
    static_cast<RenderingCommandBuffer*>(buffer)->Release();
}

// The reference that comes with Create becomes the wrapper's own, so there is no AddRef here;
// ReleaseBuffer gives back exactly this one. The wrapper should not hold a buffer yet, because its
// field is simply set to the new one.
void CommandBuffer_InitBuffer(ScriptingObjectPtr wrapper)
{
    ConnectWrapperToNative(wrapper, RenderingCommandBuffer::Create(kMemRenderer));
}

// May be called repeatedly: a null wrapper or one whose field is already cleared returns early,
// without raising. The reference itself is dropped by CommandBufferReleaseReference, not in this
// body.
void CommandBuffer_ReleaseBuffer(ScriptingObjectPtr self)
{
    if (self == nullptr)
        return;
    // The pointer is kept in a local because the field is emptied before the disposal needs it.
    RenderingCommandBuffer* buffer = CommandBufferOrNull(self);
    if (buffer == nullptr)
        return;
    // The field is cleared first, so that no second release reaches the buffer through it.
    ConnectWrapperToNative(self, static_cast<void*>(nullptr));
    // The last reference frees recorded sheets and temporaries that are the main thread's: a
    // finaliser hands its reference over.
    DisposeOnMainThread(&CommandBufferReleaseReference, buffer);
}

// The address of the by-value parameter is passed on, so the bytes have to be consumed before this
// call returns.
void CommandBuffer_SetComputeFloatParam(ScriptingObjectPtr self, ScriptingObjectPtr shader, ScriptingStringPtr name, float value)
{
    CommandBufferRecordComputeValue(self, shader, name, &value, sizeof(value));
}

void CommandBuffer_SetComputeIntParam(ScriptingObjectPtr self, ScriptingObjectPtr shader, ScriptingStringPtr name, int32_t value)
{
    CommandBufferRecordComputeValue(self, shader, name, &value, sizeof(value));
}

// The value already arrives by address and is handed on as the bytes themselves, without being
// unpacked into components.
void CommandBuffer_INTERNAL_CALL_SetComputeVectorParam(ScriptingObjectPtr self, ScriptingObjectPtr shader, ScriptingStringPtr name, const Vector4f* value)
{
    CommandBufferRecordComputeValue(self, shader, name, value, sizeof(Vector4f));
}

// Common path of the float and int array setters. Both element types are 4 bytes wide, and nothing
// passed to the recorder tells them apart. The size check sits between the shader check and the
// name conversion, so an oversized array raises before the name is converted.
void CommandBufferRecordComputeArray(ScriptingObjectPtr self, ScriptingObjectPtr shader, ScriptingStringPtr name, ScriptingArrayPtr values)
{
    const int32_t shaderID = CommandBufferComputeShaderOrRaise(shader);
    const int32_t byteCount = CommandBufferComputeArrayBytesOrRaise(values);
    const int32_t nameID = ScriptingStringToPropertyName(name);
    // An empty array has no element 0 to point at, so it is recorded as null with a length of 0.
    // Three floats give a length of 12 and the address of the first.
    const void* bytes = byteCount > 0 ? GetScriptingArrayElementPtr(values, 0, 4) : nullptr;
    CommandBufferRecordOrRaise(self).SetComputeValueParam(shaderID, nameID, byteCount, bytes);
}

void CommandBuffer_Internal_SetComputeFloats(ScriptingObjectPtr self, ScriptingObjectPtr shader, ScriptingStringPtr name, ScriptingArrayPtr values)
{
    CommandBufferRecordComputeArray(self, shader, name, values);
}

void CommandBuffer_Internal_SetComputeInts(ScriptingObjectPtr self, ScriptingObjectPtr shader, ScriptingStringPtr name, ScriptingArrayPtr values)
{
    CommandBufferRecordComputeArray(self, shader, name, values);
}

// The shader and the name are stored as integers, while the target identifier is passed by value
// from the caller's struct, so the texture behind it is not resolved at this point.
void CommandBuffer_Internal_SetComputeTextureParam(ScriptingObjectPtr self, ScriptingObjectPtr shader, int32_t kernelIndex,
    ScriptingStringPtr name, const RenderTargetIdentifier* target)
{
    const int32_t shaderID = CommandBufferComputeShaderOrRaise(shader);
    const int32_t nameID = ScriptingStringToPropertyName(name);
    CommandBufferRecordOrRaise(self).SetComputeTextureParam(shaderID, kernelIndex, nameID, *target);
}

// A missing buffer is reported only after the shader has been checked and the name converted, but
// still before a missing receiver.
void CommandBuffer_SetComputeBufferParam(ScriptingObjectPtr self, ScriptingObjectPtr shader, int32_t kernelIndex,
    ScriptingStringPtr name, ScriptingObjectPtr buffer)
{
    const int32_t shaderID = CommandBufferComputeShaderOrRaise(shader);
    const int32_t nameID = ScriptingStringToPropertyName(name);
    const ComputeBufferID bufferID = CommandBufferComputeBufferOrRaise(buffer);
    CommandBufferRecordOrRaise(self).SetComputeBufferParam(shaderID, kernelIndex, nameID, bufferID);
}

// The group counts are handed to the recorder as they come, with no range check here; only the
// shader, the kernel index and the receiver can raise in this body.
void CommandBuffer_Internal_DispatchCompute(ScriptingObjectPtr self, ScriptingObjectPtr shader, int32_t kernelIndex,
    int32_t threadGroupsX, int32_t threadGroupsY, int32_t threadGroupsZ)
{
    const int32_t shaderID = CommandBufferComputeShaderOrRaise(shader);
    CommandBufferKernelOrRaise(kernelIndex);
    CommandBufferRecordOrRaise(self).DispatchCompute(shaderID, kernelIndex, threadGroupsX, threadGroupsY, threadGroupsZ);
}

// Differs from the direct dispatch in taking its group counts from a buffer. That buffer is
// checked after the kernel, so a negative kernel index raises first when both are bad.
void CommandBuffer_Internal_DispatchComputeIndirect(ScriptingObjectPtr self, ScriptingObjectPtr shader, int32_t kernelIndex,
    ScriptingObjectPtr argsBuffer, uint32_t argsOffset)
{
    const int32_t shaderID = CommandBufferComputeShaderOrRaise(shader);
    CommandBufferKernelOrRaise(kernelIndex);
    const ComputeBufferID bufferID = CommandBufferComputeBufferOrRaise(argsBuffer);
    CommandBufferRecordOrRaise(self).DispatchComputeIndirect(shaderID, kernelIndex, bufferID, static_cast<int32_t>(argsOffset));
}

// Passes both buffers on as handles, unlike the indirect calls, which go through the raising
// lookup and pass an ID.
void CommandBuffer_CopyCounterValue(ScriptingObjectPtr self, ScriptingObjectPtr source, ScriptingObjectPtr destination, uint32_t destinationOffset)
{
    CommandBufferRecordOrRaise(self).CopyCounterValue(ComputeBufferHandleOf(source), ComputeBufferHandleOf(destination), destinationOffset);
}

ScriptingStringPtr CommandBuffer_get_name(ScriptingObjectPtr self)
{
    return ScriptingStringFromUTF8(CommandBufferRecordOrRaise(self).GetName().c_str());
}

void CommandBuffer_set_name(ScriptingObjectPtr self, ScriptingStringPtr value)
{
    // The receiver is resolved before the string is converted, so a call without a buffer does no
    // conversion work.
    RenderingCommandBuffer& buffer = CommandBufferRecordOrRaise(self);
    buffer.SetName(ScriptingStringToUTF8(value));
}

int32_t CommandBuffer_get_sizeInBytes(ScriptingObjectPtr self)
{
    // The managed property is a 32-bit integer, hence the narrowing.
    return static_cast<int32_t>(CommandBufferRecordOrRaise(self).GetSizeInBytes());
}

void CommandBuffer_Clear(ScriptingObjectPtr self)
{
    CommandBufferRecordOrRaise(self).Clear();
}

// Only the mesh is mandatory here, and it raises before the receiver is looked at. A missing
// material is passed to the recorder as null.
void CommandBuffer_INTERNAL_CALL_Internal_DrawMesh(ScriptingObjectPtr self, ScriptingObjectPtr mesh, const Matrix4x4f* matrix,
    ScriptingObjectPtr material, int32_t subMeshIndex, int32_t shaderPass, ScriptingObjectPtr properties)
{
    Mesh* nativeMesh = NativeOrNull<Mesh>(mesh);
    if (nativeMesh == nullptr)
        RaiseNullReferenceExceptionMessage("mesh is null");
    CommandBufferRecordOrRaise(self).AddDrawMesh(*matrix, nativeMesh, NativeOrNull<Material>(material), subMeshIndex, shaderPass,
        CommandBufferPropertySheet(properties));
}

// Follows the same pattern as the mesh draw: the renderer is mandatory and checked first, the
// material may be null. There is no matrix and no property block among the arguments.
void CommandBuffer_Internal_DrawRenderer(ScriptingObjectPtr self, ScriptingObjectPtr renderer, ScriptingObjectPtr material,
    int32_t subMeshIndex, int32_t shaderPass)
{
    Renderer* nativeRenderer = NativeOrNull<Renderer>(renderer);
    if (nativeRenderer == nullptr)
        RaiseNullReferenceExceptionMessage("renderer is null");
    CommandBufferRecordOrRaise(self).AddDrawRenderer(nativeRenderer, NativeOrNull<Material>(material), subMeshIndex, shaderPass);
}

// There is no mesh to check, so the receiver is the only thing this body itself raises for. The
// topology goes through as a plain integer.
void CommandBuffer_INTERNAL_CALL_Internal_DrawProcedural(ScriptingObjectPtr self, const Matrix4x4f* matrix, ScriptingObjectPtr material,
    int32_t shaderPass, int32_t topology, int32_t vertexCount, int32_t instanceCount, ScriptingObjectPtr properties)
{
    CommandBufferRecordOrRaise(self).AddDrawProcedural(*matrix, NativeOrNull<Material>(material), shaderPass, topology, vertexCount,
        instanceCount, CommandBufferPropertySheet(properties));
}

void CommandBuffer_INTERNAL_CALL_Internal_DrawProceduralIndirect(ScriptingObjectPtr self, const Matrix4x4f* matrix,
    ScriptingObjectPtr material, int32_t shaderPass, int32_t topology, ScriptingObjectPtr argsBuffer, int32_t argsOffset,
    ScriptingObjectPtr properties)
{
    // Resolved in a statement of its own so that a missing argument buffer raises before a missing
    // receiver, whatever order the call below evaluates its parts in.
    const ComputeBufferID bufferID = CommandBufferComputeBufferOrRaise(argsBuffer);
    CommandBufferRecordOrRaise(self).DrawProceduralIndirect(*matrix, NativeOrNull<Material>(material), shaderPass, topology, bufferID,
        argsOffset, CommandBufferPropertySheet(properties));
}

void CommandBuffer_Internal_DrawMeshInstanced(ScriptingObjectPtr self, ScriptingObjectPtr mesh, int32_t subMeshIndex,
    ScriptingObjectPtr material, int32_t shaderPass, ScriptingArrayPtr matrices, int32_t count, ScriptingObjectPtr properties)
{
    // The managed caller keeps count within the array; a count that is not is cut to it (and to
    // the most instances one draw takes) rather than read past the matrices.
    const int32_t instances = ClampInstanceCount(matrices, count);
    // With no instances left there may be no element 0 to address, so null goes with the count of
    // 0. The elements are read as tightly packed matrices, sizeof(Matrix4x4f) apart.
    const Matrix4x4f* elements = instances > 0 ? static_cast<const Matrix4x4f*>(GetScriptingArrayElementPtr(matrices, 0, sizeof(Matrix4x4f))) : nullptr;
    // The clamped count must be the one recorded, never the caller's, because the recorder is
    // given the matrices without the array's length. The mesh is not required here: a missing one
    // is passed as null.
    CommandBufferRecordOrRaise(self).AddDrawMeshInstanced(NativeOrNull<Mesh>(mesh), subMeshIndex, NativeOrNull<Material>(material),
        shaderPass, elements, instances, CommandBufferPropertySheet(properties));
}

// The instance count is not an argument: it belongs to the argument buffer, which is why this call
// has no matrices and no clamping, and why the buffer is mandatory.
void CommandBuffer_Internal_DrawMeshInstancedIndirect(ScriptingObjectPtr self, ScriptingObjectPtr mesh, int32_t subMeshIndex,
    ScriptingObjectPtr material, int32_t shaderPass, ScriptingObjectPtr argsBuffer, int32_t argsOffset, ScriptingObjectPtr properties)
{
    const ComputeBufferID bufferID = CommandBufferComputeBufferOrRaise(argsBuffer);
    CommandBufferRecordOrRaise(self).DrawMeshInstancedIndirect(NativeOrNull<Mesh>(mesh), subMeshIndex, NativeOrNull<Material>(material),
        shaderPass, bufferID, argsOffset, CommandBufferPropertySheet(properties));
}

void CommandBuffer_SetRenderTarget_Single(ScriptingObjectPtr self, const RenderTargetIdentifier* target, int32_t mipLevel,
    int32_t cubemapFace, int32_t depthSlice)
{
    CommandBufferRecordOrRaise(self).SetRenderTarget_Single(*target, mipLevel, cubemapFace, depthSlice);
}

// A single colour goes through the multiple-target command as an array of one: the color pointer
// is its first element and the count is 1. The depth identifier is passed by reference, so both
// pointers must be valid.
void CommandBuffer_SetRenderTarget_ColDepth(ScriptingObjectPtr self, const RenderTargetIdentifier* color,
    const RenderTargetIdentifier* depth, int32_t mipLevel, int32_t cubemapFace, int32_t depthSlice)
{
    CommandBufferRecordOrRaise(self).SetRenderTarget_Multiple(1, color, *depth, mipLevel, cubemapFace, depthSlice);
}

void CommandBuffer_SetRenderTarget_Multiple(ScriptingObjectPtr self, ScriptingArrayPtr colors, const RenderTargetIdentifier* depth)
{
    const int32_t count = GetScriptingArrayLength(colors);
    // Bounds the copy into the fixed array below. A count of 0 or one above the maximum logs an
    // error and returns before the receiver is looked at, so nothing is recorded and no exception
    // reaches the script.
    if (count < 1 || count > kRenderCommandMaxColorTargets)
    {
        ReportError("Invalid color buffer count for SetRenderTarget");
        return;
    }
    RenderTargetIdentifier targets[kRenderCommandMaxColorTargets];
    // Each slot is filled, not just the first count, so that the entries past the script's colours
    // hold a defined identifier. It has the form the texture blit builds for a null source:
    // texture type, -1, instance ID 0.
    for (int32_t i = 0; i < kRenderCommandMaxColorTargets; ++i)
        targets[i] = RenderTargetIdentifier{kCommandBufferTextureTargetType, -1, 0};
    // Managed elements are wider than the native struct, so the source advances by 40 bytes each
    // time while only sizeof(RenderTargetIdentifier) is copied. Colour 2 is read from byte 80 of
    // the array. Indexing the array as native identifiers would land inside the wrong element.
    for (int32_t i = 0; i < count; ++i)
        std::memcpy(static_cast<void*>(&targets[i]), GetScriptingArrayElementPtr(colors, i, kCommandBufferManagedIdentifierSize), sizeof(RenderTargetIdentifier));
    const RenderTargetIdentifier depthTarget = *depth;
    // This call has no arguments for the mip level, cubemap face and slice, so it fixes them at 0,
    // -1 and 0, in the order the colour-and-depth call passes them.
    CommandBufferRecordOrRaise(self).SetRenderTarget_Multiple(count, targets, depthTarget, 0, -1, 0);
}

void CommandBuffer_SetRandomWriteTarget_Texture(ScriptingObjectPtr self, int32_t index, const RenderTargetIdentifier* target)
{
    CommandBufferRandomWriteIndexOrRaise(index);
    CommandBufferRecordOrRaise(self).SetRandomWriteTarget_Texture(index, *target);
}

void CommandBuffer_SetRandomWriteTarget_Buffer(ScriptingObjectPtr self, int32_t index, ScriptingObjectPtr buffer, bool preserveCounterValue)
{
    CommandBufferRandomWriteIndexOrRaise(index);
    // Checked here so that a missing buffer raises an ArgumentNullException naming "uav", not the
    // "GetRef" message of the other buffer calls. It comes after the index check and before the
    // receiver.
    if (ComputeBufferOrNull(buffer) == nullptr)
        RaiseScriptingExceptionObject(CreateArgumentNullException("uav"));
    CommandBufferRecordOrRaise(self).SetRandomWriteTarget_Buffer(index, ComputeBufferHandleOf(buffer), preserveCounterValue);
}

void CommandBuffer_ClearRandomWriteTargets(ScriptingObjectPtr self)
{
    CommandBufferRecordOrRaise(self).ClearRandomWriteTargets();
}

void CommandBuffer_INTERNAL_CALL_SetViewport(ScriptingObjectPtr self, const Rectf* rect)
{
    // Scripts give a floating-point rectangle but the command takes whole pixels, so the rounding
    // happens when the call is recorded, not when it runs.
    CommandBufferRecordOrRaise(self).SetViewport(RectfToRectInt(*rect));
}

// Width and height are given once, with the source; the destination takes only a corner. Most
// parameters are 32-bit integers, so a swapped pair would still compile: keep the order equal to
// the recorder's.
void CommandBuffer_CopyTexture_Internal(ScriptingObjectPtr self, const RenderTargetIdentifier* source, int32_t sourceElement,
    int32_t sourceMip, int32_t sourceX, int32_t sourceY, int32_t sourceWidth, int32_t sourceHeight, const RenderTargetIdentifier* destination,
    int32_t destinationElement, int32_t destinationMip, int32_t destinationX, int32_t destinationY, int32_t mode)
{
    CommandBufferRecordOrRaise(self).CopyTexture_Internal(*source, sourceElement, sourceMip, sourceX, sourceY, sourceWidth, sourceHeight,
        *destination, destinationElement, destinationMip, destinationX, destinationY, mode);
}

void CommandBuffer_INTERNAL_CALL_Blit_Texture(ScriptingObjectPtr self, ScriptingObjectPtr source, const RenderTargetIdentifier* destination,
    ScriptingObjectPtr material, int32_t pass, const Vector2f* scale, const Vector2f* offset)
{
    // Wraps the texture's instance ID in an identifier, so that both blit calls record the same
    // command. The texture pointer itself is not stored.
    const RenderTargetIdentifier sourceTarget{kCommandBufferTextureTargetType, -1, CommandBufferInstanceIDOf(source)};
    CommandBufferRecordOrRaise(self).Blit(sourceTarget, *destination, NativeOrNull<Material>(material), pass, *scale, *offset);
}

void CommandBuffer_INTERNAL_CALL_Blit_Identifier(ScriptingObjectPtr self, const RenderTargetIdentifier* source,
    const RenderTargetIdentifier* destination, ScriptingObjectPtr material, int32_t pass, const Vector2f* scale, const Vector2f* offset)
{
    CommandBufferRecordOrRaise(self).Blit(*source, *destination, NativeOrNull<Material>(material), pass, *scale, *offset);
}

// The recorder takes the arguments in another order than the script: the format moves ahead of the
// depth, and the depth ahead of the filter mode. All are 32-bit integers, so the compiler would
// not notice a mix-up. The depth bits become a kind on the way, for example 24 becomes 2.
void CommandBuffer_GetTemporaryRT(ScriptingObjectPtr self, int32_t nameID, int32_t width, int32_t height, int32_t depthBits,
    int32_t filterMode, int32_t format, int32_t readWrite, int32_t antiAliasing, bool enableRandomWrite, int32_t memorylessMode)
{
    CommandBufferRecordOrRaise(self).GetTemporaryRTByArgs(nameID, width, height, format, CommandBufferDepthKindFromBits(depthBits),
        filterMode, readWrite, antiAliasing, enableRandomWrite, memorylessMode);
}

void CommandBuffer_INTERNAL_CALL_GetTemporaryRT(ScriptingObjectPtr self, int32_t nameID, const RenderTextureDescriptorRecord* descriptor,
    int32_t filterMode)
{
    // The descriptor is dereferenced below, so null is refused first, under the name "desc"; this
    // also puts it ahead of a missing receiver.
    RaiseArgumentNullIfNull(descriptor, "desc");
    CommandBufferRecordOrRaise(self).GetTemporaryRT(nameID, *descriptor, filterMode);
}

// Same reordering as the plain temporary, with the slice count after the height. There is no
// memoryless mode in this form.
void CommandBuffer_GetTemporaryRTArray(ScriptingObjectPtr self, int32_t nameID, int32_t width, int32_t height, int32_t slices,
    int32_t depthBits, int32_t filterMode, int32_t format, int32_t readWrite, int32_t antiAliasing, bool enableRandomWrite)
{
    CommandBufferRecordOrRaise(self).GetTemporaryRTArray(nameID, width, height, slices, format, CommandBufferDepthKindFromBits(depthBits),
        filterMode, readWrite, antiAliasing, enableRandomWrite);
}

void CommandBuffer_ReleaseTemporaryRT(ScriptingObjectPtr self, int32_t nameID)
{
    CommandBufferRecordOrRaise(self).ReleaseTemporaryRT(nameID);
}

void CommandBuffer_INTERNAL_CALL_ClearRenderTarget(ScriptingObjectPtr self, bool clearDepth, bool clearColor, const ColorRGBAf* color, float depth)
{
    // Colour is bit 0; depth clears the depth and the stencil bits together.
    const int32_t flags = (clearColor ? 1 : 0) | (clearDepth ? 6 : 0);
    // Both switches give 1 | 6 = 7, depth alone 6, colour alone 1. With neither set the flags are
    // 0 and the command is still recorded.
    CommandBufferRecordOrRaise(self).ClearRenderTarget(flags, *color, 0, depth);
}

void CommandBuffer_SetGlobalFloat(ScriptingObjectPtr self, int32_t nameID, float value)
{
    CommandBufferRecordOrRaise(self).SetGlobalFloat(nameID, value);
}

void CommandBuffer_INTERNAL_CALL_SetGlobalVector(ScriptingObjectPtr self, int32_t nameID, const Vector4f* value)
{
    CommandBufferRecordOrRaise(self).SetGlobalVector(nameID, *value);
}

void CommandBuffer_INTERNAL_CALL_SetGlobalColor(ScriptingObjectPtr self, int32_t nameID, const ColorRGBAf* value)
{
    // A colour is recorded as a plain vector, red to alpha in x to w. The components are copied
    // unchanged, so no colour space conversion takes place here.
    const Vector4f vector(value->r, value->g, value->b, value->a);
    CommandBufferRecordOrRaise(self).SetGlobalVector(nameID, vector);
}

void CommandBuffer_INTERNAL_CALL_SetGlobalMatrix(ScriptingObjectPtr self, int32_t nameID, const Matrix4x4f* value)
{
    CommandBufferRecordOrRaise(self).SetGlobalMatrix(nameID, *value);
}

// Common path of enabling and disabling. The command stores the keyword's index, looked up while
// recording, and not its name. The receiver is resolved before the lookup, so a call without a
// buffer raises before the keyword is converted.
void CommandBufferRecordKeyword(ScriptingObjectPtr self, ScriptingStringPtr keyword, bool enable)
{
    RenderingCommandBuffer& buffer = CommandBufferRecordOrRaise(self);
    const int32_t index = GetShaderKeywordIndex(ScriptingStringToUTF8(keyword).c_str());
    buffer.SetShaderKeyword(index, enable);
}

void CommandBuffer_EnableShaderKeyword(ScriptingObjectPtr self, ScriptingStringPtr keyword)
{
    CommandBufferRecordKeyword(self, keyword, true);
}

void CommandBuffer_DisableShaderKeyword(ScriptingObjectPtr self, ScriptingStringPtr keyword)
{
    CommandBufferRecordKeyword(self, keyword, false);
}

// The view, projection and combined calls share one command; null stands for the matrix that a
// call does not supply.
void CommandBuffer_INTERNAL_CALL_SetViewMatrix(ScriptingObjectPtr self, const Matrix4x4f* view)
{
    CommandBufferRecordOrRaise(self).SetViewProjectionMatrices(view, nullptr);
}

void CommandBuffer_INTERNAL_CALL_SetProjectionMatrix(ScriptingObjectPtr self, const Matrix4x4f* projection)
{
    CommandBufferRecordOrRaise(self).SetViewProjectionMatrices(nullptr, projection);
}

void CommandBuffer_INTERNAL_CALL_SetViewProjectionMatrices(ScriptingObjectPtr self, const Matrix4x4f* view, const Matrix4x4f* projection)
{
    CommandBufferRecordOrRaise(self).SetViewProjectionMatrices(view, projection);
}

void CommandBuffer_SetGlobalDepthBias(ScriptingObjectPtr self, float bias, float slopeBias)
{
    CommandBufferRecordOrRaise(self).SetGlobalDepthBias(bias, slopeBias);
}

void CommandBuffer_SetGlobalFloatArrayListImpl(ScriptingObjectPtr self, int32_t nameID, ScriptingObjectPtr values)
{
    int32_t count = 0;
    // Takes a managed list, not an array, so the elements and the count come from the list helper,
    // which raises under the name "values". The vector and matrix list calls work the same way.
    const float* elements = ScriptingListElementsOrRaise<float>(values, "values", count);
    CommandBufferRecordOrRaise(self).SetGlobalFloatArray(nameID, elements, count);
}

void CommandBuffer_SetGlobalFloatArray(ScriptingObjectPtr self, int32_t nameID, ScriptingArrayPtr values)
{
    int32_t count = 0;
    // Null and empty arrays raise here, before the receiver is resolved, so count is at least 1
    // when the command is recorded. The vector and matrix array calls keep the same rule.
    const float* elements = CommandBufferGlobalArrayOrRaise<float>(values, count);
    CommandBufferRecordOrRaise(self).SetGlobalFloatArray(nameID, elements, count);
}

void CommandBuffer_SetGlobalVectorArrayListImpl(ScriptingObjectPtr self, int32_t nameID, ScriptingObjectPtr values)
{
    int32_t count = 0;
    const Vector4f* elements = ScriptingListElementsOrRaise<Vector4f>(values, "values", count);
    CommandBufferRecordOrRaise(self).SetGlobalVectorArray(nameID, elements, count);
}

void CommandBuffer_SetGlobalVectorArray(ScriptingObjectPtr self, int32_t nameID, ScriptingArrayPtr values)
{
    int32_t count = 0;
    const Vector4f* elements = CommandBufferGlobalArrayOrRaise<Vector4f>(values, count);
    CommandBufferRecordOrRaise(self).SetGlobalVectorArray(nameID, elements, count);
}

void CommandBuffer_SetGlobalMatrixArrayListImpl(ScriptingObjectPtr self, int32_t nameID, ScriptingObjectPtr values)
{
    int32_t count = 0;
    const Matrix4x4f* elements = ScriptingListElementsOrRaise<Matrix4x4f>(values, "values", count);
    CommandBufferRecordOrRaise(self).SetGlobalMatrixArray(nameID, elements, count);
}

void CommandBuffer_SetGlobalMatrixArray(ScriptingObjectPtr self, int32_t nameID, ScriptingArrayPtr values)
{
    int32_t count = 0;
    const Matrix4x4f* elements = CommandBufferGlobalArrayOrRaise<Matrix4x4f>(values, count);
    CommandBufferRecordOrRaise(self).SetGlobalMatrixArray(nameID, elements, count);
}

void CommandBuffer_SetGlobalTexture_Impl(ScriptingObjectPtr self, int32_t nameID, const RenderTargetIdentifier* target)
{
    CommandBufferRecordOrRaise(self).SetGlobalTexture(nameID, *target);
}

void CommandBuffer_SetGlobalBuffer(ScriptingObjectPtr self, int32_t nameID, ScriptingObjectPtr buffer)
{
    CommandBufferRecordOrRaise(self).SetGlobalBuffer(nameID, ComputeBufferHandleOf(buffer));
}

void CommandBuffer_SetShadowSamplingMode_Impl(ScriptingObjectPtr self, const RenderTargetIdentifier* shadowmap, int32_t mode)
{
    CommandBufferRecordOrRaise(self).SetShadowSamplingMode(*shadowmap, mode);
}

// The callback crosses from managed code as an untyped address. The cast must match the real
// signature, and this event uses another callback type than the three plugin calls further down.
void CommandBuffer_IssuePluginEventInternal(ScriptingObjectPtr self, void* callback, int32_t eventID)
{
    CommandBufferRecordOrRaise(self).IssuePluginEventInternal(reinterpret_cast<GfxPluginEventCallback>(callback), eventID);
}

void CommandBuffer_BeginSample(ScriptingObjectPtr, ScriptingStringPtr)
{
}

void CommandBuffer_EndSample(ScriptingObjectPtr, ScriptingStringPtr)
{
}

// No size comes with data, so only its address can be recorded. What it points to must stay valid
// until the callback has used it.
void CommandBuffer_IssuePluginEventAndDataInternal(ScriptingObjectPtr self, void* callback, int32_t eventID, void* data)
{
    CommandBufferRecordOrRaise(self).IssuePluginEventAndDataInternal(reinterpret_cast<GfxPluginCallback>(callback), eventID, data);
}

void CommandBuffer_IssuePluginCustomBlitInternal(ScriptingObjectPtr self, void* callback, uint32_t command,
    const RenderTargetIdentifier* source, const RenderTargetIdentifier* destination, uint32_t commandParam, uint32_t commandFlags)
{
    CommandBufferRecordOrRaise(self).IssuePluginCustomBlitInternal(reinterpret_cast<GfxPluginCallback>(callback), command, *source,
        *destination, commandParam, commandFlags);
}

// A missing texture does not raise: it is passed to the recorder as null.
void CommandBuffer_IssuePluginCustomTextureUpdateInternal(ScriptingObjectPtr self, void* callback, ScriptingObjectPtr texture, uint32_t userData)
{
    CommandBufferRecordOrRaise(self).IssuePluginCustomTextureUpdateInternal(reinterpret_cast<GfxPluginCallback>(callback),
        NativeOrNull<Texture>(texture), userData);
}
} // namespace

#include "CommandBufferBindings.gen.h"
