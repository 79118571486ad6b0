// The internal calls of RenderTexture: construction from script, the descriptor and the temporary
// pool, the creation parameters (the texture's setters refuse a change once the surfaces exist and
// say so), the device surfaces and render buffers, and the active target.
#include <cstdint>

#include "artifacts/generated/common/runtime/BindingConventions.h"
#include "artifacts/generated/common/runtime/BindingRegistration.h"
#include "artifacts/generated/common/runtime/CoreBindingRegistrars.h"
#include "Runtime/GfxDevice/ShaderState/GlobalShaderState.h"
#include "Runtime/Mono/ManagedWrappers.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Player/Shaders/ScriptingStringToPropertyName.h"
#include "Runtime/Rendering/Textures/RenderTextures/RenderTargetArgumentChecks.h"
#include "Runtime/Rendering/Textures/RenderTextures/RenderTexture.h"
#include "Runtime/Rendering/Textures/RenderTextures/RenderTextureDescriptor.h"
#include "Runtime/Rendering/Textures/RenderTextures/TempRenderTexturePool.h"

// The managed RenderTextureDescriptor and RenderBuffer are laid out as the engine's records.
static_assert(sizeof(RenderTextureDescriptor) == 44, "scripts pass descriptors as eleven 32-bit fields");
// On a 64-bit target that is a 4-byte ID, 4 bytes of padding and an 8-byte pointer. The buffer
// getters write this record straight into script memory, so a change in size would overwrite or
// misplace fields.
static_assert(sizeof(RenderBuffer) == 16, "scripts pass render buffers as an ID and a surface pointer");

