// The internal calls of ProceduralMaterial and ProceduralTexture over the procedural-material
// module's classes, reached through the operations it installs. Every binding finds the native
// object behind the wrapper first (a null reference without one, or when it is no procedural
// object), then refuses a frozen material naming the operation where the setter does not do so
// itself, and only then converts its strings.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "artifacts/generated/common/runtime/BindingConventions.h"
#include "artifacts/generated/common/runtime/BindingRegistration.h"
#include "artifacts/generated/common/runtime/CoreBindingRegistrars.h"
#include "artifacts/generated/common/runtime/Graphics/Textures/TextureBindingHelpers.h"
#include "artifacts/generated/common/runtime/ScriptingStringArrays.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/ManagedExceptions.h"
#include "Runtime/Mono/ManagedRuntimeApi.h"
#include "Runtime/Mono/ManagedWrappers.h"
#include "Runtime/Mono/ScriptingClasses.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Objects/Object/Object.h"
#include "Runtime/Rendering/Materials/Material.h"
#include "Runtime/Rendering/Materials/ProceduralMaterialScriptOperations.h"
#include "Runtime/Rendering/Textures/Texture.h"

namespace
{
/// The row of the core class table the family makes descriptions of.
constexpr int kProceduralCoreRowPropertyDescription = 106;

/// A ProceduralPropertyDescription's fields after the object header, as the managed class lays them
/// out (sequential).
struct ProceduralManagedDescription
{
    // The managed class's own fields start here, so each offset counts from the end of the object
    // header. Order, widths and padding must follow the managed declaration, since the fields are
    // written through a raw pointer.
    ScriptingStringPtr name;
    ScriptingStringPtr label;
    ScriptingStringPtr group;
    int32_t type;
    // One byte wide, at offset 28; three bytes of padding follow, which puts the next float at 32.
    uint8_t hasRange;
    float minimum;
    float maximum;
    float step;
    ScriptingArrayPtr enumOptions;
    ScriptingArrayPtr componentLabels;
};
// Three pointers take 24 bytes, type 4, hasRange 1 plus 3 of padding, the three floats 12 plus 4
// of padding, and two pointers 16: 64 in all. The sum holds only with eight-byte pointers, so a
// 32-bit build stops here.
static_assert(sizeof(ProceduralManagedDescription) == 64, "a description's fields take 64 bytes after the header");
// The total alone would not notice two fields trading places, so one offset after each run of
// padding is checked as well.
static_assert(offsetof(ProceduralManagedDescription, minimum) == 32 && offsetof(ProceduralManagedDescription, enumOptions) == 48,
    "the description's fields lie where the managed class puts them");
// Added to an object's address to reach its first field: name then lies at byte 16 of the object
// and minimum at 16 + 32 = 48.
constexpr size_t kProceduralObjectHeaderSize = 16;

// The installed operations, with a null reference raised when no module has installed any. The
// lookups of a receiver go through here; Operations() is the unchecked form.
ProceduralMaterialScriptOperations& ProceduralOperationsOrRaise()
{
    ProceduralMaterialScriptOperations* operations = GetProceduralMaterialScriptOperations();
    if (operations == nullptr)
        RaiseNullReferenceException();
    return *operations;
}

/// The material behind `self`; NullReferenceException when there is none.
Material& ProceduralMaterialOrRaise(ScriptingObjectPtr self)
{
    Object* native = static_cast<Object*>(GetWrapperNativePointer(self));
    // The module decides whether the object is of its kind and answers null if not. A wrapper
    // without a native object is settled first, so the module is never asked about null. All three
    // failures, no object, no module and the wrong kind, end in the same exception.
    Material* material = native != nullptr ? ProceduralOperationsOrRaise().AsProceduralMaterial(native) : nullptr;
    if (material == nullptr)
        RaiseNullReferenceException();
    return *material;
}

// The counterpart of ProceduralMaterialOrRaise for textures, with the same order of checks; only
// the module's kind test differs.
Texture& ProceduralTextureOrRaise(ScriptingObjectPtr self)
{
    Object* native = static_cast<Object*>(GetWrapperNativePointer(self));
    Texture* texture = native != nullptr ? ProceduralOperationsOrRaise().AsProceduralTexture(native) : nullptr;
    if (texture == nullptr)
        RaiseNullReferenceException();
    return *texture;
}

// Dereferences the installed pointer without a check. Where a receiver has already been resolved
// into a local, that lookup has shown the operations to be installed, so a second test would tell
// nothing new. A static binding has no receiver and must test the pointer itself.
ProceduralMaterialScriptOperations& Operations()
{
    return *GetProceduralMaterialScriptOperations();
}

/// The receiver of a binding that changes the material, refused when frozen.
Material& ChangeableProceduralMaterialOrRaise(ScriptingObjectPtr self, const char* operation)
{
    Material& material = ProceduralMaterialOrRaise(self);
    // Runs only once the receiver is known to be a procedural material. The operation text ends up
    // in the message a script sees, so callers pass the name the script knows.
    Operations().CheckNotFrozen(material, operation);
    return material;
}

/// A script's text as an engine string (null reads as empty).
core::string ProceduralText(ScriptingStringPtr text)
{
    // Returns an owned string. Callers take c_str() of the temporary inside the call's own
    // expression, which keeps the buffer alive until that call returns; a pointer kept beyond the
    // statement would dangle.
    return ScriptingStringToUTF8(text);
}

// References written into a managed object go through the collector's write barrier. A plain
// assignment would hide from a generational collector that an old object now points to a young
// one, and the young one could be collected while in use.
void ProceduralStoreReference(void* field, void* value)
{
    GetManagedRuntimeApi().mono_gc_wbarrier_generic_store(field, static_cast<MonoObject*>(value));
}

// Builds one managed description by allocating the object and filling its fields in place, so
// nothing on the managed side, such as a constructor, is called here.
ScriptingObjectPtr ProceduralDescriptionOf(const ProceduralInputDescription& input)
{
    ScriptingObjectPtr description = NewScriptingObject(GetCoreScriptingClasses().Class(kProceduralCoreRowPropertyDescription));
    // Without an object there are no fields to fill; the caller then stores null in that slot of
    // its array.
    if (description == nullptr)
        return nullptr;
    // Skips the header to reach the fields. This cast is valid only while the struct above matches
    // the managed class.
    auto* fields = reinterpret_cast<ProceduralManagedDescription*>(reinterpret_cast<char*>(description) + kProceduralObjectHeaderSize);
    ProceduralStoreReference(&fields->name, ScriptingStringFromUTF8(input.name.c_str()));
    ProceduralStoreReference(&fields->label, ScriptingStringFromUTF8(input.label.c_str()));
    ProceduralStoreReference(&fields->group, ScriptingStringFromUTF8(input.group.c_str()));
    // Plain values hold no references, so they are assigned directly, without the write barrier.
    fields->type = input.type;
    fields->hasRange = input.hasRange ? 1 : 0;
    fields->minimum = input.minimum;
    fields->maximum = input.maximum;
    fields->step = input.step;
    // Each list becomes a new managed string array, and the reference to it needs the barrier just
    // as the strings do.
    ProceduralStoreReference(&fields->enumOptions, NewScriptingStringArray(input.enumOptions));
    ProceduralStoreReference(&fields->componentLabels, NewScriptingStringArray(input.componentLabels));
    return description;
}

ScriptingArrayPtr ProceduralMaterial_GetProceduralPropertyDescriptions_Binding(ScriptingObjectPtr self)
{
    Material& material = ProceduralMaterialOrRaise(self);
    // Native descriptions are gathered first in temporary memory, because the managed array needs
    // its final length when it is made.
    dynamic_array<ProceduralInputDescription> inputs(kMemTempAlloc);
    Operations().GetDescriptions(material, inputs);
    const uint32_t count = uint32_t(inputs.size());
    // Elements are references, hence the size of a pointer and not of a description. With no
    // inputs the script gets an array of length zero.
    ScriptingArrayPtr descriptions = NewScriptingArray(
        GetCoreScriptingClasses().Class(kProceduralCoreRowPropertyDescription), sizeof(ScriptingObjectPtr), count);
    for (uint32_t i = 0; i < count; ++i)
        SetScriptingArrayElementObject(descriptions, int(i), ProceduralDescriptionOf(inputs[i]));
    return descriptions;
}

// The name is converted only after the receiver has been resolved, so a bad receiver raises before
// any string work. The other bindings that take an input name keep the same order.
bool ProceduralMaterial_HasProceduralProperty_Binding(ScriptingObjectPtr self, ScriptingStringPtr inputName)
{
    Material& material = ProceduralMaterialOrRaise(self);
    return Operations().HasProperty(material, ProceduralText(inputName).c_str());
}

bool ProceduralMaterial_GetProceduralBoolean_Binding(ScriptingObjectPtr self, ScriptingStringPtr inputName)
{
    Material& material = ProceduralMaterialOrRaise(self);
    return Operations().GetBoolean(material, ProceduralText(inputName).c_str());
}

bool ProceduralMaterial_IsProceduralPropertyVisible_Binding(ScriptingObjectPtr self, ScriptingStringPtr inputName)
{
    Material& material = ProceduralMaterialOrRaise(self);
    return Operations().IsPropertyVisible(material, ProceduralText(inputName).c_str());
}

void ProceduralMaterial_SetProceduralBoolean_Binding(ScriptingObjectPtr self, ScriptingStringPtr inputName, uint8_t value)
{
    Material& material = ChangeableProceduralMaterialOrRaise(self, "SetProceduralBoolean");
    // The managed flag arrives as a byte, and any non-zero value counts as true: 1 and 255 both
    // set the input.
    Operations().SetBoolean(material, ProceduralText(inputName).c_str(), value != 0);
}

float ProceduralMaterial_GetProceduralFloat_Binding(ScriptingObjectPtr self, ScriptingStringPtr inputName)
{
    Material& material = ProceduralMaterialOrRaise(self);
    return Operations().GetFloat(material, ProceduralText(inputName).c_str());
}

void ProceduralMaterial_SetProceduralFloat_Binding(ScriptingObjectPtr self, ScriptingStringPtr inputName, float value)
{
    Material& material = ChangeableProceduralMaterialOrRaise(self, "SetProceduralFloat");
    Operations().SetFloat(material, ProceduralText(inputName).c_str(), value);
}

// The result goes back through a pointer instead of a return value. The receiver is checked before
// the pointer, so when both are bad the script sees the null reference.
void ProceduralMaterial_INTERNAL_CALL_GetProceduralVector_Binding(ScriptingObjectPtr self, ScriptingStringPtr inputName, Vector4f* value)
{
    Material& material = ProceduralMaterialOrRaise(self);
    RaiseArgumentNullIfNull(value, "value");
    // Zeroed beforehand, so components the operation does not write read as 0 and not as stack
    // garbage.
    float components[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    Operations().GetVector(material, ProceduralText(inputName).c_str(), components);
    *value = Vector4f{components[0], components[1], components[2], components[3]};
}

void ProceduralMaterial_INTERNAL_CALL_SetProceduralVector_Binding(
    ScriptingObjectPtr self, ScriptingStringPtr inputName, const Vector4f* value)
{
    // The frozen check comes before the argument check: a frozen material raises even when the
    // value pointer is null.
    Material& material = ChangeableProceduralMaterialOrRaise(self, "SetProceduralVector");
    RaiseArgumentNullIfNull(value, "value");
    const float components[4] = {value->x, value->y, value->z, value->w};
    // The operation name is passed on as well, because colours go through the same SetVector and
    // the module could not otherwise tell which script call it serves.
    Operations().SetVector(material, ProceduralText(inputName).c_str(), components, "SetProceduralVector");
}

void ProceduralMaterial_INTERNAL_CALL_GetProceduralColor_Binding(ScriptingObjectPtr self, ScriptingStringPtr inputName, ColorRGBAf* value)
{
    Material& material = ProceduralMaterialOrRaise(self);
    RaiseArgumentNullIfNull(value, "value");
    float components[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    // Colours have no reader of their own: the four components are read as a vector and taken as
    // red, green, blue and alpha, in that order.
    Operations().GetVector(material, ProceduralText(inputName).c_str(), components);
    value->r = components[0];
    value->g = components[1];
    value->b = components[2];
    value->a = components[3];
}

void ProceduralMaterial_INTERNAL_CALL_SetProceduralColor_Binding(
    ScriptingObjectPtr self, ScriptingStringPtr inputName, const ColorRGBAf* value)
{
    Material& material = ChangeableProceduralMaterialOrRaise(self, "SetProceduralColor");
    RaiseArgumentNullIfNull(value, "value");
    const float components[4] = {value->r, value->g, value->b, value->a};
    // Shares the vector path with SetProceduralVector; only the name handed over differs.
    Operations().SetVector(material, ProceduralText(inputName).c_str(), components, "SetProceduralColor");
}

int32_t ProceduralMaterial_GetProceduralEnum_Binding(ScriptingObjectPtr self, ScriptingStringPtr inputName)
{
    Material& material = ProceduralMaterialOrRaise(self);
    return Operations().GetEnum(material, ProceduralText(inputName).c_str());
}

void ProceduralMaterial_SetProceduralEnum_Binding(ScriptingObjectPtr self, ScriptingStringPtr inputName, int32_t optionIndex)
{
    Material& material = ChangeableProceduralMaterialOrRaise(self, "SetProceduralEnum");
    Operations().SetEnum(material, ProceduralText(inputName).c_str(), optionIndex);
}

ScriptingObjectPtr ProceduralMaterial_GetProceduralTexture_Binding(ScriptingObjectPtr self, ScriptingStringPtr inputName)
{
    Material& material = ProceduralMaterialOrRaise(self);
    // The module returns a native texture; the script must receive its managed wrapper, which is
    // made here if the texture has none yet.
    return GetOrCreateManagedWrapper(Operations().GetTexture(material, ProceduralText(inputName).c_str()));
}

void ProceduralMaterial_SetProceduralTexture_Binding(ScriptingObjectPtr self, ScriptingStringPtr inputName, ScriptingObjectPtr value)
{
    Material& material = ChangeableProceduralMaterialOrRaise(self, "SetProceduralTexture");
    // Only a texture is taken: any other object behind the wrapper counts as none.
    Object* native = NativeOrNull<Object>(value);
    // The type test must come before the downcast, since static_cast checks nothing at run time.
    // For example, a wrapper around a material passes null to SetTexture.
    Texture* texture = native != nullptr && native->IsDerivedFrom(*Texture::GetClassTypeRecord()) ? static_cast<Texture*>(native) : nullptr;
    Operations().SetTexture(material, ProceduralText(inputName).c_str(), texture);
}

ScriptingStringPtr ProceduralMaterial_GetProceduralString_Binding(ScriptingObjectPtr self, ScriptingStringPtr inputName)
{
    Material& material = ProceduralMaterialOrRaise(self);
    // The managed string is made within the same full expression, while the converted name and any
    // temporary result are still alive.
    return ScriptingStringFromUTF8(Operations().GetString(material, ProceduralText(inputName).c_str()).c_str());
}

void ProceduralMaterial_SetProceduralString_Binding(ScriptingObjectPtr self, ScriptingStringPtr inputName, ScriptingStringPtr value)
{
    Material& material = ChangeableProceduralMaterialOrRaise(self, "SetProceduralString");
    // Both temporaries live until SetString returns, so the module must copy whatever text it
    // wants to keep.
    Operations().SetString(material, ProceduralText(inputName).c_str(), ProceduralText(value).c_str());
}

bool ProceduralMaterial_IsProceduralPropertyCached_Binding(ScriptingObjectPtr self, ScriptingStringPtr inputName)
{
    Material& material = ProceduralMaterialOrRaise(self);
    return Operations().IsPropertyCached(material, ProceduralText(inputName).c_str());
}

void ProceduralMaterial_CacheProceduralProperty_Binding(ScriptingObjectPtr self, ScriptingStringPtr inputName, uint8_t value)
{
    Material& material = ChangeableProceduralMaterialOrRaise(self, "CacheProceduralProperty");
    Operations().CacheProperty(material, ProceduralText(inputName).c_str(), value != 0);
}

void ProceduralMaterial_ClearCache_Binding(ScriptingObjectPtr self)
{
    Operations().ClearCache(ChangeableProceduralMaterialOrRaise(self, "ClearCache"));
}

int32_t ProceduralMaterial_get_cacheSize_Binding(ScriptingObjectPtr self)
{
    return Operations().GetCacheSize(ProceduralMaterialOrRaise(self));
}

void ProceduralMaterial_set_cacheSize_Binding(ScriptingObjectPtr self, int32_t size)
{
    // Properties pass their own name to the frozen check, where methods pass the method's name.
    Operations().SetCacheSize(ChangeableProceduralMaterialOrRaise(self, "cacheSize"), size);
}

int32_t ProceduralMaterial_get_animationUpdateRate_Binding(ScriptingObjectPtr self)
{
    return Operations().GetAnimationUpdateRate(ProceduralMaterialOrRaise(self));
}

void ProceduralMaterial_set_animationUpdateRate_Binding(ScriptingObjectPtr self, int32_t rate)
{
    Operations().SetAnimationUpdateRate(ChangeableProceduralMaterialOrRaise(self, "animationUpdateRate"), rate);
}

void ProceduralMaterial_RebuildTextures_Binding(ScriptingObjectPtr self)
{
    Operations().RebuildTextures(ChangeableProceduralMaterialOrRaise(self, "RebuildTextures"));
}

void ProceduralMaterial_RebuildTexturesImmediately_Binding(ScriptingObjectPtr self)
{
    Operations().RebuildTexturesImmediately(ChangeableProceduralMaterialOrRaise(self, "RebuildTexturesImmediately"));
}

bool ProceduralMaterial_get_isProcessing_Binding(ScriptingObjectPtr self)
{
    return Operations().IsProcessing(ProceduralMaterialOrRaise(self));
}

// A static call with no receiver to resolve, so it tests the installed pointer itself. Without a
// module there is nothing to stop and the call does nothing instead of raising.
void ProceduralMaterial_StopRebuilds_Binding()
{
    if (ProceduralMaterialScriptOperations* operations = GetProceduralMaterialScriptOperations())
        operations->StopRebuilds();
}

bool ProceduralMaterial_get_isCachedDataAvailable_Binding(ScriptingObjectPtr self)
{
    return Operations().IsCachedDataAvailable(ProceduralMaterialOrRaise(self));
}

bool ProceduralMaterial_get_isLoadTimeGenerated_Binding(ScriptingObjectPtr self)
{
    return Operations().IsLoadTimeGenerated(ProceduralMaterialOrRaise(self));
}

void ProceduralMaterial_set_isLoadTimeGenerated_Binding(ScriptingObjectPtr self, uint8_t value)
{
    Operations().SetLoadTimeGenerated(ChangeableProceduralMaterialOrRaise(self, "isLoadTimeGenerated"), value != 0);
}

int32_t ProceduralMaterial_get_loadingBehavior_Binding(ScriptingObjectPtr self)
{
    return Operations().GetLoadingBehavior(ProceduralMaterialOrRaise(self));
}

bool ProceduralMaterial_get_isSupported_Binding()
{
    // A constant, not a question to the module: the answer is true even when no operations are
    // installed.
    return true;
}

int32_t ProceduralMaterial_get_substanceProcessorUsage_Binding()
{
    ProceduralMaterialScriptOperations* operations = GetProceduralMaterialScriptOperations();
    // With no module installed the usage reads as 0, in line with the setter below, which then
    // drops the value.
    return operations != nullptr ? operations->GetProcessorUsage() : 0;
}

void ProceduralMaterial_set_substanceProcessorUsage_Binding(int32_t usage)
{
    if (ProceduralMaterialScriptOperations* operations = GetProceduralMaterialScriptOperations())
        operations->SetProcessorUsage(usage);
}

ScriptingStringPtr ProceduralMaterial_get_preset_Binding(ScriptingObjectPtr self)
{
    return ScriptingStringFromUTF8(Operations().GetPreset(ProceduralMaterialOrRaise(self)).c_str());
}

void ProceduralMaterial_set_preset_Binding(ScriptingObjectPtr self, ScriptingStringPtr preset)
{
    // The frozen message names SetPreset here, not the property's name as the other property
    // setters do.
    Material& material = ChangeableProceduralMaterialOrRaise(self, "SetPreset");
    Operations().SetPreset(material, ProceduralText(preset).c_str());
}

// Looks the class up by name on each call, unlike the description class, which comes from a row of
// the core class table.
ScriptingClassPtr ProceduralTextureClass()
{
    return LookupScriptingClass(kCoreModuleAssemblyName, "QueltEngine", "ProceduralTexture");
}

ScriptingArrayPtr ProceduralMaterial_GetGeneratedTextures_Binding(ScriptingObjectPtr self)
{
    Material& material = ProceduralMaterialOrRaise(self);
    // The module reports instance IDs, not pointers; they are turned into wrappers one by one
    // below.
    dynamic_array<int32_t> textures(kMemTempAlloc);
    Operations().GetGeneratedTextures(material, textures);
    const uint32_t count = uint32_t(textures.size());
    ScriptingArrayPtr wrappers = NewScriptingArray(ProceduralTextureClass(), sizeof(ScriptingObjectPtr), count);
    // An ID of 0 stands for no texture and leaves a null element. The slot is kept, so positions
    // in the managed array match those in the module's list: IDs 12, 0, 15 give wrapper, null,
    // wrapper.
    for (uint32_t i = 0; i < count; ++i)
        SetScriptingArrayElementObject(wrappers, int(i), textures[i] != 0 ? GetManagedWrapperForInstanceID(textures[i]) : nullptr);
    return wrappers;
}

ScriptingObjectPtr ProceduralMaterial_GetGeneratedTexture_Binding(ScriptingObjectPtr self, ScriptingStringPtr textureName)
{
    Material& material = ProceduralMaterialOrRaise(self);
    return GetOrCreateManagedWrapper(Operations().GetGeneratedTexture(material, ProceduralText(textureName).c_str()));
}

bool ProceduralMaterial_get_isReadable_Binding(ScriptingObjectPtr self)
{
    return Operations().IsReadable(ProceduralMaterialOrRaise(self));
}

void ProceduralMaterial_set_isReadable_Binding(ScriptingObjectPtr self, uint8_t value)
{
    Operations().SetReadable(ChangeableProceduralMaterialOrRaise(self, "isReadable"), value != 0);
}

void ProceduralMaterial_FreezeAndReleaseSourceData_Binding(ScriptingObjectPtr self)
{
    // Uses the plain lookup without the frozen check, so freezing a second time is not refused by
    // this binding.
    Operations().FreezeAndReleaseSourceData(ProceduralMaterialOrRaise(self));
}

bool ProceduralMaterial_get_isFrozen_Binding(ScriptingObjectPtr self)
{
    return Operations().IsFrozen(ProceduralMaterialOrRaise(self));
}

int32_t ProceduralTexture_GetProceduralOutputType_Binding(ScriptingObjectPtr self)
{
    return Operations().GetOutputType(ProceduralTextureOrRaise(self));
}

ScriptingObjectPtr ProceduralTexture_GetProceduralMaterial_Binding(ScriptingObjectPtr self)
{
    // Goes from a texture back to the material that owns it and hands the script that material's
    // wrapper.
    return GetOrCreateManagedWrapper(Operations().GetOwnerMaterial(ProceduralTextureOrRaise(self)));
}

bool ProceduralTexture_get_hasAlpha_Binding(ScriptingObjectPtr self)
{
    return Operations().HasAlpha(ProceduralTextureOrRaise(self));
}

bool ProceduralTexture_HasBeenGenerated_Binding(ScriptingObjectPtr self)
{
    return Operations().HasBeenGenerated(ProceduralTextureOrRaise(self));
}

int32_t ProceduralTexture_get_format_Binding(ScriptingObjectPtr self)
{
    return Operations().GetFormat(ProceduralTextureOrRaise(self));
}

// The whole level 0, whatever block the script names; a texture whose pixels are not kept gives
// transparent black after its warning.
ScriptingArrayPtr ProceduralTexture_GetPixels32_Binding(ScriptingObjectPtr self, int32_t, int32_t, int32_t, int32_t)
{
    Texture& texture = ProceduralTextureOrRaise(self);
    const size_t count = Operations().GetPixelCount(texture);
    // Managed array lengths are signed 32-bit values, so a larger pixel count is cut to 2147483647
    // before it is narrowed.
    ScriptingArrayPtr pixels = NewScriptingArray(TextureColor32Class(), sizeof(ColorRGBA32),
        uint32_t(count < size_t(INT32_MAX) ? count : size_t(INT32_MAX)));
    // As many pixels as the array the runtime made holds.
    const int32_t made = GetScriptingArrayLength(pixels);
    // An empty array has no element 0, so its address is not asked for.
    if (made > 0)
    {
        auto* destination = static_cast<ColorRGBA32*>(GetScriptingArrayElementPtr(pixels, 0, sizeof(ColorRGBA32)));
        // The module writes straight into the managed array and is told the array's real length,
        // not the count it reported. When it answers false, the whole array is cleared, so
        // anything written before the failure does not reach the script.
        if (!Operations().GetPixels32(texture, destination, size_t(made)))
            std::memset(static_cast<void*>(destination), 0, size_t(made) * sizeof(ColorRGBA32));
    }
    return pixels;
}
} // namespace

#include "ProceduralMaterialBindings.gen.h"
