// The sky's meshes and draws on the recording device: the 36-vertex cube (face p on the plane of
// its direction, triangles facing the centre), the 5040-vertex unit sphere, which mesh and which
// passes a material draws with, the infinite projection under both depth conventions, the stereo
// world matrix, the light inputs with and without a sun, and the shared buffers made again after a
// release.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/Geometry/DrawBuffersRange.h"
#include "Runtime/GfxDevice/Geometry/GfxBuffer.h"
#include "Runtime/GfxDevice/Geometry/VertexStreamSource.h"
#include "Runtime/GfxDevice/Programs/ShaderStagePrograms.h"
#include "Runtime/GfxDevice/ShaderState/BuiltinShaderParamValues.h"
#include "Runtime/GfxDevice/ShaderState/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/ShaderState/GlobalShaderState.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Memory/Startup/RuntimeInitializeAndCleanup.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Managers/GlobalManagerTable.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Rendering/Camera/Camera.h"
#include "Runtime/Rendering/Camera/Tests/FakeVRDevice.h"
#include "Runtime/Rendering/Lighting/Lights/Light.h"
#include "Runtime/Rendering/Lighting/SharedLightData.h"
#include "Runtime/Rendering/Lighting/SkyboxDraw.h"
#include "Runtime/Rendering/Materials/Tests/MaterialTestSupport.h"
#include "Runtime/Rendering/RenderSettings/RenderSettings.h"
#include "Runtime/Rendering/Shaders/Serialized/SerializedShader.h"
#include "Runtime/Rendering/Shaders/ShaderTags.h"
#include "Tests/ShaderFixtures/SkyboxFixtureShaders.h"

namespace
{
// Row p is the direction face p looks along: +Z, -Z, +X, -X, +Y, -Y. The order is a contract with
// the cube's vertex array, where face p takes vertices p*6 to p*6+5, and with the six-sided
// material, whose pass p draws those vertices.
const int kFaceNormals[kSkyboxFaceCount][3] = {{0, 0, 1}, {0, 0, -1}, {1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}};

// Exact comparison with no tolerance, so an expected matrix has to be computed with the same float
// steps as the one under test. A NaN element makes the matrices differ, while 0 and -0 count as
// equal.
bool SameMatrix(const Matrix4x4f& a, const Matrix4x4f& b)
{
    for (int i = 0; i < 16; ++i)
        if (!(a[i] == b[i]))
            return false;
    return true;
}

// Multiplies the matrix by a column vector and keeps w. There is no perspective divide here: the
// depth test needs w by itself to check its sign, and divides afterwards.
Vector4f Transform4(const Matrix4x4f& m, const Vector4f& v)
{
    const auto row = [&](int r) { return m.Get(r, 0) * v.x + m.Get(r, 1) * v.y + m.Get(r, 2) * v.z + m.Get(r, 3) * v.w; };
    return Vector4f(row(0), row(1), row(2), row(3));
}

Vector3f CubePosition(const SkyboxCubeVertex& vertex)
{
    return Vector3f(vertex.position[0], vertex.position[1], vertex.position[2]);
}
} // namespace

