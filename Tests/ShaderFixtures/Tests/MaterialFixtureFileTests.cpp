// The material fixture file read back by the real readers: the current-layout materials write back
// to their stored bytes, each holds what the writer put in, and the old-sheet material is read
// type-checked from its own layout.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "Runtime/Rendering/Materials/Material.h"
#include "Runtime/Rendering/Materials/MaterialSharedState.h"
#include "Runtime/Rendering/Shaders/ShaderPropertyNames.h"
#include "Runtime/Rendering/Shaders/ShaderTags.h"
#include "Runtime/Rendering/Textures/Texture2D.h"
#include "Runtime/Serialization/ObjectReferenceServices.h"
#include "Runtime/Serialization/Tests/TransferTestSupport.h"
#include "Runtime/Serialization/TransferOptions.h"
#include "Tests/ShaderFixtures/MaterialFixtureFile.h"
#include "Tests/ShaderFixtures/ShaderFixtureFile.h"
#include "Tests/ShaderFixtures/Tests/ShaderFixtureFileReading.h"

namespace
{
// While it lives, the file's own objects (file ID 0) read as instance IDs standing for their path
// IDs, and write back as the same references.
constexpr int32_t kMaterialFileStandInBase = 0x3d000000;

// The destructor sets the services to null instead of putting back whatever was set before, so two
// scopes must not overlap: when the first one ended, the other would be left without services.
// Copying is deleted for the same reason, as a copy's destructor would clear them early.
class MaterialFileReferenceScope
{
public:
    MaterialFileReferenceScope() { SetObjectReferenceServices(&kServices); }
    ~MaterialFileReferenceScope() { SetObjectReferenceServices(nullptr); }
    MaterialFileReferenceScope(const MaterialFileReferenceScope&) = delete;
    MaterialFileReferenceScope& operator=(const MaterialFileReferenceScope&) = delete;

private:
    // Static, so the table whose address the constructor hands over outlives each scope. The first
    // two functions undo each other for path IDs 1 to 999: path ID 5 reads as 0x3d000005 and
    // writes back as file 0, path 5.
    static inline const ObjectReferenceServices kServices = {
        [](int32_t instanceID, uint32_t, int32_t& fileID, int64_t& pathID) {
            fileID = 0;
            // An instance ID below the base, 0 included, writes as path ID 0, the null reference.
            pathID = instanceID >= kMaterialFileStandInBase ? int64_t(instanceID - kMaterialFileStandInBase) : 0;
        },
        [](int32_t fileID, int64_t pathID, uint32_t) {
            // Path ID 0, a path ID of 1000 or more, or a reference into another file reads as 0.
            // The upper bound also keeps the narrowing to 32 bits lossless.
            return fileID == 0 && pathID > 0 && pathID < 1000 ? kMaterialFileStandInBase + int32_t(pathID) : 0;
        },
        [](int32_t) { return false; },
        [](int32_t, PPtrRemapTransfer&) {},
    };
};

// The instance ID a test expects for a reference to pathID. It makes the same sum as the read
// service but without its range check, so the two agree just for path IDs 1 to 999.
int32_t MaterialFileStandIn(int64_t pathID)
{
    return kMaterialFileStandInBase + int32_t(pathID);
}
} // namespace

// The reference services are a member, so they are in place before SetUp opens the file and stay
// until after TearDown has destroyed the objects. The fixture owns what it puts in m_Objects.
class MaterialFixtureFile : public ShaderFixtureFileReading
{
protected:
    void SetUp() override
    {
        ShaderFixtureFileReading::SetUp();
        m_Path = TestProgramPath(std::string("ShaderFixtures/") + kMaterialFixtureFileName);
        OpenFile(m_Path);
    }
    void TearDown() override
    {
        // The objects go before the base's TearDown runs, and the list is cleared so that no
        // destroyed pointer stays in it.
        for (Object* object : m_Objects)
            DestroyObjectInstance(object);
        m_Objects.clear();
        ShaderFixtureFileReading::TearDown();
    }

