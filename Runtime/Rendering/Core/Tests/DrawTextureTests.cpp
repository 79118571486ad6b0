// Screen-space texture drawing on a null device that keeps its draws: the shader values of the
// rectangle, corner radius and outline widths, the quad and nine-slice geometry with the GUI
// matrix's snapping, and the draws over the shader fixture file and the built-in resources (the
// default material on "Hidden/Internal-GUITexture", the eight-pass clear shader): every pass or
// one, the pass error, the null texture and the un-sharing of the caller's material.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/GfxDevice/Geometry/DrawBuffersRange.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/Null/NullGfxDevice.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Player/Resources/BuiltinResourceRegistry.h"
#include "Runtime/Player/Startup/EngineGraphicsServices.h"
#include "Runtime/Player/Startup/PlayerInitialization.h"
#include "Runtime/Rendering/Core/DrawTexture.h"
#include "Runtime/Rendering/Core/GraphicsScriptDraws.h"
#include "Runtime/Rendering/Core/ScreenTextureMesh.h"
#include "Runtime/Rendering/Materials/Material.h"
#include "Runtime/Rendering/Materials/MaterialSharedState.h"
#include "Runtime/Rendering/Meshes/VertexLayout.h"
#include "Runtime/Rendering/Shaders/ShaderPropertyNames.h"
#include "Runtime/Rendering/Textures/Texture2D.h"
#include "Runtime/Rendering/Core/Tests/GUITextureTestFixture.h"
#include "Tests/ShaderFixtures/UnlitTexturedFixtureShader.h"

