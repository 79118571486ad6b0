// What the Meta pass sets for each draw, seen by the recording device at the draw: the vertex and
// fragment control vectors by flags and mode, the lightmap scale-offset of the record, the solid
// and the wireframe draw of every material, the emission filter by the material's GI flags, the
// default material standing in for a material without a Meta pass, and the records that draw
// nothing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Core/Logging/Tests/ConsoleCapture.h"
#include "Runtime/GI/Enlighten/Meta/GIMetaPass.h"
#include "Runtime/GfxDevice/ShaderState/BuiltinShaderParamValues.h"
#include "Runtime/GfxDevice/ShaderState/GlobalShaderState.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Rendering/Lighting/PerObject/PerObjectLightingBuiltins.h"
#include "Runtime/Rendering/Materials/DefaultMaterials.h"
#include "Runtime/Rendering/Materials/Tests/MaterialTestSupport.h"
#include "Runtime/Rendering/Meshes/Mesh.h"
#include "Runtime/Rendering/Renderers/MeshRenderer.h"
#include "Runtime/Rendering/Shaders/ShaderPropertyNames.h"
#include "Runtime/Rendering/Textures/RenderTextures/RenderSurfaceRegistry.h"
#include "Runtime/Rendering/Textures/RenderTextures/Tests/RenderTextureTestFixture.h"
#include "Runtime/Rendering/Textures/RenderTextures/TempRenderTexturePool.h"

namespace
{
/// One draw as the device saw it.
struct MetaDraw
{
    Vector4f vertexControl;
    Vector4f fragmentControl;
    Vector4f lightmapST;
    Vector4f dynamicLightmapST;
    bool wireframe;
    // 1 for the mesh alone, 2 when additional vertex streams are drawn beside it.
    int32_t streamCount;
};

Vector4f GlobalVector(const char* name)
{
    const ShaderParameterSheet& sheet = GetGlobalShaderState().GetGlobalSheet();
    const int32_t index = sheet.Find(kShaderParamVector, PropertyNameToId(name));
    // A vector that was never set answers with -1 in each component, which no expected value here
    // uses, so it cannot be mistaken for a control vector of zeros.
    return index >= 0 ? sheet.GetVectorAt(index) : Vector4f(-1.0f, -1.0f, -1.0f, -1.0f);
}

// Takes its samples inside the draw call because the pass zeroes both control vectors before it
// returns; a test that looked after the render would find only zeros.
class MetaRecordingDevice : public TargetKeepingGfxDevice
{
public:
    void DrawBuffers(GfxBuffer* indexBuffer, const VertexStreamSource* vertexStreams, int32_t streamCount,
        const DrawBuffersRange* ranges, int32_t rangeCount, VertexDeclaration* declaration, uint32_t channelMask) override
    {
        BuiltinShaderParamValues& builtins = GetBuiltinParamValues();
        draws.push_back({GlobalVector("quelt_MetaVertexControl"), GlobalVector("quelt_MetaFragmentControl"),
            builtins.GetWritableVectorParam(kBuiltinVecLightmapST),
            builtins.GetWritableVectorParam(kBuiltinVecDynamicLightmapST), GetWireframe(), streamCount});
        // The draw is passed on after the sample is taken, so the base device still handles it as
        // usual.
        TargetKeepingGfxDevice::DrawBuffers(indexBuffer, vertexStreams, streamCount, ranges, rangeCount, declaration,
            channelMask);
    }
    std::vector<MetaDraw> draws;
};

// Provides one shader with a Meta pass, one without, and a quad that all renderers share. Render
// runs the public entry points and returns the draws that the recording device saw.
class GIMetaPassDrawTest : public MaterialTestBase
{
protected:
    std::unique_ptr<TracingGfxDevice> MakeDevice() override
    {
        auto device = std::make_unique<MetaRecordingDevice>();
        // Ownership goes to the caller with the return, so this plain pointer is only for looking
        // at the draws while the device lives.
        m_Recorder = device.get();
        return device;
    }
    void SetUp() override
    {
        // The base set-up comes first and its tear-down last; the surface registry and then the
        // texture pool are made in between and destroyed in the opposite order.
        MaterialTestBase::SetUp();
        CreateRenderSurfaceRegistry();
        CreateTempRenderTexturePool();
        SetRenderTargetScreenSizeOverride(64, 64);
        m_Meta = &LoadShader(kShaderFixtureMeta);
        m_Plain = &LoadShader(kShaderFixtureColor);
        m_Quad = static_cast<Mesh*>(CreateObjectOfType(Mesh::GetClassTypeRecord()));
        const Vector3f corners[4] = {
            Vector3f(0.0f, 0.0f, 0.0f), Vector3f(1.0f, 0.0f, 0.0f), Vector3f(0.0f, 1.0f, 0.0f), Vector3f(1.0f, 1.0f, 0.0f)};
        m_Quad->SetVertices(corners, 4);
        // Two triangles, 0-1-2 and 2-1-3, share the diagonal from corner 1 to corner 2 and cover
        // the unit square.
        const uint16_t indices[6] = {0, 1, 2, 2, 1, 3};
        m_Quad->SetIndices16(indices, 6, 0, 0, true);
    }
    void TearDown() override
    {
        // The default-material look-up may have made the cached "Standard" material.
        DestroyObjectInstance(GetStandardMaterial());
        // Follows the destruction, so the cache does not carry a destroyed material into the next
        // test.
        ForgetDefaultMaterials();
        for (Object* renderer : m_Renderers)
            DestroyObjectInstance(renderer);
        DestroyObjectInstance(m_Quad);
        // The pooled textures go while both the pool and the surface registry still exist.
        GetTempRenderTexturePool()->DestroyAll();
        ClearRenderTargetScreenSizeOverride();
        DestroyTempRenderTexturePool();
        DestroyRenderSurfaceRegistry();
        MaterialTestBase::TearDown();
    }

