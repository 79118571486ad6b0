/*
 * Turns a world-to-camera matrix into the tangent, normal and yaw that billboards share, and
 * writes them with the viewer position into the built-in shader vectors, beside a keyword bit. The
 * scope copies those three vectors and the bit at construction, sends Set through the same writer
 * and puts the copies back in Restore. The caller has to call Restore, as no destructor does it.
 * The property names are interned during static initialisation, the keyword index at runtime
 * initialisation or on first use.
 */
#include "Runtime/Rendering/Renderers/BillboardCameraParams.h"

#include <cmath>

#include "Runtime/GfxDevice/ShaderState/BuiltinShaderParamValues.h"
#include "Runtime/GfxDevice/ShaderState/ShaderKeywordBits.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Memory/Startup/RuntimeInitializeAndCleanup.h"
#include "Runtime/Player/Shaders/PropertyNameServices.h"
#include "Runtime/Rendering/Shaders/ShaderKeywords.h"

namespace
{
constexpr float kBillboardTwoPi = 6.28318530717958647692f;

BillboardPropertyNames s_BillboardNames;
const bool s_BillboardNamesInterned = [] {
    InternPropertyName(s_BillboardNames.tangent, "quelt_BillboardTangent");
    InternPropertyName(s_BillboardNames.normal, "quelt_BillboardNormal");
    InternPropertyName(s_BillboardNames.cameraParams, "quelt_BillboardCameraParams");
    InternPropertyName(s_BillboardNames.info, "quelt_BillboardInfo");
    InternPropertyName(s_BillboardNames.size, "quelt_BillboardSize");
    InternPropertyName(s_BillboardNames.imageTexCoords, "quelt_BillboardImageTexCoords");
    return true;
}();

int32_t s_FaceCameraPositionKeyword = kInvalidShaderKeywordIndex;

RegisterRuntimeInitializeAndCleanup s_BillboardKeywordLookup(
    [](void*) { s_FaceCameraPositionKeyword = GetShaderKeywordIndex("BILLBOARD_FACE_CAMERA_POS"); }, nullptr, 1, nullptr);

void CopyVector(const Vector4f& from, float to[4])
{
    to[0] = from.x, to[1] = from.y, to[2] = from.z, to[3] = from.w;
}
} // namespace

BillboardCameraBasis ComputeBillboardCameraBasis(const Matrix4x4f& m)
{
    const Vector3f up(0.0f, 1.0f, 0.0f);
    // The rows of a view matrix's rotation part are the camera's axes in world space, so no
    // inverse is needed.
    const Vector3f forward(m.Get(2, 0), m.Get(2, 1), m.Get(2, 2));
    const Vector3f right(m.Get(0, 0), m.Get(0, 1), m.Get(0, 2));
    BillboardCameraBasis basis;
    const Vector3f across = Cross(forward, up);
    // For a unit z axis this is the squared sine of its angle to the vertical, so the fallback
    // starts within about 0.06 degrees of straight up or down.
    const float length2 = std::abs(SqrMagnitude(across));
    // Looking straight up or down there is no horizontal plane to face: the camera's own right.
    basis.tangent = length2 <= 1e-6f ? right : across / std::sqrt(length2);
    const Vector3f normal = Cross(up, basis.tangent);
    basis.normal = normal / Magnitude(normal);
    // The normal is (tangent.z, 0, -tangent.x) up to length, so this is its heading from +x
    // towards +z. An identity matrix gives tangent (-1, 0, 0), normal (0, 0, 1) and angle pi/2.
    basis.angle = std::atan2(-basis.tangent.x, basis.tangent.z);
    // atan2 answers from -pi to pi; a tangent of (1, 0, 0) gives -pi/2, stored as 3 pi/2.
    if (basis.angle < 0.0f)
        basis.angle += kBillboardTwoPi;
    return basis;
}

float SetBillboardCameraParams(ShaderKeywordBits& keywords, BuiltinShaderParamValues& builtins, bool faceCameraPosition,
    const Matrix4x4f& worldToCamera, const Vector3f& viewerPosition)
{
    const int32_t keyword = GetBillboardFaceCameraPositionKeyword();
    // The bit is written both ways, so one left on by an earlier view cannot leak into this one.
    // The vectors below are written in either mode.
    if (faceCameraPosition)
        keywords.Enable(keyword);
    else
        keywords.Disable(keyword);
    const BillboardCameraBasis basis = ComputeBillboardCameraBasis(worldToCamera);
    builtins.GetWritableVectorParam(kBuiltinVecBillboardNormal) = Vector4f(basis.normal.x, basis.normal.y, basis.normal.z, 0.0f);
    builtins.GetWritableVectorParam(kBuiltinVecBillboardTangent) =
        Vector4f(basis.tangent.x, basis.tangent.y, basis.tangent.z, 0.0f);
    builtins.GetWritableVectorParam(kBuiltinVecBillboardCameraParams) =
        Vector4f(viewerPosition.x, viewerPosition.y, viewerPosition.z, basis.angle);
    builtins.SetDirty();
    return basis.angle;
}

// Both references are kept as pointers, so the keywords and built-ins must outlive the scope.
BillboardCameraParamsScope::BillboardCameraParamsScope(ShaderKeywordBits& keywords, BuiltinShaderParamValues& builtins)
    : m_Keywords(&keywords)
    , m_Builtins(&builtins)
{
    CopyVector(builtins.GetVectorParam(kBuiltinVecBillboardTangent), m_SavedTangent);
    CopyVector(builtins.GetVectorParam(kBuiltinVecBillboardNormal), m_SavedNormal);
    CopyVector(builtins.GetVectorParam(kBuiltinVecBillboardCameraParams), m_SavedCameraParams);
    m_SavedKeyword = keywords.IsEnabled(GetBillboardFaceCameraPositionKeyword());
}

float BillboardCameraParamsScope::Set(bool faceCameraPosition, const Matrix4x4f& worldToCamera, const Vector3f& viewerPosition)
{
    m_Set = true;
    return SetBillboardCameraParams(*m_Keywords, *m_Builtins, faceCameraPosition, worldToCamera, viewerPosition);
}

// Set may run several times, once for each view; what comes back is always the state from
// construction.
void BillboardCameraParamsScope::Restore()
{
    if (!m_Set)
        return;
    const int32_t keyword = GetBillboardFaceCameraPositionKeyword();
    if (m_SavedKeyword)
        m_Keywords->Enable(keyword);
    else
        m_Keywords->Disable(keyword);
    const auto put = [this](int32_t index, const float value[4]) {
        m_Builtins->GetWritableVectorParam(index) = Vector4f(value[0], value[1], value[2], value[3]);
    };
    put(kBuiltinVecBillboardTangent, m_SavedTangent);
    put(kBuiltinVecBillboardNormal, m_SavedNormal);
    put(kBuiltinVecBillboardCameraParams, m_SavedCameraParams);
    m_Builtins->SetDirty();
}

const BillboardPropertyNames& GetBillboardPropertyNames()
{
    (void)s_BillboardNamesInterned;
    return s_BillboardNames;
}

// An invalid index is not remembered as a result: the next call looks the keyword up again.
int32_t GetBillboardFaceCameraPositionKeyword()
{
    // A caller before the runtime initialisation (a tool, a test) still gets the keyword.
    if (s_FaceCameraPositionKeyword == kInvalidShaderKeywordIndex)
        s_FaceCameraPositionKeyword = GetShaderKeywordIndex("BILLBOARD_FACE_CAMERA_POS");
    return s_FaceCameraPositionKeyword;
}
