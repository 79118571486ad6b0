#include "Runtime/Rendering/Shaders/Passes/PassTypes.h"

#include "Runtime/Rendering/Shaders/ShaderTags.h"

namespace
{
constexpr LightingPathCategory kPassTypeLightingPaths[kPassTypeTableCount] = {
    kLightingPathNone,              // ALWAYS
    kLightingPathVertex,            // VERTEX
    kLightingPathVertexLightmapped, // VERTEXLM
    kLightingPathVertexLightmapped, // VERTEXLMRGBM
    kLightingPathForward,           // FORWARDBASE
    kLightingPathForward,           // FORWARDADD
    kLightingPathPrepass,           // PREPASSBASE
    kLightingPathPrepass,           // PREPASSFINAL
    kLightingPathNone,              // SHADOWCASTER
    kLightingPathNone,              // SHADOWCOLLECTOR
    kLightingPathDeferred,          // DEFERRED
    kLightingPathNone,              // META
    kLightingPathMotionVectors,     // MOTIONVECTORS
    kLightingPathNone,              // NEVEREXECUTED
};
} // namespace

LightingPathCategory GetPassTypeLightingPath(int32_t passType)
{
    if (passType < 0 || passType >= kPassTypeTableCount)
        return kLightingPathNone;
    return kPassTypeLightingPaths[passType];
}

int32_t GetPassTypeOfLightModeValue(int32_t valueTagID)
{
    // NEVEREXECUTED is what an unknown value becomes, not a value that is looked for.
    for (int32_t type = 0; type < kPassTypeNeverExecuted; ++type)
    {
        if (valueTagID != 0 && GetShaderPassTypeTagID(type) == valueTagID)
            return type;
    }
    return kPassTypeNeverExecuted;
}
