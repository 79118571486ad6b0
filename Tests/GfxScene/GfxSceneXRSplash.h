#pragma once
// The "xr" scene's splash view (--xr-view splash): the XR splash shown on the device the scene
// loaded, one frame per time of --clock. Run after the device is up; finished before it goes.
struct ComparedImage;
struct GfxSceneContext;
class VRDevice;

bool RunGfxSceneXRSplash(GfxSceneContext& context, VRDevice& device);
/// The frames stacked top to bottom in clock order.
bool ReadGfxSceneXRSplashResult(GfxSceneContext& context, ComparedImage& image);
bool DrawGfxSceneXRSplashReference(GfxSceneContext& context, ComparedImage& image);
void FinishGfxSceneXRSplash(GfxSceneContext& context);