TEST(SkyboxMeshes, EachCubeFaceLiesOnThePlaneOfItsDirectionAndFacesTheCentre)
{
    // 36 vertices of 24 bytes. The draw tests below expect the same 864 bytes from the cube's
    // vertex buffer.
    static_assert(kSkyboxCubeBytes == 864);
    const SkyboxCubeVertex* vertices = GetSkyboxCubeVertices();
    std::set<std::array<int, 3>> corners;
    for (int face = 0; face < kSkyboxFaceCount; ++face)
    {
        SCOPED_TRACE(face);
        const Vector3f normal {float(kFaceNormals[face][0]), float(kFaceNormals[face][1]), float(kFaceNormals[face][2])};
        for (int triangle = 0; triangle < 2; ++triangle)
        {
            // Six vertices per face and three per triangle: face 2, triangle 1 starts at vertex
            // 2*6 + 3 = 15.
            const SkyboxCubeVertex* v = vertices + face * 6 + triangle * 3;
            for (int corner = 0; corner < 3; ++corner)
            {
                const Vector3f p = CubePosition(v[corner]);
                // Exact equality is fine because a corner's coordinates are 1 or -1, which floats
                // hold exactly, and the normal has a single non-zero component.
                EXPECT_EQ(Dot(p, normal), 1.0f) << "on the face's plane";
                // A point in the middle of the face, such as (0, 0, 1), passes the plane check
                // above but sums to 1 here and fails.
                EXPECT_EQ(std::abs(p.x) + std::abs(p.y) + std::abs(p.z), 3.0f) << "a corner of the cube";
                EXPECT_EQ(v[corner].color, 0xFFFFFFFFu);
                EXPECT_TRUE(v[corner].uv[0] == 0.0f || v[corner].uv[0] == 1.0f);
                EXPECT_TRUE(v[corner].uv[1] == 0.0f || v[corner].uv[1] == 1.0f);
                // Corners shared between faces collapse in the set, so the 36 vertices must leave
                // 8 entries. The conversion to int loses nothing for 1 and -1.
                corners.insert({int(p.x), int(p.y), int(p.z)});
            }
            // The cross product follows the winding. On the +Z face, (-1,-1,1), (-1,1,1), (1,1,1)
            // has the edges (0,2,0) and (2,2,0), whose cross product is (0,0,-4). Its dot with the
            // outward normal is -4, so the triangle is seen from inside the cube, where the camera
            // stands.
            const Vector3f edges = Cross(CubePosition(v[1]) - CubePosition(v[0]), CubePosition(v[2]) - CubePosition(v[0]));
            EXPECT_LT(Dot(edges, normal), 0.0f) << "triangle " << triangle << " faces the centre";
        }
        // The face's two triangles cover its four corners with (0,0)..(1,1) texture corners.
        std::set<std::pair<float, float>> uvs;
        for (int i = 0; i < 6; ++i)
            uvs.insert({vertices[face * 6 + i].uv[0], vertices[face * 6 + i].uv[1]});
        // The two triangles share a diagonal, so two of the six vertices repeat. Fewer than four
        // distinct pairs would mean a texture corner is missing from the face.
        EXPECT_EQ(uvs.size(), 4u);
    }
    EXPECT_EQ(corners.size(), 8u) << "the twelve triangles close the cube";
}

TEST(SkyboxMeshes, TheSphereIs5040UnitVerticesWhoseTextureCoordinateIsThePositionAndItClosesAroundTheCentre)
{
    dynamic_array<SkySphereVertex> vertices(kMemTempAlloc);
    BuildSkySphereVertices(vertices);
    // Fatal, because the loop below reads vertices in threes with no bounds check of its own: 5040
    // vertices are 1680 whole triangles.
    ASSERT_EQ(vertices.size(), size_t(kSkySphereExpectedVertexCount));
    double solidAngle = 0.0;
    int nearHorizon = 0;
    for (size_t i = 0; i < vertices.size(); i += 3)
    {
        Vector3f p[3];
        for (int corner = 0; corner < 3; ++corner)
        {
            const SkySphereVertex& v = vertices[i + corner];
            p[corner] = Vector3f(v.position[0], v.position[1], v.position[2]);
            EXPECT_NEAR(Magnitude(p[corner]), 1.0f, 1e-5f);
            // The cubemap lookup direction is the position itself, so these are compared exactly,
            // not within a tolerance.
            EXPECT_EQ(v.uv[0], v.position[0]);
            EXPECT_EQ(v.uv[1], v.position[1]);
            EXPECT_EQ(v.uv[2], v.position[2]);
            EXPECT_EQ(v.color, 0xFFFFFFFFu);
        }
        // The triangle's solid angle seen from the centre (the outward-wound sum is 4 pi).
        const double numerator = Dot(p[0], Cross(p[1], p[2]));
        const double denominator = 1.0 + Dot(p[0], p[1]) + Dot(p[1], p[2]) + Dot(p[2], p[0]);
        // For unit vectors the tangent of half the solid angle is numerator / denominator. The
        // triangle on the three positive axes gives 1 / 1, so 2 * atan2(1, 1) = pi/2, and eight
        // such octants make 4 pi. atan2 also keeps the result right when the denominator is zero
        // or negative, and a triangle wound the other way subtracts its share.
        solidAngle += 2.0 * std::atan2(numerator, denominator);
        // A triangle counts when all three corners lie within the band, so one that merely crosses
        // the horizon from far above or below is left out.
        if (std::abs(p[0].y) < 0.25f && std::abs(p[1].y) < 0.25f && std::abs(p[2].y) < 0.25f)
            ++nearHorizon;
    }
    // The absolute value accepts either winding as long as it is the same throughout. A triangle
    // flipped against the others cancels part of the sum and fails this, just as a missing one
    // does.
    EXPECT_NEAR(std::abs(solidAngle), 4.0 * 3.14159265358979, 1e-3) << "no hole and no overlap";
    // 512 subdivided triangles, 128 of them in each of the eight octant caps: the horizon bands
    // split the ones near y = 0 into three.
    EXPECT_GT(nearHorizon, 512 / 4);
}

