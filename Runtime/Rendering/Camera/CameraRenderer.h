#pragma once
// What draws the culled scene of one camera render. The core render sequence calls it between the
// camera's setup and its post-render messages; the standard one draws through the camera's
// render-loop record, and callers that draw a view their own way (an XR eye, a cubemap face)
// hand in their own. Main thread.
#include <cstdint>

class Camera;
struct CullResults;

class CameraRenderer
{
public:
    /// The standard draw: the render loop's scene render with the rendering path, the culling
    /// results and the camera's shadow cache.
    virtual void Render(Camera& camera, int32_t renderingPath, CullResults& results);
    virtual ~CameraRenderer() = default;
};

/// The standard camera renderer, made on first use.
CameraRenderer& GetStandardCameraRenderer();
