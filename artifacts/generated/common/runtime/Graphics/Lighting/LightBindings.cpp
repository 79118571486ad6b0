// The internal calls of Light. The Light component reaches the bindings through the light
// operations its subsystem installs; without them every instance call finds no light and raises
// the table style's NullReferenceException. A setting is written into the light's own copy of
// its shared record (made unique first, so render threads holding the old record are unaffected);
// the setters named by the component (type, colour, intensity, shadows, cookie, flare, baking) go
// through its operations, and range, spot angle and cookie size tell the light afterwards. The
// refusals and the shadow-strength warning come before the light is looked up.
#include <cmath>
#include <cstdint>
#include <cstring>

#include "artifacts/generated/common/runtime/BindingConventions.h"
#include "artifacts/generated/common/runtime/BindingRegistration.h"
#include "artifacts/generated/common/runtime/CoreBindingRegistrars.h"
#include "artifacts/generated/common/runtime/Graphics/CommandBuffers/CommandBufferWrappers.h"
#include "Runtime/Core/Logging/LogEntry.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Memory/Text/FormatString.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/ManagedExceptions.h"
#include "Runtime/Mono/ManagedWrappers.h"
#include "Runtime/Mono/ScriptingClassLookup.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Objects/Object/Object.h"
#include "Runtime/Player/Settings/QualitySettings.h"
#include "Runtime/Rendering/CommandBuffers/RenderEventCommandBuffers.h"
#include "Runtime/Rendering/CommandBuffers/RenderingCommandBuffer.h"
#include "Runtime/Rendering/Lighting/LightFalloffTable.h"
#include "Runtime/Rendering/Lighting/LightManager.h"
#include "Runtime/Rendering/Lighting/LightScriptOperations.h"
#include "Runtime/Rendering/Lighting/SharedLightData.h"
#include "Runtime/Rendering/Textures/Texture.h"

