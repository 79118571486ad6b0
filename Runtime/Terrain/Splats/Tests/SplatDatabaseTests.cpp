/*
 * Checks the splat database against a recording device and captured logs: alphamap creation,
 * weight access, base map blending, loading of stored bytes and the hand-over between threads. The
 * fixture makes terrain assets with small maps, and its helpers turn colours into layer textures
 * and base maps back into bytes. Tests set layers or weights, rebuild the base maps where the
 * setter only marks them dirty, and then compare exact bytes. The load tests follow the real
 * order: a read or PrepareLoadedState first, ApplyLoadedState second. The active colour space hook
 * is global, so it is put back after each test.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <thread>
#include <vector>

#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Math/ColorUtilities.h"
#include "Runtime/Rendering/Textures/TexelAccess.h"
#include "Runtime/Rendering/Textures/Tests/TextureTestFixtures.h"
#include "Runtime/Serialization/Binary/BinaryStreamReadTransfer.h"
#include "Runtime/Serialization/Tests/TransferTestSupport.h"
#include "Runtime/Terrain/Splats/SplatDatabase.h"
#include "Runtime/Terrain/Splats/SplatDatabaseTransfer.h"
#include "Runtime/Terrain/TerrainData/TerrainData.h"

namespace
{
// Stands in for the active colour space hook; 1 is the value the linear cases also store on their
// textures, against 0 for gamma.
int LinearColorSpace()
{
    return 1;
}

class SplatDatabaseTest : public TextureTestBase
{
protected:
    void TearDown() override
    {
        // The alphamaps are assets of their own: the test destroys the ones the database made.
        for (TerrainData* data : m_Terrains)
        {
            // Runs before the base TearDown, while the databases can still be asked for their
            // alphamap lists.
            for (const Texture2DReference& alphamap : data->GetSplatDatabase().GetAlphaTextures())
                DestroyObjectByInstanceID(alphamap.m_InstanceID);
        }
        m_Terrains.clear();
        SetActiveColorSpaceHook(m_PreviousColorSpace);
        TextureTestBase::TearDown();
    }

    /// An asset whose alphamaps are 16 texels square and whose base map is 32.
    SplatDatabase& MakeDatabase()
    {
        // The asset goes into two lists: m_Objects for the base fixture and m_Terrains so that
        // TearDown can find its alphamaps. Both resolution setters rebuild the base maps, so a
        // database comes back with maps already built.
        auto* data = static_cast<TerrainData*>(CreateObjectOfType(TerrainData::GetClassTypeRecord()));
        m_Objects.push_back(data);
        m_Terrains.push_back(data);
        data->GetHeightmap().SetResolution(0);
        SplatDatabase& database = data->GetSplatDatabase();
        database.SetAlphamapResolution(16);
        database.SetBaseMapResolution(32);
        return database;
    }
    /// A readable 4 x 4 texture of one colour in RGBA32.
    Texture2D* MakeLayerTexture(ByteColorRGBA color, int32_t colorSpace)
    {
        Texture2D* texture = MakeTexture2D();
        texture->Reset();
        EXPECT_TRUE(texture->Resize(4, 4, 4, true));
        // Sixteen pixels fill the 4 x 4 top level. The mips are regenerated afterwards so that
        // smaller levels hold the same colour, whichever level the blend samples.
        std::vector<ByteColorRGBA> pixels(16, color);
        texture->SetPixels32(0, pixels.data(), int64_t(pixels.size()));
        texture->RegenerateMips();
        texture->StoreColorSpace(colorSpace);
        return texture;
    }
    // A null texture gives instance ID 0, which the database reports as a missing splat texture
    // when it blends.
    static SplatPrototype Layer(const Texture2D* texture)
    {
        SplatPrototype layer;
        layer.texture.m_InstanceID = texture != nullptr ? texture->GetInstanceID() : 0;
        return layer;
    }
    // Reads mip level 0 only, row after row.
    static std::vector<ByteColorRGBA> Pixels(const Texture2D& texture)
    {
        std::vector<ByteColorRGBA> pixels(size_t(texture.GetWidth()) * size_t(texture.GetHeight()));
        EXPECT_TRUE(texture.GetPixels32(0, pixels.data(), int64_t(pixels.size())));
        return pixels;
    }
    /// Every texel of the database's base map (its first, as they are all alike here).
    static ByteColorRGBA BaseTexel(SplatDatabase& database)
    {
        // GetBasemap does not rebuild a map that is merely dirty, so a test that changed weights
        // or material flags has to recalculate before it calls this.
        Texture2D* basemap = database.GetBasemap();
        EXPECT_NE(basemap, nullptr);
        if (basemap == nullptr)
            return {};
        const std::vector<ByteColorRGBA> pixels = Pixels(*basemap);
        for (const ByteColorRGBA& pixel : pixels)
            EXPECT_EQ(std::memcmp(&pixel, &pixels[0], 4), 0);
        return pixels[0];
    }
    // The same assets as in m_Objects, kept with their type for access to the splat database.
    std::vector<TerrainData*> m_Terrains;
    // Keeps its null initialiser throughout, so TearDown restores the state without a hook.
    ActiveColorSpaceHook m_PreviousColorSpace = nullptr;
};

// Counts one severity only, so that warnings in the same capture do not disturb a check on errors.
int32_t CountOfType(const LogCapture& log, LogType type)
{
    int32_t count = 0;
    for (const CapturedLogEntry& entry : log.Entries())
        count += entry.type == type ? 1 : 0;
    return count;
}

// Compares channel by channel with non-fatal checks, so that one failure shows which of the four
// bytes differ.
void ExpectBytes(const ByteColorRGBA& actual, uint8_t r, uint8_t g, uint8_t b, uint8_t a)
{
    EXPECT_EQ(actual.r, r);
    EXPECT_EQ(actual.g, g);
    EXPECT_EQ(actual.b, b);
    EXPECT_EQ(actual.a, a);
}
} // namespace

TEST_F(SplatDatabaseTest, WithoutLayersTheBaseMapIsOpaqueWhiteAndTheMetallicMapTransparentBlack)
{
    SplatDatabase& database = MakeDatabase();
    database.RecalculateBasemap(false);
    Texture2D* basemap = database.GetBasemap();
    Texture2D* metallic = database.GetMetallicBasemap();
    ASSERT_NE(basemap, nullptr);
    ASSERT_NE(metallic, nullptr);
    EXPECT_EQ(basemap->GetWidth(), 32);
    EXPECT_EQ(basemap->GetTextureFormat(), 4);
    EXPECT_TRUE(basemap->HasMipMap());
    EXPECT_EQ(basemap->GetHideFlags(), 61u);
    EXPECT_EQ(basemap->GetSettings().m_WrapU, 1);
    EXPECT_EQ(basemap->GetSettings().m_FilterMode, 1);
    EXPECT_EQ(metallic->GetWidth(), 8) << "a quarter of the base map, within the alphamap side";
    for (const ByteColorRGBA& pixel : Pixels(*basemap))
        ExpectBytes(pixel, 255, 255, 255, 255);
    for (const ByteColorRGBA& pixel : Pixels(*metallic))
        ExpectBytes(pixel, 0, 0, 0, 0);
    // Building the maps also clears the dirty flag.
    EXPECT_FALSE(database.IsBasemapDirty());
}

TEST_F(SplatDatabaseTest, LayersGetOneAlphamapPerFourNamedByIndexAndSurplusOnesAreDestroyed)
{
    SplatDatabase& database = MakeDatabase();
    const std::vector<SplatPrototype> layers(6, Layer(nullptr));
    LogCapture log;
    // Five layers need ceil(5 / 4) = 2 alphamaps. The sixth entry of the vector is not passed.
    database.SetSplatPrototypes(layers.data(), 5);
    ASSERT_EQ(database.GetAlphaTextures().size(), 2u);
    const char* names[] = {"SplatAlpha 0", "SplatAlpha 1"};
    for (int32_t i = 0; i < 2; ++i)
    {
        Texture2D* alphamap = database.GetAlphaTexture(i);
        ASSERT_NE(alphamap, nullptr);
        EXPECT_STREQ(alphamap->GetName(), names[i]);
        EXPECT_EQ(alphamap->GetTextureFormat(), 5);
        EXPECT_EQ(alphamap->GetWidth(), 16);
        EXPECT_EQ(alphamap->GetSettings().m_WrapU, 1);
        // Alphamap 0 starts with layer 0, its red channel, at full weight and the further one
        // starts empty, so the weights of a texel add up to one from the start.
        for (const ByteColorRGBA& pixel : Pixels(*alphamap))
            ExpectBytes(pixel, i == 0 ? 255 : 0, 0, 0, 0);
    }
    EXPECT_EQ(database.GetAlphaTexture(2), nullptr);
    EXPECT_EQ(database.GetAlphaTexture(-1), nullptr);

    // The ID is taken before the list shrinks. Looking it up afterwards shows that the surplus
    // alphamap was destroyed and not just dropped from the list.
    const int32_t second = database.GetAlphaTextures()[1].m_InstanceID;
    database.SetSplatPrototypes(layers.data(), 4);
    EXPECT_EQ(database.GetAlphaTextures().size(), 1u);
    EXPECT_EQ(FindRegisteredObject(second), nullptr);
    EXPECT_EQ(database.GetSplatPrototypes().size(), 4u);
}

TEST_F(SplatDatabaseTest, WeightsReadBackAsWrittenAndChannelsPastTheLayersStayZero)
{
    SplatDatabase& database = MakeDatabase();
    const std::vector<SplatPrototype> layers(6, Layer(nullptr));
    database.SetSplatPrototypes(layers.data(), layers.size());
    database.SetAlphamapResolution(16);

    // Reset by the resolution: layer 0 everywhere.
    std::vector<float> weights(16 * 16 * 6);
    // Six layers over 256 texels make 1536 floats, with the layers of one texel side by side:
    // layer k of texel t is at t * 6 + k.
    database.GetAlphamaps(0, 0, 16, 16, weights.data(), weights.size());
    for (size_t t = 0; t < 16 * 16; ++t)
        for (size_t k = 0; k < 6; ++k)
            ASSERT_EQ(weights[t * 6 + k], k == 0 ? 1.0f : 0.0f) << t << " " << k;

    // A 2 x 3 rectangle with every layer at full weight.
    const std::vector<float> full(2 * 3 * 6, 1.0f);
    // The weights of a texel add up to 6 here, and reading them back unchanged shows that nothing
    // normalises them. The rectangle starts off the origin and is not square, so a swap of x and y
    // or of width and height would show.
    database.SetAlphamaps(1, 2, 2, 3, full.data(), full.size());
    EXPECT_TRUE(database.IsBasemapDirty());
    std::vector<float> read(full.size());
    database.GetAlphamaps(1, 2, 2, 3, read.data(), read.size());
    EXPECT_EQ(read, full);
    // Alphamap 1 carries layers 4 and 5 in red and green. Blue and alpha would belong to layers 6
    // and 7, which do not exist, so the write must leave them at 0.
    for (const ByteColorRGBA& pixel : Pixels(*database.GetAlphaTexture(1)))
    {
        EXPECT_EQ(pixel.b, 0);
        EXPECT_EQ(pixel.a, 0);
    }

    // An output too short for the rectangle is refused.
    LogCapture log;
    // The rectangle needs 1536 floats and the buffer holds 36.
    database.GetAlphamaps(0, 0, 16, 16, read.data(), read.size());
    EXPECT_EQ(CountOfType(log, kLogTypeError), 1);
}

// Red 255 at weight 128 and red 0 at weight 127: integer blending scales each byte by w / 256,
// linear blending (sRGB layers in a linear project) sums squares.
TEST_F(SplatDatabaseTest, TheBlendExampleGivesRed127IntegerAnd180Linear)
{
    struct BlendCase
    {
        bool linear;
        uint8_t red;
    };
    // Integer: 255 * 128 >> 8 = 127. Linear: about half of 255 squared is some 32500, whose root
    // is about 180. The black layer adds nothing in either case.
    for (const BlendCase& blend : {BlendCase{false, 127}, BlendCase{true, 180}})
    {
        SCOPED_TRACE(blend.linear ? "linear" : "integer");
        // Set before the database is made, because its setters already build base maps in the
        // active colour space.
        SetActiveColorSpaceHook(blend.linear ? &LinearColorSpace : nullptr);
        SplatDatabase& database = MakeDatabase();
        const int32_t colorSpace = blend.linear ? 1 : 0;
        const SplatPrototype layers[2] = {Layer(MakeLayerTexture({255, 0, 0, 255}, colorSpace)),
            Layer(MakeLayerTexture({0, 0, 0, 255}, colorSpace))};
        database.SetSplatPrototypes(layers, 2);
        std::vector<float> weights(16 * 16 * 2);
        for (size_t t = 0; t < 16 * 16; ++t)
        {
            // Fractions of 255 that convert to exactly 128 and 127, which the byte read below
            // confirms before the blend is judged.
            weights[t * 2] = 128.0f / 255.0f;
            weights[t * 2 + 1] = 127.0f / 255.0f;
        }
        database.SetAlphamaps(0, 0, 16, 16, weights.data(), weights.size());
        dynamic_array<uint8_t> bytes(kMemTempAlloc);
        database.GetAlphamapsAsBytes(bytes, false);
        ASSERT_EQ(bytes.size(), 16u * 16u * 2u);
        EXPECT_EQ(bytes[0], 128);
        EXPECT_EQ(bytes[1], 127);
        // SetAlphamaps only marks the base map dirty, so without this call the map would still
        // show layer 0 at full weight.
        database.RecalculateBasemapIfDirty();
        EXPECT_EQ(BaseTexel(database).r, blend.red);
        EXPECT_EQ(database.GetBasemap()->GetStoredColorSpace(), colorSpace);
    }
}

TEST_F(SplatDatabaseTest, AMissingLayerTextureBlendsWhiteWithAnError)
{
    SplatDatabase& database = MakeDatabase();
    const SplatPrototype missing = Layer(nullptr);
    LogCapture log;
    // The new alphamap gives the only layer weight 255 everywhere, so the white that replaces the
    // texture is all the map shows.
    database.SetSplatPrototypes(&missing, 1);
    EXPECT_TRUE(log.Contains("TerrainData is missing splat texture 0."));
    // Weight 255 of a white texel: each byte 255 * 255 >> 8.
    ExpectBytes(BaseTexel(database), 254, 254, 254, 254);
}

TEST_F(SplatDatabaseTest, TheMetallicMapBlendsEachLayersMetallicOrSpecularColour)
{
    SplatDatabase& database = MakeDatabase();
    SplatPrototype layer = Layer(MakeLayerTexture({10, 20, 30, 40}, 0));
    layer.specularMetallic = Vector4f(0.2f, 0.4f, 0.6f, 1.0f);
    // Metallic mode is on by default, so red, green and blue all take the fourth component: 1.0
    // becomes 255, and 255 * 255 >> 8 = 254. The other three components do not appear.
    database.SetSplatPrototypes(&layer, 1);
    // Layer 0 has weight 255 everywhere.
    for (const ByteColorRGBA& pixel : Pixels(*database.GetMetallicBasemap()))
        ExpectBytes(pixel, 254, 254, 254, 254);
    // Switches to the specular colour, the first three components. The setter only marks the maps
    // dirty, hence the explicit rebuild.
    database.SetMaterialRequiresMetallic(false);
    EXPECT_TRUE(database.IsBasemapDirty());
    database.RecalculateBasemapIfDirty();
    // 51, 102, 153 and 255, each times 255 >> 8.
    for (const ByteColorRGBA& pixel : Pixels(*database.GetMetallicBasemap()))
        ExpectBytes(pixel, 50, 101, 152, 254);

    // Stored values past the unit range or not numbers: NaN counts as 0, the infinities clamp.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float infinity = std::numeric_limits<float>::infinity();
    // The fourth component is NaN, yet alpha is expected at 254 in both modes below: alpha does
    // not come from that component, while red, green and blue do in metallic mode.
    layer.specularMetallic = Vector4f(nan, infinity, -infinity, nan);
    database.SetSplatPrototypes(&layer, 1);
    for (const ByteColorRGBA& pixel : Pixels(*database.GetMetallicBasemap()))
        ExpectBytes(pixel, 0, 254, 0, 254);
    database.SetMaterialRequiresMetallic(true);
    database.RecalculateBasemapIfDirty();
    for (const ByteColorRGBA& pixel : Pixels(*database.GetMetallicBasemap()))
        ExpectBytes(pixel, 0, 0, 0, 254);
}

TEST_F(SplatDatabaseTest, AFirstAlphamapOfAnotherSizeResizesTheDataWithOneWarning)
{
    SplatDatabase& database = MakeDatabase();
    const SplatPrototype layer = Layer(nullptr);
    database.SetSplatPrototypes(&layer, 1);
    // Resizes the alphamap without telling the database, which still holds 16 as its resolution.
    ASSERT_TRUE(database.GetAlphaTexture(0)->Resize(32, 32, 5, true));
    LogCapture log;
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    // The first call warns and takes over 32 as the resolution; the second then finds the sizes
    // equal and stays silent, so the count below is 1.
    database.GetAlphamapsAsBytes(bytes, false);
    database.GetAlphamapsAsBytes(bytes, false);
    EXPECT_EQ(CountOfType(log, kLogTypeWarning), 1);
    EXPECT_TRUE(log.Contains("splatdatabase alphamap 0 texture size doesn't match alphamap resolution setting: "
                             "please resave the terrain asset."));
    EXPECT_EQ(database.GetAlphamapResolution(), 32);
    // One layer gives one byte per texel at the new side: 1024 bytes in place of 256.
    EXPECT_EQ(bytes.size(), 32u * 32u);
}

TEST_F(SplatDatabaseTest, ResolutionsAreKeptWithinTheirLimits)
{
    SplatDatabase& database = MakeDatabase();
    struct ResolutionCase
    {
        int32_t asked;
        int32_t kept;
    };
    // Two values below the minimum, one inside the range that is not a power of two and must be
    // kept as it is, and one above the maximum.
    for (const ResolutionCase& entry : {ResolutionCase{0, 16}, ResolutionCase{3, 16}, ResolutionCase{100, 100},
             ResolutionCase{5000, 2048}})
    {
        database.SetBaseMapResolution(entry.asked);
        EXPECT_EQ(database.GetBaseMapResolution(), entry.kept) << entry.asked;
        database.SetAlphamapResolution(entry.asked);
        EXPECT_EQ(database.GetAlphamapResolution(), entry.kept) << entry.asked;
        // Back to the fixture's sizes, so that each case starts alike and the width checked after
        // the loop is 32 / 4 = 8.
        database.SetAlphamapResolution(16);
        database.SetBaseMapResolution(32);
    }
    EXPECT_EQ(database.GetMetallicBasemap()->GetWidth(), 8);
}

// A layer whose tiling cannot be sampled would turn an infinite repetition count into a step.
TEST_F(SplatDatabaseTest, ALayerWithoutAUsableTileSizeIsLeftOutOfTheBaseMapWithAnError)
{
    SplatDatabase& database = MakeDatabase();
    SplatPrototype layers[2] = {Layer(MakeLayerTexture({200, 100, 50, 255}, 0)),
        Layer(MakeLayerTexture({200, 100, 50, 255}, 0))};
    // One zero component is enough to make the tiling unusable; the other stays at its default.
    layers[0].tileSize = Vector2f(0.0f, 15.0f);
    LogCapture log;
    database.SetSplatPrototypes(layers, 2);
    EXPECT_EQ(CountOfType(log, kLogTypeError), 1);
    // Layer 0 holds the full weight and is skipped, while layer 1 has weight 0, so nothing is
    // added to any channel. The skipped weight is not handed to the other layer.
    ExpectBytes(BaseTexel(database), 0, 0, 0, 0);
    layers[0].tileSize = Vector2f(15.0f, 15.0f);
    database.SetSplatPrototypes(layers, 2);
    // With a valid tile size the same weights give 199, 99, 49 and 254.
    ExpectBytes(BaseTexel(database), 200 * 255 >> 8, 100 * 255 >> 8, 50 * 255 >> 8, 254);
}

// Stored data listing fewer alphamaps than its layers need gets the missing ones at load.
TEST_F(SplatDatabaseTest, AppliedStoredDataWithTooFewAlphamapsGetsThemMade)
{
    SplatDatabase& database = MakeDatabase();
    StoredBytes stored(false);
    // The bytes follow the order of SplatDatabase::Transfer, starting with the layer count; a
    // change there has to be repeated here.
    stored.I32(5);
    for (int k = 0; k < 5; ++k)
    {
        // Two empty references of 12 bytes each, then nine floats: tile size, tile offset, the
        // four specular and metallic values and smoothness. That makes 60 bytes a layer.
        stored.I32(0).Value(int64_t(0)).I32(0).Value(int64_t(0));
        for (float v : {15.0f, 15.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f})
            stored.Value(v);
    }
    // A single alphamap entry, itself an empty reference, where five layers need two. Both maps
    // therefore have to be made.
    stored.I32(1).I32(0).Value(int64_t(0));
    // Alphamap side, base map side, colour space and the two material flags, padded for the
    // closing Align.
    stored.I32(16).I32(32).I32(-1).U8(1).U8(1).Pad();
    const std::vector<uint8_t> bytes = stored.Bytes();
    const StoredReadResult result = ReadStoredBytes<BinaryStreamReadTransfer>(bytes, database);
    EXPECT_FALSE(result.outOfRange);
    // The read keeps the list as stored; the main-thread step below completes it.
    ASSERT_EQ(database.GetAlphaTextures().size(), 1u);

    LogCapture log;
    database.ApplyLoadedState();
    ASSERT_EQ(database.GetAlphaTextures().size(), 2u);
    for (int32_t i = 0; i < 2; ++i)
        ASSERT_NE(database.GetAlphaTexture(i), nullptr);
    for (const ByteColorRGBA& pixel : Pixels(*database.GetAlphaTexture(0)))
        ExpectBytes(pixel, 255, 0, 0, 0);
    EXPECT_NE(database.GetBasemap(), nullptr);
    EXPECT_EQ(CountOfType(log, kLogTypeError), 5) << "the five layers have no texture";
}

namespace
{
/// The stored splat block of `layers` untextured layers and no alphamaps, alphamaps `resolution`
/// square.
std::vector<uint8_t> SplatLayersWithoutAlphamaps(int32_t layers, int32_t resolution = 16)
{
    StoredBytes stored(false);
    stored.I32(layers);
    for (int32_t k = 0; k < layers; ++k)
    {
        stored.I32(0).Value(int64_t(0)).I32(0).Value(int64_t(0));
        for (float v : {15.0f, 15.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f})
            stored.Value(v);
    }
    stored.I32(0);
    stored.I32(resolution).I32(32).I32(-1).U8(1).U8(1).Pad();
    return stored.Bytes();
}
} // namespace

// Every four stored layers would make an alphamap at load: a file of many small layer records
// keeps only the layers a terrain draws, with one error naming the asset.
TEST_F(SplatDatabaseTest, StoredLayersPastTheDrawableOnesAreDroppedBeforeAlphamapsAreMade)
{
    struct Row
    {
        int32_t stored;
        int32_t kept;
        int32_t errors;
    };
    // The limit itself, one past it and far past it. Dropping 3968 layers still logs a single
    // error, not one for each.
    const Row rows[] = {{kMaxSplatLayers, kMaxSplatLayers, 0}, {kMaxSplatLayers + 1, kMaxSplatLayers, 1},
        {4000, kMaxSplatLayers, 1}};
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.stored);
        SplatDatabase& database = MakeDatabase();
        // Measured after MakeDatabase, so that the maps it built do not count towards the limits
        // below.
        const int64_t terrainBefore = GetMemoryLabelLiveBytes(kMemTerrain);
        const int64_t textureBefore = GetMemoryLabelLiveBytes(kMemTexture);
        LogCapture log;
        const std::vector<uint8_t> bytes = SplatLayersWithoutAlphamaps(row.stored);
        const StoredReadResult result = ReadStoredBytes<BinaryStreamReadTransfer>(bytes, database);
        EXPECT_FALSE(result.outOfRange);
        // The dropped records must still be read to their end, or the fields after the layers
        // would be taken from the wrong place.
        EXPECT_EQ(result.endPosition, bytes.size());
        EXPECT_EQ(CountOfType(log, kLogTypeError), row.errors);
        for (const CapturedLogEntry& entry : log.Entries())
            EXPECT_EQ(entry.instanceID, database.GetOwner()->GetInstanceID());
        EXPECT_EQ(database.GetSplatPrototypes().size(), size_t(row.kept));
        // The nine floats of 4000 layers alone take 144000 bytes, so this holds only if the array
        // gives its memory back and does not merely lower its size.
        EXPECT_LE(GetMemoryLabelLiveBytes(kMemTerrain) - terrainBefore, int64_t(64 * 1024));

        database.ApplyLoadedState();
        // The list was stored empty, so all eight maps are made here: 32 kept layers / 4. A 16 x
        // 16 map with its mips has 341 texels, 1364 bytes at four bytes each, within the 1536
        // allowed per map.
        EXPECT_EQ(database.GetAlphaTextures().size(), size_t(kMaxSplatAlphamaps));
        for (int32_t i = 0; i < kMaxSplatAlphamaps; ++i)
            EXPECT_NE(database.GetAlphaTexture(i), nullptr);
        // Eight 16 x 16 alphamaps with their mips, under 12 KB: what a drawable terrain needs.
        EXPECT_LE(GetMemoryLabelLiveBytes(kMemTexture) - textureBefore, int64_t(kMaxSplatAlphamaps) * 1536);
        EXPECT_NE(database.GetBasemap(), nullptr);
    }
}

// The alphamap resolution is one stored integer: a few hundred bytes of layers with no alphamaps
// must not make eight maps (and a weight buffer) of 2048 x 2048 texels at load. Missing maps are made
// at the stored resolution only when a stored map has it.
TEST_F(SplatDatabaseTest, MissingAlphamapsAreMadeAtTheStoredResolutionOnlyWhenAStoredMapHasIt)
{
    SplatDatabase& database = MakeDatabase();
    database.GetOwner()->SetName("Meadow");
    const int64_t textureBefore = GetMemoryLabelLiveBytes(kMemTexture);
    // At the claimed size one map would take 16 MB before its mips, and eight of them 128 MB, from
    // under 2 KB of stored layers.
    const std::vector<uint8_t> bytes = SplatLayersWithoutAlphamaps(kMaxSplatLayers, kMaxSplatMapResolution);
    ASSERT_FALSE(ReadStoredBytes<BinaryStreamReadTransfer>(bytes, database).outOfRange);
    {
        LogCapture log;
        database.ApplyLoadedState();
        EXPECT_EQ(log.CountContaining("Terrain data 'Meadow' has no alphamap of its 2048 x 2048 alphamap resolution; "
                                      "its 8 missing alphamaps are made at 16 x 16"),
            1u);
    }
    // The setting itself is lowered too, so that it agrees with the maps that were made.
    EXPECT_EQ(database.GetAlphamapResolution(), kMinSplatMapResolution);
    ASSERT_EQ(database.GetAlphaTextures().size(), size_t(kMaxSplatAlphamaps));
    for (int32_t i = 0; i < kMaxSplatAlphamaps; ++i)
    {
        ASSERT_NE(database.GetAlphaTexture(i), nullptr);
        EXPECT_EQ(database.GetAlphaTexture(i)->GetWidth(), kMinSplatMapResolution);
    }
    EXPECT_LE(GetMemoryLabelLiveBytes(kMemTexture) - textureBefore, int64_t(kMaxSplatAlphamaps) * 1536 + 64 * 1024)
        << "eight small alphamaps and a 32 x 32 base map";

    // One map of the stored size is kept, the other lost: the lost one comes back at that size.
    SplatDatabase& kept = MakeDatabase();
    const Texture2D* texture = MakeLayerTexture({255, 0, 0, 255}, 0);
    const SplatPrototype layers[5] = {Layer(texture), Layer(texture), Layer(texture), Layer(texture), Layer(texture)};
    kept.SetSplatPrototypes(layers, 5);
    kept.SetAlphamapResolution(64);
    // Destroys the object but leaves its ID in the list, as when a stored reference no longer
    // leads to a texture. Alphamap 0 stays at 64 and vouches for the resolution.
    DestroyObjectByInstanceID(kept.GetAlphaTextures()[1].m_InstanceID);
    {
        LogCapture log;
        kept.ApplyLoadedState();
        EXPECT_FALSE(log.Contains("has no alphamap"));
    }
    EXPECT_EQ(kept.GetAlphamapResolution(), 64);
    for (int32_t i = 0; i < 2; ++i)
    {
        ASSERT_NE(kept.GetAlphaTexture(i), nullptr);
        EXPECT_EQ(kept.GetAlphaTexture(i)->GetWidth(), 64) << "alphamap " << i;
    }
}

// The read runs on a loading thread: the base maps are built there without instance IDs and
// registered by the main thread.
class SplatDatabaseConcurrency : public SplatDatabaseTest
{
};

TEST_F(SplatDatabaseConcurrency, LoadingThreadBaseMapsAreRegisteredOnTheMainThread)
{
    SplatDatabase& database = MakeDatabase();
    const SplatPrototype layer = Layer(MakeLayerTexture({40, 80, 120, 255}, 0));
    database.SetSplatPrototypes(&layer, 1);
    // Removes the maps that SetSplatPrototypes has just built, so that a later one can only come
    // from the loading path. The upload count is taken after the setup has done its own uploads.
    database.DestroyBasemaps();
    ASSERT_EQ(database.GetBasemap(), nullptr);
    const size_t uploads = m_Device.uploads.size();

    std::thread loading([&] { database.PrepareLoadedState(); });
    // Joining first means the checks below see the finished work of the loading thread and do not
    // race with it.
    loading.join();
    EXPECT_EQ(database.GetBasemap(), nullptr) << "no instance ID yet";
    EXPECT_EQ(m_Device.uploads.size(), uploads) << "the loading thread reaches no device";
    // The flag is already clear although GetBasemap still returns null: it tells whether the
    // pixels are current, not whether the map is registered.
    EXPECT_FALSE(database.IsBasemapDirty());

    database.ApplyLoadedState();
    Texture2D* basemap = database.GetBasemap();
    ASSERT_NE(basemap, nullptr);
    EXPECT_EQ(basemap->GetHideFlags(), 61u);
    // The layer has weight 255, so the bytes are 39, 79, 119 and 254.
    ExpectBytes(BaseTexel(database), 40 * 255 >> 8, 80 * 255 >> 8, 120 * 255 >> 8, 254);
    EXPECT_GT(m_Device.uploads.size(), uploads);

    // An asset destroyed before the main thread applied it frees the unregistered maps too (the
    // fixture's check of the bytes under "Texture" sees them).
    database.DestroyBasemaps();
    // Leaves the test with maps that are built but never registered, since ApplyLoadedState is not
    // called again.
    std::thread again([&] { database.PrepareLoadedState(); });
    again.join();
}

// A layer turning sRGB changes the colour space the base map is sampled in: in a gamma project the
// map keeps its pixel storage (and device texture); in a linear one the storage is made anew.
TEST_F(SplatDatabaseTest, AChangedColourSpaceRemakesTheBaseMapStorageOnlyInALinearProject)
{
    for (const bool linear : {false, true})
    {
        SCOPED_TRACE(linear ? "linear" : "gamma");
        SetActiveColorSpaceHook(linear ? &LinearColorSpace : nullptr);
        SplatDatabase& database = MakeDatabase();
        Texture2D* layerTexture = MakeLayerTexture({90, 90, 90, 255}, 0);
        const SplatPrototype layer = Layer(layerTexture);
        database.SetSplatPrototypes(&layer, 1);
        Texture2D* basemap = database.GetBasemap();
        ASSERT_NE(basemap, nullptr);
        EXPECT_EQ(basemap->GetStoredColorSpace(), 0);
        const TextureID deviceTexture = basemap->GetFirstTextureID();
        // The deletions of this ID are counted before and after, so that earlier entries in the
        // device's list do not matter.
        const size_t deleted = size_t(std::count(m_Device.deleted.begin(), m_Device.deleted.end(), deviceTexture));

        // Changes the layer texture without telling the database, so the rebuild is asked for
        // directly.
        layerTexture->StoreColorSpace(1);
        database.RecalculateBasemap(false);
        // The Texture2D object is reused in both projects; only the storage behind it may be
        // replaced.
        EXPECT_EQ(database.GetBasemap(), basemap);
        EXPECT_EQ(basemap->GetStoredColorSpace(), 1);
        const size_t deletedAfter = size_t(std::count(m_Device.deleted.begin(), m_Device.deleted.end(), deviceTexture));
        // The old device texture is deleted once in the linear project and not at all in the gamma
        // one, even though the stored colour space becomes 1 in both.
        EXPECT_EQ(deletedAfter, deleted + (linear ? 1u : 0u));
    }
}
