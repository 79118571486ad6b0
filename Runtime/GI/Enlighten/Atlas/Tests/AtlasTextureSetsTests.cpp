/*
 * Checks that systems placed in one atlas share one set of three textures, and that those textures
 * live, upload and die with the set's reference count. The fixture builds a small mapping by hand
 * and passes it to each acquisition, which finds or makes the set and points the system at it. The
 * system's release later gives the references back, and the sets are then told to drop what is
 * unused. The tests look past the set to the registered texture objects, comparing output pointers
 * with the textures' own pixels and counting uploads on the test device. Each test must release
 * the systems it makes, because teardown expects no live kit blocks.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/GI/Enlighten/Atlas/AtlasTextureSets.h"
#include "Runtime/GI/Enlighten/RadiosityData/RadiosityData.h"
#include "Runtime/GI/Enlighten/SystemTextures/GISystemTextures.h"
#include "Runtime/GI/Enlighten/UpdateManager/AtlasTextureSet.h"
#include "Runtime/GI/Enlighten/UpdateManager/AtlasedSystem.h"
#include "Runtime/GI/Kit/Data/GeoRGBXTexture.h"
#include "Runtime/GI/Kit/GeoMemory.h"
#include "Runtime/GI/Kit/Tests/CountingGeoAllocator.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Rendering/Lighting/Lightmaps/EnlightenSceneMapping.h"
#include "Runtime/Rendering/Textures/SharedPixelData.h"
#include "Runtime/Rendering/Textures/Texture2D.h"
#include "Runtime/Rendering/Textures/Tests/TextureTestFixtures.h"

namespace
{
// The second word is the same for every hash, so the test GUIDs differ, and sort, by the first
// word alone.
Hash128 AtlasTestHash(uint64_t first)
{
    Hash128 hash;
    hash.hashData.u64[0] = first;
    hash.hashData.u64[1] = 0x99;
    return hash;
}

const Geo::GeoGuid kFirst = GuidFromHash(AtlasTestHash(1));
const Geo::GeoGuid kSecond = GuidFromHash(AtlasTestHash(2));
const Geo::GeoGuid kElsewhere = GuidFromHash(AtlasTestHash(3));
const Geo::GeoGuid kUnplaced = GuidFromHash(AtlasTestHash(4));
const Geo::GeoGuid kSharedAtlas = GuidFromHash(AtlasTestHash(0x100));

// Atlas 0 (8 x 8) holds the first system at (0, 0) and the second at (4, 2); atlas 1 (4 x 4) the
// third; the fourth system is not placed in any atlas.
class AtlasTextureSetsTest : public TextureTestBase
{
protected:
    void SetUp() override
    {
        // The base fixture comes up first, as the textures made later need what it provides.
        TextureTestBase::SetUp();
        const struct
        {
            Geo::GeoGuid guid;
            // The offsets are in texels. Index 7 lies beyond the two atlases pushed below, which
            // is what leaves the fourth system unplaced.
            int32_t atlas, x, y;
        } systems[] = {{kFirst, 0, 0, 0}, {kSecond, 0, 4, 2}, {kElsewhere, 1, 0, 0}, {kUnplaced, 7, 0, 0}};
        for (const auto& row : systems)
        {
            EnlightenSystemInformation system;
            // The mapping stores hashes while the sets take GUIDs; the conversion keeps both
            // words, so looking up row.guid finds this entry.
            system.inputSystemHash = HashFromGuid(row.guid);
            system.atlasIndex = row.atlas;
            system.atlasOffsetX = row.x;
            system.atlasOffsetY = row.y;
            m_Mapping.m_Systems.push_back(system);
        }
        // A system's atlasIndex is a position in this list, so the order of the two pushes
        // matters: the shared 8 x 8 atlas must be number 0 and the 4 x 4 one number 1.
        m_Mapping.m_SystemAtlases.push_back({8, HashFromGuid(kSharedAtlas), 0});
        m_Mapping.m_SystemAtlases.push_back({4, AtlasTestHash(0x200), 2});
    }

    void TearDown() override
    {
        // Done here and not left to the member's destructor, which runs only after TearDown: by
        // then the base fixture is down and the blocks have been counted.
        m_Sets.ReleaseAll();
        m_Mapping = EnlightenSceneMapping();
        TextureTestBase::TearDown();
        EXPECT_EQ(m_Allocator.GetLiveBlockCount(), 0u);
    }

    // The caller owns the returned system and must call Release on it; a forgotten one shows up in
    // TearDown's block count.
    AtlasedSystem* NewSystem() { return Geo::GeoNew<AtlasedSystem>("AtlasedSystem"); }
    // Both outputs, as the runtime manager acquires them for every system it adds.
    void AcquireBoth(const Geo::GeoGuid& guid, AtlasedSystem* system, const RadiosityData* data = nullptr)
    {
        // Each call takes one reference, so the system ends up with two on its set, the number its
        // destructor gives back.
        m_Sets.AcquireAtlasOutput(guid, system, 0, m_Mapping, data);
        m_Sets.AcquireAtlasOutput(guid, system, 1, m_Mapping, data);
    }
    // An id of 0 means that the slot has no texture. The set keeps ids unsigned while the registry
    // looks them up signed, hence the cast.
    static bool Alive(uint32_t instanceID) { return instanceID != 0 && FindRegisteredObject(int32_t(instanceID)) != nullptr; }

    // Declared first so that it is destroyed last, after the mapping and the sets.
    CountingGeoAllocator m_Allocator;
    EnlightenSceneMapping m_Mapping;
    AtlasTextureSets m_Sets;
};
} // namespace

TEST_F(AtlasTextureSetsTest, SystemsOfOneAtlasShareOneSetWhoseTexturesGoAfterTheLastSystem)
{
    AtlasedSystem* first = NewSystem();
    AtlasedSystem* second = NewSystem();
    AcquireBoth(kFirst, first);
    AcquireBoth(kSecond, second);
    ASSERT_EQ(m_Sets.Size(), 1u);
    const AtlasTextureSet* set = m_Sets.Find(kSharedAtlas);
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(first->GetAtlas(), set);
    EXPECT_EQ(second->GetAtlas(), set);
    // Two systems with two outputs each: 2 x 2 = 4 references.
    EXPECT_EQ(set->useCount.load(), 4);
    // The ids are copied because the set itself is gone after the last ReleaseUnused, when they
    // are still needed to look for the textures.
    const uint32_t textures[3] = {set->textures[0], set->textures[1], set->textures[2]};
    for (uint32_t id : textures)
        EXPECT_TRUE(Alive(id));
    EXPECT_NE(textures[0], textures[1]);
    EXPECT_NE(textures[1], textures[2]);

    // This was the only reference to the system, so its destructor runs and the count falls from 4
    // to 2.
    first->Release();
    EXPECT_EQ(set->useCount.load(), 2);
    m_Sets.ReleaseUnused();
    ASSERT_EQ(m_Sets.Size(), 1u) << "a set still in use stays";
    for (uint32_t id : textures)
        EXPECT_TRUE(Alive(id));

    // The count reaches 0 here, but the textures go only with the next ReleaseUnused. From then on
    // `set` dangles and must not be read.
    second->Release();
    m_Sets.ReleaseUnused();
    EXPECT_EQ(m_Sets.Size(), 0u);
    for (uint32_t id : textures)
        EXPECT_FALSE(Alive(id)) << "texture " << id << " is destroyed with its set";
}

TEST_F(AtlasTextureSetsTest, AnOutputPointsAtTheSystemsFirstTexelAndTheDirectionalityTakesTheSystemsImage)
{
    RadiosityData data;
    data.rgbxTexture = Geo::GeoRGBXTexture::Create();
    ASSERT_TRUE(data.rgbxTexture->Resize(2, 2));
    // Four texels of four bytes, numbered 100 to 115, so each byte tells where in the image it
    // came from.
    for (uint32_t i = 0; i < 16; ++i)
        data.rgbxTexture->GetTexels()[i] = uint8_t(100 + i);

    AtlasedSystem* system = NewSystem();
    // The second system is used because its offset (4, 2) is not zero in either direction, so a
    // swapped or ignored offset would show.
    const GIAtlasOutput irradiance = m_Sets.AcquireAtlasOutput(kSecond, system, 0, m_Mapping, &data);
    const GIAtlasOutput directionality = m_Sets.AcquireAtlasOutput(kSecond, system, 1, m_Mapping, &data);
    const AtlasTextureSet* set = m_Sets.Find(kSharedAtlas);
    ASSERT_NE(set, nullptr);

    const struct
    {
        GIAtlasOutput output;
        uint32_t texture;
    } outputs[] = {{irradiance, set->textures[0]}, {directionality, set->textures[1]}};
    for (const auto& row : outputs)
    {
        Texture2D* texture = static_cast<Texture2D*>(FindRegisteredObject(int32_t(row.texture)));
        ASSERT_NE(texture, nullptr);
        AtlasImageView view;
        ASSERT_TRUE(texture->GetWritableImageView(view, 0, 0));
        EXPECT_EQ(row.output.rowBytes, view.rowBytes);
        EXPECT_EQ(row.output.textureFormat, view.format);
        // The atlas is 8 texels wide, so rowBytes / 8 is the size of one texel. With 4-byte texels
        // a row has 32 bytes and texel (4, 2) starts at 2 * 32 + 4 * 4 = 80.
        EXPECT_EQ(row.output.pixels, view.data + 2 * view.rowBytes + 4 * (view.rowBytes / 8)) << "texel (4, 2)";
    }

    // The image lands at the system's offset in the third texture, the rest stays zero.
    Texture2D* rgbx = static_cast<Texture2D*>(FindRegisteredObject(int32_t(set->textures[2])));
    ASSERT_NE(rgbx, nullptr);
    AtlasImageView view;
    ASSERT_TRUE(rgbx->GetWritableImageView(view, 0, 0));
    ASSERT_EQ(view.rowBytes, 8 * 4);
    for (int32_t y = 0; y < 8; ++y)
        for (int32_t x = 0; x < 8; ++x)
        {
            const bool inside = x >= 4 && x < 6 && y >= 2 && y < 4;
            // Only the first byte of each texel is compared. Texel (5, 3) is image texel (1, 1),
            // the fourth, so its first byte is 100 + (1 * 2 + 1) * 4 = 112.
            const uint8_t expected = inside ? uint8_t(100 + ((y - 2) * 2 + (x - 4)) * 4) : 0;
            EXPECT_EQ(view.data[y * view.rowBytes + x * 4], expected) << x << ", " << y;
        }
    EXPECT_TRUE(set->IsUpdated(2)) << "the precomputed image counts as written";
    EXPECT_FALSE(set->IsUpdated(0)) << "the kit has not written the irradiance yet";

    system->Release();
    // The test created the image and gives it back itself, then clears the pointer so that `data`
    // does not keep one to an image it no longer holds.
    data.rgbxTexture->Release();
    data.rgbxTexture = nullptr;
}

TEST_F(AtlasTextureSetsTest, EachDirtyTextureIsUploadedOnceAndADestroyedOneIsSkipped)
{
    AtlasedSystem* first = NewSystem();
    AtlasedSystem* second = NewSystem();
    AcquireBoth(kFirst, first);
    AcquireBoth(kSecond, second);
    AtlasTextureSet* set = first->GetAtlas();
    ASSERT_NE(set, nullptr);

    // Uploads are counted from here, so whatever the device recorded earlier does not matter.
    const size_t before = m_Device.uploads.size();
    // Freshly built textures start out dirty, so the first call has work without any solve.
    EXPECT_TRUE(m_Sets.UploadDirtyTextures());
    EXPECT_EQ(m_Device.uploads.size(), before + 3) << "three textures, shared by two systems";
    EXPECT_FALSE(m_Sets.UploadDirtyTextures());
    EXPECT_EQ(m_Device.uploads.size(), before + 3) << "nothing dirty, nothing uploaded";

    // The solve marks both outputs; one of them was destroyed from outside meanwhile.
    set->dirty[0].store(1);
    set->dirty[1].store(1);
    DestroyObjectInstance(FindRegisteredObject(int32_t(set->textures[1])));
    // Both flags are set but only texture 0 still exists, so one upload is added: 3 + 1 = 4. The
    // flag of the destroyed texture is cleared too, or it would stay set on every later frame.
    EXPECT_TRUE(m_Sets.UploadDirtyTextures());
    EXPECT_EQ(m_Device.uploads.size(), before + 4);
    EXPECT_FALSE(set->IsDirty(1));

    // The next acquisition builds it again.
    AtlasedSystem* third = NewSystem();
    // The set is still there, held by the first two systems, so the acquisition only fills the
    // empty slot; the id is read from the set again because the new texture has its own.
    AcquireBoth(kFirst, third);
    EXPECT_TRUE(Alive(set->textures[1]));
    for (AtlasedSystem* system : {first, second, third})
        system->Release();
}

TEST_F(AtlasTextureSetsTest, ASystemOutsideEveryAtlasGetsNothingAndReleasingASetInUseKeepsItsTextures)
{
    AtlasedSystem* unplaced = NewSystem();
    // One output is enough here: without an atlas no reference is taken, so the system has none to
    // give back.
    const GIAtlasOutput output = m_Sets.AcquireAtlasOutput(kUnplaced, unplaced, 0, m_Mapping, nullptr);
    EXPECT_EQ(output.pixels, nullptr);
    EXPECT_EQ(unplaced->GetAtlas(), nullptr);
    EXPECT_EQ(m_Sets.Size(), 0u);
    unplaced->Release();

    AtlasedSystem* system = NewSystem();
    AcquireBoth(kElsewhere, system);
    // Read while the system still knows its set; after the detach and ReleaseAll these ids are the
    // only way to the textures.
    const uint32_t textures[3] = {system->GetAtlas()->textures[0], system->GetAtlas()->textures[1],
        system->GetAtlas()->textures[2]};
    // The system keeps pointing at the record, so it must not outlive it: detach it first.
    system->SetAtlas(nullptr);
    {
        LogCapture log;
        // Detaching the system did not give back its two references, so the set still counts as in
        // use and its textures are spared, although the set is dropped.
        m_Sets.ReleaseAll();
        EXPECT_TRUE(log.Contains("Attempting to release atlas texture that is in use. Cannot release texture."));
    }
    EXPECT_EQ(m_Sets.Size(), 0u);
    for (uint32_t id : textures)
    {
        EXPECT_TRUE(Alive(id)) << "a texture still in use is left alive";
        // No set knows these textures any more, so the test has to destroy them itself.
        DestroyObjectInstance(FindRegisteredObject(int32_t(id)));
    }
    system->Release();
}

// A scene loaded additively adds a system to an atlas whose textures the threaded device is still
// uploading: the upload holds a reference on each texture's pixels until it has read them. The
// systems added before and after must all write the record the texture keeps and uploads.
TEST_F(AtlasTextureSetsTest, SystemsAddedWhileAnUploadHoldsTheAtlasPixelsAllWriteTheTexturesOwnPixels)
{
    AtlasedSystem* first = NewSystem();
    // A braced list is evaluated from left to right, so output 0 is acquired before output 1.
    const GIAtlasOutput earlier[2] = {m_Sets.AcquireAtlasOutput(kFirst, first, 0, m_Mapping, nullptr),
        m_Sets.AcquireAtlasOutput(kFirst, first, 1, m_Mapping, nullptr)};
    const AtlasTextureSet* set = m_Sets.Find(kSharedAtlas);
    ASSERT_NE(set, nullptr);
    Texture2D* textures[2] = {};
    SharedPixelData* held[2] = {};
    for (int32_t t = 0; t < 2; ++t)
    {
        ASSERT_NE(earlier[t].pixels, nullptr);
        textures[t] = static_cast<Texture2D*>(FindRegisteredObject(int32_t(set->textures[t])));
        ASSERT_NE(textures[t], nullptr);
        held[t] = textures[t]->GetPixelData();
        // Stands in for the upload: the pixel record now has a second holder besides the texture.
        held[t]->Retain();
    }

    AtlasedSystem* second = NewSystem();
    // Had this acquisition given the texture a fresh copy because its record was shared, `earlier`
    // would still point into the old record and the first system's writes would never be uploaded.
    const GIAtlasOutput later[2] = {m_Sets.AcquireAtlasOutput(kSecond, second, 0, m_Mapping, nullptr),
        m_Sets.AcquireAtlasOutput(kSecond, second, 1, m_Mapping, nullptr)};
    // The upload has read its copy and lets it go.
    for (SharedPixelData* reference : held)
        reference->Release();

    for (int32_t t = 0; t < 2; ++t)
    {
        // Asked for again instead of taken from `held`, since the question is which record the
        // texture keeps now.
        SharedPixelData* own = textures[t]->GetPixelData();
        ASSERT_NE(own, nullptr);
        const uint8_t* begin = own->GetBytes();
        const uint8_t* end = begin + own->GetByteSize();
        for (const GIAtlasOutput* output : {&earlier[t], &later[t]})
            ASSERT_TRUE(output->pixels >= begin && output->pixels < end)
                << "texture " << t << ": an output points outside the pixels the texture keeps";
        // Both systems' texels reach the texture: the first at (0, 0), the second at (4, 2).
        earlier[t].pixels[0] = 0x5A;
        later[t].pixels[0] = 0xA5;
        AtlasImageView view;
        // Reads back through the texture, not through the output pointers, so the values prove
        // that both writes landed in its pixels.
        ASSERT_TRUE(textures[t]->GetImageView(view, 0, 0));
        EXPECT_EQ(view.data[0], 0x5A) << "texture " << t;
        EXPECT_EQ(view.data[2 * view.rowBytes + 4 * (view.rowBytes / 8)], 0xA5) << "texture " << t;
    }
    first->Release();
    second->Release();
}
