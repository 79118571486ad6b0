// The links between custom render textures that read each other, and the update order they give:
// through a material's texture property or the initialisation texture, rebuilt when a material
// changes, dropped when a texture goes, and cycles updated in list order with a warning.
#include "Runtime/Rendering/CustomRenderTextures/Tests/CustomRenderTextureTestFixture.h"

#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Rendering/CustomRenderTextures/CustomRenderTextureDependencies.h"
#include "Runtime/Rendering/Shaders/ShaderPropertyNames.h"
#include "Tests/ShaderFixtures/ShaderFixtureFile.h"

namespace
{
std::vector<int32_t> CrtIDs(const dynamic_array<int32_t>& ids)
{
    return std::vector<int32_t>(ids.begin(), ids.end());
}
} // namespace

class CustomRenderTextureDependencyTest : public CustomRenderTextureManagerTest
{
protected:
    /// A texture in update mode `mode` (period 0) on a material of its own named after it.
    CustomRenderTexture& MakeReader(const char* name, int32_t mode, Material** materialOut = nullptr)
    {
        Material& material = MakeMaterial(kShaderFixtureTwoPass, name);
        if (materialOut != nullptr)
            *materialOut = &material;
        return MakeCustomTexture(name, 16, 16, [&](CustomRenderTexture& t) {
            t.SetMaterial(material.GetInstanceID());
            t.SetUpdateMode(mode);
        });
    }
    /// The names of the textures whose colour surfaces the frame's draws went to, in order.
    std::vector<std::string> DrawOrder(const std::vector<CustomRenderTexture*>& textures)
    {
        std::vector<std::string> names;
        for (const CrtTestEvent& draw : DrawsOfFrame())
        {
            for (CustomRenderTexture* texture : textures)
            {
                if (draw.target == texture->GetColorSurface())
                    names.push_back(texture->GetName());
            }
        }
        return names;
    }
    const int32_t m_MainTex = PropertyNameToId("_MainTex");
};

TEST_F(CustomRenderTextureDependencyTest, ATextureReadThroughAPropertyIsUpdatedFirst)
{
    Material* readerMaterial = nullptr;
    CustomRenderTexture& reader = MakeReader("B", 1, &readerMaterial);
    CustomRenderTexture& read = MakeReader("A", 1);
    readerMaterial->SetTexture(m_MainTex, &read);
    Frame();
    EXPECT_EQ(CrtIDs(reader.GetDependencies()), (std::vector<int32_t>{read.GetInstanceID()}));
    EXPECT_EQ(CrtIDs(read.GetDependents()), (std::vector<int32_t>{reader.GetInstanceID()}));
    // The realtime list is ordered once it changed; B registered first.
    reader.SetUpdateMode(2);
    reader.SetUpdateMode(1);
    for (int frame = 0; frame < 3; ++frame)
        EXPECT_EQ(DrawOrder({&reader, &read}), (std::vector<std::string>{"A", "B"})) << frame;
}

TEST_F(CustomRenderTextureDependencyTest, OnlyOtherCustomRenderTexturesAreLinked)
{
    RenderTexture& plain = MakeRenderTexture(16, 16);
    Material* material = nullptr;
    CustomRenderTexture& texture = MakeReader("Self", 2, &material);
    material->SetTexture(m_MainTex, &plain);
    texture.SetInitializationTexture(texture.GetInstanceID());
    RebuildCustomRenderTextureDependencies(texture);
    EXPECT_TRUE(texture.GetDependencies().empty());
    EXPECT_TRUE(texture.GetDependents().empty());
}

TEST_F(CustomRenderTextureDependencyTest, TexturesThatReadEachOtherAreBothUpdatedInListOrderWithAWarning)
{
    CustomRenderTexture& a = MakeReader("A", 1);
    CustomRenderTexture& b = MakeReader("B", 1);
    a.SetInitializationTexture(b.GetInstanceID());
    b.SetInitializationTexture(a.GetInstanceID());
    LogCapture log;
    Frame();
    dynamic_array<int32_t> all(kMemTempAlloc);
    CollectAllCustomRenderTextureDependencies(a, all);
    EXPECT_EQ(CrtIDs(all), (std::vector<int32_t>{b.GetInstanceID()})) << "the walk stops where the cycle closes";
    a.SetUpdateMode(2);
    a.SetUpdateMode(1);
    EXPECT_EQ(DrawOrder({&a, &b}), (std::vector<std::string>{"B", "A"}));
    EXPECT_TRUE(log.Contains("Custom Render Textures B and A read each other; they are updated in list order."));
}