namespace
{
/// The recording device that also keeps each draw: its range, stream, the vertex program bound
/// for it and the device's matrices then.
class SkyboxRecordingDevice final : public TracingGfxDevice
{
public:
    // Filled by position in DrawBuffers, so the order of these fields must match the braces there.
    // `projection` is the matrix as it was set on the device. `deviceProjection` is the one whose
    // depth range follows the clip-space and reversed-Z capabilities.
    struct Draw
    {
        int32_t firstVertex;
        int32_t vertexCount;
        uint32_t stride;
        uint32_t bufferBytes;
        const GpuProgram* program;
        Matrix4x4f world;
        Matrix4x4f projection;
        Matrix4x4f deviceProjection;
    };
    SkyboxRecordingDevice() : TracingGfxDevice(kGfxRendererOpenGLCore) {}
    // Programs can reach the device by this call or by SetShadersThreadable. Both are forwarded to
    // the base device and then noted, so a draw finds its program whichever way it was bound.
    void SetShadersMainThread(const ShaderStagePrograms& programs, const ShaderParameterSheet* local,
        const ShaderParameterSheet* global) override
    {
        TracingGfxDevice::SetShadersMainThread(programs, local, global);
        NoteProgram(programs);
    }
    void SetShadersThreadable(const ShaderStagePrograms& programs, const PreparedShaderValues& values) override
    {
        TracingGfxDevice::SetShadersThreadable(programs, values);
        NoteProgram(programs);
    }
    GfxBuffer* CreateBuffer(const GfxBufferDesc& desc, const void* data, uint32_t flags) override
    {
        GfxBuffer* buffer = TracingGfxDevice::CreateBuffer(desc, data, flags);
        // Sizes are kept by buffer pointer so that DrawBuffers can report how large the bound
        // stream is. Entries stay after their buffer is released.
        bufferSizes.push_back({buffer, desc.m_Size});
        return buffer;
    }
    void DrawBuffers(GfxBuffer* indexBuffer, const VertexStreamSource* streams, int32_t streamCount,
        const DrawBuffersRange* ranges, int32_t rangeCount, VertexDeclaration* declaration, uint32_t channels) override
    {
        TracingGfxDevice::DrawBuffers(indexBuffer, streams, streamCount, ranges, rangeCount, declaration, channels);
        uint32_t bytes = 0;
        // The search doesn't stop at the first match: when a released buffer's address has been
        // handed out again, the later entry wins and the size is that of the buffer alive now.
        for (const auto& made : bufferSizes)
            if (streamCount > 0 && made.first == streams[0].m_Buffer)
                bytes = made.second;
        // One record per range. The matrices are read now because DrawSkybox puts the device's own
        // back before it returns, so a test looking afterwards would miss the ones used for the
        // sky.
        for (int32_t i = 0; i < rangeCount; ++i)
            draws.push_back({ranges[i].m_FirstVertex, ranges[i].m_VertexCount, streamCount > 0 ? streams[0].m_Stride : 0,
                bytes, m_Program, GetWorldMatrix(), GetProjectionMatrix(), GetDeviceProjectionMatrix()});
    }

