// Copying one camera onto another: every copiable setting, one at a time and all together (each
// changed in the source to a value the destination does not have), the Transform placement and
// the layer, the tag kept when a camera copies itself, and the render manager lists left alone.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/RenderPasses/RenderSurface.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Rendering/Camera/Tests/CameraTestSupport.h"
#include "Runtime/Rendering/Textures/RenderTextures/RenderTexture.h"

namespace
{
// Pointer settings are copied raw; the values they take here are never followed.
RenderSurface s_CameraCopySurfaces[2] = {};
// Set by the fixture for the length of one test; the render texture settings switch between it and
// null.
RenderTexture* s_CameraCopyOwner = nullptr;

// Adding as well as scaling moves zero too: 0 becomes 3.25 and 60 becomes 93.25. Only -6.5 would
// map to itself.
void CameraCopyPerturb(float& value) { value = value * 1.5f + 3.25f; }
void CameraCopyPerturb(bool& value) { value = !value; }
void CameraCopyPerturb(int32_t& value) { value += 7; }
// XOR with a mask that is not zero gives a different value whatever the start, and this one flips
// bits in all four bytes.
void CameraCopyPerturb(uint32_t& value) { value ^= 0x5A5A5A5Au; }
void CameraCopyPerturb(Matrix4x4f& value)
{
    // Each element moves by its own amount, the first by 1 and the last by 16, so a partly copied
    // matrix does not compare equal.
    for (int32_t i = 0; i < 16; ++i)
        value.m_Data[i] += float(i + 1);
}
void CameraCopyPerturb(Vector3f& value)
{
    value.x += 1.0f;
    value.y -= 2.0f;
    value.z += 3.0f;
}
void CameraCopyPerturb(Rectf& value)
{
    // One changed component is enough for the comparison to fail before the copy; x and height
    // cover both the position and the size.
    value.x += 0.125f;
    value.height -= 0.25f;
}
void CameraCopyPerturb(ColorRGBAf& value)
{
    // A red of 1 becomes 0.5 and a red of 0 becomes 1; only 2/3 would stay as it is.
    value.r = 1.0f - value.r * 0.5f;
    value.a = 0.375f;
}
void CameraCopyPerturb(core::string& value) { value = value + "Copied"; }
void CameraCopyPerturb(RenderSurface*& value)
{
    // Switches between the two dummies: null or the second gives the first, the first gives the
    // second. The result therefore differs from the value before.
    value = value == &s_CameraCopySurfaces[0] ? &s_CameraCopySurfaces[1] : &s_CameraCopySurfaces[0];
}
void CameraCopyPerturb(RenderTexture*& value) { value = value == s_CameraCopyOwner ? nullptr : s_CameraCopyOwner; }
// Applies the change to each element, and recurses for arrays of arrays. The overloads for float,
// bool and the integers have to stand above it: argument-dependent lookup finds nothing for
// built-in types, so the template sees only those declared before it.
template<class T, size_t N>
void CameraCopyPerturb(T (&values)[N])
{
    for (T& value : values)
        CameraCopyPerturb(value);
}

// Fallback for types with a plain equality, such as bool, integers and pointers; the overloads
// below are preferred for the types they name.
template<class T>
bool CameraCopySame(const T& a, const T& b)
{
    return a == b;
}
// Compares bits, not values: a copied NaN counts as the same, while 0 and -0 count as different.
bool CameraCopySame(const float& a, const float& b) { return std::memcmp(&a, &b, sizeof(float)) == 0; }
bool CameraCopySame(const Matrix4x4f& a, const Matrix4x4f& b) { return std::memcmp(a.m_Data, b.m_Data, sizeof(a.m_Data)) == 0; }
bool CameraCopySame(const Vector3f& a, const Vector3f& b) { return a.x == b.x && a.y == b.y && a.z == b.z; }
bool CameraCopySame(const Rectf& a, const Rectf& b)
{
    return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
}
bool CameraCopySame(const ColorRGBAf& a, const ColorRGBAf& b) { return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a; }
bool CameraCopySame(const core::string& a, const core::string& b) { return std::string(a.c_str()) == std::string(b.c_str()); }
// More specialised than the fallback, which would compare the addresses of two arrays instead of
// their contents. Stops at the first element that differs.
template<class T, size_t N>
bool CameraCopySame(const T (&a)[N], const T (&b)[N])
{
    for (size_t i = 0; i < N; ++i)
        if (!CameraCopySame(a[i], b[i]))
            return false;
    return true;
}

// One setting as a name for failure messages and two plain function pointers, so settings of
// different types fit in one list.
struct CameraCopyField
{
    const char* name;
    void (*perturb)(Camera& camera);
    bool (*same)(const Camera& a, const Camera& b);
};
} // namespace

