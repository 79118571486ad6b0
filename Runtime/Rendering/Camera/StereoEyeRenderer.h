#pragma once
// What draws one eye of a stereo camera render. Camera::RenderStereoEyes loads the eye's view and
// projection into the camera and hands it the culling results of that eye (or the shared ones of
// a single cull); the standard one, which the render manager builds on the stack, builds the
// camera's matrices and runs the render with culling results and matrices in the global pass
// context. Main thread.
#include <cstdint>

class Camera;
struct CullResults;

class StereoEyeRenderer
{
public:
    /// The standard eye render; true when it drew (the XR device hears the answer).
    virtual bool RenderEye(Camera& camera, CullResults& results, uint32_t renderFlags);
    virtual ~StereoEyeRenderer() = default;
};