    // Grows until a test clears it. Tests that index from 0 clear it first if anything was drawn
    // before.
    std::vector<Draw> draws;
    std::vector<std::pair<GfxBuffer*, uint32_t>> bufferSizes;

private:
    // Keeps the first non-null stage program, or null when no stage has one. The reset comes first
    // so that a program from an earlier bind can't be credited to this one.
    void NoteProgram(const ShaderStagePrograms& programs)
    {
        m_Program = nullptr;
        for (GpuProgram* program : programs.programs)
            if (m_Program == nullptr)
                m_Program = program;
    }

    const GpuProgram* m_Program = nullptr;
};

class SkyboxDrawTest : public MaterialTestBase
{
protected:
    void SetUp() override
    {
        MaterialTestBase::SetUp();
        m_Camera = static_cast<Camera*>(CreateObjectOfType(Camera::GetClassTypeRecord()));
        // Without a Transform the camera stands at the origin.
        m_Camera->Reset();
        // The expected numbers below follow from these two distances: a sky scale of 10 * 200 =
        // 2000 and a sky near plane of 0.5 * 0.01 = 0.005.
        m_Camera->SetNear(0.5f);
        m_Camera->SetFar(200.0f);
    }
    void TearDown() override
    {
        // The sky's buffers are shared and outlive the draws, so they are given back before the
        // base fixture is torn down, and the next test starts without them.
        ReleaseSkyboxBuffers();
        DestroyObjectInstance(m_Camera);
        MaterialTestBase::TearDown();
    }
    std::unique_ptr<TracingGfxDevice> MakeDevice() override { return std::make_unique<SkyboxRecordingDevice>(); }
    // The downcast is valid because MakeDevice above creates a SkyboxRecordingDevice.
    SkyboxRecordingDevice& Device() { return static_cast<SkyboxRecordingDevice&>(*m_Device); }

    /// A fixture shader with the light modes of some passes changed before it is parsed.
    Shader& LoadShaderWithLightModes(int64_t pathID, std::vector<std::pair<int, const char*>> lightModes)
    {
        // The tags are changed between reading the shader and AfterStateRead / ApplyLoadedState,
        // so the finished shader is built from the new light modes. Pass indices refer to the
        // first subshader and must exist in it.
        Shader& shader = ReadShader(pathID);
        for (const auto& [pass, mode] : lightModes)
            shader.GetSerializedForm()->m_SubShaders.front().m_Passes[size_t(pass)].m_State.m_Tags.tags[GetShaderTagID("LIGHTMODE")] =
                GetShaderTagID(mode);
        shader.AfterStateRead();
        shader.ApplyLoadedState(0);
        return shader;
    }
    /// The vertex program each pass of `material` binds, found by applying the passes one by one.
    std::vector<const GpuProgram*> PassPrograms(Material& material)
    {
        std::vector<const GpuProgram*> programs;
        const int32_t subShader = material.GetShader()->GetActiveSubShaderIndex();
        for (int32_t pass = 0; pass < material.GetPassCount(); ++pass)
        {
            // Cleared for each pass, so a pass that draws nothing yields null instead of the
            // program of the pass before it.
            Device().draws.clear();
            material.SetPass(pass, GetGlobalShaderState(), subShader);
            DrawSkyboxFace(material, pass);
            programs.push_back(Device().draws.empty() ? nullptr : Device().draws.back().program);
        }
        // Leaves the list empty, so the draws the caller records next start at index 0.
        Device().draws.clear();
        return programs;
    }
    Vector4f BuiltinVector(const char* name)
    {
        int32_t index = -1;
        EXPECT_TRUE(FindBuiltinVectorParam(name, &index)) << name;
        // An unknown name has already failed the expectation above; the -9 vector lets the test go
        // on with a value that none of the tests expects.
        return index >= 0 ? m_Device->GetBuiltinParamValues().GetVectorParam(index) : Vector4f(-9, -9, -9, -9);
    }

    Camera* m_Camera = nullptr;
};
} // namespace

