/*
 * Keeps one process-wide function pointer to the camera render and forwards Invoke to it; until
 * SetRenderCameraWithResultsFunction is given a function, Invoke does nothing.
 */
#include "Runtime/Rendering/Camera/RenderCameraCallback.h"

namespace
{
RenderCameraWithResultsFunction s_RenderCameraWithResults = nullptr;
}

RenderCameraCallback::~RenderCameraCallback() = default;

void StandaloneRenderCameraCallback::Invoke(Object* camera, const CullingResults* results, uint32_t flags)
{
    if (camera == nullptr || results == nullptr || s_RenderCameraWithResults == nullptr)
        return;
    // The checks above make both dereferences valid.
    s_RenderCameraWithResults(*camera, *results, flags);
}

void SetRenderCameraWithResultsFunction(RenderCameraWithResultsFunction function)
{
    s_RenderCameraWithResults = function;
}

RenderCameraWithResultsFunction GetRenderCameraWithResultsFunction()
{
    return s_RenderCameraWithResults;
}
