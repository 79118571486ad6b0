// The pass programs hash follows what the chosen variants read and nothing else; the program
// texture slot falls back to its dimension's default texture.
#include <gtest/gtest.h>

#include "Runtime/GfxDevice/ShaderState/GlobalShaderState.h"
#include "Runtime/GfxDevice/Programs/GpuProgramParameters.h"
#include "Runtime/GfxDevice/Programs/GpuProgramValueStream.h"
#include "Runtime/GfxDevice/ShaderState/ShaderParameterSheet.h"
#include "Runtime/GfxDevice/Textures/TextureDefaults.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Player/Shaders/PropertyNameServices.h"
#include "Runtime/Rendering/Shaders/Programs/PassProgramsHash.h"
#include "Runtime/Rendering/Shaders/Programs/ShaderProgram.h"
#include "Runtime/Rendering/Shaders/Programs/ShaderProgramSet.h"
#include "Runtime/Rendering/Shaders/Tests/ShaderProgramTestDevice.h"

namespace
{
// The keyword bit that tells the second variant from the first.
constexpr int32_t kHashTestRed = 44;

int32_t HashTestName(const char* text)
{
    int32_t id = kNonInitializedPropertyId;
    InternPropertyName(id, text);
    return id;
}

// Fixture with a single populated stage holding two variants that read different vectors, so a
// test can change a value that one variant reads and the other does not.
class PassProgramsHashTest : public ShaderProgramDeviceTest
{
protected:
    void SetUp() override
    {
        ShaderProgramDeviceTest::SetUp();
        // Stage 1 only: {} reads _HashColor, {RED} reads _HashRed.
        m_Sets[1] = ShaderProgramSet::Create(kMemShader, 2, 1);
        // The variant without keywords is added first and so is variant 0; the one for the keyword
        // is variant 1. The test reads them back by these indices.
        ShaderProgram* plain = MakeProgramTestVariant(ShaderKeywordBits(), "plain");
        plain->GetParams().AddVectorParam("_HashColor", 0, 0, 0, 4, -1, nullptr);
        plain->GetParams().MakeReady();
        ShaderProgram* red = MakeProgramTestVariant(ProgramTestKeywords({kHashTestRed}), "red");
        red->GetParams().AddVectorParam("_HashRed", 0, 0, 0, 4, -1, nullptr);
        red->GetParams().MakeReady();
        m_Sets[1]->AddVariant(plain);
        m_Sets[1]->AddVariant(red);
        // Both vectors start with the same value, so the two variants' hashes cannot differ
        // because of the values stored here.
        m_Sheet.SetVector(HashTestName("_HashColor"), Vector4f(1, 0, 0, 1));
        m_Sheet.SetVector(HashTestName("_HashRed"), Vector4f(1, 0, 0, 1));
    }
    void TearDown() override
    {
        // The set is released before the base fixture is torn down, the reverse of the order in
        // SetUp.
        m_Sets[1]->Release();
        ShaderProgramDeviceTest::TearDown();
    }
    uint32_t Hash(const void* pass, const ShaderKeywordBits& keywords)
    {
        return ComputePassProgramsHash(pass, m_Sets, keywords, &m_Sheet, m_Context);
    }

    // The entries other than stage 1 stay null, so the hash is computed over an array with empty
    // stages.
    ShaderProgramSet* m_Sets[kPassProgramStageCount] = {};
    ShaderParameterSheet m_Sheet;
    GlobalShaderState m_Context {GlobalShaderState::WorkingCopy {}};
    // The two integers serve by their addresses, as two distinct passes; the tests never read
    // their values.
    int m_PassA = 0;
    int m_PassB = 0;
};

TEST_F(PassProgramsHashTest, FollowsThePassTheKeywordsAndTheValuesTheChosenVariantReads)
{
    const ShaderKeywordBits none;
    const ShaderKeywordBits red = ProgramTestKeywords({kHashTestRed});
    const uint32_t plain = Hash(&m_PassA, none);
    EXPECT_EQ(Hash(&m_PassA, none), plain);
    EXPECT_NE(Hash(&m_PassB, none), plain);
    const uint32_t redHash = Hash(&m_PassA, red);
    EXPECT_NE(redHash, plain);

    // A value only the other variant reads changes nothing; one the chosen variant reads does.
    m_Sheet.SetVector(HashTestName("_HashRed"), Vector4f(0, 1, 0, 1));
    // The plain hash must be unchanged after "_HashRed" turns from red to green, while the hash of
    // the keyword variant must move.
    EXPECT_EQ(Hash(&m_PassA, none), plain);
    EXPECT_NE(Hash(&m_PassA, red), redHash);
    m_Sheet.SetVector(HashTestName("_HashColor"), Vector4f(0, 0, 1, 1));
    EXPECT_NE(Hash(&m_PassA, none), plain);
    // Choosing made the chosen variants' programs.
    EXPECT_NE(m_Sets[1]->GetVariant(0)->GetGpuProgram(), nullptr);
    EXPECT_NE(m_Sets[1]->GetVariant(1)->GetGpuProgram(), nullptr);
}

TEST(ProgramTextureSlot, TakesTheValuesTextureOrItsDimensionsDefault)
{
    // The hook encodes the dimension in the ID it returns, so dimension 4 gives 904 and a wrong
    // dimension would show in the result.
    SetDefaultTextureHook([](int32_t dimension) { return TextureID(900 + dimension); });
    GfxTextureBinding slot;
    // A nonzero texture is taken as it is; the default for dimension 2 would have been 902.
    GetProgramTextureSlot(slot, 3, 5, ShaderTextureValue {77, 2});
    EXPECT_EQ(slot.textureIndex, 3);
    EXPECT_EQ(slot.samplerIndex, 5);
    EXPECT_EQ(slot.texture, 77u);
    // Texture 0 asks for the default. The slot is used again on purpose, so the indices and
    // texture of the first call must all be replaced, and the sampler index -1 passes through
    // unchanged.
    GetProgramTextureSlot(slot, 1, -1, ShaderTextureValue {0, 4});
    EXPECT_EQ(slot.textureIndex, 1);
    EXPECT_EQ(slot.samplerIndex, -1);
    EXPECT_EQ(slot.texture, 904u);
    // The hook is global state and would otherwise stay in place for later tests.
    SetDefaultTextureHook(nullptr);
}
} // namespace
