#pragma once
// The records the scriptable render pipeline's internal calls take from scripts, as scripts lay
// them out; the bindings and the callers that stand in for the runtime (the fuzz target) share
// them, since a native call made through a function type of other parameter types is undefined.
#include <cstdint>

#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Mono/ScriptingTypes.h"

class ScriptableRenderContextCommandSink;

/// The script's render context: its first field is the context's sink.
struct ScriptRenderContext
{
    ScriptableRenderContextCommandSink* sink;
};

/// The sort settings a script's renderer draw settings start with.
struct ScriptDrawRendererSortSettings
{
    Matrix4x4f worldToCamera;
    Vector3f cameraPosition;
    int32_t flags;
    int32_t sortOrthographic;
    Matrix4x4f previousViewProjection;
    Matrix4x4f nonJitteredViewProjection;
};
static_assert(sizeof(ScriptDrawRendererSortSettings) == 212, "scripts pass sort settings as 212-byte records");

/// The script's CullResults as the cull fills it.
struct ScriptCullResults
{
    ScriptingArrayPtr visibleLights;
    ScriptingArrayPtr visibleOffscreenVertexLights;
    ScriptingArrayPtr visibleReflectionProbes;
    /// The value that names the native results (GetScriptableCullResultsHandle), null for none.
    void* handle;
};
