#pragma once
// Test access to the camera's private steps of a render.
#include "Runtime/Rendering/Camera/Camera.h"

struct CullResults;

struct CameraTestAccess
{
    /// The end of a camera's render: the clean-up of its visible lights' and its own command
    /// buffers, its render loop and its depth textures.
    static void CleanupAfterRendering(Camera& camera, CullResults* results) { camera.CleanupAfterRendering(results); }
};