/// Every copiable setting of the camera, by its member.
struct CameraCopyFromTestAccess
{
// Turns a member into a table row: its name as text and two lambdas. They capture nothing and so
// convert to function pointers, and the member's type picks the matching CameraCopyPerturb and
// CameraCopySame overloads.
#define QUELT_CAMERA_COPY_FIELD(member)                                                                    \
    CameraCopyField                                                                                        \
    {                                                                                                      \
        #member, [](Camera& camera) { CameraCopyPerturb(camera.member); },                                 \
            [](const Camera& a, const Camera& b) { return CameraCopySame(a.member, b.member); }            \
    }
    // A new copiable setting needs one more row here, and both tests that walk the table then
    // cover it. A type without a suitable CameraCopyPerturb overload does not compile.
    static std::vector<CameraCopyField> Fields()
    {
        return {
            QUELT_CAMERA_COPY_FIELD(m_WorldToCameraMatrix),
            QUELT_CAMERA_COPY_FIELD(m_ProjectionMatrix),
            QUELT_CAMERA_COPY_FIELD(m_WorldToClipMatrix),
            QUELT_CAMERA_COPY_FIELD(m_SkyboxProjectionMatrix),
            QUELT_CAMERA_COPY_FIELD(m_FieldOfView),
            QUELT_CAMERA_COPY_FIELD(m_FieldOfViewBeforeXR),
            QUELT_CAMERA_COPY_FIELD(m_StereoViewMatrices),
            QUELT_CAMERA_COPY_FIELD(m_StereoProjectionMatrices),
            QUELT_CAMERA_COPY_FIELD(m_StereoWorldToClipMatrices),
            QUELT_CAMERA_COPY_FIELD(m_CullingMatrix),
            QUELT_CAMERA_COPY_FIELD(m_TargetTexture),
            QUELT_CAMERA_COPY_FIELD(m_TargetColorBuffers),
            QUELT_CAMERA_COPY_FIELD(m_TargetColorBufferCount),
            QUELT_CAMERA_COPY_FIELD(m_TargetDepthBuffer),
            QUELT_CAMERA_COPY_FIELD(m_TargetBufferTextures),
            QUELT_CAMERA_COPY_FIELD(m_TargetDisplay),
            QUELT_CAMERA_COPY_FIELD(m_TargetEye),
            QUELT_CAMERA_COPY_FIELD(m_ReplacementShader),
            QUELT_CAMERA_COPY_FIELD(m_ReplacementTag),
            QUELT_CAMERA_COPY_FIELD(m_ClearFlags),
            QUELT_CAMERA_COPY_FIELD(m_BackGroundColor),
            QUELT_CAMERA_COPY_FIELD(m_NormalizedViewPortRect),
            QUELT_CAMERA_COPY_FIELD(m_CullingMask),
            QUELT_CAMERA_COPY_FIELD(m_EventMask),
            QUELT_CAMERA_COPY_FIELD(m_Depth),
            QUELT_CAMERA_COPY_FIELD(m_Velocity),
            QUELT_CAMERA_COPY_FIELD(m_LastPosition),
            QUELT_CAMERA_COPY_FIELD(m_OrthographicSize),
            QUELT_CAMERA_COPY_FIELD(m_NearClipPlane),
            QUELT_CAMERA_COPY_FIELD(m_FarClipPlane),
            QUELT_CAMERA_COPY_FIELD(m_RenderingPath),
            QUELT_CAMERA_COPY_FIELD(m_LayerCullDistances),
            QUELT_CAMERA_COPY_FIELD(m_Aspect),
            QUELT_CAMERA_COPY_FIELD(m_OpaqueSortMode),
            QUELT_CAMERA_COPY_FIELD(m_TransparencySortMode),
            QUELT_CAMERA_COPY_FIELD(m_TransparencySortAxis),
            QUELT_CAMERA_COPY_FIELD(m_ImplicitTransparencySortSettings),
            QUELT_CAMERA_COPY_FIELD(m_DepthTextureMode),
            QUELT_CAMERA_COPY_FIELD(m_DirtyProjectionMatrix),
            QUELT_CAMERA_COPY_FIELD(m_DirtySkyboxProjectionMatrix),
            QUELT_CAMERA_COPY_FIELD(m_ImplicitWorldToCameraMatrix),
            QUELT_CAMERA_COPY_FIELD(m_ImplicitProjectionMatrix),
            QUELT_CAMERA_COPY_FIELD(m_ImplicitSkyboxProjectionMatrix),
            QUELT_CAMERA_COPY_FIELD(m_StereoViewMatrixMode),
            QUELT_CAMERA_COPY_FIELD(m_ImplicitStereoProjectionMatrices),
            QUELT_CAMERA_COPY_FIELD(m_ImplicitCullingMatrix),
            QUELT_CAMERA_COPY_FIELD(m_ImplicitAspect),
            QUELT_CAMERA_COPY_FIELD(m_Orthographic),
            QUELT_CAMERA_COPY_FIELD(m_OcclusionCulling),
            QUELT_CAMERA_COPY_FIELD(m_LayerCullSpherical),
            QUELT_CAMERA_COPY_FIELD(m_HDR),
            QUELT_CAMERA_COPY_FIELD(m_RenderingIntoFloatTarget),
            QUELT_CAMERA_COPY_FIELD(m_AllowMSAA),
            QUELT_CAMERA_COPY_FIELD(m_ForceIntoRT),
            QUELT_CAMERA_COPY_FIELD(m_ClearStencilAfterLightingPass),
            QUELT_CAMERA_COPY_FIELD(m_StereoSeparation),
            QUELT_CAMERA_COPY_FIELD(m_StereoConvergence),
            QUELT_CAMERA_COPY_FIELD(m_CameraType),
            QUELT_CAMERA_COPY_FIELD(m_SceneHandle),
        };
    }
#undef QUELT_CAMERA_COPY_FIELD
    /// Pointers the test set are dropped before the cameras go.
    static void ForgetPointers(Camera& camera)
    {
        // By reference, so the assignment clears the camera's own slot and not a copy of the
        // pointer.
        for (RenderSurface*& surface : camera.m_TargetColorBuffers)
            surface = nullptr;
        camera.m_TargetDepthBuffer = nullptr;
    }
};