namespace
{
// Compares component by component, so a failure names the case through `what` and still reports
// the other components, since EXPECT does not stop the test.
void ExpectDrawTextureVector(const Vector4f& actual, const Vector4f& expected, const char* what)
{
    EXPECT_FLOAT_EQ(actual.x, expected.x) << what;
    EXPECT_FLOAT_EQ(actual.y, expected.y) << what;
    EXPECT_FLOAT_EQ(actual.z, expected.z) << what;
    EXPECT_FLOAT_EQ(actual.w, expected.w) << what;
}

// Each row gives a rectangle, radius and outline widths and the values expected from
// ComputeGUITextureShaderValues. The rows show the dependencies: the size is clamped first, the
// radius to half the smaller side, and the widths to what the radius leaves.
TEST(DrawTextureShaderValues, RectRadiusAndOutlineWidthsFollowTheClampRules)
{
    struct ShaderValuesCase
    {
        const char* what;
        Rectf rect;
        float radius;
        Vector4f widths;
        Vector4f expectedRect;
        float expectedRadius;
        Vector4f expectedWidths;
    };
    // On 40 x 20 a radius of 50 becomes min(40, 20) / 2 = 10, and widths of 100 become 40 - 10 =
    // 30 across and 20 - 10 = 10 down. Widths that are all zero mean a filled rectangle and come
    // back as the full size, 40 and 20. One positive width is enough to keep an outline, as the
    // third row's 0, 4, 0, 5 shows. A width of -30 counts as 0, which also brings the radius of 4
    // down to 0.
    const ShaderValuesCase cases[] = {
        {"filled", Rectf(5, 6, 40, 20), 0, Vector4f(0, 0, 0, 0), Vector4f(5, 6, 40, 20), 0, Vector4f(40, 20, 40, 20)},
        {"radius past half the smaller side", Rectf(0, 0, 40, 20), 50, Vector4f(100, 100, 100, 100), Vector4f(0, 0, 40, 20), 10,
            Vector4f(30, 10, 30, 10)},
        {"negative radius and widths", Rectf(0, 0, 40, 20), -3, Vector4f(-1, 4, -2, 5), Vector4f(0, 0, 40, 20), 0,
            Vector4f(0, 4, 0, 5)},
        {"negative width", Rectf(7, 8, -30, 12), 4, Vector4f(0, 0, 0, 0), Vector4f(7, 8, 0, 12), 0, Vector4f(0, 12, 0, 12)},
    };
    for (const ShaderValuesCase& c : cases)
    {
        const GUITextureShaderValues values = ComputeGUITextureShaderValues(c.rect, c.radius, c.widths);
        ExpectDrawTextureVector(values.rect, c.expectedRect, c.what);
        EXPECT_FLOAT_EQ(values.cornerRadius, c.expectedRadius) << c.what;
        ExpectDrawTextureVector(values.borderWidths, c.expectedWidths, c.what);
    }
}

TEST(DrawTextureGeometry, APlainQuadCoversTheRectWithTheSourceTopAtTheTop)
{
    // Room for the largest mesh the writer produces here: a 4 x 4 grid of vertices, and nine cells
    // of two triangles, 9 * 6 = 54 indices. The plain quad uses the first 4 and 6 of them, and the
    // counts come back through the last two arguments.
    GUITextureVertex vertices[16];
    uint16_t indices[54];
    int32_t vertexCount = 0, indexCount = 0;
    const ColorRGBA32 color(10, 20, 30, 40);
    WriteScreenTextureMesh(Rectf(10.4f, 20.6f, 30, 40), ScreenTextureSize {64, 32, 1.0f / 64.0f, 1.0f / 32.0f},
        Rectf(0.25f, 0.5f, 0.5f, 0.25f), 0, 0, 0, 1.0f, 0, color, vertices, indices, vertexCount, indexCount);
    ASSERT_EQ(vertexCount, 4);
    ASSERT_EQ(indexCount, 6);
    // Snapped to whole pixels: 10.4 -> 10, 20.6 -> 21, 40.4 -> 40, 60.6 -> 61.
    EXPECT_FLOAT_EQ(vertices[0].x, 10.0f);
    EXPECT_FLOAT_EQ(vertices[0].y, 21.0f);
    EXPECT_FLOAT_EQ(vertices[3].x, 40.0f);
    EXPECT_FLOAT_EQ(vertices[3].y, 61.0f);
    EXPECT_FLOAT_EQ(vertices[0].u, 0.25f);
    // The source rectangle starts at v 0.5 and is 0.25 high, so its top edge is 0.75. The v
    // coordinate runs against the screen's y, which is why vertex 0 gets the larger value and
    // vertex 3 gets 0.5.
    EXPECT_FLOAT_EQ(vertices[0].v, 0.75f) << "the rectangle's top shows the source's top";
    EXPECT_FLOAT_EQ(vertices[3].u, 0.75f);
    EXPECT_FLOAT_EQ(vertices[3].v, 0.5f);
    EXPECT_EQ(vertices[2].color.r, 10);
    EXPECT_EQ(vertices[2].color.a, 40);
    for (int32_t i = 0; i < indexCount; ++i)
        EXPECT_LT(indices[i], 4);

    // A 100 x 50 image stored padded to 128 x 64 shows only its own texels.
    WriteScreenTextureMesh(Rectf(0, 0, 10, 10), ScreenTextureSize {100, 50, 1.0f / 128.0f, 1.0f / 64.0f}, Rectf(0, 0, 1, 1), 0,
        0, 0, 1.0f, 0, color, vertices, indices, vertexCount, indexCount);
    // The far edge is the image size times the texel size, 100 / 128 = 0.78125, and not 1, which
    // would bring the padding into view. The top edge follows the same rule with 50 / 64.
    EXPECT_FLOAT_EQ(vertices[3].u, 100.0f / 128.0f);
    EXPECT_FLOAT_EQ(vertices[0].v, 50.0f / 64.0f);
}

// Borders are given in texels. The scale enlarges them on screen but leaves the texture
// coordinates alone, so the two sets of expected values have to be worked out separately.
TEST(DrawTextureGeometry, ANineSliceKeepsItsBordersScaledOnScreenAndInTexels)
{
    GUITextureVertex vertices[16];
    uint16_t indices[54];
    int32_t vertexCount = 0, indexCount = 0;
    // The bottom border comes after the scale in the argument list: left 2, right 4, top 1, scale
    // 2.0, bottom 3. Four different borders make a swapped pair show up in the expected values.
    WriteScreenTextureMesh(Rectf(0, 0, 100, 50), ScreenTextureSize {20, 10, 1.0f / 20.0f, 1.0f / 10.0f}, Rectf(0, 0, 1, 1), 2, 4,
        1, 2.0f, 3, ColorRGBA32(255, 255, 255, 255), vertices, indices, vertexCount, indexCount);
    ASSERT_EQ(vertexCount, 16);
    ASSERT_EQ(indexCount, 54);
    // With the scale of 2 the borders cover 4, 8, 2 and 6 pixels, so the inner columns lie at 4
    // and 100 - 8 = 92 and the inner rows at 2 and 50 - 6 = 44.
    const float expectedX[4] = {0, 4, 92, 100};
    const float expectedY[4] = {0, 2, 44, 50};
    // Without the scale, 2 / 20 = 0.1 and 1 - 4 / 20 = 0.8 across; from the top down, 1 - 1 / 10 =
    // 0.9 and 3 / 10 = 0.3.
    const float expectedU[4] = {0, 0.1f, 0.8f, 1};
    const float expectedV[4] = {1, 0.9f, 0.3f, 0};
    for (int32_t row = 0; row < 4; ++row)
    {
        for (int32_t column = 0; column < 4; ++column)
        {
            // Vertices are stored row by row from the top left, four to a row, so the bottom right
            // corner is number 15.
            const GUITextureVertex& vertex = vertices[row * 4 + column];
            EXPECT_FLOAT_EQ(vertex.x, expectedX[column]) << row << "," << column;
            EXPECT_FLOAT_EQ(vertex.y, expectedY[row]) << row << "," << column;
            EXPECT_NEAR(vertex.u, expectedU[column], 1e-6f) << row << "," << column;
            EXPECT_NEAR(vertex.v, expectedV[row], 1e-6f) << row << "," << column;
        }
    }
    for (int32_t i = 0; i < indexCount; ++i)
        EXPECT_LT(indices[i], 16);
}

// Puts the identity back however a test ends.
struct GUIPixelMatrixScope
{
    // The setter takes the matrix with its inverse, so the inverse is worked out here. A
    // constructor cannot use a fatal assertion: a matrix without an inverse fails the test, but
    // the test runs on.
    GUIPixelMatrixScope(const Matrix4x4f& matrix)
    {
        Matrix4x4f inverse;
        EXPECT_TRUE(matrix.Invert(inverse));
        SetGUIPixelMatrix(matrix, inverse);
    }
    // The identity is its own inverse. The scope does not remember the matrix that was set before
    // it, so an inner scope would also end the effect of an outer one.
    ~GUIPixelMatrixScope() { SetGUIPixelMatrix(Matrix4x4f::identity, Matrix4x4f::identity); }
};

TEST(DrawTextureGeometry, PointsAndRectsSnapToWholeDevicePixelsThroughTheGUIMatrix)
{
    // Identity: half a pixel always rounds up, on either side of 0.
    const Rectf aligned = AlignGUIRectToDevice(Rectf(10.4f, 20.6f, 100.2f, 50.5f));
    EXPECT_FLOAT_EQ(aligned.x, 10.0f);
    EXPECT_FLOAT_EQ(aligned.y, 21.0f);
    // The edges are snapped and the size follows from them: the right edge 110.6 goes to 111, less
    // 10 gives 101, although 100.2 alone would round to 100. The bottom edge 71.1 goes to 71, less
    // 21 gives 50.
    EXPECT_FLOAT_EQ(aligned.width, 101.0f);
    EXPECT_FLOAT_EQ(aligned.height, 50.0f);
    // Rounding is up and not away from zero: -2.5 gives -2, where a round-half-away function would
    // give -3.
    EXPECT_FLOAT_EQ(AlignGUIPointToDevice(Vector2f(-2.5f, 2.5f)).x, -2.0f);
    EXPECT_FLOAT_EQ(AlignGUIPointToDevice(Vector2f(-2.5f, 2.5f)).y, 3.0f);
    {
        Matrix4x4f translate = Matrix4x4f::identity;
        // Row 0, column 3 holds the x translation. The braces end the scope, and with it this
        // matrix, before the next block sets its own.
        translate.Get(0, 3) = 0.25f;
        GUIPixelMatrixScope scope(translate);
        // 10.4 lands on device x 10.65, snaps to 11 and maps back to 10.75.
        EXPECT_FLOAT_EQ(AlignGUIPointToDevice(Vector2f(10.4f, 0.0f)).x, 10.75f);
    }
    {
        Matrix4x4f scale = Matrix4x4f::identity;
        scale.Get(0, 0) = 2.0f;
        scale.Get(1, 1) = 2.0f;
        GUIPixelMatrixScope scope(scale);
        GUITextureVertex vertices[16];
        uint16_t indices[54];
        int32_t vertexCount = 0, indexCount = 0;
        // The mesh writer is expected to snap its corners through the same matrix as the point
        // function. The default texture size is enough, as this block checks positions and no
        // texture coordinates.
        WriteScreenTextureMesh(Rectf(1.3f, 0.2f, 10, 10), ScreenTextureSize {}, Rectf(0, 0, 1, 1), 0, 0, 0, 1.0f, 0, ColorRGBA32(),
            vertices, indices, vertexCount, indexCount);
        // 1.3 lands on pixel 2.6 -> 3 -> 1.5 in GUI units; 0.2 on 0.4 -> 0.
        EXPECT_FLOAT_EQ(vertices[0].x, 1.5f);
        EXPECT_FLOAT_EQ(vertices[0].y, 0.0f);
    }
    {
        // Within 1e-5 of the identity the matrix is taken as the identity.
        Matrix4x4f nearly = Matrix4x4f::identity;
        nearly.Get(0, 3) = 5e-6f;
        GUIPixelMatrixScope scope(nearly);
        // The point is chosen just below the rounding limit: 0.499997 rounds to 0, but adding the
        // 0.000005 translation gives 0.500002, which would round to 1.
        EXPECT_FLOAT_EQ(AlignGUIPointToDevice(Vector2f(0.499997f, 0.0f)).x, 0.0f) << "through the matrix it would land on 1";
    }
    EXPECT_FLOAT_EQ(GetGUIMatrix().Get(0, 0), 1.0f);
}

using DrawTextureDraws = GUITextureTestFixture;

// A null material selects the shared GUI texture material. It outlives a single draw, so its
// properties can be read afterwards, and the fixture's TearDown destroys it.
TEST_F(DrawTextureDraws, WithoutAMaterialTheGUITextureShaderDrawsAQuadOrANineSlice)
{
    Texture2D& texture = MakeTexture();
    Material* gui = GetGUITextureMaterial();
    ASSERT_NE(gui, nullptr) << "the built-in resources hold the GUI texture shader";
    EXPECT_EQ(gui->GetHideFlags(), 61u);
    EXPECT_EQ(gui->GetPassCount(), 1);
    // The material has one pass, so -1 for every pass and 0 for the first both come to a single
    // draw, which makes two in total.
    DrawTextureSimple(Rectf(0, 0, 16, 8), &texture, ColorRGBA32(128, 128, 128, 128), nullptr, -1);
    DrawTextureWithBorders(Rectf(0, 0, 64, 32), &texture, 2, 2, 2, 2, ColorRGBA32(128, 128, 128, 128), nullptr, 0);
    ASSERT_EQ(m_Device->draws.size(), 2u);
    EXPECT_EQ(m_Device->draws[0].m_VertexCount, 4u);
    EXPECT_EQ(m_Device->draws[0].m_IndexCount, 6u);
    EXPECT_EQ(m_Device->draws[1].m_VertexCount, 16u);
    EXPECT_EQ(m_Device->draws[1].m_IndexCount, 54u);
    ExpectDrawTextureVector(SheetVector(*gui, "_Rect"), Vector4f(0, 0, 64, 32), "_Rect of the last draw");
    // No outline widths were given, so the full size of the rectangle is stored, by the fill rule
    // of the shader value test.
    ExpectDrawTextureVector(SheetVector(*gui, "_BorderWidths"), Vector4f(64, 32, 64, 32), "filled");
    EXPECT_EQ(gui->GetTexture(PropertyNameToId("_MainTex")), &texture);
}

TEST_F(DrawTextureDraws, ANegativePassDrawsEveryPassAndOnePassDrawsOnlyThatOne)
{
    Shader* clear = BuiltinShader("Internal-Clear.shader");
    ASSERT_NE(clear, nullptr);
    Material& material = MakeMaterial(*clear);
    // The draw counts below mean something only while the shader has several passes, so the test
    // stops here if that changes.
    ASSERT_EQ(material.GetPassCount(), 8);
    Texture2D& texture = MakeTexture();
    DrawTextureSimple(Rectf(0, 0, 4, 4), &texture, ColorRGBA32(255, 255, 255, 255), &material, -1);
    EXPECT_EQ(m_Device->draws.size(), 8u);
    // The recording device keeps appending, so the eight draws are dropped before the single pass
    // is counted.
    m_Device->draws.clear();
    DrawTextureSimple(Rectf(0, 0, 4, 4), &texture, ColorRGBA32(255, 255, 255, 255), &material, 3);
    EXPECT_EQ(m_Device->draws.size(), 1u);
}

TEST_F(DrawTextureDraws, APassAtOrPastTheCountAndANullTextureAreReportedAndDrawNothing)
{
    Material& material = MakeMaterial(LoadShader(kShaderFixtureUnlitTextured));
    material.SetName("Outlined");
    Texture2D& texture = MakeTexture();
    {
        LogCapture log;
        // Pass 1 is the first invalid number for a material with one pass, which tests the limit
        // itself. The material's name was set because the message quotes it.
        DrawTextureSimple(Rectf(0, 0, 4, 4), &texture, ColorRGBA32(255, 255, 255, 255), &material, 1);
        EXPECT_TRUE(log.Contains("Invalid pass number (1) for Graphics.DrawTexture. Material=Outlined, npasses=1"));
    }
    {
        LogCapture log;
        DrawTextureSimple(Rectf(0, 0, 4, 4), nullptr, ColorRGBA32(255, 255, 255, 255), &material, 0);
        EXPECT_TRUE(log.Contains("DrawGUITexture: texture is null"));
    }
    // Checked after both calls, so it covers the bad pass and the missing texture together.
    EXPECT_TRUE(m_Device->draws.empty());
}

TEST_F(DrawTextureDraws, TheCallersMaterialIsUnsharedBeforeItsPropertiesChange)
{
    Material& material = MakeMaterial(LoadShader(kShaderFixtureUnlitTextured));
    // Holding a second reference makes the state shared, which is the condition for the draw to
    // copy it. The Release at the end gives this reference back.
    MaterialSharedState* shared = material.AcquireSharedData();
    ASSERT_NE(shared, nullptr);
    Texture2D& texture = MakeTexture();
    // The radius of 50 and the widths of 100 on a 40 x 20 rectangle repeat the clamped case of the
    // shader value test, here followed into the material's property sheet.
    DrawTexture(Rectf(1, 2, 40, 20), &texture, Rectf(0, 0, 1, 1), 0, 0, 0, 1.0f, 50.0f, 0, ColorRGBA32(255, 255, 255, 255),
        Vector4f(100, 100, 100, 100), &material, 0);
    EXPECT_NE(material.GetSharedState(), shared) << "the held state was copied, not written";
    // Find returns a negative index for a property the sheet does not hold.
    EXPECT_LT(shared->GetSheet().Find(kShaderParamVector, PropertyNameToId("_Rect")), 0) << "the other holder sees no _Rect";
    ExpectDrawTextureVector(SheetVector(material, "_BorderWidths"), Vector4f(30, 10, 30, 10), "clamped by the radius");
    const ShaderParameterSheet& sheet = material.GetSharedState()->GetSheet();
    const int32_t radius = sheet.Find(kShaderParamFloat, PropertyNameToId("_CornerRadius"));
    ASSERT_GE(radius, 0);
    // The sheet hands out raw value data, so the index has to be checked before the read. The
    // stored radius is the clamped one, min(50, 20 / 2) = 10.
    EXPECT_FLOAT_EQ(*reinterpret_cast<const float*>(sheet.GetValueData(radius)), 10.0f);
    shared->Release();
}
} // namespace

