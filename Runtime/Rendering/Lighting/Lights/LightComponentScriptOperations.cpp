// The light operations the script bindings, the light manager and the render settings' sun ask
// for, answered by the Light component. Installed at runtime start-up, withdrawn at clean-up.
#include "Runtime/Memory/Startup/RuntimeInitializeAndCleanup.h"
#include "Runtime/Rendering/Lighting/LightScriptOperations.h"
#include "Runtime/Rendering/Lighting/Lights/Light.h"
#include "Runtime/Rendering/Lighting/SharedLightData.h"

namespace
{
Light* AsLight(Object& object)
{
    // The class check is what makes the static cast valid; an object of another class gives null.
    return object.IsDerivedFrom(*Light::GetClassTypeRecord()) ? static_cast<Light*>(&object) : nullptr;
}

class LightComponentScriptOperations final : public LightScriptOperations
{
public:
    // Doubles as the test for whether an object is a light. The record returned may be shared, so
    // callers that mean to write go through MakeLightDataUnique.
    SharedLightData* GetLightData(Object& light) override
    {
        Light* component = AsLight(light);
        return component != nullptr ? &component->GetLightData() : nullptr;
    }
    // The bindings ask only after GetLightData answered a record, so `light` is a light.
    SharedLightData& MakeLightDataUnique(Object& light) override { return Cast(light).EnsureUniqueLightData(); }
    Object* GetLightOfData(const SharedLightData& data) override { return Light::FindLightOfData(data); }

    void SetType(Object& light, int32_t type) override { Cast(light).SetType(type); }
    void SetColor(Object& light, const ColorRGBAf& color) override { Cast(light).SetColor(color); }
    void SetIntensity(Object& light, float intensity) override { Cast(light).SetIntensity(intensity); }
    void SetShadows(Object& light, int32_t shadows) override { Cast(light).SetShadows(shadows); }
    void SetCookie(Object& light, Texture* cookie) override { Cast(light).SetCookie(cookie); }
    // The light keeps an instance ID and not a pointer, so a null flare becomes ID 0, which stands
    // for none.
    void SetFlare(Object& light, Object* flare) override
    {
        Cast(light).SetFlare(flare != nullptr ? flare->GetInstanceID() : 0);
    }
    // The const_cast only satisfies Cast's signature; GetFlareID is a const method and changes
    // nothing.
    int32_t GetFlare(const Object& light) override { return Cast(const_cast<Object&>(light)).GetFlareID(); }
    void SetAlreadyLightmapped(Object& light, bool lightmapped) override
    {
        Cast(light).SetAlreadyLightmapped(lightmapped);
    }
    // Needed after a direct write to the record from MakeLightDataUnique, which does not recompute
    // derived values by itself.
    void OnSettingChanged(Object& light) override { Cast(light).OnSettingChanged(); }
    bool SetFalloffTable(Object& light, const float* values, int32_t count) override
    {
        return Cast(light).SetFalloffTable(values, count);
    }
    // Reads the record's area range whatever the light's type, unlike Light::GetRange, which
    // chooses by type.
    float GetAreaRange(const Object& light) override
    {
        return Cast(const_cast<Object&>(light)).GetLightData().areaRange;
    }

private:
    // Unchecked, so every method that uses it relies on the caller having established that the
    // object is a light.
    static Light& Cast(Object& light) { return static_cast<Light&>(light); }
};

LightComponentScriptOperations s_LightComponentScriptOperations;

// Declared after the operations object it points to, so that object is constructed first. Clean-up
// withdraws the pointer only if it is still this one, leaving any other installed implementation
// in place.
RegisterRuntimeInitializeAndCleanup s_LightComponentScriptOperationsInstallation(
    [](void*) { SetLightScriptOperations(&s_LightComponentScriptOperations); },
    [](void*) {
        if (GetLightScriptOperations() == &s_LightComponentScriptOperations)
            SetLightScriptOperations(nullptr);
    },
    0, nullptr);
} // namespace
