// The operations the script bindings reach procedural materials and textures through, as start-up
// installs them: only procedural objects are answered for, descriptions carry the clamp flag as the
// range, destroyed outputs read as 0, baked textures report their baked format, and the frozen
// checks the bindings make for setters without their own name the binding's operation.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "artifacts/generated/common/runtime/Tests/FakeScriptingRuntime.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Procedural/Inputs/SubstanceInput.h"
#include "Runtime/Procedural/Material/ProceduralMaterial.h"
#include "Runtime/Procedural/Texture/ProceduralTexture.h"
#include "Runtime/Rendering/Materials/ProceduralMaterialScriptOperations.h"
#include "Runtime/Rendering/Textures/Tests/TextureTestFixtures.h"

namespace
{
// Fixture for the tests below: it supplies a named material and access to the installed
// operations, while textures come from TextureTestBase.
class ProceduralScriptOperationsTest : public TextureTestBase
{
protected:
    // The object is created through its class record and entered in m_Objects. The name matters
    // beyond decoration: the frozen test expects "Bricks" inside the exception message.
    ProceduralMaterial* MakeMaterial()
    {
        auto* material = static_cast<ProceduralMaterial*>(CreateObjectOfType(ProceduralMaterial::GetClassTypeRecord()));
        material->SetName("Bricks");
        m_Objects.push_back(material);
        return material;
    }
    // Looks the operations up on every call, so a test exercises whatever is installed rather than
    // an instance it built itself.
    ProceduralMaterialScriptOperations& Operations()
    {
        ProceduralMaterialScriptOperations* operations = GetProceduralMaterialScriptOperations();
        EXPECT_NE(operations, nullptr);
        return *operations;
    }
};
} // namespace

TEST_F(ProceduralScriptOperationsTest, OnlyProceduralObjectsAreAnsweredFor)
{
    ProceduralMaterialScriptOperations& operations = Operations();
    ProceduralMaterial* material = MakeMaterial();
    ProceduralTexture* texture = MakeTexture<ProceduralTexture>();
    // A plain Texture2D is the near miss: it is a texture, but not a procedural one, so a check
    // for any texture would wrongly accept it.
    Texture2D* plain = MakeTexture2D();
    EXPECT_EQ(operations.AsProceduralMaterial(material), material);
    EXPECT_EQ(operations.AsProceduralMaterial(texture), nullptr);
    // Null in gives null out, so a caller may pass on an empty reference without testing it first.
    EXPECT_EQ(operations.AsProceduralMaterial(nullptr), nullptr);
    EXPECT_EQ(operations.AsProceduralTexture(texture), texture);
    EXPECT_EQ(operations.AsProceduralTexture(plain), nullptr);
    EXPECT_EQ(operations.AsProceduralTexture(material), nullptr);
}

TEST_F(ProceduralScriptOperationsTest, DescriptionsShowEachInputInOrder)
{
    ProceduralMaterial* material = MakeMaterial();
    SubstanceInput clamped;
    clamped.name.assign("roughness");
    clamped.label.assign("Roughness");
    clamped.group.assign("Surface");
    clamped.type = 1;
    clamped.minimum = 0.0f;
    clamped.maximum = 2.0f;
    clamped.step = 0.5f;
    // The flag is or-ed in, which keeps whatever flags a new SubstanceInput starts with. It is set
    // on this input only, and hasRange is expected to differ between the two descriptions for that
    // reason.
    clamped.flags |= kSubstanceInputClamp;
    clamped.componentLabels.push_back(core::string("R", kMemSubstance));
    SubstanceInput choice;
    choice.name.assign("pattern");
    choice.type = kSubstanceInputTypeEnum;
    // The values 10 and 20 are deliberately not positions. The description is expected to list the
    // option texts in order, so "Stack" is found at index 1 and not under its value 20.
    choice.enumValues.push_back(SubstanceEnumItem{10, core::string("Running", kMemSubstance)});
    choice.enumValues.push_back(SubstanceEnumItem{20, core::string("Stack", kMemSubstance)});
    material->GetData().m_Inputs.push_back(clamped);
    material->GetData().m_Inputs.push_back(choice);

    dynamic_array<ProceduralInputDescription> descriptions(kMemTempAlloc);
    Operations().GetDescriptions(*material, descriptions);
    // An ASSERT rather than an EXPECT, because the lines after it index into the array and must
    // not run when the count is wrong.
    ASSERT_EQ(descriptions.size(), 2u);
    EXPECT_STREQ(descriptions[0].name.c_str(), "roughness");
    EXPECT_STREQ(descriptions[0].label.c_str(), "Roughness");
    EXPECT_STREQ(descriptions[0].group.c_str(), "Surface");
    EXPECT_TRUE(descriptions[0].hasRange);
    EXPECT_EQ(descriptions[0].maximum, 2.0f);
    EXPECT_EQ(descriptions[0].step, 0.5f);
    ASSERT_EQ(descriptions[0].componentLabels.size(), 1u);
    EXPECT_STREQ(descriptions[0].componentLabels[0].c_str(), "R");
    EXPECT_FALSE(descriptions[1].hasRange);
    EXPECT_EQ(descriptions[1].type, kSubstanceInputTypeEnum);
    ASSERT_EQ(descriptions[1].enumOptions.size(), 2u);
    EXPECT_STREQ(descriptions[1].enumOptions[1].c_str(), "Stack");
}

