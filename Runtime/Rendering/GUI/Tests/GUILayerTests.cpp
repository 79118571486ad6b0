// The GUI layer and its elements: a GUI texture's screen rectangle from its Transform and pixel
// inset, the hit test's edges, the registry that changes only when a layer renders, the layer's
// hit test over overlapping elements, layers and the viewport, the colour packing, the snapped
// grid of the nine-slice and its clamped borders, and a layer's render: each drawn element one
// draw of 18 triangles per pass, only those on the camera's layers.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/TestSupport/Tests/TracingGfxDevice.h"
#include "Runtime/GfxDevice/ShaderState/GlobalShaderState.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Objects/Destruction/DestroyObject.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Player/Loop/FrameScreenServices.h"
#include "Runtime/Rendering/Camera/Camera.h"
#include "Runtime/Rendering/Core/DrawTexture.h"
#include "Runtime/Rendering/Core/ScreenTextureMesh.h"
#include "Runtime/Rendering/Core/Tests/GUITextureTestFixture.h"
#include "Runtime/Rendering/GUI/GUIElementRegistry.h"
#include "Runtime/Rendering/GUI/GUILayer.h"
#include "Runtime/Rendering/GUI/GUILayerServices.h"
#include "Runtime/Rendering/GUI/GUITexture.h"
#include "Runtime/Rendering/Materials/Material.h"
#include "Runtime/Rendering/Shaders/Shader.h"

namespace
{
class GUIScreen final : public FrameScreenServices
{
public:
    int32_t GetScreenWidth() const override { return 800; }
    int32_t GetScreenHeight() const override { return 600; }
};

class GUILayerTest : public GUITextureTestFixture
{
protected:
    void SetUp() override
    {
        GUITextureTestFixture::SetUp();
        SetFrameScreenServices(&m_Screen);
        GUILayer::InitializeClass();
    }
    void TearDown() override
    {
        for (GameObject* gameObject : m_GameObjects)
            DestroyGameObject(*gameObject);
        m_GameObjects.clear();
        GUILayer::CleanupClass();
        SetFrameScreenServices(nullptr);
        GUITextureTestFixture::TearDown();
    }

    /// A GUI texture at viewport position (x, y) and local z, scale (sx, sy), on `layer`.
    GUITexture& AddElement(float x, float y, float z, float sx = 1.0f, float sy = 1.0f, uint32_t layer = 0,
        bool textured = true)
    {
        GameObject& gameObject = CreateGameObject("Element", {"Transform", "GUITexture"});
        m_GameObjects.push_back(&gameObject);
        gameObject.SetLayer(layer);
        Transform& transform = *gameObject.GetTransform();
        transform.SetLocalPosition(Vector3f(x, y, z));
        transform.SetLocalScale(Vector3f(sx, sy, 1.0f));
        auto& element = *static_cast<GUITexture*>(FindComponentOfType(gameObject, *GUITexture::GetClassTypeRecord()));
        element.Reset();
        if (textured)
            element.SetTexture(&MakeTexture(16, 8));
        element.SetEnabled(true);
        return element;
    }
    /// A camera over the whole 800 x 600 screen with a GUI layer.
    GUILayer& AddCamera()
    {
        GameObject& gameObject = CreateGameObject("Camera", {"Transform", "Camera", "GUILayer"});
        m_GameObjects.push_back(&gameObject);
        m_Camera = static_cast<Camera*>(FindComponentOfType(gameObject, *Camera::GetClassTypeRecord()));
        m_Camera->Reset();
        m_Camera->SetEnabled(true);
        auto& layer = *static_cast<GUILayer*>(FindComponentOfType(gameObject, *GUILayer::GetClassTypeRecord()));
        layer.SetEnabled(true);
        return layer;
    }
    void RenderLayer(uint32_t mask = ~0u)
    {
        GUILayer::Render(*m_Camera, mask, GetGlobalShaderState(), Rectf(0.0f, 0.0f, 800.0f, 600.0f));
    }

    GUIScreen m_Screen;
    std::vector<GameObject*> m_GameObjects;
    Camera* m_Camera = nullptr;
};
} // namespace

