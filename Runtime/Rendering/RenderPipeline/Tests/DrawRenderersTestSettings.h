#pragma once
// The draw settings the DrawRenderers concurrency tests and benchmarks start from: pass "Always"
// alone, every layer, the queues up to `queueMax`, sorted by `sortFlags` over view depths from
// `worldToCamera`. Header only, without the test framework: benchmark programs include it too.
#include <cstdint>

#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Rendering/RenderPipeline/DrawRenderersCommand.h"
#include "Runtime/Rendering/Shaders/ShaderTags.h"

inline DrawRenderersSettings MakeAlwaysPassDrawSettings(const Matrix4x4f& worldToCamera, int32_t queueMax, uint32_t sortFlags)
{
    DrawRenderersSettings settings {};
    settings.worldToCamera = worldToCamera;
    for (int32_t& name : settings.shaderPassNames)
        name = -1;
    settings.shaderPassNames[0] = GetShaderTagID("Always");
    settings.renderQueueMax = queueMax;
    settings.layerMask = ~0u;
    settings.sortFlags = sortFlags;
    settings.sortByDepth = 1;
    return settings;
}