namespace
{
// Supplies the render texture the pointer settings switch to, and clears the dummy surface
// pointers from the cameras at the end of each test.
class CameraCopyFromTest : public CameraTest
{
protected:
    void SetUp() override
    {
        CameraTest::SetUp();
        s_CameraCopyOwner = Make<RenderTexture>();
    }
    void TearDown() override
    {
        // Before the base TearDown, while the cameras can still be reached through the list. The
        // type check makes the static_cast valid, since the list holds objects of other types as
        // well.
        for (Object* object : m_Objects)
            if (object->IsDerivedFrom(*Camera::GetClassTypeRecord()))
                CameraCopyFromTestAccess::ForgetPointers(*static_cast<Camera*>(object));
        s_CameraCopyOwner = nullptr;
        CameraTest::TearDown();
    }
};
} // namespace

TEST_F(CameraCopyFromTest, EachCopiableSettingIsCopiedOnItsOwn)
{
    for (const CameraCopyField& field : CameraCopyFromTestAccess::Fields())
    {
        // Adds the setting's name to a failure, which would otherwise only point into the loop.
        SCOPED_TRACE(field.name);
        // A new pair for each setting, so that one changed in an earlier round cannot hide or
        // cause a failure in this one.
        Camera* source = MakeCamera();
        Camera* destination = MakeCamera();
        field.perturb(*source);
        // Without this a setting the change left alone would pass even if CopyFrom skipped it.
        // Being an ASSERT it ends the whole test, while the EXPECT below lets the remaining
        // settings run.
        ASSERT_FALSE(field.same(*source, *destination)) << "the source differs before the copy";
        destination->CopyFrom(*source);
        EXPECT_TRUE(field.same(*source, *destination));
    }
}