    // Makes a new object on each call, even for the same path ID, and lists it before reading, so
    // TearDown destroys it even if an assertion ends the test early. The returned reference holds
    // until then.
    Material& ReadMaterial(int64_t pathID, bool* typeChecked = nullptr)
    {
        Material* material = static_cast<Material*>(CreateObjectOfType(Material::GetClassTypeRecord()));
        m_Objects.push_back(material);
        bool readTypeChecked = false;
        m_File->ReadObject(pathID, 1, true, nullptr, &readTypeChecked, *material);
        if (typeChecked != nullptr)
            *typeChecked = readTypeChecked;
        return *material;
    }
    /// The object's bytes as the file holds them.
    std::vector<uint8_t> StoredBytesOf(int64_t pathID) const
    {
        std::ifstream file(m_Path, std::ios::binary);
        const std::vector<uint8_t> all((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        // An object's byte start counts from the file's start offset, so its absolute position is
        // the sum: start offset 4096 and byte start 32 would give 4128.
        const size_t start = size_t(m_File->GetStartOffset()) + m_File->GetByteStart(pathID);
        const size_t size = m_File->GetByteSize(pathID);
        // Checked before the iterators are formed, since moving them past the end is undefined. A
        // range that doesn't fit, as when the file could not be read, gives an empty vector, which
        // callers have to test for.
        if (start + size > all.size())
            return {};
        return std::vector<uint8_t>(all.begin() + long(start), all.begin() + long(start + size));
    }

    MaterialFileReferenceScope m_References;
    std::string m_Path;
    std::vector<Object*> m_Objects;
};

TEST_F(MaterialFixtureFile, EveryCurrentLayoutMaterialWritesBackItsStoredBytes)
{
    // The old-sheet material is left out: it is read from a different layout, so its stored bytes
    // are no measure for a write in the current one.
    for (const int64_t pathID : {int64_t(kMaterialFixtureGray), int64_t(kMaterialFixtureBrick), int64_t(kMaterialFixtureNoShader)})
    {
        SCOPED_TRACE(pathID);
        // Starts as the opposite of the expected value, so the check below fails if the flag is
        // never written.
        bool typeChecked = true;
        Material& material = ReadMaterial(pathID, &typeChecked);
        EXPECT_FALSE(typeChecked);
        const std::vector<uint8_t> stored = StoredBytesOf(pathID);
        ASSERT_FALSE(stored.empty());
        EXPECT_EQ(WriteStoredBytes<BinaryStreamWriteTransfer>(material, kTransferFileReferences), stored);
    }
}

TEST_F(MaterialFixtureFile, GrayIsOnThePassShaderAndStoresCutoffBeforeSrcBlend)
{
    Material& gray = ReadMaterial(kMaterialFixtureGray);
    EXPECT_STREQ(gray.GetName(), "Mat/Gray");
    EXPECT_EQ(gray.GetShaderID(), MaterialFileStandIn(kShaderFixturePass));
    const QueltPropertySheet& saved = gray.GetSavedProperties();
    const QueltSavedColor& color = saved.m_Colors.at(PropertyNameToId("_Color"));
    EXPECT_EQ(color.r, 0.6f);
    EXPECT_EQ(color.g, 0.6f);
    EXPECT_EQ(color.b, 0.6f);
    EXPECT_EQ(color.a, 1.0f);
    EXPECT_EQ(saved.m_Floats.at(PropertyNameToId("_Cutoff")), 0.5f);
    EXPECT_EQ(saved.m_Floats.at(PropertyNameToId("_SrcBlend")), 1.0f);
    EXPECT_EQ(saved.m_Floats.at(PropertyNameToId("_DstBlend")), 0.0f);

    // The order of the floats can't be seen through lookups by name, so it is checked in the raw
    // bytes. find gives the offset of the first match, or the size of the data when the text is
    // missing.
    const std::vector<uint8_t> stored = StoredBytesOf(kMaterialFixtureGray);
    const auto find = [&stored](const char* text) {
        return std::search(stored.begin(), stored.end(), text, text + std::strlen(text)) - stored.begin();
    };
    EXPECT_LT(find("_Cutoff"), find("_SrcBlend"));
    EXPECT_LT(find("_DstBlend"), find("_SrcBlend"));
    // Needed beside the two checks above: a missing "_SrcBlend" would give the data's size, and
    // both would still pass.
    EXPECT_LT(find("_SrcBlend"), long(stored.size()));
}

TEST_F(MaterialFixtureFile, BrickNamesItsTextureAndKeepsItsTagsAndDisabledPasses)
{
    Material& brick = ReadMaterial(kMaterialFixtureBrick);
    EXPECT_EQ(brick.GetShaderID(), MaterialFileStandIn(kShaderFixtureColor));
    EXPECT_EQ(brick.GetKeywordString(), core::string("RED_ON"));
    const QueltTexEnv& env = brick.GetSavedProperties().m_TexEnvs.at(PropertyNameToId("_MainTex"));
    EXPECT_EQ(env.m_Texture, MaterialFileStandIn(kMaterialFixtureBrickTexture));
    EXPECT_EQ(env.m_Scale[0], 2.0f);
    EXPECT_EQ(env.m_Scale[1], 2.0f);
    EXPECT_EQ(env.m_Offset[0], 0.5f);
    EXPECT_EQ(env.m_Offset[1], 0.0f);
    const MaterialSharedState* state = brick.GetSharedState();
    // Fatal, because the lines below go through the pointer; the size check further down is fatal
    // too, as it guards the two indexed reads.
    ASSERT_NE(state, nullptr);
    EXPECT_EQ(state->GetTagOverride(kShaderTagRenderType), GetShaderTagID("Transparent"));
    EXPECT_EQ(state->GetTagOverride(kShaderTagIgnoreProjector), kShaderTagTrue);
    ASSERT_EQ(state->GetDisabledPasses().size(), 2u);
    EXPECT_EQ(state->GetDisabledPasses()[0], GetShaderTagID("COLOR"));
    EXPECT_EQ(state->GetDisabledPasses()[1], GetShaderTagID("MotionVectors"));

    EXPECT_EQ(m_File->GetTypeOfObject(kMaterialFixtureBrickTexture), Texture2D::GetClassTypeRecord());
    Texture2D* texture = static_cast<Texture2D*>(CreateObjectOfType(Texture2D::GetClassTypeRecord()));
    // Listed before the read, as in ReadMaterial, so that TearDown destroys the texture too.
    m_Objects.push_back(texture);
    m_File->ReadObject(kMaterialFixtureBrickTexture, 1, true, nullptr, nullptr, *texture);
    EXPECT_STREQ(texture->GetName(), "Brick");
    EXPECT_EQ(texture->GetWidth(), 4);
    EXPECT_EQ(texture->GetHeight(), 4);
}

TEST_F(MaterialFixtureFile, TheOldSheetMaterialIsReadTypeCheckedFromItsVersionTwoSheet)
{
    bool typeChecked = false;
    Material& old = ReadMaterial(kMaterialFixtureOldSheet, &typeChecked);
    EXPECT_TRUE(typeChecked);
    EXPECT_STREQ(old.GetName(), "Mat/OldSheet");
    EXPECT_EQ(old.GetShaderID(), MaterialFileStandIn(kShaderFixturePass));
    const QueltPropertySheet& saved = old.GetSavedProperties();
    // Float names without "name": both elements fall on -1, the first keeping its value.
    ASSERT_EQ(saved.m_Floats.size(), 1u);
    EXPECT_EQ(saved.m_Floats.at(-1), 0.25f);
    const QueltSavedColor& color = saved.m_Colors.at(PropertyNameToId("_Color"));
    EXPECT_EQ(color.g, 0.4f);
    const QueltTexEnv& env = saved.m_TexEnvs.at(PropertyNameToId("_MainTex"));
    // 0 is what the read service gives for a null reference: the slot keeps its scale and offset
    // without a texture.
    EXPECT_EQ(env.m_Texture, 0);
    EXPECT_EQ(env.m_Scale[0], 3.0f);
    EXPECT_EQ(env.m_Offset[1], 0.5f);
}

TEST_F(MaterialFixtureFile, NoShaderHasReferenceZero)
{
    Material& material = ReadMaterial(kMaterialFixtureNoShader);
    EXPECT_EQ(material.GetShaderID(), 0);
    EXPECT_FLOAT_EQ(material.GetSavedProperties().m_Floats.at(PropertyNameToId("_Glossiness")), 0.3f);
}