    /// A renderer of the quad drawing `materials`, with its record.
    GIRendererRecord MakeRenderer(std::initializer_list<Material*> materials, const Vector4f& lightmapST)
    {
        auto* renderer = static_cast<MeshRenderer*>(CreateObjectOfType(MeshRenderer::GetClassTypeRecord()));
        // Listed so that TearDown destroys it. The newest renderer is at the back, which the tests
        // use to reach the one they just made.
        m_Renderers.push_back(renderer);
        renderer->Reset();
        renderer->SetMaterialCount(int32_t(materials.size()));
        int32_t index = 0;
        // A null entry becomes ID 0, the empty slot that the pass fills with the default material.
        for (Material* material : materials)
            renderer->SetMaterial(material != nullptr ? material->GetInstanceID() : 0, index++);
        renderer->SetCachedMeshID(m_Quad->GetInstanceID());
        GIRendererRecord record;
        record.instanceID = renderer->GetInstanceID();
        record.lightmapScaleOffset = lightmapST;
        return record;
    }
    // The flags are the material's raw GI bits: 1 realtime emissive, 2 baked emissive, 4 emission
    // is black.
    Material& MetaMaterial(uint32_t lightmapFlags)
    {
        Material& material = MakeMaterial(m_Meta);
        material.SetLightmapFlags(lightmapFlags);
        return material;
    }

    // Renders 8 x 8 without post-processing, so nothing but the Meta pass itself issues draws, and
    // returns a copy that a later call does not change.
    std::vector<MetaDraw> Render(int32_t mode, uint32_t flags, std::initializer_list<GIRendererRecord> list)
    {
        dynamic_array<GIRendererRecord> records(kMemTempAlloc);
        for (const GIRendererRecord& record : list)
            records.push_back(record);
        // The device gathers draws over its whole life; clearing here makes the counts those of
        // this one call.
        m_Recorder->draws.clear();
        // 8 x 8 texels of 8 bytes make 512 bytes, enough for half floats; 8-bit albedo fills only
        // the first 256.
        std::vector<uint8_t> buffer(8 * 8 * 8);
        EXPECT_TRUE(mode == kGIMetaModeAlbedo
                        ? RenderGIAlbedo(8, 8, records, buffer.data(), 0, 0, flags, false, nullptr)
                        : RenderGIEmission(8, 8, records, buffer.data(), 0, 0, flags, false, nullptr));
        return m_Recorder->draws;
    }

    MetaRecordingDevice* m_Recorder = nullptr;
    Shader* m_Meta = nullptr;
    Shader* m_Plain = nullptr;
    Mesh* m_Quad = nullptr;
    std::vector<Object*> m_Renderers;
};
} // namespace