namespace
{
// The two built-in falloff tables.
constexpr float kLightLegacyFalloffTable[kLightFalloffTableSize] = {0.07932011f, 0.122807026f, 0.16918428f,
    0.21875001f, 0.27184466f, 0.32885903f, 0.3902439f, 0.45652175f, 0.5283019f, 0.6062992f, 0.69135803f, 0.7844827f,
    0.8868778f};
// Like the legacy table above, this one rises from entry to entry and stays inside 0 to 1.
// LightSetEveryFalloffTable installs both without the range check that a script's table goes
// through, so any edited entry has to keep to that range by hand.
constexpr float kLightInverseSquaredFalloffTable[kLightFalloffTableSize] = {0.017454553f, 0.0370646f, 0.059234817f,
    0.08454979f, 0.11368934f, 0.14762661f, 0.18766259f, 0.23545504f, 0.29372242f, 0.3659707f, 0.45882776f, 0.5810139f,
    0.7502827f};

/// The light behind the wrapper, with the operations that reach it; NullReferenceException when
/// there is no engine object, no operations or the object is no light.
struct LightBindingTarget
{
    // All three members are borrowed references. The struct is built for one internal call and
    // should not be kept beyond it.
    Object& light;
    LightScriptOperations& operations;
    // The record as it was at lookup, possibly still shared with other holders. It is for reading
    // only: a writer uses the reference that MakeLightDataUnique returns, which may be a different
    // record.
    SharedLightData& data;
};

// The common lookup for calls on one light. It raises, so callers that hold temporary memory, such
// as LightInstallFalloffTable, repeat its tests and return a code instead.
LightBindingTarget LightOrRaise(ScriptingObjectPtr self)
{
    Object* light = NativeOrNull<Object>(self);
    LightScriptOperations* operations = GetLightScriptOperations();
    // GetLightData is reached only when both pointers are there. A null answer from it is what
    // marks an object that is not a light.
    SharedLightData* data = light != nullptr && operations != nullptr ? operations->GetLightData(*light) : nullptr;
    if (data == nullptr)
        RaiseNullReferenceException();
    // A non-null record implies that the other two pointers were non-null, so the single test
    // above covers all three dereferences.
    return {*light, *operations, *data};
}

// The read path never makes the record unique, so a getter costs no copy. The reference is const
// and should be used up within the same expression, because a later write may give the light
// another record.
const SharedLightData& LightRecordForRead(ScriptingObjectPtr self)
{
    return LightOrRaise(self).data;
}

SharedLightData& LightRecordForWrite(ScriptingObjectPtr self)
{
    LightBindingTarget target = LightOrRaise(self);
    // The returned reference is the one to write through. Writing to target.data instead could
    // change a record that others still hold.
    return target.operations.MakeLightDataUnique(target.light);
}

/// The write, then the light is told that a setting changed.
template<class Write>
void LightWriteAndTell(ScriptingObjectPtr self, Write&& write)
{
    LightBindingTarget target = LightOrRaise(self);
    SharedLightData& data = target.operations.MakeLightDataUnique(target.light);
    // The write finishes before the light is told, so whatever reacts to the change finds the new
    // value in the record.
    write(data);
    target.operations.OnSettingChanged(target.light);
}

// Both bounds are inclusive. Callers run this before they look the light up, so a refused value
// leaves the record untouched and not even made unique.
void LightValueInRangeOrRaise(int32_t value, int32_t lowest, int32_t highest, const char* message)
{
    // The message is passed as an argument of "%s", so a percent sign in it would be printed and
    // not read as a format.
    if (value < lowest || value > highest)
        RaiseArgumentException("%s", message);
}

int32_t Light_get_type(ScriptingObjectPtr self) { return LightRecordForRead(self).m_Type; }

void Light_set_type(ScriptingObjectPtr self, int32_t type)
{
    LightBindingTarget target = LightOrRaise(self);
    target.operations.SetType(target.light, type);
}

void Light_INTERNAL_get_color(ScriptingObjectPtr self, ColorRGBAf* value)
{
    // A null pointer is refused before the lookup, so it gives the argument error even when the
    // light is missing as well.
    RaiseArgumentNullIfNull(value, "value");
    *value = LightRecordForRead(self).m_Color;
}

void Light_INTERNAL_set_color(ScriptingObjectPtr self, const ColorRGBAf* value)
{
    RaiseArgumentNullIfNull(value, "value");
    LightBindingTarget target = LightOrRaise(self);
    // The colour is handed over by dereferencing the caller's pointer, which the check above has
    // shown to be non-null.
    target.operations.SetColor(target.light, *value);
}

float Light_get_colorTemperature(ScriptingObjectPtr self) { return LightRecordForRead(self).m_ColorTemperature; }

// The value is stored as given, with no clamping and no notice to the light.
void Light_set_colorTemperature(ScriptingObjectPtr self, float value) { LightRecordForWrite(self).m_ColorTemperature = value; }

float Light_get_intensity(ScriptingObjectPtr self) { return LightRecordForRead(self).m_Intensity; }

void Light_set_intensity(ScriptingObjectPtr self, float value)
{
    LightBindingTarget target = LightOrRaise(self);
    target.operations.SetIntensity(target.light, value);
}

float Light_get_bounceIntensity(ScriptingObjectPtr self) { return LightRecordForRead(self).m_BounceIntensity; }

void Light_set_bounceIntensity(ScriptingObjectPtr self, float value) { LightRecordForWrite(self).m_BounceIntensity = value; }

int32_t Light_get_shadows(ScriptingObjectPtr self) { return LightRecordForRead(self).m_Shadows.m_Type; }

void Light_set_shadows(ScriptingObjectPtr self, int32_t shadows)
{
    // Accepts 0, 1 and 2; passing 3 or -1 raises the argument error.
    LightValueInRangeOrRaise(shadows, 0, 2, "Invalid value for shadows");
    LightBindingTarget target = LightOrRaise(self);
    target.operations.SetShadows(target.light, shadows);
}

float Light_get_shadowStrength(ScriptingObjectPtr self) { return LightRecordForRead(self).m_Shadows.m_Strength; }

void Light_set_shadowStrength(ScriptingObjectPtr self, float value)
{
    // NaN is tested first because every comparison with it is false, so it would otherwise fall
    // through and be stored. For example NaN becomes 1, -0.25 becomes 0, 1.5 becomes 1 and 0.4
    // stays 0.4.
    const float clamped = std::isnan(value) ? 1.0f : (value < 0.0f ? 0.0f : (value > 1.0f ? 1.0f : value));
    // The exact limits 0 and 1 compare equal to their clamped value and are stored without a
    // warning.
    if (std::isnan(value) || clamped != value)
    {
        // The text shows the value the script passed, not the clamped one. The string lives only
        // inside this block, so it is released before the lookup below can raise.
        const core::string message = FormatString("Shadow strength %f was clamped to 0..1 range.", double(value));
        // The entry carries the wrapper's instance ID, which ties the warning to the object the
        // script used.
        ReportLogEntry(message.c_str(), 0, __FILE__, __LINE__, kLogModeWarning, GetInstanceIDOfWrapper(self));
    }
    LightRecordForWrite(self).m_Shadows.m_Strength = clamped;
}

int32_t Light_get_shadowResolution(ScriptingObjectPtr self) { return LightRecordForRead(self).m_Shadows.m_Resolution; }

void Light_set_shadowResolution(ScriptingObjectPtr self, int32_t resolution)
{
    // The lowest accepted value is -1, not 0, so the field has to stay signed.
    LightValueInRangeOrRaise(resolution, -1, 3, "Invalid value for shadowResolution");
    LightRecordForWrite(self).m_Shadows.m_Resolution = resolution;
}

int32_t Light_get_shadowCustomResolution(ScriptingObjectPtr self)
{
    return LightRecordForRead(self).m_Shadows.m_CustomResolution;
}

void Light_set_shadowCustomResolution(ScriptingObjectPtr self, int32_t resolution)
{
    // Unlike the shadowResolution setter, this one has no range check and stores any integer.
    LightRecordForWrite(self).m_Shadows.m_CustomResolution = resolution;
}

float Light_get_shadowBias(ScriptingObjectPtr self) { return LightRecordForRead(self).m_Shadows.m_Bias; }

void Light_set_shadowBias(ScriptingObjectPtr self, float value) { LightRecordForWrite(self).m_Shadows.m_Bias = value; }

float Light_get_shadowNormalBias(ScriptingObjectPtr self) { return LightRecordForRead(self).m_Shadows.m_NormalBias; }

void Light_set_shadowNormalBias(ScriptingObjectPtr self, float value)
{
    LightRecordForWrite(self).m_Shadows.m_NormalBias = value;
}

float Light_get_shadowNearPlane(ScriptingObjectPtr self) { return LightRecordForRead(self).m_Shadows.m_NearPlane; }

void Light_set_shadowNearPlane(ScriptingObjectPtr self, float value)
{
    LightRecordForWrite(self).m_Shadows.m_NearPlane = value;
}

// The soft-shadow settings are fixed: they read the same for every light and need none.
float Light_get_shadowSoftness(ScriptingObjectPtr) { return 4.0f; }

// The assignment is accepted and dropped: after setting 10 the getter still answers 4. The
// receiver is never looked at, so even a missing light raises nothing.
void Light_set_shadowSoftness(ScriptingObjectPtr, float) {}

float Light_get_shadowSoftnessFade(ScriptingObjectPtr) { return 1.0f; }

// Dropped in the same way, so the getter keeps answering 1.
void Light_set_shadowSoftnessFade(ScriptingObjectPtr, float) {}

float Light_get_range(ScriptingObjectPtr self)
{
    LightBindingTarget target = LightOrRaise(self);
    // An area light answers with a range obtained through its operations and not with the stored
    // field. Light_set_range still writes m_Range for such a light, so a value set there need not
    // be the value read back.
    if (target.data.m_Type == kLightArea)
        return target.operations.GetAreaRange(target.light);
    return target.data.m_Range;
}

void Light_set_range(ScriptingObjectPtr self, float value)
{
    // The comparison is written so that NaN fails it and becomes 0 along with negatives: -3 gives
    // 0, NaN gives 0 and 12.5 stays 12.5.
    const float range = value > 0.0f ? value : 0.0f;
    LightWriteAndTell(self, [range](SharedLightData& data) { data.m_Range = range; });
}

float Light_get_spotAngle(ScriptingObjectPtr self) { return LightRecordForRead(self).m_SpotAngle; }

void Light_set_spotAngle(ScriptingObjectPtr self, float value)
{
    // The order matters: the angle is stored, CheckConsistency then runs on the record holding it,
    // and only after the lambda returns does LightWriteAndTell inform the light.
    LightWriteAndTell(self, [value](SharedLightData& data) {
        data.m_SpotAngle = value;
        data.CheckConsistency();
    });
}

float Light_get_cookieSize(ScriptingObjectPtr self) { return LightRecordForRead(self).m_CookieSize; }

void Light_set_cookieSize(ScriptingObjectPtr self, float value)
{
    // Follows the same order as the spot angle: store, check the record, then tell the light.
    LightWriteAndTell(self, [value](SharedLightData& data) {
        data.m_CookieSize = value;
        data.CheckConsistency();
    });
}

ScriptingObjectPtr Light_get_cookie(ScriptingObjectPtr self)
{
    // The record names its cookie by instance ID and not by pointer, so the wrapper has to be
    // found from the ID.
    return GetManagedWrapperForInstanceID(LightRecordForRead(self).m_Cookie);
}

void Light_set_cookie(ScriptingObjectPtr self, ScriptingObjectPtr cookie)
{
    LightBindingTarget target = LightOrRaise(self);
    // A wrapper without a native texture is passed on as a null pointer and does not raise; only a
    // missing light does.
    target.operations.SetCookie(target.light, NativeOrNull<Texture>(cookie));
}

ScriptingObjectPtr Light_get_flare(ScriptingObjectPtr self)
{
    LightBindingTarget target = LightOrRaise(self);
    // The flare is asked of the operations, as the shared record is not where this binding looks
    // for it.
    return GetManagedWrapperForInstanceID(target.operations.GetFlare(target.light));
}

void Light_set_flare(ScriptingObjectPtr self, ScriptingObjectPtr flare)
{
    LightBindingTarget target = LightOrRaise(self);
    // The flare is resolved as a plain Object, so this binding does not check its class.
    target.operations.SetFlare(target.light, NativeOrNull<Object>(flare));
}

int32_t Light_get_renderMode(ScriptingObjectPtr self) { return LightRecordForRead(self).m_RenderMode; }

void Light_set_renderMode(ScriptingObjectPtr self, int32_t mode)
{
    // Accepts 0, 1 and 2, the same span as the shadows setter but with its own message.
    LightValueInRangeOrRaise(mode, 0, 2, "Invalid value for renderMode");
    LightRecordForWrite(self).m_RenderMode = mode;
}

bool Light_get_alreadyLightmapped(ScriptingObjectPtr self)
{
    // Any set bit in the baking output's mask makes this true; which bits are set is not told to
    // the script.
    return LightRecordForRead(self).m_BakingOutput.lightmappingMask != 0;
}

void Light_set_alreadyLightmapped(ScriptingObjectPtr self, uint8_t value)
{
    LightBindingTarget target = LightOrRaise(self);
    // The flag arrives as a byte, and any non-zero value counts as true, so 2 acts like 1.
    target.operations.SetAlreadyLightmapped(target.light, value != 0);
}

// Shares the getter above, so the two properties cannot disagree.
bool Light_get_isBaked(ScriptingObjectPtr self) { return Light_get_alreadyLightmapped(self); }

int32_t Light_get_cullingMask(ScriptingObjectPtr self) { return int32_t(LightRecordForRead(self).m_CullingMask); }

// The record keeps the mask unsigned while scripts see a signed integer. The casts keep all 32
// bits, so -1 is stored as 0xFFFFFFFF and reads back as -1.
void Light_set_cullingMask(ScriptingObjectPtr self, int32_t mask) { LightRecordForWrite(self).m_CullingMask = uint32_t(mask); }

/// What SetFalloffTable refuses, raised once its temporary table is gone.
enum class LightFalloffRefusal
{
    kNone,
    // The only refusal that also fills in the index of the bad element.
    kOutOfRange,
    // Covers a missing object, missing operations and an object that is not a light, the same
    // three cases as LightOrRaise.
    kMissingLight,
    // Reported when the light's SetFalloffTable operation returns false.
    kSizeMismatch,
};

// Returns a code in place of raising so that the temporary table is destroyed on every path out.
// The checks run in the order values, light, size: a five-element array containing 2.0 is refused
// for its value, even on a missing light.
LightFalloffRefusal LightInstallFalloffTable(ScriptingObjectPtr self, ScriptingArrayPtr input, int32_t& badIndex)
{
    int32_t count = 0;
    const float* elements = ScriptingArrayElements<float>(input, count);
    dynamic_array<float> table(kMemTempAlloc);
    table.resize_initialized(size_t(count), 0.0f);
    // An empty array skips the copy and the loop below, and goes on to SetFalloffTable with a
    // count of 0.
    if (count > 0)
        std::memcpy(table.data(), elements, size_t(count) * sizeof(float));
    for (int32_t i = 0; i < count; ++i)
    {
        // A value that is not a number passes: only a value below 0 or above 1 is refused.
        if (table[size_t(i)] < 0.0f || table[size_t(i)] > 1.0f)
        {
            // The scan stops at the first bad element, so for 0.2, 1.5, -1 the reported index is
            // 1.
            badIndex = i;
            return LightFalloffRefusal::kOutOfRange;
        }
    }
    // LightOrRaise is not used here because it would raise while the table is still alive.
    Object* light = NativeOrNull<Object>(self);
    LightScriptOperations* operations = GetLightScriptOperations();
    if (light == nullptr || operations == nullptr || operations->GetLightData(*light) == nullptr)
        return LightFalloffRefusal::kMissingLight;
    // The record is made unique before the table is set, so the new values do not reach other
    // holders of the old record. This has already happened when a size mismatch is reported.
    operations->MakeLightDataUnique(*light);
    if (!operations->SetFalloffTable(*light, table.data(), count))
        return LightFalloffRefusal::kSizeMismatch;
    return LightFalloffRefusal::kNone;
}

void Light_SetFalloffTable(ScriptingObjectPtr self, ScriptingArrayPtr input)
{
    // Checked before the helper runs, since the helper reads the array without testing it for
    // null.
    if (input == nullptr)
        RaiseArgumentException("input array is null");
    int32_t badIndex = 0;
    switch (LightInstallFalloffTable(self, input, badIndex))
    {
    case LightFalloffRefusal::kNone:
        return;
    case LightFalloffRefusal::kOutOfRange:
        // The raising calls do not return, so these cases need no break.
        RaiseArgumentException("Falloff table index %d is outside of range 0.0 to 1.0", badIndex);
    case LightFalloffRefusal::kMissingLight:
        RaiseNullReferenceException();
    case LightFalloffRefusal::kSizeMismatch:
        // The size is written into the text as a literal, so a change to kLightFalloffTableSize
        // has to be repeated here.
        RaiseArgumentException("Array size mismatch, table size should be 13.");
    }
}

/// The table for every listed light, in list order; the lights are taken first, since making a
/// record unique may change what the list holds.
void LightSetEveryFalloffTable(const float* values)
{
    // There is no receiver to blame in this static call, so a missing manager or missing
    // operations ends it quietly.
    LightManager* manager = GetLightManager();
    LightScriptOperations* operations = GetLightScriptOperations();
    if (manager == nullptr || operations == nullptr)
        return;
    dynamic_array<float> table(kMemTempAlloc);
    table.resize_initialized(size_t(kLightFalloffTableSize), 0.0f);
    // The pointer carries no length: the caller must supply at least kLightFalloffTableSize
    // floats.
    std::memcpy(table.data(), values, sizeof(float) * kLightFalloffTableSize);
    dynamic_array<Object*> lights(kMemTempAlloc);
    for (const SharedLightData* data : manager->GetLights())
    {
        // The manager lists records, not lights. Null records and records that lead to no light
        // are passed over.
        if (Object* light = data != nullptr ? operations->GetLightOfData(*data) : nullptr)
            lights.push_back(light);
    }
    for (Object* light : lights)
    {
        // The same two steps, in the same order, as for a single light's table.
        operations->MakeLightDataUnique(*light);
        operations->SetFalloffTable(*light, table.data(), kLightFalloffTableSize);
    }
}

void Light_SetAllLightsFalloffToInverseSquared() { LightSetEveryFalloffTable(kLightInverseSquaredFalloffTable); }

void Light_SetAllLightsFalloffToQueltLegacy() { LightSetEveryFalloffTable(kLightLegacyFalloffTable); }

/// The light's event lists, after making its record unique; none when they could not be made.
RenderEventCommandBuffers* LightCommandBuffersForWrite(ScriptingObjectPtr self)
{
    return LightRecordForWrite(self).m_CommandBuffers;
}

void Light_AddCommandBuffer(ScriptingObjectPtr self, int32_t event, ScriptingObjectPtr buffer, int32_t mask)
{
    // The buffer is resolved before the light, so a bad buffer raises before the light's record is
    // made unique.
    RenderingCommandBuffer& commands = CommandBufferOrRaise(buffer);
    // Without event lists the request is dropped silently.
    if (RenderEventCommandBuffers* lists = LightCommandBuffersForWrite(self))
        lists->AddCommandBuffer(event, &commands, mask);
}

void Light_RemoveCommandBuffer(ScriptingObjectPtr self, int32_t event, ScriptingObjectPtr buffer)
{
    RenderingCommandBuffer& commands = CommandBufferOrRaise(buffer);
    if (RenderEventCommandBuffers* lists = LightCommandBuffersForWrite(self))
        lists->RemoveCommandBuffer(event, &commands);
}

void Light_RemoveCommandBuffers(ScriptingObjectPtr self, int32_t event)
{
    if (RenderEventCommandBuffers* lists = LightCommandBuffersForWrite(self))
        lists->RemoveCommandBuffers(event);
}

void Light_RemoveAllCommandBuffers(ScriptingObjectPtr self)
{
    if (RenderEventCommandBuffers* lists = LightCommandBuffersForWrite(self))
        lists->RemoveAll();
}

ScriptingArrayPtr Light_GetCommandBuffers(ScriptingObjectPtr self, int32_t event)
{
    // Reading goes through the current record without making it unique, unlike the calls that add
    // or remove.
    const RenderEventCommandBuffers* lists = LightRecordForRead(self).m_CommandBuffers;
    const dynamic_array<RenderingCommandBuffer*>* buffers = lists != nullptr ? lists->GetCommandBuffers(event) : nullptr;
    // A light without lists and an event without buffers both give an empty array, so scripts
    // never receive null from this branch.
    if (buffers == nullptr)
        return NewCommandBufferWrapperArray(nullptr, 0);
    return NewCommandBufferWrapperArray(buffers->data(), int32_t(buffers->size()));
}

int32_t Light_get_commandBufferCount(ScriptingObjectPtr self)
{
    const RenderEventCommandBuffers* lists = LightRecordForRead(self).m_CommandBuffers;
    return lists != nullptr ? lists->Count() : 0;
}

int32_t Light_get_pixelLightCount()
{
    const QualitySettings* settings = GetQualitySettingsForReading();
    // Without quality settings the answer is the value a default-constructed QualitySetting holds.
    return settings != nullptr ? settings->GetCurrent().pixelLightCount : QualitySetting().pixelLightCount;
}

void Light_set_pixelLightCount(int32_t count)
{
    // Without quality settings the new count is dropped.
    if (QualitySettings* settings = GetQualitySettings())
        settings->SetPixelLightCount(count);
}

ScriptingArrayPtr Light_GetLights(int32_t type, int32_t layer)
{
    // The layer's bit: a negative layer or one past 31 names bit (layer & 31).
    const uint32_t bit = 1u << (uint32_t(layer) & 31u);
    // The matches are gathered first because the managed array needs its length when it is
    // created.
    dynamic_array<Object*> kept(kMemTempAlloc);
    LightManager* manager = GetLightManager();
    LightScriptOperations* operations = GetLightScriptOperations();
    if (manager != nullptr && operations != nullptr)
    {
        for (const SharedLightData* data : manager->GetLights())
        {
            // The type must match exactly and the mask must contain the layer's bit. With a mask
            // of 0x21, layers 0 and 5 pass and layer 1 does not; layer 33 wraps to bit 1 and fails
            // too.
            if (data == nullptr || data->m_Type != type || (data->m_CullingMask & bit) == 0)
                continue;
            if (Object* light = operations->GetLightOfData(*data))
                kept.push_back(light);
        }
    }
    // With no match, or without a manager or operations, the script gets an array of length 0.
    ScriptingArrayPtr lights = NewScriptingArray(FindScriptingClass(kCoreModuleAssemblyName, "QueltEngine", "Light"),
        sizeof(ScriptingObjectPtr), uint32_t(kept.size()));
    for (size_t i = 0; i < kept.size(); ++i)
        SetScriptingArrayElementObject(lights, int(i), GetOrCreateManagedWrapper(kept[i]));
    return lights;
}
} // namespace

#include "LightBindings.gen.h"