TEST_F(SkyboxDrawTest, ASixPassMaterialDrawsFaceIWithPassIAndEveryOtherMaterialTheSphereWithItsUsablePasses)
{
    struct Row
    {
        const char* what;
        int64_t shader;
        std::vector<std::pair<int, const char*>> lightModes;
        /// (pass, first vertex, vertex count) per draw.
        std::vector<std::array<int32_t, 3>> draws;
    };
    const int32_t sphere = kSkySphereExpectedVertexCount;
    // Face 4 starts at vertex 4 * 6 = 24. In the last row one ForwardBase pass is enough to lose
    // the cube: passes 0, 1, 2, 4 and 5 then each draw the whole sphere, and pass 3 is skipped as
    // a shadow caster.
    const Row rows[] = {
        {"six passes", kShaderFixtureSkyboxSixSided, {},
            {{0, 0, 6}, {1, 6, 6}, {2, 12, 6}, {3, 18, 6}, {4, 24, 6}, {5, 30, 6}}},
        {"one pass", kShaderFixtureSkybox, {}, {{0, 0, sphere}}},
        {"one pass of light mode Vertex", kShaderFixtureSkybox, {{0, "Vertex"}}, {{0, 0, sphere}}},
        {"only a ForwardAdd pass", kShaderFixtureSkybox, {{0, "ForwardAdd"}}, {}},
        {"six passes, one lit: the sphere with each usable pass", kShaderFixtureSkyboxSixSided,
            {{1, "ForwardBase"}, {3, "ShadowCaster"}},
            {{0, 0, sphere}, {1, 0, sphere}, {2, 0, sphere}, {4, 0, sphere}, {5, 0, sphere}}},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.what);
        Shader& shader = LoadShaderWithLightModes(row.shader, row.lightModes);
        Material& material = MakeMaterial(&shader);
        // Collected before DrawSkybox because PassPrograms uses and empties the same draw list.
        const std::vector<const GpuProgram*> programs = PassPrograms(material);
        // Distinct programs let a program stand for its pass in the checks below. A single null
        // would still pass here, which is why each draw is also checked against null.
        ASSERT_EQ(std::set<const GpuProgram*>(programs.begin(), programs.end()).size(), programs.size())
            << "each pass binds a program of its own";
        DrawSkybox(&material, *m_Camera);
        const std::vector<SkyboxRecordingDevice::Draw>& draws = Device().draws;
        ASSERT_EQ(draws.size(), row.draws.size());
        for (size_t i = 0; i < draws.size(); ++i)
        {
            SCOPED_TRACE(i);
            const bool cube = row.draws[i][2] == 6;
            EXPECT_EQ(draws[i].program, programs[size_t(row.draws[i][0])]) << "drawn with pass " << row.draws[i][0];
            EXPECT_NE(draws[i].program, nullptr);
            EXPECT_EQ(draws[i].firstVertex, row.draws[i][1]);
            EXPECT_EQ(draws[i].vertexCount, row.draws[i][2]);
            // The cube vertex has 12 bytes of position, 4 of colour and 8 of a two-float uv; the
            // sphere's three-float uv makes it 28.
            EXPECT_EQ(draws[i].stride, cube ? 24u : 28u);
            EXPECT_EQ(draws[i].bufferBytes, cube ? 864u : uint32_t(sphere) * 28u);
        }
        Device().draws.clear();
    }
    EXPECT_EQ(GetSkySphereVertexCount(), kSkySphereExpectedVertexCount);
}

TEST_F(SkyboxDrawTest, NoMaterialDrawsNothingAndTheDeviceMatricesComeBack)
{
    Material& material = MakeMaterial(&LoadShader(kShaderFixtureSkybox));
    // The view and projection are deliberately unlike what the sky draws with, so a matrix left
    // behind by DrawSkybox shows up in the exact comparisons at the end.
    Matrix4x4f view;
    view.SetTranslate(Vector3f(1.0f, 2.0f, 3.0f));
    Matrix4x4f projection;
    projection.SetPerspective(60.0f, 1.5f, 0.3f, 100.0f);
    m_Device->SetProjectionMatrix(projection);
    m_Device->SetViewMatrix(view);
    DrawSkybox(nullptr, *m_Camera);
    EXPECT_TRUE(Device().draws.empty());
    DrawSkybox(&material, *m_Camera);
    ASSERT_EQ(Device().draws.size(), 1u);
    EXPECT_TRUE(SameMatrix(m_Device->GetViewMatrix(), view));
    EXPECT_TRUE(SameMatrix(m_Device->GetProjectionMatrix(), projection));
    EXPECT_TRUE(SameMatrix(m_Device->GetWorldMatrix(), Matrix4x4f::identity));
}