// The fragment control depends on mode and flags together, so the last row asks for emission in
// albedo mode and expects both components to be 1.
TEST_F(GIMetaPassDrawTest, EachMaterialIsDrawnSolidThenWireWithTheControlsOfItsFlags)
{
    struct Row
    {
        const char* name;
        int32_t mode;
        uint32_t flags;
        Vector4f vertexControl;
        Vector4f fragmentControl;
    };
    const Row rows[] = {
        {"albedo with realtime UVs", kGIMetaModeAlbedo, kGIMetaAlbedo, {0, 1, 0, 0}, {1, 0, 0, 0}},
        {"albedo with static UVs", kGIMetaModeAlbedo, kGIMetaAlbedo | kGIMetaStaticLightmapUVs, {1, 0, 0, 0}, {1, 0, 0, 0}},
        {"realtime emission", kGIMetaModeEmission, kGIMetaRealtimeEmission, {0, 1, 0, 0}, {0, 1, 0, 0}},
        {"albedo asked with emission flags", kGIMetaModeAlbedo, kGIMetaRealtimeEmission, {0, 1, 0, 0}, {1, 1, 0, 0}},
    };
    // Four different values reveal swapped components, and as powers of two they are exact in a
    // float, so comparing for equality is sound.
    const GIRendererRecord record = MakeRenderer({&MetaMaterial(1)}, Vector4f(0.5f, 0.25f, 0.125f, 0.0625f));
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        const std::vector<MetaDraw> draws = Render(row.mode, row.flags, {record});
        // One record with one material gives one draw in each of the two passes. The assertion
        // stops the test here because the next lines index both draws.
        ASSERT_EQ(draws.size(), 2u);
        EXPECT_FALSE(draws[0].wireframe);
        EXPECT_TRUE(draws[1].wireframe);
        for (const MetaDraw& draw : draws)
        {
            EXPECT_EQ(draw.vertexControl, row.vertexControl);
            EXPECT_EQ(draw.fragmentControl, row.fragmentControl);
            EXPECT_EQ(draw.lightmapST, Vector4f(0.5f, 0.25f, 0.125f, 0.0625f));
            EXPECT_EQ(draw.dynamicLightmapST, Vector4f(0.5f, 0.25f, 0.125f, 0.0625f));
        }
    }
}

TEST_F(GIMetaPassDrawTest, ARenderersAdditionalStreamsAreDrawnBesideItsMesh)
{
    // The lightmap coordinates the Meta pass reads live in the additional streams, not the quad.
    auto* streams = static_cast<Mesh*>(CreateObjectOfType(Mesh::GetClassTypeRecord()));
    const Vector2f uvs[4] = {Vector2f(0.0f, 0.0f), Vector2f(1.0f, 0.0f), Vector2f(0.0f, 1.0f), Vector2f(1.0f, 1.0f)};
    const Vector3f corners[4] = {
        Vector3f(0.0f, 0.0f, 0.0f), Vector3f(1.0f, 0.0f, 0.0f), Vector3f(0.0f, 1.0f, 0.0f), Vector3f(1.0f, 1.0f, 0.0f)};
    streams->SetVertices(corners, 4);
    // Channels 1 and 2 are both filled, so the streams carry lightmap coordinates for the static
    // as well as the realtime set.
    streams->SetUVs(1, uvs, 4);
    streams->SetUVs(2, uvs, 4);
    const GIRendererRecord plain = MakeRenderer({&MetaMaterial(1)}, Vector4f(1.0f, 1.0f, 0.0f, 0.0f));
    const GIRendererRecord streamed = MakeRenderer({&MetaMaterial(1)}, Vector4f(1.0f, 1.0f, 0.0f, 0.0f));
    // The back of the list is the renderer of the second record; the first one keeps drawing the
    // bare quad.
    static_cast<MeshRenderer*>(m_Renderers.back())->SetAdditionalVertexStreams(streams);

    const std::vector<MetaDraw> draws = Render(kGIMetaModeAlbedo, kGIMetaAlbedo, {plain, streamed});
    // The solid draws of both records, then their wireframe draws.
    ASSERT_EQ(draws.size(), 4u);
    // Each pass goes through the records in order, so the draws run plain, streamed, plain,
    // streamed and the stream counts 1, 2, 1, 2.
    for (size_t i = 0; i < draws.size(); ++i)
        EXPECT_EQ(draws[i].streamCount, i % 2 == 0 ? 1 : 2) << "draw " << i;
    // The renderer lives until TearDown, so it must let go of the streams before they are
    // destroyed.
    static_cast<MeshRenderer*>(m_Renderers.back())->SetAdditionalVertexStreams(nullptr);
    DestroyObjectInstance(streams);
}

