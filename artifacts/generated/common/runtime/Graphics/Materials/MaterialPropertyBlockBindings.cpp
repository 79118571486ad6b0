// The internal calls of the managed MaterialPropertyBlock: a script-owned property sheet that
// renderers and draws apply over their materials. The managed object holds one reference to the
// sheet in its first field, taken by InitBlock and dropped by DestroyBlock (its finalizer); every
// other call but ExtractArrayFromList raises NullReferenceException "GetRef" without a sheet, after
// its argument checks.
#include <cstdint>
#include <cstring>

#include "artifacts/generated/common/runtime/BindingConventions.h"
#include "artifacts/generated/common/runtime/BindingRegistration.h"
#include "artifacts/generated/common/runtime/CoreBindingRegistrars.h"
#include "artifacts/generated/common/runtime/Graphics/Materials/PropertySheetScripting.h"
#include "Runtime/GfxDevice/Batching/InstancingProps.h"
#include "Runtime/GfxDevice/ShaderState/ShaderParameterSheet.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Mono/ManagedWrappers.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Rendering/Textures/Texture.h"
#include "Runtime/Rendering/Textures/TextureSheetProperties.h"

namespace
{
// Gives the sheet itself, not a copy, so a setter's change is visible to every other holder of a
// reference to it.
ShaderParameterSheet& PropertyBlockSheetOrRaise(ScriptingObjectPtr self)
{
    return NativeRefOrRaise<ShaderParameterSheet>(self);
}

/// The texture id a block stores for the property, 0 when absent.
TextureID MaterialPropertyBlockGetTexture(const ShaderParameterSheet& block, int32_t nameID)
{
    // Looks at the block's own entries only; a texture on the material underneath does not count.
    const ShaderTextureValue* value = block.FindTexture(nameID);
    return value != nullptr ? value->textureID : 0;
}

void MaterialPropertyBlockSetTexture(ShaderParameterSheet& block, int32_t nameID, const Texture* texture)
{
    SetPropertyBlockTexture(block, nameID, texture);
}

void MaterialPropertyBlock_InitBlock(ScriptingObjectPtr self)
{
    // The new sheet's reference passes to the managed object, so it is not released here.
    // DestroyBlock gives it back.
    ConnectWrapperToNative(self, NewSharedParameterSheet(kMemRenderer));
}

void MaterialPropertyBlock_DestroyBlock(ScriptingObjectPtr self)
{
    // The lenient checks here replace PropertyBlockSheetOrRaise because a finalizer must not
    // raise. An object whose InitBlock never ran has no sheet and is simply left alone.
    if (self == nullptr)
        return;
    ShaderParameterSheet* sheet = static_cast<ShaderParameterSheet*>(GetWrapperNativePointer(self));
    if (sheet == nullptr)
        return;
    // Renderers and command buffers that took their own references keep the sheet alive.
    ConnectWrapperToNative(self, static_cast<void*>(nullptr));
    // The field was cleared first, so the managed object does not point at a sheet it no longer
    // has a share in, and a second call finds null and returns. Releasing needs the local copy of
    // the pointer for the same reason.
    ReleaseSharedParameterSheet(sheet);
}

bool MaterialPropertyBlock_get_isEmpty(ScriptingObjectPtr self)
{
    // Counts the entries in the sheet, so a property set to zero still makes the block non-empty.
    return PropertyBlockSheetOrRaise(self).GetCount() == 0;
}

void MaterialPropertyBlock_Clear(ScriptingObjectPtr self)
{
    PropertyBlockSheetOrRaise(self).Clear(true);
}

void MaterialPropertyBlock_SetFloatImpl(ScriptingObjectPtr self, int32_t nameID, float value)
{
    PropertyBlockSheetOrRaise(self).SetFloat(nameID, value);
}

void MaterialPropertyBlock_INTERNAL_CALL_SetVectorImpl(ScriptingObjectPtr self, int32_t nameID, const Vector4f* value)
{
    // The pointer is read as a Vector4f directly, so the caller must pass four packed floats.
    PropertyBlockSheetOrRaise(self).SetVector(nameID, *value);
}

void MaterialPropertyBlock_INTERNAL_CALL_SetColorImpl(ScriptingObjectPtr self, int32_t nameID, const ColorRGBAf* value)
{
    // Stored as a vector, like SetVectorImpl, but marked with the colour flag. Dropping the flag
    // would make the two indistinguishable in the sheet.
    PropertyBlockSheetOrRaise(self).SetVector(nameID, Vector4f(value->r, value->g, value->b, value->a), kShaderPropertyFlagColor);
}

void MaterialPropertyBlock_INTERNAL_CALL_SetMatrixImpl(ScriptingObjectPtr self, int32_t nameID, const Matrix4x4f* value)
{
    PropertyBlockSheetOrRaise(self).SetMatrix(nameID, *value);
}

void MaterialPropertyBlock_SetTextureImpl(ScriptingObjectPtr self, int32_t nameID, ScriptingObjectPtr texture)
{
    // The sheet is required, the texture is not: a null one is passed on for
    // SetPropertyBlockTexture to deal with.
    MaterialPropertyBlockSetTexture(PropertyBlockSheetOrRaise(self), nameID, NativeOrNull<Texture>(texture));
}

void MaterialPropertyBlock_SetBufferImpl(ScriptingObjectPtr self, int32_t nameID, ScriptingObjectPtr buffer)
{
    // The sheet stores a handle taken from the managed buffer, not the managed object.
    PropertyBlockSheetOrRaise(self).SetBuffer(nameID, ComputeBufferHandleOfWrapper(buffer));
}

// The shared path of the three array setters. `type` tells the sheet how to read the untyped
// script array, so it must match the managed element type: floats, vectors or matrices.
void SetPropertyBlockArray(ScriptingObjectPtr self, int32_t nameID, ShaderParamType type, ScriptingArrayPtr values, int32_t count)
{
    AddScriptingArrayToSheet(PropertyBlockSheetOrRaise(self), nameID, type, values, count);
}

void MaterialPropertyBlock_SetFloatArrayImpl(ScriptingObjectPtr self, int32_t nameID, ScriptingArrayPtr values, int32_t count)
{
    SetPropertyBlockArray(self, nameID, kShaderParamFloat, values, count);
}

void MaterialPropertyBlock_SetVectorArrayImpl(ScriptingObjectPtr self, int32_t nameID, ScriptingArrayPtr values, int32_t count)
{
    SetPropertyBlockArray(self, nameID, kShaderParamVector, values, count);
}

void MaterialPropertyBlock_SetMatrixArrayImpl(ScriptingObjectPtr self, int32_t nameID, ScriptingArrayPtr values, int32_t count)
{
    SetPropertyBlockArray(self, nameID, kShaderParamMatrix, values, count);
}

float MaterialPropertyBlock_GetFloatImpl(ScriptingObjectPtr self, int32_t nameID)
{
    const ShaderParameterSheet& sheet = PropertyBlockSheetOrRaise(self);
    const int32_t index = sheet.Find(kShaderParamFloat, nameID);
    // Index 0 is a valid entry, hence >= 0. An absent property reads 0, which a script cannot tell
    // from a stored 0.
    return index >= 0 ? sheet.GetFloatAt(index) : 0.0f;
}

void MaterialPropertyBlock_INTERNAL_CALL_GetVectorImpl(ScriptingObjectPtr self, int32_t nameID, Vector4f* value)
{
    const ShaderParameterSheet& sheet = PropertyBlockSheetOrRaise(self);
    // The search is by type as well as name, so a float stored under the same ID is not returned
    // as a vector.
    const int32_t index = sheet.Find(kShaderParamVector, nameID);
    *value = index >= 0 ? sheet.GetVectorAt(index) : Vector4f(0.0f, 0.0f, 0.0f, 0.0f);
}

void MaterialPropertyBlock_INTERNAL_CALL_GetMatrixImpl(ScriptingObjectPtr self, int32_t nameID, Matrix4x4f* value)
{
    const ShaderParameterSheet& sheet = PropertyBlockSheetOrRaise(self);
    const int32_t index = sheet.Find(kShaderParamMatrix, nameID);
    if (index < 0)
    {
        // An absent matrix reads as identity, not as zeros like the float and vector getters, so
        // using the result as a transform changes nothing.
        value->SetIdentity();
        return;
    }
    // Sixteen floats, 64 bytes, are copied out, so the script's matrix does not alias the sheet.
    std::memcpy(value->GetPtr(), sheet.GetValueData(index), sizeof(float) * 16);
}

ScriptingObjectPtr MaterialPropertyBlock_GetTextureImpl(ScriptingObjectPtr self, int32_t nameID)
{
    const TextureID id = MaterialPropertyBlockGetTexture(PropertyBlockSheetOrRaise(self), nameID);
    // The block keeps an ID rather than a pointer, so the texture is looked up again on each read.
    // ID 0 means no entry and skips the lookup.
    return id != 0 ? GetOrCreateManagedWrapper(Texture::LookupByTextureID(id)) : nullptr;
}

ScriptingArrayPtr MaterialPropertyBlock_GetFloatArrayImpl(ScriptingObjectPtr self, int32_t nameID)
{
    return CopyFloatArrayToScripting(PropertyBlockSheetOrRaise(self), nameID);
}

ScriptingArrayPtr MaterialPropertyBlock_GetVectorArrayImpl(ScriptingObjectPtr self, int32_t nameID)
{
    // The `false` asks for plain vectors, as in the material's vector getter.
    return CopyVectorArrayToScripting(PropertyBlockSheetOrRaise(self), nameID, false);
}

ScriptingArrayPtr MaterialPropertyBlock_GetMatrixArrayImpl(ScriptingObjectPtr self, int32_t nameID)
{
    return CopyMatrixArrayToScripting(PropertyBlockSheetOrRaise(self), nameID);
}

void MaterialPropertyBlock_GetFloatArrayImplList(ScriptingObjectPtr self, int32_t nameID, ScriptingObjectPtr values)
{
    // Checked ahead of the sheet, so a null list is reported as such even on a block that was
    // never initialised.
    RaiseArgumentNullIfNull(values, "values");
    FillScriptingListWithFloats(values, PropertyBlockSheetOrRaise(self), nameID);
}

void MaterialPropertyBlock_GetVectorArrayImplList(ScriptingObjectPtr self, int32_t nameID, ScriptingObjectPtr values)
{
    RaiseArgumentNullIfNull(values, "values");
    FillScriptingListWithVectors(values, PropertyBlockSheetOrRaise(self), nameID, false);
}

void MaterialPropertyBlock_GetMatrixArrayImplList(ScriptingObjectPtr self, int32_t nameID, ScriptingObjectPtr values)
{
    RaiseArgumentNullIfNull(values, "values");
    FillScriptingListWithMatrices(values, PropertyBlockSheetOrRaise(self), nameID);
}

ScriptingArrayPtr MaterialPropertyBlock_ExtractArrayFromList(ScriptingObjectPtr list)
{
    // Works on the list alone, so no block is passed and no sheet is needed.
    return ExtractArrayFromList(list);
}
} // namespace

#include "MaterialPropertyBlockBindings.gen.h"