TEST_F(GUILayerTest, TheScreenRectComesFromTheTransformAndTheInset)
{
    struct Case
    {
        float x, y, sx, sy;
        Rectf inset;
        Rectf expected;
    };
    const Case cases[] = {
        {0.5f, 0.5f, 1.0f, 1.0f, Rectf(0, 0, 0, 0), Rectf(0, 0, 800, 600)},
        {0.5f, 0.5f, 1.0f, 1.0f, Rectf(10, 20, -20, -40), Rectf(10, 20, 780, 560)},
        // No scale: the inset alone, from the position.
        {0.25f, 0.5f, 0.0f, 0.0f, Rectf(-32, -16, 64, 32), Rectf(168, 284, 64, 32)},
    };
    for (const Case& c : cases)
    {
        GUITexture& element = AddElement(c.x, c.y, 0.0f, c.sx, c.sy);
        element.SetPixelInset(c.inset);
        const Rectf rect = element.GetScreenRect(Rectf(0, 0, 800, 600));
        EXPECT_FLOAT_EQ(rect.x, c.expected.x);
        EXPECT_FLOAT_EQ(rect.y, c.expected.y);
        EXPECT_FLOAT_EQ(rect.width, c.expected.width);
        EXPECT_FLOAT_EQ(rect.height, c.expected.height);
    }
}

TEST_F(GUILayerTest, TheHitTestTakesTheLeftAndBottomEdgesOnly)
{
    GUITexture& element = AddElement(0.5f, 0.5f, 0.0f);
    element.SetPixelInset(Rectf(10, 20, -20, -40));
    const Rectf camera(0, 0, 800, 600);
    EXPECT_TRUE(element.HitTest(Vector2f(10, 20), camera));
    EXPECT_TRUE(element.HitTest(Vector2f(789.5f, 579.5f), camera));
    EXPECT_FALSE(element.HitTest(Vector2f(790, 300), camera));
    EXPECT_FALSE(element.HitTest(Vector2f(300, 580), camera));
    EXPECT_FALSE(element.HitTest(Vector2f(9.9f, 300), camera));
    EXPECT_FALSE(element.HitTest(Vector2f(std::numeric_limits<float>::quiet_NaN(), 300), camera));
}

// Elements enter and leave the set when a layer renders: one added and removed before that never
// joins; the set is in ascending instance-ID order whatever order the elements came in.
TEST_F(GUILayerTest, TheRegistryChangesOnlyWhenALayerRenders)
{
    AddCamera();
    GUIElementRegistry& registry = *GUIElementRegistry::Get();
    GUITexture& second = AddElement(0.5f, 0.5f, 0.0f);
    GUITexture& first = AddElement(0.5f, 0.5f, 0.0f);
    GUITexture& gone = AddElement(0.5f, 0.5f, 0.0f);
    gone.SetEnabled(false);
    EXPECT_TRUE(registry.GetElementIDs().empty());
    RenderLayer();
    ASSERT_EQ(registry.GetElementIDs().size(), 2u);
    EXPECT_EQ(registry.GetPendingCount(), 0u);
    const int32_t low = std::min(first.GetInstanceID(), second.GetInstanceID());
    EXPECT_EQ(registry.GetElementIDs()[0], low);
    EXPECT_LT(registry.GetElementIDs()[0], registry.GetElementIDs()[1]);

    second.SetEnabled(false);
    EXPECT_EQ(registry.GetElementIDs().size(), 2u);
    RenderLayer();
    ASSERT_EQ(registry.GetElementIDs().size(), 1u);
    EXPECT_EQ(registry.GetElementIDs()[0], first.GetInstanceID());
}