TEST_F(GIMetaPassDrawTest, EmissionDrawsOnlyMaterialsWhoseEmissionIsRealtimeAndNotBlack)
{
    struct Row
    {
        const char* name;
        uint32_t lightmapFlags;
        uint32_t metaFlags;
        size_t draws;
    };
    // Flags 5 are realtime plus black and 6 are baked plus black. A material that passes the
    // filter gives 2 draws, one solid and one wireframe; any other gives 0.
    const Row rows[] = {
        {"realtime", 1, kGIMetaRealtimeEmission, 2},
        {"realtime but black", 5, kGIMetaRealtimeEmission, 0},
        {"baked only, realtime asked", 2, kGIMetaRealtimeEmission, 0},
        {"baked, baked asked", 2, kGIMetaBakedEmission, 2},
        {"baked but black", 6, kGIMetaBakedEmission, 0},
        {"no emission", 0, kGIMetaRealtimeEmission | kGIMetaBakedEmission, 0},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        const GIRendererRecord record = MakeRenderer({&MetaMaterial(row.lightmapFlags)}, Vector4f(1, 1, 0, 0));
        EXPECT_EQ(Render(kGIMetaModeEmission, row.metaFlags, {record}).size(), row.draws);
        // Albedo mode does not consult the emission flags, so even the rows that expect no
        // emission draws give 2 here.
        EXPECT_EQ(Render(kGIMetaModeAlbedo, kGIMetaAlbedo, {record}).size(), 2u) << "albedo draws every material";
    }
}

TEST_F(GIMetaPassDrawTest, RecordsThatDrawNothingAreSkippedAndTheRestDrawn)
{
    const GIRendererRecord drawn = MakeRenderer({&MetaMaterial(0)}, Vector4f(1, 1, 0, 0));
    // This renderer exists and has a mesh, but its list of materials is empty.
    const GIRendererRecord noMaterials = MakeRenderer({}, Vector4f(1, 1, 0, 0));
    GIRendererRecord gone = MakeRenderer({&MetaMaterial(0)}, Vector4f(1, 1, 0, 0));
    DestroyObjectInstance(m_Renderers.back());
    // Taken off the list so that TearDown does not destroy it a second time; the record keeps an
    // ID that no longer resolves.
    m_Renderers.pop_back();
    GIRendererRecord notARenderer;
    // A live object that is neither a renderer nor a terrain, so both look-ups have to turn it
    // down.
    notARenderer.instanceID = m_Quad->GetInstanceID();
    // The drawable record stands last: its 2 draws show that the three before it were skipped
    // without ending the loop.
    EXPECT_EQ(Render(kGIMetaModeAlbedo, kGIMetaAlbedo, {noMaterials, gone, notARenderer, drawn}).size(), 2u);

    // A material without a Meta pass, and a missing one, fall back to the default material; without
    // a default with a Meta pass they are reported and left out, and the renderer's other material
    // is still drawn.
    ConsoleCapture console;
    const GIRendererRecord mixed = MakeRenderer({&MakeMaterial(m_Plain), nullptr, &MetaMaterial(0)}, Vector4f(1, 1, 0, 0));
    // Only the third material is drawn, solid and wireframe; the other two find no default with a
    // Meta pass.
    EXPECT_EQ(Render(kGIMetaModeAlbedo, kGIMetaAlbedo, {mixed}).size(), 2u);
    const std::string text = console.Text();
    const std::string message = "does not have Meta pass, and could not find default material.";
    size_t count = 0;
    // Searching again from one past the last hit counts each occurrence once.
    for (size_t at = text.find(message); at != std::string::npos; at = text.find(message, at + 1))
        ++count;
    // The search for a default runs once per pass, but the message comes for each material: 2
    // materials x 2 passes = 4.
    EXPECT_EQ(count, 4u) << "each of the two, in the solid and the wireframe pass: " << text;
}

TEST_F(GIMetaPassDrawTest, TheDefaultMaterialsMetaPassStandsInForAMaterialWithoutOne)
{
    // The built-in material is made on the error shader when "Standard" does not resolve: here the
    // fixture's Meta shader, so the default has a Meta pass.
    InstallFixtureErrorShader(kShaderFixtureMeta);
    ConsoleCapture console;
    // Covers both ways into the fallback, an empty slot and a material whose shader lacks the
    // pass.
    const GIRendererRecord record = MakeRenderer({nullptr, &MakeMaterial(m_Plain)}, Vector4f(1, 1, 0, 0));
    // Each of the two materials is replaced and drawn in both passes, 2 x 2 = 4, and the console
    // check after it confirms that neither was reported.
    EXPECT_EQ(Render(kGIMetaModeAlbedo, kGIMetaAlbedo, {record}).size(), 4u) << "both drawn, solid and wire";
    EXPECT_EQ(console.Text().find("does not have Meta pass"), std::string::npos) << console.Text();
}
