#pragma once
// What billboard shaders are told about the viewer: the plane billboards face (tangent and normal,
// from a world-to-camera matrix with the world's up), the viewer's position and heading, and the
// keyword "BILLBOARD_FACE_CAMERA_POS" that turns them towards the position instead. The camera
// writes them into the device's built-in values when it loads its view; a shadow pass writes its
// own for its casters inside a BillboardCameraParamsScope, which gives the camera's back. Also the
// six billboard property names. The thread that renders, on its device's built-in values.
#include <cstdint>

#include "Runtime/Math/Vector3.h"

class Matrix4x4f;
struct BuiltinShaderParamValues;
struct ShaderKeywordBits;

/// The device's built-in vectors of the billboard values.
constexpr int32_t kBuiltinVecBillboardNormal = 105;
constexpr int32_t kBuiltinVecBillboardTangent = 106;
constexpr int32_t kBuiltinVecBillboardCameraParams = 107;

struct BillboardCameraBasis
{
    Vector3f tangent;
    Vector3f normal;
    /// The normal's heading around the vertical, in [0, 2 pi).
    float angle;
};

/// The plane billboards face for `worldToCamera`: tangent = the camera's z axis crossed with up
/// (the matrix's first row when the camera looks straight up or down), normal = up x tangent.
BillboardCameraBasis ComputeBillboardCameraBasis(const Matrix4x4f& worldToCamera);
/// Sets the keyword in `keywords` as `faceCameraPosition` says, writes normal, tangent and
/// (position, angle) into `builtins` and flags them changed; returns the angle.
float SetBillboardCameraParams(ShaderKeywordBits& keywords, BuiltinShaderParamValues& builtins, bool faceCameraPosition,
    const Matrix4x4f& worldToCamera, const Vector3f& viewerPosition);

/// Another view's billboard values for a while (a shadow view's casters): Set writes them, Restore
/// puts back the keyword bit and the three vectors that were there at construction.
class BillboardCameraParamsScope
{
public:
    BillboardCameraParamsScope(ShaderKeywordBits& keywords, BuiltinShaderParamValues& builtins);
    BillboardCameraParamsScope(const BillboardCameraParamsScope&) = delete;
    BillboardCameraParamsScope& operator=(const BillboardCameraParamsScope&) = delete;

    float Set(bool faceCameraPosition, const Matrix4x4f& worldToCamera, const Vector3f& viewerPosition);
    /// Nothing unless Set ran.
    void Restore();

private:
    ShaderKeywordBits* m_Keywords;
    BuiltinShaderParamValues* m_Builtins;
    float m_SavedTangent[4];
    float m_SavedNormal[4];
    float m_SavedCameraParams[4];
    bool m_SavedKeyword;
    bool m_Set = false;
};

/// The billboard shader property names, interned before start-up.
struct BillboardPropertyNames
{
    int32_t tangent = -1;
    int32_t normal = -1;
    int32_t cameraParams = -1;
    int32_t info = -1;
    int32_t size = -1;
    int32_t imageTexCoords = -1;
};
const BillboardPropertyNames& GetBillboardPropertyNames();
/// The index of "BILLBOARD_FACE_CAMERA_POS", looked up by the runtime initialisation.
int32_t GetBillboardFaceCameraPositionKeyword();