TEST_F(SkyboxDrawTest, TheSkyIsCentredOnTheCameraAndInfinitelyFarUnderBothDepthConventions)
{
    Material& material = MakeMaterial(&LoadShader(kShaderFixtureSkybox));
    struct Row
    {
        const char* what;
        bool openGLClipSpace;
        bool reversedZ;
        float nearDepth;
        float farDepth;
    };
    const Row rows[] = {
        {"OpenGL -1..1", true, false, -1.0f, 1.0f},
        {"reversed 1..0", false, true, 1.0f, 0.0f},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.what);
        // The flags are set before the draw because the device projection is recorded while it
        // runs.
        GpuCapabilities& caps = GetGpuCapabilities();
        caps.usesOpenGLClipSpace = row.openGLClipSpace;
        caps.usesReversedZBuffer = row.reversedZ;
        Device().draws.clear();
        DrawSkybox(&material, *m_Camera);
        ASSERT_EQ(Device().draws.size(), 1u);
        const SkyboxRecordingDevice::Draw& draw = Device().draws[0];
        EXPECT_EQ(draw.world.Get(0, 0), 2000.0f) << "ten times the far distance";
        EXPECT_EQ(draw.world.GetPosition(), m_Camera->GetPosition());
        const float n = 0.5f * 0.01f;
        // With e = 1e-6, a point at distance d gets the depth (1 - e) - (2 - e) * n / d: -1 at d =
        // n, about 0 at d = 2n, and 1 - e at infinity. The small e keeps even the farthest point
        // just inside the range instead of on its edge.
        EXPECT_FLOAT_EQ(draw.projection.Get(2, 2), 1e-6f - 1.0f);
        EXPECT_FLOAT_EQ(draw.projection.Get(3, 2), -1.0f);
        EXPECT_FLOAT_EQ(draw.projection.Get(2, 3), (1e-6f - 2.0f) * n);
        // Depth of points straight ahead, from just past the near plane to far beyond the cube.
        float previous = row.nearDepth;
        // The fourth distance, about 3464, is that of a corner of the 2000-scaled cube, well
        // beyond the camera's far plane at 200.
        for (float distance : {2.0f * n, 1.0f, 200.0f, 2000.0f * 1.7320508f, 1e7f})
        {
            SCOPED_TRACE(distance);
            // View space looks down -Z, so a point ahead has a negative z and the -1 in the
            // matrix's last row turns it into a positive w.
            const Vector4f clip = Transform4(draw.deviceProjection, Vector4f(0.0f, 0.0f, -distance, 1.0f));
            const float depth = clip.z / clip.w;
            EXPECT_GT(clip.w, 0.0f);
            EXPECT_TRUE(row.reversedZ ? depth < previous : depth > previous) << depth << " moves away";
            EXPECT_TRUE(row.reversedZ ? depth > row.farDepth : depth < row.farDepth) << depth << " is inside the range";
            previous = depth;
        }
    }
}

TEST_F(SkyboxDrawTest, AnOrthographicCameraDrawsWithTheIdentityMadeInfinite)
{
    Material& material = MakeMaterial(&LoadShader(kShaderFixtureSkybox));
    m_Camera->SetOrthographic(true);
    DrawSkybox(&material, *m_Camera);
    ASSERT_EQ(Device().draws.size(), 1u);
    Matrix4x4f expected = Matrix4x4f::identity;
    // Three elements change and the rest stay those of the identity, including the 1 at (3, 3).
    // The product is written in this order because SameMatrix allows no rounding difference.
    expected.Get(2, 2) = 1e-6f - 1.0f;
    expected.Get(3, 2) = -1.0f;
    expected.Get(2, 3) = (1e-6f - 2.0f) * 0.5f * 0.01f;
    EXPECT_TRUE(SameMatrix(Device().draws[0].projection, expected));
}