TEST_F(GUILayerTest, TheLayersHitTestPicksTheNearestElementOnAHittableLayer)
{
    GUILayer& layer = AddCamera();
    GUITexture& back = AddElement(0.5f, 0.5f, 1.0f);
    GUITexture& front = AddElement(0.5f, 0.5f, 2.0f);
    GUITexture& ignored = AddElement(0.5f, 0.5f, 5.0f, 1.0f, 1.0f, 2);
    GUITexture& corner = AddElement(0.0625f, 0.0625f, 0.0f, 0.125f, 0.125f);
    RenderLayer();
    (void)back;
    (void)ignored;
    // The layer-2 element lies in front of all, but is never hit.
    EXPECT_EQ(layer.HitTest(Vector2f(400, 300)), &front);
    // The corner element's own bottom-left pixel, and one pixel outside it to the left.
    EXPECT_EQ(layer.HitTest(Vector2f(0, 0)), &front) << "the front element covers the corner too";
    front.SetEnabled(false);
    back.SetEnabled(false);
    RenderLayer();
    EXPECT_EQ(layer.HitTest(Vector2f(0, 0)), &corner);
    EXPECT_EQ(layer.HitTest(Vector2f(99, 74)), &corner);
    EXPECT_EQ(layer.HitTest(Vector2f(100, 74)), nullptr);
    EXPECT_EQ(layer.HitTest(Vector2f(-1, 0)), nullptr) << "outside the viewport";
    // Through the installed services, as the bindings ask.
    EXPECT_EQ(GetGUILayerServices().HitTest(*m_Camera, Vector2f(10, 10)), &corner);
    const Rectf rect = GetGUILayerServices().GetScreenRect(corner, Rectf(0, 0, 800, 600));
    EXPECT_FLOAT_EQ(rect.width, 100.0f);
}

TEST_F(GUILayerTest, EqualDepthsHitTheFirstInInstanceIDOrder)
{
    GUILayer& layer = AddCamera();
    GUITexture& a = AddElement(0.5f, 0.5f, 3.0f);
    GUITexture& b = AddElement(0.5f, 0.5f, 3.0f);
    RenderLayer();
    EXPECT_EQ(layer.HitTest(Vector2f(400, 300)), a.GetInstanceID() < b.GetInstanceID() ? &a : &b);
}

TEST(GUITextureGrid, ColoursPackClampedAndRounded)
{
    const uint32_t packed = GUITexture::PackColor(ColorRGBAf(2.0f, -1.0f, 0.5f, 1.0f), false);
    EXPECT_EQ(packed, 255u | 0u << 8 | 128u << 16 | 255u << 24);
    EXPECT_EQ(GUITexture::PackColor(ColorRGBAf(2.0f, -1.0f, 0.5f, 1.0f), true), 128u | 0u << 8 | 255u << 16 | 255u << 24);
    EXPECT_EQ(GUITexture::PackColor(ColorRGBAf(std::nanf(""), 0, 0, 0), false), 0u);
}

TEST(GUITextureGrid, EdgesSnapToWholePixels)
{
    struct Case
    {
        float value, snapped;
    };
    for (const Case& c : {Case {10.4f, 10.0f}, Case {10.5f, 11.0f}, Case {-0.4f, 0.0f}, Case {-0.6f, -1.0f},
             Case {-2.5f, -2.0f}, Case {-1e-9f, 0.0f}, Case {1e20f, 1e20f}})
    {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(GUITexture::SnapEdge(c.value), c.snapped);
    }
}

// A 4 x 4 grid: rows at the rectangle's bottom, bottom + border, top - border and top with the
// borders' share of the texture; nine cells of two triangles. Borders past the texture or the
// rectangle are clamped, so that no coordinate leaves the texture and no cell turns over.
TEST(GUITextureGrid, TheGridPlacesTheBordersAndClampsThem)
{
    GUITextureVertex vertices[16];
    uint16_t indices[54];
    GUITexture::BuildGrid(10, 20, 110, 70, 4, 8, 2, 6, 16, 8, 0xFF00FF00u, vertices, indices);
    const float xs[4] = {10, 14, 102, 110}, us[4] = {0, 0.25f, 0.5f, 1};
    const float ys[4] = {20, 26, 68, 70}, vs[4] = {0, 0.75f, 0.75f, 1};
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column)
        {
            const GUITextureVertex& v = vertices[row * 4 + column];
            EXPECT_EQ(v.x, xs[column]);
            EXPECT_EQ(v.y, ys[row]);
            EXPECT_FLOAT_EQ(v.u, us[column]);
            EXPECT_FLOAT_EQ(v.v, vs[row]);
            EXPECT_EQ(v.color.g, 255);
        }
    EXPECT_EQ(indices[0], 0);
    EXPECT_EQ(indices[1], 4);
    EXPECT_EQ(indices[2], 1);
    EXPECT_EQ(indices[3], 1);
    EXPECT_EQ(indices[4], 4);
    EXPECT_EQ(indices[5], 5);
    EXPECT_EQ(indices[53], 15);

    GUITexture::BuildGrid(0, 0, 10, 10, 1000, 1000, -5, 1 << 30, 16, 8, 0, vertices, indices);
    for (const GUITextureVertex& v : vertices)
    {
        EXPECT_GE(v.u, 0.0f);
        EXPECT_LE(v.u, 1.0f);
        EXPECT_GE(v.v, 0.0f);
        EXPECT_LE(v.v, 1.0f);
        EXPECT_GE(v.x, 0.0f);
        EXPECT_LE(v.x, 10.0f);
        EXPECT_GE(v.y, 0.0f);
        EXPECT_LE(v.y, 10.0f);
    }
}