TEST_F(ProceduralScriptOperationsTest, OutputsFormatsAndPixelsAsTheTextureKeepsThem)
{
    ProceduralMaterialScriptOperations& operations = Operations();
    ProceduralMaterial* material = MakeMaterial();
    ProceduralTexture* kept = MakeTexture<ProceduralTexture>();
    ProceduralTexture* gone = MakeTexture<ProceduralTexture>();
    // The material keeps instance IDs, not pointers, so its list can still name a texture that has
    // since been destroyed.
    material->GetTextureIDs().push_back(kept->GetInstanceID());
    material->GetTextureIDs().push_back(gone->GetInstanceID());
    const int32_t keptID = kept->GetInstanceID();
    // Forget comes before the destruction, while the pointer still refers to a live object.
    Forget(gone);
    DestroyObjectInstance(gone);
    dynamic_array<int32_t> textures(kMemTempAlloc);
    operations.GetGeneratedTextures(*material, textures);
    // The destroyed output keeps its slot: two IDs went in and two come out, so positions still
    // match the material's outputs.
    ASSERT_EQ(textures.size(), 2u);
    EXPECT_EQ(textures[0], keptID);
    EXPECT_EQ(textures[1], 0) << "a destroyed output reads as none";

    // The owner is stored as an instance ID and read back as the material itself, so the operation
    // has to resolve it.
    kept->SetOwnerMaterial(material->GetInstanceID());
    EXPECT_EQ(operations.GetOwnerMaterial(*kept), material);
    kept->SetOutputFormat(1);
    // The engine format is brought up to date after the output format changes, and before
    // GetFormat is compared with it.
    kept->UpdateEngineFormat();
    EXPECT_TRUE(operations.HasAlpha(*kept));
    EXPECT_EQ(operations.GetFormat(*kept), kept->GetEngineFormat());
    EXPECT_EQ(operations.GetPixelCount(*kept), 1u) << "no kept pixels still makes a 1 x 1 answer";

    // Baked at import: the format and size of the baked pixels.
    ProceduralTextureParameters baked;
    // One level of 2 x 3 is 6 pixels, and the 24 bytes passed below give 4 bytes for each.
    baked.width = 2;
    baked.height = 3;
    baked.mipLevels = 1;
    baked.textureFormat = 4;
    // Only the first four bytes are given and the other 20 are zero. The first pixel should
    // therefore read back with r = 1 and a = 4.
    const uint8_t bytes[24] = {1, 2, 3, 4};
    kept->SetBakedData(bytes, sizeof(bytes), baked);
    material->GetData().m_LoadingBehavior = 2;
    // The answer is now the format from the baked parameters, no longer compared with the engine
    // format as it was above.
    EXPECT_EQ(operations.GetFormat(*kept), 4);
    EXPECT_EQ(operations.GetPixelCount(*kept), 6u);
    material->SetReadable(true);
    ColorRGBA32 pixels[6] = {};
    EXPECT_TRUE(operations.GetPixels32(*kept, pixels, 6));
    EXPECT_EQ(pixels[0].r, 1);
    EXPECT_EQ(pixels[0].a, 4);
    // The level has 6 pixels, so room for 5 must fail as a whole instead of filling what fits.
    EXPECT_FALSE(operations.GetPixels32(*kept, pixels, 5)) << "a destination short of the level is refused";
}

TEST_F(ProceduralScriptOperationsTest, TheBindingsFrozenCheckNamesTheirOperation)
{
    // Declared first so that the fake runtime is in place before an operation raises a managed
    // exception.
    FakeScriptingRuntime runtime;
    ProceduralMaterial* material = MakeMaterial();
    // The baseline: before freezing, the same check must return without raising. It runs outside
    // CatchManaged because nothing is expected.
    Operations().CheckNotFrozen(*material, "cacheSize");
    material->FreezeAndReleaseSourceData();
    for (const char* operation : {"cacheSize", "animationUpdateRate", "isReadable", "isLoadTimeGenerated", "SetPreset"})
    {
        // Adds the operation's name to a failure, since the five rounds share the same assertions.
        SCOPED_TRACE(operation);
        const std::optional<FakeManagedException> raised =
            CatchManaged([&] { Operations().CheckNotFrozen(*material, operation); });
        // Must stop the test when nothing was raised, as the next lines dereference the optional.
        ASSERT_TRUE(raised.has_value());
        EXPECT_EQ(raised->className, "InvalidOperationException");
        // For the first round this gives "ProceduralMaterial Bricks has been frozen with
        // FreezeAndReleaseSourceData() and cacheSize() cannot be used anymore." The parentheses
        // follow property names too.
        EXPECT_EQ(raised->message, std::string("ProceduralMaterial Bricks has been frozen with FreezeAndReleaseSourceData() and ") +
                                       operation + "() cannot be used anymore.");
    }
    // Refused operations leave the material frozen.
    EXPECT_TRUE(Operations().IsFrozen(*material));
}
