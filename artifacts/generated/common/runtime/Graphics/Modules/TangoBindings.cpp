// The internal calls of the AR device family (XR.Tango): this platform has no AR device, so each
// call ignores its arguments (it neither reads nor writes them, out values included), the
// commands do nothing, the queries report failure, 0, false or null, and the base coordinate
// frame reads 11 whatever was set.
#include <cstdint>

#include "artifacts/generated/common/runtime/BindingRegistration.h"
#include "artifacts/generated/common/runtime/Graphics/Modules/ARModule.h"
#include "Runtime/Mono/ScriptingTypes.h"

namespace
{
/// The base coordinate frame the inert device reports.
constexpr int32_t kTangoInertBaseCoordinateFrame = 11;

// MeshReconstructionServer and TangoDevice commands.
void Tango_MeshReconstructionServer_Internal_ClearMeshes(void*) {}
void Tango_MeshReconstructionServer_Internal_SetEnabled(void*, uint8_t) {}
void Tango_MeshReconstructionServer_Destroy(void*) {}
void Tango_MeshReconstructionServer_DestroyThreaded(void*) {}
void Tango_MeshReconstructionServer_Internal_GetChangedSegments(void*, ScriptingObjectPtr) {}
void Tango_MeshReconstructionServer_Internal_GenerateSegmentAsync_Injected(void*, const void*, ScriptingObjectPtr,
    ScriptingObjectPtr, uint8_t, uint8_t)
{
}
void Tango_TangoDevice_set_baseCoordinateFrame(int32_t) {}
void Tango_TangoDevice_Disconnect() {}
void Tango_TangoDevice_SetRenderMode(int32_t) {}
void Tango_TangoDevice_set_depthCameraRate(int32_t) {}
void Tango_TangoDevice_set_synchronizeFramerateWithColorCamera(uint8_t) {}
void Tango_TangoDevice_SetBackgroundMaterial(ScriptingObjectPtr) {}
void Tango_TangoDevice_Internal_ReleasePointCloud() {}
void Tango_TangoDevice_Internal_ReleaseImageBuffer() {}

// The queries.
bool Tango_MeshReconstructionServer_Internal_GetEnabled(void*) { return false; }
void* Tango_MeshReconstructionServer_Internal_GetNativeReconstructionContextPtr(void*) { return nullptr; }
int32_t Tango_MeshReconstructionServer_Internal_GetNumGenerationRequests(void*) { return 0; }
void* Tango_MeshReconstructionServer_Internal_Create_Injected(ScriptingObjectPtr, const void*, int32_t*) { return nullptr; }
bool Tango_TangoInputTracking_Internal_TryGetPoseAtTime(double, int32_t, int32_t, int32_t, void*, void*) { return false; }
bool Tango_TangoDevice_Connect(ScriptingArrayPtr, ScriptingArrayPtr) { return false; }
bool Tango_TangoDevice_TryGetHorizontalFov(float*) { return false; }
bool Tango_TangoDevice_TryGetVerticalFov(float*) { return false; }
int32_t Tango_TangoDevice_get_depthCameraRate() { return 0; }
bool Tango_TangoDevice_get_synchronizeFramerateWithColorCamera() { return false; }
bool Tango_TangoDevice_TryGetLatestPointCloudInternal(ScriptingObjectPtr, uint32_t*, double*) { return false; }
bool Tango_TangoDevice_TryGetLatestImageDataInternal(ScriptingObjectPtr, int32_t*, int32_t*, double*) { return false; }
bool Tango_TangoDevice_get_isServiceConnected() { return false; }
bool Tango_TangoDevice_get_isServiceAvailable() { return false; }
bool Tango_TangoDevice_Internal_TryAcquireLatestImageBuffer(void**, int32_t*, int32_t*, double*) { return false; }
bool Tango_TangoDevice_Internal_TryAcquireLatestPointCloud(void**, int32_t*, double*) { return false; }

int32_t Tango_TangoDevice_get_baseCoordinateFrame() { return kTangoInertBaseCoordinateFrame; }
} // namespace

#include "TangoBindings.gen.h"