TEST_F(SkyboxDrawTest, AStereoCameraKeepsItsEyeProjectionAndFitsTheCubeInsideTheFarPlaneUnlessTheDeviceDrawsTheSkyMono)
{
    Material& material = MakeMaterial(&LoadShader(kShaderFixtureSkyboxSixSided));
    FakeVRDevice xr;
    xr.Install();
    ASSERT_TRUE(m_Camera->GetStereoEnabled());
    Matrix4x4f eyeProjection;
    eyeProjection.SetPerspective(90.0f, 1.0f, 0.5f, 200.0f);
    struct Row
    {
        const char* what;
        bool mono;
        float scale;
        bool eyeProjectionKept;
    };
    const Row rows[] = {
        {"stereo", false, 200.0f * 0.99f * 0.57735026f, true},
        {"the device draws the sky mono", true, 2000.0f, false},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.what);
        xr.skyboxMono = row.mono;
        // Set again for each row, since in stereo the sky draws with the projection the device
        // already holds, while the mono row has to replace it.
        m_Device->SetProjectionMatrix(eyeProjection);
        Device().draws.clear();
        DrawSkybox(&material, *m_Camera);
        ASSERT_EQ(Device().draws.size(), 6u);
        EXPECT_FLOAT_EQ(Device().draws[0].world.Get(1, 1), row.scale);
        EXPECT_EQ(SameMatrix(Device().draws[0].projection, eyeProjection), row.eyeProjectionKept);
        // The cube's farthest corner from the camera: inside the far plane only in stereo.
        const float cornerDistance = row.scale * 1.7320508f;
        EXPECT_EQ(cornerDistance < 200.0f, !row.mono);
    }
    xr.Uninstall();
}

TEST_F(SkyboxDrawTest, WithoutASunTheSkyLightComesDownMinusZBlackWithNoLightsAndNoAmbient)
{
    Material& material = MakeMaterial(&LoadShader(kShaderFixtureSkybox));
    BuiltinShaderParamValues& builtins = m_Device->GetBuiltinParamValues();
    int32_t shIndex = -1;
    ASSERT_TRUE(FindBuiltinVectorParam("quelt_SHAr", &shIndex));
    int32_t lightIndex = -1;
    ASSERT_TRUE(FindBuiltinVectorParam("quelt_LightColor0", &lightIndex));
    // Non-zero values go in first, so the zeros found after the draw must have been written by it
    // and are not merely defaults.
    builtins.GetWritableVectorParam(shIndex) = Vector4f(1, 2, 3, 4);
    builtins.GetWritableVectorParam(lightIndex) = Vector4f(5, 6, 7, 8);
    DrawSkybox(&material, *m_Camera);
    // w = 0 marks a direction and not a position.
    EXPECT_EQ(BuiltinVector("_WorldSpaceLightPos0"), Vector4f(0.0f, 0.0f, -1.0f, 0.0f));
    EXPECT_EQ(BuiltinVector("_LightColor0"), Vector4f(0.0f, 0.0f, 0.0f, 0.0f));
    EXPECT_EQ(BuiltinVector("quelt_SHAr"), Vector4f(0.0f, 0.0f, 0.0f, 0.0f));
    EXPECT_EQ(BuiltinVector("quelt_LightColor0"), Vector4f(0.0f, 0.0f, 0.0f, 0.0f)) << "an empty light list";
}