// Each element on a drawn layer is one draw of 54 indices per pass of the GUI texture shader; one
// without a texture or off the camera's layers draws nothing.
TEST_F(GUILayerTest, ALayerDrawsItsElementsOnTheCamerasLayers)
{
    AddCamera();
    AddElement(0.5f, 0.5f, 1.0f);
    AddElement(0.5f, 0.5f, 2.0f, 1.0f, 1.0f, 8);
    AddElement(0.5f, 0.5f, 3.0f, 1.0f, 1.0f, 0, false);
    Material* material = GetGUITextureMaterial();
    ASSERT_NE(material, nullptr);
    const size_t passes = size_t(material->GetPassCount());
    ASSERT_GT(passes, 0u);
    m_Device->draws.clear();
    RenderLayer(1u);
    EXPECT_EQ(m_Device->draws.size(), passes);
    for (const DrawBuffersRange& range : m_Device->draws)
        EXPECT_EQ(range.m_IndexCount, 54);

    m_Device->draws.clear();
    RenderLayer(1u | 1u << 8);
    EXPECT_EQ(m_Device->draws.size(), 2 * passes);
}

// The rounded-rectangle material comes from the built-in "Hidden/Internal-GUIRoundedRect", with
// the GUI materials' hide flags, once for the process; it reads the rectangle, the corner radius
// and the outline widths a draw writes.
TEST_F(GUILayerTest, TheRoundedRectMaterialIsTheBuiltinShadersMadeOnce)
{
    Material* rounded = GetGUIRoundedRectMaterial();
    ASSERT_NE(rounded, nullptr);
    EXPECT_EQ(GetGUIRoundedRectMaterial(), rounded);
    ASSERT_NE(rounded->GetShader(), nullptr);
    EXPECT_STREQ(rounded->GetShader()->GetName(), "Hidden/Internal-GUIRoundedRect");
    EXPECT_EQ(rounded->GetHideFlags(), 61u);
    EXPECT_EQ(rounded->GetPassCount(), 1);
    EXPECT_NE(rounded, GetGUITextureMaterial());
    DestroyObjectInstance(rounded);
    // The fixture's tear-down finds the GUI texture material alone.
    Material* texture = GetGUITextureMaterial();
    ForgetGUITextureMaterial();
    EXPECT_NE(GetGUITextureMaterial(), texture) << "both materials are forgotten together";
    DestroyObjectInstance(texture);
}

// The elements draw with sRGB writing off, and the device's setting comes back after them; a
// layer with no element touches nothing.
TEST_F(GUILayerTest, ALayerWritesItsElementsWithoutSRGBAndPutsTheSettingBack)
{
    AddCamera();
    GUITexture& element = AddElement(0.5f, 0.5f, 1.0f);
    element.SetEnabled(false);
    TracingGfxDevice tracing(kGfxRendererOpenGLCore);
    InstallDevice(&tracing);
    tracing.SetSRGBWrite(true);
    tracing.GetTrace().Clear();
    RenderLayer();
    EXPECT_FALSE(tracing.GetTrace().WasCalled(22)) << "no element: nothing is drawn";

    element.SetEnabled(true);
    RenderLayer();
    EXPECT_EQ(tracing.GetTrace().ArgumentsOf(22), std::vector<std::string>({"false", "true"}));
    EXPECT_TRUE(tracing.GetSRGBWrite());
    InstallDevice(m_Device.get());
}
