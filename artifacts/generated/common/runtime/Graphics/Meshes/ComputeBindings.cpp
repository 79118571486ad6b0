// The internal calls of ComputeShader (an engine object: a missing one raises the message-less
// NullReferenceException) and ComputeBuffer (a class owning an engine buffer through its first
// field: "GetRef" when it has none). Kernel names arrive as strings and are interned; every other
// name is a property ID. Buffer arguments are checked before the receiver. Everything a script
// hands over is checked before the engine sees it: a buffer's layout before anything is made, and
// the element range of a data transfer against the managed array, in 64 bits.
#include <climits>
#include <cstdint>

#include "artifacts/generated/common/runtime/BindingConventions.h"
#include "artifacts/generated/common/runtime/BindingRegistration.h"
#include "artifacts/generated/common/runtime/CoreBindingRegistrars.h"
#include "artifacts/generated/common/runtime/Graphics/Meshes/ComputeBufferWrappers.h"
#include "Runtime/Core/Threads/MainThreadDisposals.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/ShaderState/GlobalShaderState.h"
#include "Runtime/GfxDevice/ShaderState/ShaderParameterSheet.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Mono/ManagedExceptions.h"
#include "Runtime/Mono/ScriptingClasses.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Player/Shaders/ScriptingStringToPropertyName.h"
#include "Runtime/Rendering/Compute/ComputeBuffer.h"
#include "Runtime/Rendering/Compute/ComputeShader.h"
#include "Runtime/Rendering/Textures/Texture.h"

