// The installed light operations of the script bindings.
#include "Runtime/Rendering/Lighting/LightScriptOperations.h"

namespace
{
LightScriptOperations* s_LightScriptOperations = nullptr;
}

LightScriptOperations::~LightScriptOperations() = default;

LightScriptOperations* GetLightScriptOperations() { return s_LightScriptOperations; }

void SetLightScriptOperations(LightScriptOperations* operations) { s_LightScriptOperations = operations; }
