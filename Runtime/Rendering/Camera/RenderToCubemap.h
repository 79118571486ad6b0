#pragma once
// Renders the scene as a camera at its position sees it into the faces of a cube: a readable
// cubemap texture (read back face by face) or a cube render texture (copied face by face). Each
// selected face is a 90-degree square render through the camera's normal road into a temporary
// square texture; the camera's own settings are borrowed for the call and put back. Main thread.
#include <cstdint>

class Camera;
struct CullResults;
class Texture;
class Matrix4x4f;

/// Called with each face's culling results after culling, before the face renders; it may change
/// them (the default reflection empties the visible objects so that only the sky is drawn).
using CubemapCullingHook = void (*)(CullResults& results, void* userData);

/// Renders the faces of `target` whose bit is set in `faceMask` (bit i = face i: +X, -X, +Y, -Y,
/// +Z, -Z). False, with an error and no camera setting changed, for a cubemap that is not readable
/// or not of a format the render can read back, a render texture that is not a cube, any other
/// texture, a device that cannot render to cubemaps or that is not in a valid state, and when no
/// temporary texture can be had, and when a script destroys the target meanwhile (the faces stop
/// there). Mask 0 renders nothing but still applies a cubemap texture.
bool RenderToCubemap(Camera& camera, Texture& target, int32_t faceMask);
/// As above, with `hook` (null: none) called with `hookData` on every face's culling results.
bool RenderToCubemap(Camera& camera, Texture& target, int32_t faceMask, CubemapCullingHook hook, void* hookData);

/// The rotation part of face `face`'s world-to-camera matrix (0..5), the identity's last row and
/// column; the face's view is this rotation times the translation by minus the camera position.
void GetRenderToCubemapFaceRotation(int32_t face, Matrix4x4f& out);
