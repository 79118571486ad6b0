#pragma once
// The callback through which a camera render is handed to another path (the XR device renders
// each stereo camera through one): one operation, Invoke, with the camera, the culling results of
// its render and the render flags. StandaloneRenderCameraCallback renders the camera with those
// results through the camera render that camera rendering installs here. Main thread.
#include <cstdint>

class Object;
struct CullingResults;

class RenderCameraCallback
{
public:
    virtual ~RenderCameraCallback();
    virtual void Invoke(Object* camera, const CullingResults* results, uint32_t flags) = 0;
};

class StandaloneRenderCameraCallback final : public RenderCameraCallback
{
public:
    /// Nothing unless both the camera and the results are given and a camera render is installed;
    /// else the camera render (it builds the camera's matrices and renders with the results, the
    /// global shader state and the flags).
    void Invoke(Object* camera, const CullingResults* results, uint32_t flags) override;
};

/// The camera render with given culling results; camera rendering installs it (null: none).
using RenderCameraWithResultsFunction = void (*)(Object& camera, const CullingResults& results, uint32_t flags);
void SetRenderCameraWithResultsFunction(RenderCameraWithResultsFunction function);
RenderCameraWithResultsFunction GetRenderCameraWithResultsFunction();
