// The internal calls of LensFlare, over the component itself. Its setters store and, while the
// component is registered with the flare manager (enabled on an active GameObject), push its whole
// state to the manager's slot. The flare crosses as its instance ID.
#include <cstdint>

#include "artifacts/generated/common/runtime/BindingConventions.h"
#include "artifacts/generated/common/runtime/BindingRegistration.h"
#include "artifacts/generated/common/runtime/CoreBindingRegistrars.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Mono/ManagedWrappers.h"
#include "Runtime/Rendering/Lighting/LensFlare.h"

namespace
{
LensFlare& LensFlareOrRaise(ScriptingObjectPtr self) { return NativeOrRaise<LensFlare>(self); }

float LensFlare_get_brightness(ScriptingObjectPtr self) { return LensFlareOrRaise(self).GetBrightness(); }

void LensFlare_set_brightness(ScriptingObjectPtr self, float value) { LensFlareOrRaise(self).SetBrightness(value); }

float LensFlare_get_fadeSpeed(ScriptingObjectPtr self) { return LensFlareOrRaise(self).GetFadeSpeed(); }

void LensFlare_set_fadeSpeed(ScriptingObjectPtr self, float value) { LensFlareOrRaise(self).SetFadeSpeed(value); }

void LensFlare_INTERNAL_get_color(ScriptingObjectPtr self, ColorRGBAf* value)
{
    RaiseArgumentNullIfNull(value, "value");
    *value = LensFlareOrRaise(self).GetColor();
}

void LensFlare_INTERNAL_set_color(ScriptingObjectPtr self, const ColorRGBAf* value)
{
    RaiseArgumentNullIfNull(value, "value");
    const ColorRGBAf color = *value;
    LensFlareOrRaise(self).SetColor(color);
}

ScriptingObjectPtr LensFlare_get_flare(ScriptingObjectPtr self)
{
    return GetManagedWrapperForInstanceID(LensFlareOrRaise(self).GetFlare());
}

void LensFlare_set_flare(ScriptingObjectPtr self, ScriptingObjectPtr flare)
{
    const int32_t flareID = GetInstanceIDOfWrapper(flare);
    LensFlareOrRaise(self).SetFlare(flareID);
}
} // namespace

#include "LensFlareBindings.gen.h"
