#pragma once
// What the script bindings of lights ask of the Light component. The component belongs to the
// lights subsystem, which installs these operations when it starts; until then none are installed
// and every binding that needs a light finds none (the script sees a light-less wrapper). The
// settings themselves live in the light's SharedLightData: the bindings validate and clamp through
// the record's own rules and write into it after MakeLightDataUnique. Main thread only.
#include <cstdint>

class Object;
class Texture;
struct ColorRGBAf;
struct SharedLightData;

class LightScriptOperations
{
public:
    virtual ~LightScriptOperations();

    /// The light's current record, or null when `light` is no light.
    virtual SharedLightData* GetLightData(Object& light) = 0;
    /// The light's record after copying it when render threads share it, ready to be written.
    virtual SharedLightData& MakeLightDataUnique(Object& light) = 0;
    /// The light that owns `data` (null when none does).
    virtual Object* GetLightOfData(const SharedLightData& data) = 0;

    virtual void SetType(Object& light, int32_t type) = 0;
    virtual void SetColor(Object& light, const ColorRGBAf& color) = 0;
    virtual void SetIntensity(Object& light, float intensity) = 0;
    virtual void SetShadows(Object& light, int32_t shadows) = 0;
    virtual void SetCookie(Object& light, Texture* cookie) = 0;
    virtual void SetFlare(Object& light, Object* flare) = 0;
    /// The instance ID of the light's flare; 0 for none.
    virtual int32_t GetFlare(const Object& light) = 0;
    virtual void SetAlreadyLightmapped(Object& light, bool lightmapped) = 0;
    /// Re-resolves the cookie and recomputes the derived values after a setting changed.
    virtual void OnSettingChanged(Object& light) = 0;
    /// Installs `count` falloff values (13, or 0 for the default table); false refuses any other count.
    virtual bool SetFalloffTable(Object& light, const float* values, int32_t count) = 0;
    /// The range an area light derives from its size.
    virtual float GetAreaRange(const Object& light) = 0;
};

/// The installed operations, or null.
LightScriptOperations* GetLightScriptOperations();
/// Installs `operations` (null removes them); the caller keeps ownership.
void SetLightScriptOperations(LightScriptOperations* operations);
