// The internal calls of WindZone, over the component itself. A setter stores a value that differs
// from the stored one (a NaN always differs) and tells nobody: the next wind query reads it. The
// family is the wind module's: this layer hands its registrar to the module through the module's
// hook at static initialisation, and the module's entry in the script-binding list runs it.
#include <cmath>
#include <cstdint>

#include "artifacts/generated/common/runtime/BindingConventions.h"
#include "artifacts/generated/common/runtime/BindingRegistration.h"
#include "artifacts/generated/common/runtime/Graphics/Modules/WindZoneBindings.h"
#include "Runtime/Terrain/Wind/WindModule.h"
#include "Runtime/Terrain/Wind/WindZone.h"

namespace
{
WindZone& WindZoneOrRaise(ScriptingObjectPtr self)
{
    return NativeOrRaise<WindZone>(self);
}

bool Differs(float stored, float value)
{
    return stored != value || std::isnan(stored) || std::isnan(value);
}

int32_t WindZone_get_mode(ScriptingObjectPtr self)
{
    return WindZoneOrRaise(self).GetMode();
}

void WindZone_set_mode(ScriptingObjectPtr self, int32_t value)
{
    WindZone& zone = WindZoneOrRaise(self);
    if (zone.GetMode() != value)
        zone.SetMode(value);
}

// The five float settings share one shape: a getter and a setter that writes only a change.
#define QUELT_WIND_ZONE_FLOAT(name, Accessor) \
    float WindZone_get_##name(ScriptingObjectPtr self) { return WindZoneOrRaise(self).Get##Accessor(); } \
    void WindZone_set_##name(ScriptingObjectPtr self, float value) \
    { \
        WindZone& zone = WindZoneOrRaise(self); \
        if (Differs(zone.Get##Accessor(), value)) \
            zone.Set##Accessor(value); \
    }

QUELT_WIND_ZONE_FLOAT(radius, Radius)
QUELT_WIND_ZONE_FLOAT(windMain, WindMain)
QUELT_WIND_ZONE_FLOAT(windTurbulence, WindTurbulence)
QUELT_WIND_ZONE_FLOAT(windPulseMagnitude, WindPulseMagnitude)
QUELT_WIND_ZONE_FLOAT(windPulseFrequency, WindPulseFrequency)
#undef QUELT_WIND_ZONE_FLOAT
} // namespace

#include "WindZoneBindings.gen.h"

namespace
{
struct WindZoneBindingsInstallation
{
    WindZoneBindingsInstallation() { SetWindScriptBindingsHook(&RegisterWindZoneBindings); }
};
WindZoneBindingsInstallation s_WindZoneBindingsInstallation;
} // namespace
