// The internal calls of CustomRenderTexture: update and initialisation requests, the three object
// references (stored as instance IDs, loaded again on demand), the update zones copied as the
// 36-byte records scripts pass, and the update settings.
#include <cstdint>
#include <cstring>

#include "artifacts/generated/common/runtime/BindingConventions.h"
#include "artifacts/generated/common/runtime/BindingRegistration.h"
#include "artifacts/generated/common/runtime/CoreBindingRegistrars.h"
#include "artifacts/generated/common/runtime/ManagedListFill.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/ManagedWrappers.h"
#include "Runtime/Rendering/Textures/RenderTextures/CustomRenderTexture.h"

namespace
{
// Resolves the receiver for every call here. A null or destroyed wrapper raises a managed
// NullReferenceException with an empty message, so callers can use the reference without a check.
CustomRenderTexture& CustomRenderTextureOrRaise(ScriptingObjectPtr self)
{
    return NativeOrRaise<CustomRenderTexture>(self);
}

// The count is passed on as it is. The texture adds up positive requests and ignores negative
// ones: 2, 3 and -4 leave 5 requested.
void CustomRenderTexture_Update(ScriptingObjectPtr self, int32_t count)
{
    CustomRenderTextureOrRaise(self).Update(count);
}

void CustomRenderTexture_Initialize(ScriptingObjectPtr self)
{
    CustomRenderTextureOrRaise(self).Initialize();
}

// Goes further than setting an empty array: the zones' storage is freed as well. The change flag
// is set in both cases.
void CustomRenderTexture_ClearUpdateZones(ScriptingObjectPtr self)
{
    CustomRenderTextureOrRaise(self).ClearUpdateZones();
}

// The references

ScriptingObjectPtr CustomRenderTexture_get_material(ScriptingObjectPtr self)
{
    // Turns the stored ID back into a wrapper. ID 0 reads as null, and a positive ID whose object
    // has been unloaded causes it to be loaded again, so this getter can trigger a load.
    return GetManagedWrapperForInstanceID(CustomRenderTextureOrRaise(self).GetMaterialID());
}

void CustomRenderTexture_set_material(ScriptingObjectPtr self, ScriptingObjectPtr material)
{
    // Only the ID is kept, so the texture does not hold on to the material object. A null wrapper
    // becomes ID 0, which clears the reference.
    CustomRenderTextureOrRaise(self).SetMaterial(GetInstanceIDOfWrapper(material));
}

ScriptingObjectPtr CustomRenderTexture_get_initializationMaterial(ScriptingObjectPtr self)
{
    return GetManagedWrapperForInstanceID(CustomRenderTextureOrRaise(self).GetInitMaterialID());
}

void CustomRenderTexture_set_initializationMaterial(ScriptingObjectPtr self, ScriptingObjectPtr material)
{
    CustomRenderTextureOrRaise(self).SetInitializationMaterial(GetInstanceIDOfWrapper(material));
}

ScriptingObjectPtr CustomRenderTexture_get_initializationTexture(ScriptingObjectPtr self)
{
    return GetManagedWrapperForInstanceID(CustomRenderTextureOrRaise(self).GetInitTextureID());
}

void CustomRenderTexture_set_initializationTexture(ScriptingObjectPtr self, ScriptingObjectPtr texture)
{
    // Any wrapper's ID is accepted here; this call does not check the kind of texture.
    CustomRenderTextureOrRaise(self).SetInitializationTexture(GetInstanceIDOfWrapper(texture));
}

// The update zones

void CustomRenderTexture_GetUpdateZonesInternal(ScriptingObjectPtr self, ScriptingObjectPtr updateZones)
{
    // Checked before the receiver, so a null list gives this message even when self is null or
    // destroyed. The code after it depends on the raise not returning.
    if (updateZones == nullptr)
        RaiseNullReferenceExceptionMessage("updateZones is null");
    const CustomRenderTexture& texture = CustomRenderTextureOrRaise(self);
    // A reference to the texture's own array, not a copy; the count taken from it sizes the list
    // and bounds the loop.
    const dynamic_array<CustomRenderTextureUpdateZoneRecord>& zones = texture.GetUpdateZones();
    const uint32_t count = static_cast<uint32_t>(zones.size());
    // Prepares the managed list for count elements. A list with room for 1 gets a new array of 3
    // when there are 3 zones, while an array that is already large enough is kept.
    const ManagedListFill fill(updateZones, GetCoreScriptingClasses().Class(kCoreRowCustomRenderTextureUpdateZone),
        sizeof(CustomRenderTextureUpdateZoneRecord), count);
    if (!fill.IsValid())
        return;
    // Copies raw bytes, which is right only while the record and the managed struct have the same
    // layout.
    for (uint32_t index = 0; index < count; ++index)
        std::memcpy(fill.ElementPtr(index), &zones[index], sizeof(CustomRenderTextureUpdateZoneRecord));
    // Comes after the copy: it sets the list's size to count and changes its version. With no
    // zones it still runs, and the list becomes empty.
    fill.Finish(count);
}

void CustomRenderTexture_SetUpdateZonesInternal(ScriptingObjectPtr self, ScriptingArrayPtr updateZones)
{
    // Resolved before the array is looked at, so a destroyed receiver raises even when the array
    // is null.
    CustomRenderTexture& texture = CustomRenderTextureOrRaise(self);
    // Stays 0 for a null array, which leaves the texture without zones and with its change flag
    // set, just as an empty array would.
    int32_t count = 0;
    const CustomRenderTextureUpdateZoneRecord* zones =
        ScriptingArrayElements<CustomRenderTextureUpdateZoneRecord>(updateZones, count);
    texture.SetUpdateZones(zones, count);
}

// The settings

int32_t CustomRenderTexture_get_initializationSource(ScriptingObjectPtr self)
{
    return CustomRenderTextureOrRaise(self).GetInitSource();
}

void CustomRenderTexture_set_initializationSource(ScriptingObjectPtr self, int32_t source)
{
    CustomRenderTextureOrRaise(self).SetInitializationSource(source);
}

void CustomRenderTexture_INTERNAL_get_initializationColor(ScriptingObjectPtr self, ColorRGBAf* value)
{
    // The out pointer is checked before the receiver, so a null value is the error reported when
    // both are missing.
    RaiseArgumentNullIfNull(value, "value");
    *value = CustomRenderTextureOrRaise(self).GetInitColor();
}

void CustomRenderTexture_INTERNAL_set_initializationColor(ScriptingObjectPtr self, const ColorRGBAf* value)
{
    RaiseArgumentNullIfNull(value, "value");
    CustomRenderTextureOrRaise(self).SetInitializationColor(*value);
}

int32_t CustomRenderTexture_get_updateMode(ScriptingObjectPtr self)
{
    return CustomRenderTextureOrRaise(self).GetUpdateMode();
}

void CustomRenderTexture_set_updateMode(ScriptingObjectPtr self, int32_t mode)
{
    // The mode crosses as a plain integer, with no range check at this level; the same goes for
    // the other mode and space setters.
    CustomRenderTextureOrRaise(self).SetUpdateMode(mode);
}

int32_t CustomRenderTexture_get_initializationMode(ScriptingObjectPtr self)
{
    return CustomRenderTextureOrRaise(self).GetInitializationMode();
}

void CustomRenderTexture_set_initializationMode(ScriptingObjectPtr self, int32_t mode)
{
    CustomRenderTextureOrRaise(self).SetInitializationMode(mode);
}

int32_t CustomRenderTexture_get_updateZoneSpace(ScriptingObjectPtr self)
{
    return CustomRenderTextureOrRaise(self).GetUpdateZoneSpace();
}

void CustomRenderTexture_set_updateZoneSpace(ScriptingObjectPtr self, int32_t space)
{
    CustomRenderTextureOrRaise(self).SetUpdateZoneSpace(space);
}

int32_t CustomRenderTexture_get_shaderPass(ScriptingObjectPtr self)
{
    return CustomRenderTextureOrRaise(self).GetShaderPass();
}

void CustomRenderTexture_set_shaderPass(ScriptingObjectPtr self, int32_t pass)
{
    // The texture checks the pass against its current material: one that the material lacks is
    // logged and replaced by 0. With no material the number is kept, so the order of setting
    // material and pass matters.
    CustomRenderTextureOrRaise(self).SetShaderPass(pass);
}

uint32_t CustomRenderTexture_get_cubemapFaceMask(ScriptingObjectPtr self)
{
    // Scripts see the mask as unsigned while the texture stores it signed. The casts keep the
    // bits, so 0x15 stays bits 0, 2 and 4 in both directions.
    return static_cast<uint32_t>(CustomRenderTextureOrRaise(self).GetCubemapFaceMask());
}

void CustomRenderTexture_set_cubemapFaceMask(ScriptingObjectPtr self, uint32_t mask)
{
    CustomRenderTextureOrRaise(self).SetCubemapFaceMask(static_cast<int32_t>(mask));
}

bool CustomRenderTexture_get_doubleBuffered(ScriptingObjectPtr self)
{
    return CustomRenderTextureOrRaise(self).GetDoubleBuffered();
}

// Script booleans arrive as a byte, and any value other than 0 counts as true.
void CustomRenderTexture_set_doubleBuffered(ScriptingObjectPtr self, uint8_t value)
{
    CustomRenderTextureOrRaise(self).SetDoubleBuffered(value != 0);
}

bool CustomRenderTexture_get_wrapUpdateZones(ScriptingObjectPtr self)
{
    return CustomRenderTextureOrRaise(self).GetWrapUpdateZones();
}

void CustomRenderTexture_set_wrapUpdateZones(ScriptingObjectPtr self, uint8_t value)
{
    CustomRenderTextureOrRaise(self).SetWrapUpdateZones(value != 0);
}
} // namespace

#include "CustomRenderTextureBindings.gen.h"
