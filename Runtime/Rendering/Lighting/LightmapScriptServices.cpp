// The installed lightmap services of the script bindings.
#include "Runtime/Rendering/Lighting/LightmapScriptServices.h"

#include "Runtime/Core/Services/SeamSlot.h"

namespace
{
// Being constant-initialised, the slot has no start-up code of its own that could run late and
// overwrite services installed by another static initialiser.
constinit SeamSlot<LightmapScriptServices*> s_LightmapScriptServices;
}

LightmapScriptServices::~LightmapScriptServices() = default;

LightmapScriptServices* GetLightmapScriptServices() { return s_LightmapScriptServices.Get(); }

void SetLightmapScriptServices(LightmapScriptServices* services) { s_LightmapScriptServices.Set(services); }