namespace
{
// The mode objects made from script are applied with.
constexpr int32_t kRenderTextureScriptApplyMode = 4;

// Used by the calls that need a live texture: a null or destroyed wrapper raises. Calls that
// accept a missing texture use NativeOrNull instead.
RenderTexture& RenderTextureOrRaise(ScriptingObjectPtr self)
{
    return NativeOrRaise<RenderTexture>(self);
}

/// Bits 0 and above 16 map to the three depth formats.
int32_t RenderTextureDepthFormatFromBits(int32_t bits)
{
    // Negative counts are treated like 0. So 0 and -8 give no depth, 1 to 16 give the 16-bit
    // format, and 17 or more, including 32, give the 24-bit one.
    if (bits <= 0)
        return kDepthFormatNone;
    return bits <= 16 ? kDepthFormat16 : kDepthFormat24;
}

// The way back from format to bits. It is not an exact inverse of the function above: 32 bits are
// stored as the 24-bit format and read back as 24, and 1 is read back as 16. A format not listed
// reads as 0.
int32_t RenderTextureDepthBitsOfFormat(int32_t format)
{
    switch (format)
    {
    case kDepthFormat16:
        return 16;
    case kDepthFormat24:
        return 24;
    default:
        return 0;
    }
}

// A size of 0 counts as a power of two.
bool RenderTextureSideIsPowerOfTwo(int32_t side)
{
    // Unsigned, so that 0 - 1 wraps to all ones instead of going negative. Then 0 & 0xFFFFFFFF is
    // 0, which counts as a power of two; 256 & 255 is 0 as well, while 300 & 299 is 296 and fails.
    const uint32_t value = static_cast<uint32_t>(side);
    return (value & (value - 1u)) == 0;
}

// Shared by the boolean getters whose value is one bit of the texture's flags; bit is a mask, not
// a bit index.
bool RenderTextureFlag(ScriptingObjectPtr self, uint32_t bit)
{
    return (RenderTextureOrRaise(self).GetFlags() & bit) != 0;
}

// Creation and the temporary pool

void RenderTexture_Internal_CreateRenderTexture(ScriptingObjectPtr self)
{
    // The managed object already exists when its constructor gets here; this makes the native
    // half. If that fails, the wrapper is left unconnected, and later calls on it raise.
    Object* object = CreateObjectOfType(RenderTexture::GetClassTypeRecord());
    if (object == nullptr)
        return;
    // Set before Reset and ApplyLoadedState, so both run on a texture already marked as taking its
    // descriptor from script.
    static_cast<RenderTexture*>(object)->SetFlagBit(kRTFlagDescriptorFromScript, true);
    object->Reset();
    // Connects self to the new object, which is what lets the other calls here find the texture.
    // It is done before the state is applied.
    CreateManagedWrapperOfClass(self, object);
    object->ApplyLoadedState(kRenderTextureScriptApplyMode);
}

void RenderTexture_INTERNAL_CALL_SetRenderTextureDescriptor(ScriptingObjectPtr self, const RenderTextureDescriptor* desc)
{
    // The descriptor is checked before the receiver, so a null desc is reported first.
    RaiseArgumentNullIfNull(desc, "desc");
    RenderTextureOrRaise(self).SetRenderTextureDescFromScript(*desc);
}

void RenderTexture_INTERNAL_CALL_GetDescriptor(ScriptingObjectPtr self, RenderTextureDescriptor* value)
{
    RaiseArgumentNullIfNull(value, "value");
    *value = RenderTextureOrRaise(self).GetDescriptor();
}

ScriptingObjectPtr RenderTexture_INTERNAL_CALL_GetTemporary_Internal(const RenderTextureDescriptor* desc)
{
    RaiseArgumentNullIfNull(desc, "desc");
    // There may be no pool. Scripts then get null back and no exception is raised.
    TempRenderTexturePool* pool = GetTempRenderTexturePool();
    if (pool == nullptr)
        return nullptr;
    // Creates a wrapper only if the texture has none yet, so a texture taken from the pool again
    // can keep the wrapper it already has.
    return GetOrCreateManagedWrapper(pool->GetTempBuffer(*desc));
}

void RenderTexture_ReleaseTemporary(ScriptingObjectPtr temp)
{
    // Never raises for a missing texture: a null or destroyed wrapper reaches the pool as null,
    // and without a pool the call does nothing.
    if (TempRenderTexturePool* pool = GetTempRenderTexturePool())
        pool->ReleaseTempBuffer(NativeOrNull<RenderTexture>(temp));
}

int32_t RenderTexture_GetActiveVRUsage()
{
    const TempRenderTexturePool* pool = GetTempRenderTexturePool();
    // Reads the pool's current value; 0 stands in when there is no pool.
    return pool != nullptr ? pool->activeVRUsage : 0;
}

// The creation parameters

int32_t RenderTexture_Internal_GetWidth(ScriptingObjectPtr mono)
{
    return RenderTextureOrRaise(mono).GetWidth();
}

void RenderTexture_Internal_SetWidth(ScriptingObjectPtr mono, int32_t width)
{
    RenderTextureOrRaise(mono).SetWidth(width);
}

int32_t RenderTexture_Internal_GetHeight(ScriptingObjectPtr mono)
{
    return RenderTextureOrRaise(mono).GetHeight();
}

void RenderTexture_Internal_SetHeight(ScriptingObjectPtr mono, int32_t height)
{
    RenderTextureOrRaise(mono).SetHeight(height);
}

int32_t RenderTexture_Internal_GetVRUsage(ScriptingObjectPtr mono)
{
    return RenderTextureOrRaise(mono).GetVRUsage();
}

void RenderTexture_Internal_SetVRUsage(ScriptingObjectPtr mono, int32_t usage)
{
    RenderTextureOrRaise(mono).SetVRUsage(usage);
}

void RenderTexture_Internal_SetSRGBReadWrite(ScriptingObjectPtr mono, uint8_t sRGB)
{
    // Has no matching Internal getter: scripts read the setting back through get_sRGB, which tests
    // the flag.
    RenderTextureOrRaise(mono).SetSRGBReadWrite(sRGB != 0);
}

int32_t RenderTexture_get_depth(ScriptingObjectPtr self)
{
    return RenderTextureDepthBitsOfFormat(RenderTextureOrRaise(self).GetDepthFormat());
}

void RenderTexture_set_depth(ScriptingObjectPtr self, int32_t bits)
{
    // The bit count is reduced to one of three formats before it is stored, so get_depth may
    // return a different number from the one set.
    RenderTextureOrRaise(self).SetDepthFormat(RenderTextureDepthFormatFromBits(bits));
}

bool RenderTexture_get_isPowerOfTwo(ScriptingObjectPtr self)
{
    // Only width and height count: 256 by 128 is true, 256 by 300 is false, and the volume depth
    // is not looked at.
    const RenderTexture& texture = RenderTextureOrRaise(self);
    return RenderTextureSideIsPowerOfTwo(texture.GetWidth()) && RenderTextureSideIsPowerOfTwo(texture.GetHeight());
}

// The property is derived from the size: setting it has no effect.
void RenderTexture_set_isPowerOfTwo(ScriptingObjectPtr self, uint8_t)
{
    // The result is dropped on purpose. The call remains so that a missing receiver raises here as
    // it does in the other setters.
    RenderTextureOrRaise(self);
}

bool RenderTexture_get_sRGB(ScriptingObjectPtr self)
{
    return RenderTextureFlag(self, kRTFlagSRGB);
}

int32_t RenderTexture_get_format(ScriptingObjectPtr self)
{
    return RenderTextureOrRaise(self).GetColorFormat();
}

void RenderTexture_set_format(ScriptingObjectPtr self, int32_t format)
{
    RenderTextureOrRaise(self).SetColorFormat(format);
}

bool RenderTexture_get_useMipMap(ScriptingObjectPtr self)
{
    return RenderTextureFlag(self, kRTFlagUseMipMap);
}

void RenderTexture_set_useMipMap(ScriptingObjectPtr self, uint8_t value)
{
    RenderTextureOrRaise(self).SetMipMap(value != 0);
}

bool RenderTexture_get_autoGenerateMips(ScriptingObjectPtr self)
{
    return RenderTextureFlag(self, kRTFlagAutoGenerateMips);
}

void RenderTexture_set_autoGenerateMips(ScriptingObjectPtr self, uint8_t value)
{
    RenderTextureOrRaise(self).SetAutoGenerateMips(value != 0);
}

int32_t RenderTexture_Internal_GetDimension(ScriptingObjectPtr rt)
{
    return RenderTextureOrRaise(rt).GetDimension();
}

void RenderTexture_Internal_SetDimension(ScriptingObjectPtr rt, int32_t dimension)
{
    RenderTextureOrRaise(rt).SetDimension(dimension);
}

bool RenderTexture_get_isCubemap(ScriptingObjectPtr self)
{
    return RenderTextureOrRaise(self).GetDimension() == kRTDimensionCube;
}

void RenderTexture_set_isCubemap(ScriptingObjectPtr self, uint8_t value)
{
    // Cubemap and volume are two views of the one dimension value. Setting false selects 2D
    // whatever the dimension was, so clearing isCubemap on a volume texture makes it 2D too.
    RenderTextureOrRaise(self).SetDimension(value != 0 ? kRTDimensionCube : kRTDimension2D);
}

bool RenderTexture_get_isVolume(ScriptingObjectPtr self)
{
    return RenderTextureOrRaise(self).GetDimension() == kRTDimension3D;
}

void RenderTexture_set_isVolume(ScriptingObjectPtr self, uint8_t value)
{
    // Works like set_isCubemap on the same value: true replaces a cube dimension with 3D, and
    // false always ends in 2D.
    RenderTextureOrRaise(self).SetDimension(value != 0 ? kRTDimension3D : kRTDimension2D);
}

int32_t RenderTexture_get_volumeDepth(ScriptingObjectPtr self)
{
    return RenderTextureOrRaise(self).GetVolumeDepth();
}

void RenderTexture_set_volumeDepth(ScriptingObjectPtr self, int32_t depth)
{
    RenderTextureOrRaise(self).SetVolumeDepth(depth);
}

int32_t RenderTexture_get_memorylessMode(ScriptingObjectPtr self)
{
    // The mode is a set of bits, unsigned in the texture and signed in scripts; the casts here and
    // in the setter keep the bits unchanged.
    return static_cast<int32_t>(RenderTextureOrRaise(self).GetMemorylessModeBits());
}

void RenderTexture_set_memorylessMode(ScriptingObjectPtr self, int32_t mode)
{
    RenderTextureOrRaise(self).SetMemorylessMode(static_cast<uint32_t>(mode));
}

int32_t RenderTexture_get_antiAliasing(ScriptingObjectPtr self)
{
    return RenderTextureOrRaise(self).GetAntiAliasing();
}

void RenderTexture_set_antiAliasing(ScriptingObjectPtr self, int32_t samples)
{
    RenderTextureOrRaise(self).SetAntiAliasing(samples);
}

bool RenderTexture_get_enableRandomWrite(ScriptingObjectPtr self)
{
    return RenderTextureFlag(self, kRTFlagEnableRandomWrite);
}

void RenderTexture_set_enableRandomWrite(ScriptingObjectPtr self, uint8_t value)
{
    RenderTextureOrRaise(self).SetRandomWrite(value != 0);
}

// The device surfaces

bool RenderTexture_INTERNAL_CALL_Create(ScriptingObjectPtr self)
{
    // EnsureCreated is static and takes a pointer. The receiver is resolved first, so it never
    // gets null from here, and its result is returned to the script.
    return RenderTexture::EnsureCreated(&RenderTextureOrRaise(self));
}

void RenderTexture_INTERNAL_CALL_Release(ScriptingObjectPtr self)
{
    RenderTexture::Release(&RenderTextureOrRaise(self));
}

bool RenderTexture_INTERNAL_CALL_IsCreated(ScriptingObjectPtr self)
{
    return RenderTextureOrRaise(self).IsCreated();
}

void RenderTexture_INTERNAL_CALL_DiscardContents(ScriptingObjectPtr self)
{
    RenderTextureOrRaise(self).DiscardColorAndDepth();
}

void RenderTexture_DiscardContents(ScriptingObjectPtr self, uint8_t discardColor, uint8_t discardDepth)
{
    // Lets scripts choose colour and depth separately, where the call above always discards both.
    RenderTextureOrRaise(self).DiscardContents(discardColor != 0, discardDepth != 0);
}

// Marking for a restore matters only to a device that tracks whether surface contents are restored
// before they are drawn over; the devices of this player keep no such state, so the receiver is
// checked and nothing else happens.
void RenderTexture_INTERNAL_CALL_MarkRestoreExpected(ScriptingObjectPtr self)
{
    RenderTextureOrRaise(self);
}

void RenderTexture_INTERNAL_CALL_GenerateMips(ScriptingObjectPtr self)
{
    RenderTextureOrRaise(self).GenerateMips();
}

/// The texture's ID and, once the surfaces exist, the colour or depth one; {0, null} without a
/// receiver (these two getters never raise).
void RenderTextureBufferOf(ScriptingObjectPtr self, RenderBuffer* result, bool color)
{
    // With no record to fill there is nothing to report, so the call ends quietly, in keeping with
    // these getters never raising.
    if (result == nullptr)
        return;
    *result = RenderBuffer{};
    // The record has been reset before this lookup, so the early return below leaves a defined
    // empty value and not whatever the script's memory held.
    RenderTexture* texture = NativeOrNull<RenderTexture>(self);
    if (texture == nullptr)
        return;
    // Written before the surfaces are created. The result of that step is not checked, so the ID
    // is reported even if creation fails.
    result->instanceID = texture->GetInstanceID();
    // Asking for a buffer has a side effect: it creates the surfaces if they are not there yet.
    // From then on the texture refuses changes to its creation parameters, so scripts have to set
    // those first.
    RenderTexture::EnsureCreated(texture);
    result->surface = color ? texture->GetColorSurface() : texture->GetDepthSurface();
}

void RenderTexture_GetColorBuffer(ScriptingObjectPtr self, RenderBuffer* result)
{
    RenderTextureBufferOf(self, result, true);
}

void RenderTexture_GetDepthBuffer(ScriptingObjectPtr self, RenderBuffer* result)
{
    RenderTextureBufferOf(self, result, false);
}

void RenderTexture_INTERNAL_CALL_GetNativeDepthBufferPtr(ScriptingObjectPtr self, intptr_t* value)
{
    RaiseArgumentNullIfNull(value, "value");
    *value = RenderTextureOrRaise(self).GetNativeDepthBufferPtr();
}

void RenderTexture_SetGlobalShaderProperty(ScriptingObjectPtr self, ScriptingStringPtr propertyName)
{
    const RenderTexture& texture = RenderTextureOrRaise(self);
    // Writes into the sheet of global shader values, not into a material, so the texture is
    // published under that name for everything that reads the globals. The receiver is resolved
    // first, before the name is converted.
    texture.SetGlobalShaderProperty(ScriptingStringToPropertyName(propertyName), GetGlobalShaderState().GetGlobalSheet());
}

// The active target

ScriptingObjectPtr RenderTexture_get_active()
{
    // The active texture may have been made by native code and have no wrapper yet, so one is
    // created when needed.
    return GetOrCreateManagedWrapper(RenderTexture::GetActive());
}

void RenderTexture_set_active(ScriptingObjectPtr texture)
{
    // A null or destroyed wrapper is passed on as null and does not raise, so scripts can assign
    // null to the active target.
    RenderTexture::SetActive(NativeOrNull<RenderTexture>(texture), 0, -1, 0);
}

bool RenderTexture_get_enabled()
{
    return true;
}

// Render textures cannot be switched off; the setter is kept for scripts that call it.
void RenderTexture_set_enabled(uint8_t)
{
}

bool RenderTexture_SupportsStencil(ScriptingObjectPtr rt)
{
    // Static in scripts, with the texture as an argument, so a missing one is handed on as null
    // for the texture class to answer.
    return RenderTexture::SupportsStencil(NativeOrNull<RenderTexture>(rt));
}
} // namespace

#include "RenderTextureBindings.gen.h"