TEST_F(SkyboxDrawTest, ReleasedMeshesAreMadeAgainByTheNextDraw)
{
    Material& sphere = MakeMaterial(&LoadShader(kShaderFixtureSkybox));
    Material& cube = MakeMaterial(&LoadShader(kShaderFixtureSkyboxSixSided));
    // Counted after both materials exist, so the difference measured below is the sky's buffers
    // alone.
    const int before = m_Device->GetLiveBufferCount();
    DrawSkybox(&sphere, *m_Camera);
    DrawSkybox(&cube, *m_Camera);
    DrawSkybox(&cube, *m_Camera);
    EXPECT_EQ(m_Device->GetLiveBufferCount(), before + 2) << "one buffer per mesh, shared by every draw";
    ReleaseSkyboxBuffers();
    EXPECT_EQ(m_Device->GetLiveBufferCount(), before);
    EXPECT_EQ(GetSkySphereVertexCount(), 0);
    Device().draws.clear();
    DrawSkybox(&sphere, *m_Camera);
    DrawSkybox(&cube, *m_Camera);
    EXPECT_EQ(m_Device->GetLiveBufferCount(), before + 2);
    // One sphere draw and six cube faces; index 6 is the last face.
    ASSERT_EQ(Device().draws.size(), 7u);
    EXPECT_EQ(Device().draws[0].vertexCount, kSkySphereExpectedVertexCount);
    EXPECT_EQ(Device().draws[6].bufferBytes, 864u);
}

TEST_F(SkyboxDrawTest, TheSkyIsLitAlongTheSunsBackwardAxisWithItsFinalColour)
{
    RegisterRuntimeInitializeAndCleanup::ExecuteInitializations();
    Material& material = MakeMaterial(&LoadShader(kShaderFixtureSkybox));
    auto* settings = static_cast<RenderSettings*>(CreateObjectOfType(RenderSettings::GetClassTypeRecord()));
    auto* gameObject = static_cast<GameObject*>(CreateObjectOfType(GameObject::GetClassTypeRecord()));
    auto* transform = static_cast<Transform*>(CreateObjectOfType(Transform::GetClassTypeRecord()));
    auto* sun = static_cast<Light*>(CreateObjectOfType(Light::GetClassTypeRecord()));
    ASSERT_TRUE(settings != nullptr && gameObject != nullptr && transform != nullptr && sun != nullptr);
    settings->Reset();
    gameObject->Reset();
    transform->Reset();
    // The light takes its direction from the transform on the same object, so both components are
    // attached before the sun is used.
    gameObject->InsertComponentFirst(*transform);
    sun->Reset();
    gameObject->AppendComponent(*sun);
    sun->SetType(kLightDirectional);
    sun->SetColor(ColorRGBAf(1.0f, 0.5f, 0.25f, 1.0f));
    // Doubles the red of 1.0, so a final colour that left out the intensity would fail the check
    // for more than 1 below.
    sun->SetIntensity(2.0f);
    // Turned a quarter about +Y: its forward axis is +X, so the sky's light comes from -X.
    transform->SetRotation(AxisAngleToQuaternion(Vector3f(0.0f, 1.0f, 0.0f), 3.14159265f * 0.5f));
    settings->SetSun(sun);
    FillGlobalManagerTableTypes();
    // Kept so that the table can be given back its former entry at the end of the test.
    GameManager* previous = GetGlobalManagerByIndex(kGlobalManagerRenderSettings);
    ASSERT_TRUE(SetGlobalManagerByIndex(kGlobalManagerRenderSettings, settings));

    DrawSkybox(&material, *m_Camera);
    const Vector4f direction = BuiltinVector("_WorldSpaceLightPos0");
    EXPECT_NEAR(direction.x, -1.0f, 1e-5f);
    EXPECT_NEAR(direction.y, 0.0f, 1e-5f);
    EXPECT_NEAR(direction.z, 0.0f, 1e-5f);
    EXPECT_EQ(direction.w, 0.0f);
    // Read from the light itself, so the test compares the shader's value with the light's own
    // result and doesn't repeat the colour conversion.
    const ColorRGBAf final = sun->GetLightData().finalColor;
    EXPECT_GT(final.r, 1.0f) << "the colour times the intensity";
    EXPECT_EQ(BuiltinVector("_LightColor0"), Vector4f(final.r, final.g, final.b, final.a));

    // The table lets go of these settings before they are destroyed, so it doesn't keep a pointer
    // to a dead object.
    SetGlobalManagerByIndex(kGlobalManagerRenderSettings, previous);
    DestroyObjectInstance(sun);
    DestroyObjectInstance(transform);
    DestroyObjectInstance(gameObject);
    DestroyObjectInstance(settings);
}