namespace
{
/// A global texture property bound to a kernel is always taken as a 2D texture.
constexpr int32_t kComputeGlobalTextureDimension = 2;

ComputeShader& ComputeShaderOrRaise(ScriptingObjectPtr self)
{
    return NativeOrRaise<ComputeShader>(self);
}

ComputeBuffer& ComputeBufferReceiverOrRaise(ScriptingObjectPtr self)
{
    return ComputeBufferOrRaise(self, "GetRef");
}

/// The byte count of `length` 4-byte values, at most what one value parameter can be given (the
/// shader writes no more than the parameter's slot anyway).
int32_t ComputeValueBytes(int32_t length)
{
    const int64_t bytes = int64_t(length) * 4;
    return bytes > int64_t(INT_MAX & ~3) ? (INT_MAX & ~3) : int32_t(bytes);
}

int32_t ComputeShader_FindKernel(ScriptingObjectPtr self, ScriptingStringPtr name)
{
    const int32_t nameID = ScriptingStringToPropertyName(name);
    const int32_t kernel = ComputeShaderOrRaise(self).FindKernel(nameID);
    if (kernel < 0)
        RaiseQueltException("FindKernel failed");
    return kernel;
}

bool ComputeShader_HasKernel(ScriptingObjectPtr self, ScriptingStringPtr name)
{
    const int32_t nameID = ScriptingStringToPropertyName(name);
    return ComputeShaderOrRaise(self).HasKernel(nameID);
}

void ComputeShader_GetKernelThreadGroupSizes(ScriptingObjectPtr self, int32_t kernelIndex, uint32_t* x, uint32_t* y,
    uint32_t* z)
{
    ComputeShader& shader = ComputeShaderOrRaise(self);
    uint32_t sizes[3] = {0, 0, 0};
    const bool found = kernelIndex >= 0 &&
        shader.GetKernelThreadGroupSizes(static_cast<uint32_t>(kernelIndex), sizes[0], sizes[1], sizes[2]);
    *x = found ? sizes[0] : 0;
    *y = found ? sizes[1] : 0;
    *z = found ? sizes[2] : 0;
    if (!found)
        RaiseQueltException("Invalid kernel index passed.");
}

void ComputeShader_SetFloat(ScriptingObjectPtr self, int32_t nameID, float value)
{
    ComputeShaderOrRaise(self).SetValueParam(nameID, 4, &value);
}

void ComputeShader_SetInt(ScriptingObjectPtr self, int32_t nameID, int32_t value)
{
    ComputeShaderOrRaise(self).SetValueParam(nameID, 4, &value);
}

void ComputeShader_INTERNAL_CALL_SetVector(ScriptingObjectPtr self, int32_t nameID, const Vector4f* value)
{
    ComputeShaderOrRaise(self).SetValueParam(nameID, 16, value);
}

void ComputeShaderSetValues(ScriptingObjectPtr self, int32_t nameID, ScriptingArrayPtr values)
{
    ComputeShader& shader = ComputeShaderOrRaise(self);
    int32_t length = 0;
    const uint32_t* elements = ScriptingArrayElements<uint32_t>(values, length);
    shader.SetValueParam(nameID, ComputeValueBytes(length), elements);
}

void ComputeShader_Internal_SetFloats(ScriptingObjectPtr self, int32_t nameID, ScriptingArrayPtr values)
{
    ComputeShaderSetValues(self, nameID, values);
}

void ComputeShader_Internal_SetInts(ScriptingObjectPtr self, int32_t nameID, ScriptingArrayPtr values)
{
    ComputeShaderSetValues(self, nameID, values);
}

void ComputeShader_SetTexture(ScriptingObjectPtr self, int32_t kernelIndex, int32_t nameID, ScriptingObjectPtr texture)
{
    const Texture* native = NativeOrNull<Texture>(texture);
    if (native == nullptr)
        RaiseNullReferenceException();
    ComputeShader& shader = ComputeShaderOrRaise(self);
    if (kernelIndex < 0 ||
        !shader.SetTextureParam(static_cast<uint32_t>(kernelIndex), nameID, native->GetTextureID(), native->GetDimension()))
        RaiseQueltException("SetTexture failed");
}

void ComputeShader_SetTextureFromGlobal(ScriptingObjectPtr self, int32_t kernelIndex, int32_t nameID,
    int32_t globalTextureNameID)
{
    const ShaderTextureValue* global = GetGlobalShaderState().GetGlobalSheet().FindTexture(globalTextureNameID);
    if (global == nullptr)
        RaiseQueltException("SetTexture failed");
    const TextureID textureID = global->textureID;
    ComputeShader& shader = ComputeShaderOrRaise(self);
    if (kernelIndex < 0 ||
        !shader.SetTextureParam(static_cast<uint32_t>(kernelIndex), nameID, textureID, kComputeGlobalTextureDimension))
        RaiseQueltException("SetTexture failed");
}

void ComputeShader_SetBuffer(ScriptingObjectPtr self, int32_t kernelIndex, int32_t nameID, ScriptingObjectPtr buffer)
{
    const ComputeBufferID bufferID = ComputeBufferReceiverOrRaise(buffer).GetBufferID();
    ComputeShaderOrRaise(self).SetBufferParam(static_cast<uint32_t>(kernelIndex), nameID, bufferID);
}

void ComputeShader_Dispatch(ScriptingObjectPtr self, int32_t kernelIndex, int32_t groupsX, int32_t groupsY, int32_t groupsZ)
{
    ComputeShaderOrRaise(self).Dispatch(static_cast<uint32_t>(kernelIndex), static_cast<uint32_t>(groupsX),
        static_cast<uint32_t>(groupsY), static_cast<uint32_t>(groupsZ));
}

void ComputeShader_Internal_DispatchIndirect(ScriptingObjectPtr self, int32_t kernelIndex, ScriptingObjectPtr arguments,
    uint32_t argumentsOffset)
{
    const ComputeBufferID argumentsID = ComputeBufferReceiverOrRaise(arguments).GetBufferID();
    ComputeShaderOrRaise(self).DispatchIndirect(static_cast<uint32_t>(kernelIndex), argumentsID, argumentsOffset);
}

/// The refusal of a buffer layout, asked before anything is allocated (the string is gone when
/// the outer frame raises).
BindingRefusal ComputeBufferLayoutRefusal(int32_t count, int32_t stride)
{
    const core::string error = ComputeBufferLayoutError(count, stride);
    if (error.empty())
        return BindingRefusal();
    return MakeBindingRefusal(BindingRefusalKind::kArgument, "%s", error.c_str());
}

void ComputeBufferDelete(void* object)
{
    ComputeBuffer* buffer = static_cast<ComputeBuffer*>(object);
    buffer->DestroyBuffer();
    delete buffer;
}

void ComputeBufferDestroyNative(ScriptingObjectPtr wrapper)
{
    ComputeBuffer* buffer = ComputeBufferOrNull(wrapper);
    if (buffer == nullptr)
        return;
    // The field is cleared first, so that no second release reaches the buffer through it.
    ConnectWrapperToNative(wrapper, static_cast<void*>(nullptr));
    // The registry and the device buffer are the main thread's: a finaliser hands the buffer over.
    DisposeOnMainThread(&ComputeBufferDelete, buffer);
}

void ComputeBuffer_InitBuffer(ScriptingObjectPtr wrapper, int32_t count, int32_t stride, int32_t type)
{
    const BindingRefusal refusal = ComputeBufferLayoutRefusal(count, stride);
    if (refusal)
        RaiseBindingRefusal(refusal);
    RaiseNullReferenceIfNull(wrapper);
    ComputeBufferDestroyNative(wrapper);
    ComputeBuffer* buffer = new ComputeBuffer();
    buffer->InitBuffer(count, stride, static_cast<uint32_t>(type));
    ConnectWrapperToNative(wrapper, buffer);
}

void ComputeBuffer_DestroyBuffer(ScriptingObjectPtr wrapper)
{
    if (wrapper != nullptr)
        ComputeBufferDestroyNative(wrapper);
}

int32_t ComputeBuffer_get_count(ScriptingObjectPtr self)
{
    return static_cast<int32_t>(ComputeBufferReceiverOrRaise(self).GetCount());
}

int32_t ComputeBuffer_get_stride(ScriptingObjectPtr self)
{
    return static_cast<int32_t>(ComputeBufferReceiverOrRaise(self).GetStride());
}

/// Raises ArgumentException unless elements [managedStart, managedStart + count) of elemSize bytes
/// lie inside the array and the buffer's byte range starting at bufferStart × elemSize is
/// representable; the transfer's byte count and buffer offset otherwise.
void ComputeDataRangeFits(const char* call, ScriptingArrayPtr array, int32_t managedStart, int32_t bufferStart,
    int32_t count, int32_t elemSize, uint64_t& byteCount, uint64_t& offset)
{
    if (count < 0 || elemSize <= 0)
        RaiseArgumentException("ComputeBuffer.%s: count (%d) and element size (%d) must not be negative, and the element size must be greater than 0",
            call, count, elemSize);
    // Raw bytes never go into (or come out of) the slots of an array of references.
    if (array != nullptr && !IsScriptingClassValueType(GetScriptingArrayElementClass(array)))
        RaiseArgumentException("Array passed to ComputeBuffer must be an array of value types");
    if (!ManagedArrayRangeFits(array, managedStart, count, elemSize))
        RaiseArgumentException("ComputeBuffer.%s: elements %d to %lld of %d bytes lie outside the array", call, managedStart,
            static_cast<long long>(int64_t(managedStart) + count), elemSize);
    if (bufferStart < 0)
        RaiseArgumentException("ComputeBuffer.%s: the buffer start index (%d) must not be negative", call, bufferStart);
    // Both products stay below 2^62: each factor is below 2^31.
    byteCount = uint64_t(int64_t(count) * elemSize);
    offset = uint64_t(int64_t(bufferStart) * elemSize);
}

void* ComputeDataStart(ScriptingArrayPtr array, int32_t managedStart, int32_t elemSize, uint64_t byteCount)
{
    if (array == nullptr || byteCount == 0)
        return nullptr;
    return static_cast<char*>(GetScriptingArrayElementPtr(array, 0, 1)) + int64_t(managedStart) * elemSize;
}

void ComputeBuffer_InternalSetData(ScriptingObjectPtr self, ScriptingArrayPtr data, int32_t managedStart,
    int32_t bufferStart, int32_t count, int32_t elemSize)
{
    uint64_t byteCount = 0;
    uint64_t offset = 0;
    ComputeDataRangeFits("SetData", data, managedStart, bufferStart, count, elemSize, byteCount, offset);
    ComputeBuffer& buffer = ComputeBufferReceiverOrRaise(self);
    buffer.SetData(ComputeDataStart(data, managedStart, elemSize, byteCount), byteCount, offset);
}

void ComputeBuffer_InternalGetData(ScriptingObjectPtr self, ScriptingArrayPtr data, int32_t managedStart,
    int32_t bufferStart, int32_t count, int32_t elemSize)
{
    uint64_t byteCount = 0;
    uint64_t offset = 0;
    ComputeDataRangeFits("GetData", data, managedStart, bufferStart, count, elemSize, byteCount, offset);
    ComputeBuffer& buffer = ComputeBufferReceiverOrRaise(self);
    buffer.InternalGetData(ComputeDataStart(data, managedStart, elemSize, byteCount), byteCount, offset);
}

void ComputeBuffer_SetCounterValue(ScriptingObjectPtr self, uint32_t value)
{
    ComputeBufferReceiverOrRaise(self).SetCounterValue(value);
}

void ComputeBuffer_CopyCount(ScriptingObjectPtr source, ScriptingObjectPtr destination, int32_t dstOffsetBytes)
{
    ComputeBuffer::CopyCount(ComputeBufferOrNull(source), ComputeBufferOrNull(destination),
        static_cast<uint32_t>(dstOffsetBytes));
}

void ComputeBuffer_INTERNAL_CALL_GetNativeBufferPtr(ScriptingObjectPtr self, void** value)
{
    const ComputeBufferID bufferID = ComputeBufferOrRaise(self, "(null)").GetBufferID();
    GfxDevice* device = GetGfxDevice();
    *value = device != nullptr && bufferID != 0 ? device->GetNativeComputeBufferPointer(bufferID) : nullptr;
}
} // namespace

#include "ComputeBindings.gen.h"