TEST_F(CustomRenderTextureDependencyTest, TheOrderPutsIndependentTexturesFirstAndReadersAfterWhatTheyRead)
{
    // C reads B, B reads A; D reads nothing. Listed C, D, B, A, C (C twice).
    CustomRenderTexture& a = MakeReader("A", 2);
    CustomRenderTexture& b = MakeReader("B", 2);
    CustomRenderTexture& c = MakeReader("C", 2);
    CustomRenderTexture& d = MakeReader("D", 2);
    b.SetInitializationTexture(a.GetInstanceID());
    c.SetInitializationTexture(b.GetInstanceID());
    for (CustomRenderTexture* texture : {&a, &b, &c, &d})
        RebuildCustomRenderTextureDependencies(*texture);
    dynamic_array<CustomRenderTexture*> list(kMemTempAlloc);
    for (CustomRenderTexture* texture : {&c, &d, &b, &a, &c})
        list.push_back(texture);
    SortCustomRenderTexturesByDependencies(list);
    std::vector<std::string> names;
    for (CustomRenderTexture* texture : list)
        names.push_back(texture->GetName());
    EXPECT_EQ(names, (std::vector<std::string>{"D", "A", "B", "C", "C"}));
    dynamic_array<int32_t> all(kMemTempAlloc);
    CollectAllCustomRenderTextureDependencies(c, all);
    std::vector<int32_t> expected {a.GetInstanceID(), b.GetInstanceID()};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(CrtIDs(all), expected);
}

TEST_F(CustomRenderTextureDependencyTest, ADestroyedTextureLeavesItsReadersWhichRebuildAndUpdateOnce)
{
    CustomRenderTexture& reader = MakeReader("B", 2);
    CustomRenderTexture& read = MakeReader("A", 2);
    reader.SetInitializationTexture(read.GetInstanceID());
    Frame();
    ASSERT_EQ(CrtIDs(reader.GetDependencies()), (std::vector<int32_t>{read.GetInstanceID()}));
    EXPECT_TRUE(DrawsOfFrame().empty());
    DestroyObjectInstance(&read);
    m_Objects.erase(std::find(m_Objects.begin(), m_Objects.end(), &read));
    EXPECT_TRUE(reader.GetDependencies().empty());
    EXPECT_EQ(reader.GetMaterialHash(), 0u);
    EXPECT_EQ(DrawOrder({&reader}), (std::vector<std::string>{"B"})) << "the rebuild queues one update";
    EXPECT_TRUE(DrawsOfFrame().empty());
}

TEST_F(CustomRenderTextureDependencyTest, AMaterialChangeRelinksAndQueuesOneUpdateButTheUpdatesOwnWritesDoNot)
{
    Material* material = nullptr;
    CustomRenderTexture& reader = MakeReader("B", 2, &material);
    CustomRenderTexture& first = MakeReader("A", 2);
    CustomRenderTexture& second = MakeReader("C", 2);
    reader.SetDoubleBuffered(true);
    reader.Update(1);
    EXPECT_EQ(DrawOrder({&reader}).size(), 0u) << "double buffered: draws go to the second buffer";
    // The update wrote its own properties (the self texture among them): no change of the material.
    EXPECT_TRUE(DrawsOfFrame().empty());
    EXPECT_FALSE(HaveCustomRenderTextureMaterialsChanged(reader));

    material->SetTexture(m_MainTex, &first);
    EXPECT_TRUE(HaveCustomRenderTextureMaterialsChanged(reader));
    EXPECT_EQ(DrawsOfFrame().size(), 1u) << "a changed material queues one update";
    EXPECT_EQ(CrtIDs(reader.GetDependencies()), (std::vector<int32_t>{first.GetInstanceID()}));
    material->SetTexture(m_MainTex, &second);
    EXPECT_EQ(DrawsOfFrame().size(), 1u);
    EXPECT_EQ(CrtIDs(reader.GetDependencies()), (std::vector<int32_t>{second.GetInstanceID()}));
    EXPECT_TRUE(first.GetDependents().empty());
    EXPECT_TRUE(DrawsOfFrame().empty());
}
