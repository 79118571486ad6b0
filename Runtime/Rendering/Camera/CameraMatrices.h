#pragma once
// The value records of a camera's matrices: the view, projection and position a render path
// draws with, and the matrix state a pass saves and restores around explicit matrices of its own.
// Main thread.
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector3.h"

class Camera;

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
