// The screen quads of the deferred paths on the tracing device: each corner's vertex over the
// rectangle and its world position at the depth through the eye it is drawn for (an eye's own
// view and projection, or the camera's for both eyes), and the quads a light's shape draws: one
// over its rectangle, or on a device drawing single-pass stereo one for each eye over that eye's.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "Runtime/GfxDevice/Interface/ImmediateModeState.h"
#include "Runtime/GfxDevice/TestSupport/Tests/TracingGfxDevice.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Rendering/Camera/Camera.h"
#include "Runtime/Rendering/Camera/Tests/FakeVRDevice.h"
#include "Runtime/Rendering/Culling/VisibleLightList.h"
#include "Runtime/Rendering/Lighting/SharedLightData.h"
#include "Runtime/Rendering/Lighting/Tests/CurrentCameraDrawTest.h"
#include "Runtime/Rendering/RenderLoops/Deferred/LightShape.h"

namespace
{
struct RecordedQuad
{
    int32_t primitive = -1;
    std::vector<Vector3f> normals;
    std::vector<Vector3f> vertices;
};

class QuadRecordingDevice : public TracingGfxDevice
{
public:
    QuadRecordingDevice() : TracingGfxDevice(kGfxRendererOpenGLCore) {}
    void ImmediateBegin(int32_t primitive, int32_t channels) override
    {
        m_Pending = RecordedQuad {};
        m_Pending.primitive = primitive;
        TracingGfxDevice::ImmediateBegin(primitive, channels);
    }
    void ImmediateNormal(float x, float y, float z) override
    {
        m_Pending.normals.emplace_back(x, y, z);
        TracingGfxDevice::ImmediateNormal(x, y, z);
    }
    void ImmediateVertex(float x, float y, float z) override
    {
        m_Pending.vertices.emplace_back(x, y, z);
        TracingGfxDevice::ImmediateVertex(x, y, z);
    }
    void ImmediateEnd() override
    {
        quads.push_back(m_Pending);
        TracingGfxDevice::ImmediateEnd();
    }
    std::vector<RecordedQuad> quads;

private:
    RecordedQuad m_Pending;
};

constexpr float kEyeShift = 0.03f;
constexpr float kDepth = 2.5f;

class LightShapeTest : public CurrentCameraDrawTest
{
protected:
    std::unique_ptr<TracingGfxDevice> MakeDevice() override { return std::make_unique<QuadRecordingDevice>(); }
    QuadRecordingDevice& Device() { return static_cast<QuadRecordingDevice&>(*m_Device); }

    /// Eyes 0.03 to the camera's left and right, each with a square 90 degree projection unlike
    /// the camera's own.
    void InstallEyes()
    {
        m_XR.Install();
        ASSERT_TRUE(m_Camera->GetStereoEnabled());
        const Matrix4x4f& view = m_Camera->GetWorldToCameraMatrix();
        for (int32_t eye = 0; eye < 2; ++eye)
        {
            Matrix4x4f shift;
            shift.SetTranslate(Vector3f(eye == 0 ? kEyeShift : -kEyeShift, 0.0f, 0.0f));
            m_XR.eyeViews[eye] = shift * view;
            m_XR.eyeProjections[eye].SetPerspective(90.0f, 1.0f, 0.3f, 100.0f);
        }
    }
    /// Where the viewport point (u, v) at `depth` lies for eye 0 or 1 of InstallEyes: along the
    /// eye's square frustum in its view space, back into the world through its view.
    Vector3f EyeWorldPoint(int32_t eye, float u, float v, float depth) const
    {
        Matrix4x4f eyeToWorld;
        m_XR.eyeViews[eye].Invert(eyeToWorld);
        return eyeToWorld.MultiplyPoint3(Vector3f((2.0f * u - 1.0f) * depth, (2.0f * v - 1.0f) * depth, -depth));
    }
    /// The corners of `rect` in the quads' order.
    static std::vector<Vector3f> Corners(const float rect[4])
    {
        const float x = rect[0], y = rect[1], w = rect[2], h = rect[3];
        return {Vector3f(x, y, 0.0f), Vector3f(x, y + h, 0.0f), Vector3f(x + w, y + h, 0.0f), Vector3f(x + w, y, 0.0f)};
    }
    /// The quad over `rect` with each corner's world point from `world`.
    template <class WorldPoint>
    void ExpectQuad(const RecordedQuad& quad, const float rect[4], WorldPoint world)
    {
        EXPECT_EQ(quad.primitive, kImmediateQuads);
        const std::vector<Vector3f> corners = Corners(rect);
        ASSERT_EQ(quad.vertices.size(), 4u);
        ASSERT_EQ(quad.normals.size(), 4u);
        for (size_t k = 0; k < 4; ++k)
        {
            SCOPED_TRACE(k);
            EXPECT_EQ(quad.vertices[k], corners[k]);
            const Vector3f expected = world(corners[k].x, corners[k].y);
            EXPECT_NEAR(quad.normals[k].x, expected.x, 1e-4f);
            EXPECT_NEAR(quad.normals[k].y, expected.y, 1e-4f);
            EXPECT_NEAR(quad.normals[k].z, expected.z, 1e-4f);
        }
    }
    VisibleLight Light(int32_t type, const float first[4], const float second[4])
    {
        m_Data.m_Type = type;
        VisibleLight light;
        light.m_LightData = &m_Data;
        light.m_LightType = type;
        light.m_CrossesNearPlane = 1;
        light.m_CrossesFarPlane = 1;
        for (int32_t i = 0; i < 4; ++i)
        {
            light.m_ScreenRects[0][i] = first[i];
            light.m_ScreenRects[1][i] = second[i];
        }
        return light;
    }