TEST_F(CameraCopyFromTest, AllCopiableSettingsTogetherAndTheTagKeptWhenACameraCopiesItself)
{
    const std::vector<CameraCopyField> fields = CameraCopyFromTestAccess::Fields();
    Camera* source = MakeCamera();
    Camera* destination = MakeCamera();
    // All settings are changed before a single copy, which shows up one setting's copy overwriting
    // another that was already copied.
    for (const CameraCopyField& field : fields)
        field.perturb(*source);
    destination->CopyFrom(*source);
    for (const CameraCopyField& field : fields)
        EXPECT_TRUE(field.same(*source, *destination)) << field.name;

    // Source and destination are one object here: a copy that cleared the destination's tag before
    // reading the source's would lose it.
    source->SetReplacementShader(nullptr, core::string("KeptTag"));
    source->CopyFrom(*source);
    EXPECT_EQ(std::string(source->GetReplacementTag().c_str()), "KeptTag");
}

TEST_F(CameraCopyFromTest, TheTransformPlacementAndTheLayerComeAlong)
{
    // These cameras sit on a game object with a Transform, which the placement and the layer are
    // read from.
    Camera* source = MakeCameraObject();
    Camera* destination = MakeCameraObject();
    Transform& from = *GetTransformOfObject(source);
    from.SetLocalScale(Vector3f(2.0f, 3.0f, 4.0f));
    from.SetPosition(Vector3f(1.0f, -2.0f, 5.0f));
    // The squares add up to 0.01 + 0.49 + 0.04 + 0.36 = 0.90, so the values need normalising to
    // make a unit rotation, which the dot product below relies on.
    const Quaternionf rotation = Normalize(Quaternionf(0.1f, 0.7f, -0.2f, 0.6f));
    from.SetRotation(rotation);
    source->GetGameObjectPtr()->SetLayer(9);

    destination->CopyFrom(*source);
    const Transform& to = *GetTransformOfObject(destination);
    const Vector3f scale = to.GetLocalScale();
    const Vector3f position = to.GetPosition();
    const Quaternionf copied = to.GetRotation();
    EXPECT_FLOAT_EQ(scale.x, 2.0f);
    EXPECT_FLOAT_EQ(scale.y, 3.0f);
    EXPECT_FLOAT_EQ(scale.z, 4.0f);
    EXPECT_NEAR(position.x, 1.0f, 1e-5f);
    EXPECT_NEAR(position.y, -2.0f, 1e-5f);
    EXPECT_NEAR(position.z, 5.0f, 1e-5f);
    // A quaternion and its negative are the same rotation, so the dot product of two equal ones is
    // 1 or -1; the absolute value accepts both.
    EXPECT_NEAR(std::fabs(Dot(copied, rotation)), 1.0f, 1e-5f);
    EXPECT_EQ(destination->GetGameObjectPtr()->GetLayer(), 9u);
}

TEST_F(CameraCopyFromTest, ACopiedTargetLeavesTheCameraInTheListItWasIn)
{
    Camera* onScreen = MakeCameraObject();
    Camera* offScreen = MakeCameraObject();
    RenderTexture* target = Make<RenderTexture>();
    RenderManager& manager = *GetRenderManager();
    CameraComponentTestAccess::SetTargetTextureID(*offScreen, target->GetInstanceID());
    // The target was set through the test access, so the camera is taken out and added again for
    // the manager to sort it by its new target; the assertion below confirms the list it ended up
    // in.
    manager.RemoveCamera(offScreen);
    manager.AddCamera(offScreen);
    // The lists hold instance IDs, not pointers, so the camera is looked for by its ID.
    const auto listed = [](const CameraIDList& list, const Camera* camera) {
        return std::count(list.begin(), list.end(), camera->GetInstanceID()) != 0;
    };
    ASSERT_TRUE(listed(manager.GetOffScreenCameras(), offScreen));
    ASSERT_TRUE(listed(manager.GetOnScreenCameras(), onScreen));

    // The target arrives, but the copy does not move the camera between lists: it stays with the
    // on-screen ones although it now has a target texture.
    onScreen->CopyFrom(*offScreen);
    EXPECT_EQ(onScreen->GetTargetTexture(), target);
    EXPECT_TRUE(listed(manager.GetOnScreenCameras(), onScreen));
    EXPECT_FALSE(listed(manager.GetOffScreenCameras(), onScreen));
    // Both cameras let go of the texture before the fixture takes the objects down.
    CameraComponentTestAccess::SetTargetTextureID(*onScreen, 0);
    CameraComponentTestAccess::SetTargetTextureID(*offScreen, 0);
}