// The same record is drawn twice, first with borders and no material set, then with a material and
// no borders, to show that the fields reach the draw.
TEST_F(DrawTextureDraws, TheScriptRecordDrawsItsBordersAtScaleOneWithItsMaterialAndPass)
{
    Texture2D& texture = MakeTexture();
    DrawTextureArguments arguments;
    arguments.screenRect = Rectf(0, 0, 64, 32);
    arguments.sourceRect = Rectf(0, 0, 1, 1);
    arguments.leftBorder = arguments.rightBorder = arguments.topBorder = arguments.bottomBorder = 2;
    arguments.color = ColorRGBA32(128, 128, 128, 128);
    arguments.texture = &texture;
    arguments.pass = 0;
    Graphics::DrawTexture(arguments);
    ASSERT_EQ(m_Device->draws.size(), 1u);
    EXPECT_EQ(m_Device->draws[0].m_VertexCount, 16u) << "a nine-slice for the borders";

    Shader* clear = BuiltinShader("Internal-Clear.shader");
    ASSERT_NE(clear, nullptr);
    arguments.material = &MakeMaterial(*clear);
    // Clearing the borders turns the nine-slice back into a quad, hence the four vertices expected
    // below.
    arguments.leftBorder = arguments.rightBorder = arguments.topBorder = arguments.bottomBorder = 0;
    arguments.pass = -1;
    m_Device->draws.clear();
    Graphics::DrawTexture(arguments);
    EXPECT_EQ(m_Device->draws.size(), 8u) << "every pass of the record's material";
    EXPECT_EQ(m_Device->draws[0].m_VertexCount, 4u);
}