    FakeVRDevice m_XR;
    SharedLightData m_Data;
    LightShapeMeshes m_Meshes;
};
} // namespace

TEST_F(LightShapeTest, AQuadsCornersLieAtItsDepthThroughTheEyeItIsDrawnFor)
{
    InstallEyes();
    const float rect[4] = {0.125f, 0.25f, 0.5f, 0.375f};
    for (const int32_t eye : {0, 1, kLightQuadBothEyes})
    {
        SCOPED_TRACE(eye);
        Device().quads.clear();
        DrawLightQuad(Device(), *m_Camera, 0, rect, eye, kDepth);
        ASSERT_EQ(Device().quads.size(), 1u);
        if (eye == kLightQuadBothEyes)
            ExpectQuad(Device().quads[0], rect,
                [&](float u, float v) { return m_Camera->ViewportToWorldPoint(Vector3f(u, v, kDepth)); });
        else
            ExpectQuad(Device().quads[0], rect, [&](float u, float v) { return EyeWorldPoint(eye, u, v, kDepth); });
    }
    // Both eyes' quad is the camera's own, as a camera out of stereo draws it.
    Device().quads.clear();
    DrawLightQuadBothEyes(Device(), *m_Camera, 0, rect, kDepth);
    m_XR.Uninstall();
    ASSERT_FALSE(m_Camera->GetStereoEnabled());
    DrawLightQuad(Device(), *m_Camera, 0, rect, 0, kDepth);
    ASSERT_EQ(Device().quads.size(), 2u);
    EXPECT_EQ(Device().quads[0].normals, Device().quads[1].normals) << "an eye of a camera out of stereo is the camera";
}

TEST_F(LightShapeTest, ALightsQuadCoversItsRectangleOrOnASinglePassStereoDeviceEachEyesOwn)
{
    InstallEyes();
    const float whole[4] = {0.0f, 0.0f, 1.0f, 1.0f};
    const float first[4] = {0.1f, 0.2f, 0.3f, 0.4f};
    const float second[4] = {0.15f, 0.2f, 0.35f, 0.4f};
    const float none[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    const float depth = m_Camera->GetProjectionNear() * 1.001f;
    const struct
    {
        const char* name;
        int32_t type;
        const float* rects[2];
        bool singlePass;
        /// Per quad drawn: its eye and rectangle.
        std::vector<std::pair<int32_t, const float*>> quads;
    } rows[] = {
        {"a point light through both planes", kLightPoint, {first, second}, false, {{kLightQuadBothEyes, first}}},
        {"the same in single-pass stereo", kLightPoint, {first, second}, true, {{0, first}, {1, second}}},
        {"a directional light", kLightDirectional, {none, none}, false, {{kLightQuadBothEyes, whole}}},
        {"the same in single-pass stereo", kLightDirectional, {none, none}, true, {{0, whole}, {1, whole}}},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        Device().SetSinglePassStereo(row.singlePass);
        Device().quads.clear();
        DrawLightShape(*m_Camera, Light(row.type, row.rects[0], row.rects[1]), true, m_Meshes, 0);
        ASSERT_EQ(Device().quads.size(), row.quads.size());
        for (size_t i = 0; i < row.quads.size(); ++i)
        {
            SCOPED_TRACE(i);
            const auto& [eye, rect] = row.quads[i];
            if (eye == kLightQuadBothEyes)
                ExpectQuad(Device().quads[i], rect,
                    [&](float u, float v) { return m_Camera->ViewportToWorldPoint(Vector3f(u, v, depth)); });
            else
                ExpectQuad(Device().quads[i], rect, [&](float u, float v) { return EyeWorldPoint(eye, u, v, depth); });
        }
    }
    Device().SetSinglePassStereo(false);
}
