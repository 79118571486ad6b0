#pragma once
// The script's instanced and indirect mesh draws of this frame (the device layer's frame list of
// intermediate renderers) joining a camera's render nodes: each draw meant for every camera or for
// that camera, on a layer the camera draws and inside its culling planes, becomes a node with its
// material, drawn by the camera's render loop like any other. Main thread, while the camera's
// queue is built.
#include <cstdint>

class RenderNodeQueue;
struct CullingParametersBase;

/// Appends the nodes of the frame's instanced and indirect draws that camera `cameraInstanceID`
/// sees through `parameters` (its layer mask and planes) to `queue`.
void AddFrameIntermediateRenderNodes(RenderNodeQueue& queue, const CullingParametersBase& parameters, int32_t cameraInstanceID);
