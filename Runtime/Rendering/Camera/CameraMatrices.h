#pragma once
// The value records of a camera's matrices: the view, projection and position a render path
// draws with, and the matrix state a pass saves and restores around explicit matrices of its own.
// Main thread.
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector3.h"

class Camera;
class GfxDevice;
struct Plane;

struct CameraMatrices
{
    Matrix4x4f viewMatrix;
    Matrix4x4f projectionMatrix;
    Vector3f worldPosition;
};

/// What Camera::SaveMatricesState keeps: the three matrices and their implicit flags.
struct CameraMatricesState
{
    Matrix4x4f m_WorldToCameraMatrix;
    Matrix4x4f m_ProjectionMatrix;
    Matrix4x4f m_SkyboxProjectionMatrix;
    bool m_ImplicitWorldToCameraMatrix = true;
    bool m_ImplicitProjectionMatrix = true;
    bool m_ImplicitSkyboxProjectionMatrix = true;
};

/// The camera's refreshed view and projection and the position the view matrix places it at.
void BuildCameraMatrices(CameraMatrices& out, Camera& camera);

/// A device's view and projection, kept around a pass that loads matrices of its own.
struct DeviceViewProjectionState
{
    GfxDevice* device = nullptr;
    Matrix4x4f viewMatrix;
    Matrix4x4f projectionMatrix;
};
void SaveDeviceViewProjection(DeviceViewProjectionState& out, GfxDevice& device);
/// Puts back the projection, then the view, then the clip planes; nothing for an empty state.
void RestoreDeviceViewProjection(const DeviceViewProjectionState& state);
/// The six world clip planes (left, right, bottom, top, near, far) of the device's projection x
/// view into its built-in vectors "quelt_CameraWorldClipPlanes0" to "5", marked changed.
void UpdateDeviceCameraClipPlanes(GfxDevice& device);
/// The six planes of `m` in the same order, each with a unit normal; the far plane's normal is
/// normalised robustly, so an infinite far plane (a near-zero normal) stays finite.
void ExtractFrustumPlanes(const Matrix4x4f& m, Plane planes[6]);
