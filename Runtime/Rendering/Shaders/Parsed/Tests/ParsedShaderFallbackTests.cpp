// Fallbacks and use passes between real shaders found in a baked dependency list: clones of the
// fallback's sub-shaders sharing its passes, use passes taken by name from the first sub-shader,
// and chains that come back to the shader being parsed ending without a second parse.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Core/Logging/Tests/ConsoleCapture.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Types/Tests/RegisteredClasses.h"
#include "Runtime/Rendering/Shaders/ErrorShader.h"
#include "Runtime/Rendering/Shaders/Parsed/ParsedShaderBuilder.h"
#include "Runtime/Rendering/Shaders/Tests/ShaderTestSupport.h"
#include "Runtime/Rendering/Shaders/Serialized/SerializedShader.h"
#include "Runtime/Rendering/Shaders/Shader.h"

namespace
{
class ParsedShaderFallback : public ShaderObjectTestBase
{
protected:
    void SetUp() override
    {
        ShaderObjectTestBase::SetUp();
        // Without the error shader a shader that fails to parse keeps no form at all.
        ASSERT_EQ(GetErrorParsedForm(), nullptr);
    }
    /// Lets every shader made find every other one (and itself) in its baked dependency list.
    void LinkAll()
    {
        for (Shader* shader : m_Shaders)
        {
            shader->GetDependencies().clear();
            for (Shader* other : m_Shaders)
                AddDependency(shader, other);
        }
    }
};

TEST_F(ParsedShaderFallback, FallbackSubShadersAreClonedBehindTheShadersOwn)
{
    Shader* shader = MakeShader("Test/A", {ShaderTestSubShader({ShaderTestGrabPass("A1"), ShaderTestGrabPass("A2")})},
        "Test/B");
    Shader* fallback = MakeShader("Test/B", {ShaderTestSubShader({ShaderTestGrabPass("B1"), ShaderTestGrabPass("B2")}),
        ShaderTestSubShader({ShaderTestGrabPass("C1"), ShaderTestGrabPass("C2")})});
    LinkAll();
    ConsoleCapture console;
    shader->EnsureParsed();
    ASSERT_TRUE(shader->IsSupported());
    const ParsedShader& parsed = *shader->GetParsedForm();
    ASSERT_EQ(parsed.GetSubShaderCount(), 3);
    EXPECT_STREQ(parsed.GetSubShader(1).GetPass(0)->GetName().c_str(), "B1");
    EXPECT_STREQ(parsed.GetSubShader(2).GetPass(1)->GetName().c_str(), "C2");
    // The clones share the fallback's passes.
    ASSERT_TRUE(fallback->IsSupported());
    EXPECT_EQ(parsed.GetSubShader(1).GetPass(0), fallback->GetParsedForm()->GetSubShader(0).GetPass(0));
    EXPECT_EQ(parsed.GetSubShader(1).GetPass(0)->GetRefCount(), 2);
    EXPECT_EQ(console.Text(), "");
}

TEST_F(ParsedShaderFallback, AFallbackWithoutParsedFormIsReported)
{
    Shader* shader = MakeShader("Test/A", {ShaderTestSubShader({ShaderTestGrabPass("A1"), ShaderTestGrabPass("A2")})},
        "Test/Empty");
    SerializedShader* emptyStored = nullptr;
    Shader* empty = MakeShader("Test/Empty", {});
    emptyStored = empty->GetSerializedForm();
    emptyStored->m_DisableNoSubshadersMessage = true;
    LinkAll();
    ConsoleCapture console;
    shader->EnsureParsed();
    ASSERT_TRUE(shader->IsSupported());
    EXPECT_EQ(shader->GetParsedForm()->GetSubShaderCount(), 1);
    EXPECT_NE(console.Text().find("Shader 'Test/A': failed to set fallback shader 'Test/Empty'\n"), std::string::npos)
        << console.Text();
}

TEST_F(ParsedShaderFallback, AFallbackLoopEndsAtTheShaderBeingParsed)
{
    Shader* first = MakeShader("Test/A", {ShaderTestSubShader({ShaderTestGrabPass("A1"), ShaderTestGrabPass("A2")})},
        "Test/B");
    Shader* second = MakeShader("Test/B", {ShaderTestSubShader({ShaderTestGrabPass("B1"), ShaderTestGrabPass("B2")})},
        "Test/A");
    LinkAll();
    ConsoleCapture console;
    first->EnsureParsed();
    // B met A mid-parse: no clone of A in B, and A took B's one sub-shader.
    ASSERT_TRUE(second->IsSupported());
    EXPECT_EQ(second->GetParsedForm()->GetSubShaderCount(), 1);
    ASSERT_TRUE(first->IsSupported());
    EXPECT_EQ(first->GetParsedForm()->GetSubShaderCount(), 2);
    EXPECT_NE(console.Text().find("Shader 'Test/B': failed to set fallback shader 'Test/A'\n"), std::string::npos)
        << console.Text();
}

TEST_F(ParsedShaderFallback, UsePassesComeFromTheFirstSubShaderByExactName)
{
    Shader* base = MakeShader("Hidden/Base",
        {ShaderTestSubShader({ShaderTestGrabPass("P"), ShaderTestGrabPass("Q"), ShaderTestGrabPass("P"),
             ShaderTestGrabPass("p")}),
            ShaderTestSubShader({ShaderTestGrabPass("P"), ShaderTestGrabPass("R")})});
    Shader* user = MakeShader("Test/User", {ShaderTestSubShader({ShaderTestUsePass("Hidden/Base/P")}),
        ShaderTestSubShader({ShaderTestUsePass("Hidden/Base/R")})});
    LinkAll();
    ConsoleCapture console;
    user->EnsureParsed();
    ASSERT_TRUE(user->IsSupported());
    const ParsedShader& parsed = *user->GetParsedForm();
    // "R" exists only in the second sub-shader of Hidden/Base, which use passes never read.
    ASSERT_EQ(parsed.GetSubShaderCount(), 1);
    const SubShader& subShader = parsed.GetSubShader(0);
    ASSERT_EQ(subShader.GetPassCount(), 2);
    const SubShader& baseFirst = base->GetParsedForm()->GetSubShader(0);
    EXPECT_EQ(subShader.GetPass(0), baseFirst.GetPass(0));
    EXPECT_EQ(subShader.GetPass(1), baseFirst.GetPass(2));
    EXPECT_EQ(baseFirst.GetPass(0)->GetRefCount(), 2);
}

TEST_F(ParsedShaderFallback, ALongChainOfUsePassesStopsBeforeTheStackRunsOut)
{
    // Each shader takes pass "P" from the next, far deeper than a thread's stack holds parses
    // inside one another; a second sub-shader keeps each shader usable whatever the first gives.
    constexpr int32_t kChainLength = 50000;
    std::vector<Shader*> chain;
    for (int32_t i = 0; i < kChainLength; ++i)
    {
        const std::string name = "Chain/" + std::to_string(i);
        const std::string useName = "Chain/" + std::to_string(i + 1) + "/P";
        SerializedSubShader first = i + 1 < kChainLength
            ? ShaderTestSubShader({ShaderTestUsePass(useName.c_str()), ShaderTestGrabPass("Q")})
            : ShaderTestSubShader({ShaderTestGrabPass("P"), ShaderTestGrabPass("Q")});
        chain.push_back(MakeShader(name.c_str(), {first, ShaderTestSubShader({ShaderTestGrabPass("R"), ShaderTestGrabPass("S")})}));
    }
    for (int32_t i = 0; i + 1 < kChainLength; ++i)
        AddDependency(chain[i], chain[i + 1]);
    ConsoleCapture console;
    chain[0]->EnsureParsed();
    // The shader at the limit could not take its pass, so no shader above it could either.
    ASSERT_TRUE(chain[0]->IsSupported());
    EXPECT_EQ(chain[0]->GetParsedForm()->GetSubShaderCount(), 1);
    EXPECT_STREQ(chain[0]->GetParsedForm()->GetSubShader(0).GetPass(0)->GetName().c_str(), "R");
    // The shaders past the limit wait for their own parse.
    Shader* pastLimit = chain[kMaxNestedShaderBuildLookups + 1];
    EXPECT_EQ(pastLimit->GetParsedForm(), nullptr);
    EXPECT_NE(pastLimit->GetSerializedForm(), nullptr);
    chain.back()->EnsureParsed();
    ASSERT_TRUE(chain.back()->IsSupported());
    EXPECT_EQ(chain.back()->GetParsedForm()->GetSubShaderCount(), 2);
}

TEST_F(ParsedShaderFallback, AFallbackTooDeepInAChainIsReportedAsNotSet)
{
    // A fallback chain one longer than the lookups allowed inside one another.
    constexpr int32_t kChainLength = kMaxNestedShaderBuildLookups + 2;
    std::vector<Shader*> chain;
    for (int32_t i = 0; i < kChainLength; ++i)
    {
        const std::string name = "Fallbacks/" + std::to_string(i);
        const std::string fallback = i + 1 < kChainLength ? "Fallbacks/" + std::to_string(i + 1) : std::string();
        chain.push_back(MakeShader(name.c_str(), {RunnableShaderTestSubShader()}, fallback.c_str()));
    }
    for (int32_t i = 0; i + 1 < kChainLength; ++i)
        AddDependency(chain[i], chain[i + 1]);
    ConsoleCapture console;
    chain[0]->EnsureParsed();
    ASSERT_TRUE(chain[0]->IsSupported());
    // Its own sub-shader and one of each fallback down to the one that could not look further.
    EXPECT_EQ(chain[0]->GetParsedForm()->GetSubShaderCount(), kMaxNestedShaderBuildLookups + 1);
    const std::string refused = "Fallbacks/" + std::to_string(kMaxNestedShaderBuildLookups);
    const std::string last = "Fallbacks/" + std::to_string(kMaxNestedShaderBuildLookups + 1);
    EXPECT_EQ(console.Text(), "Shader '" + refused + "': failed to set fallback shader '" + last + "'\n");
}

TEST_F(ParsedShaderFallback, UsePassLoopsAndSelfReferencesEndWithoutAForm)
{
    // A shader in its own dependency list that uses a pass of itself.
    Shader* self = MakeShader("Test/Self", {ShaderTestSubShader({ShaderTestUsePass("Test/Self/P")}),
        ShaderTestSubShader({ShaderTestGrabPass("S1"), ShaderTestGrabPass("S2")})});
    // Two shaders that use each other's passes.
    Shader* left = MakeShader("Test/Left", {ShaderTestSubShader({ShaderTestUsePass("Test/Right/P")})});
    Shader* right = MakeShader("Test/Right", {ShaderTestSubShader({ShaderTestUsePass("Test/Left/P")})});
    LinkAll();
    ConsoleCapture console;
    self->EnsureParsed();
    ASSERT_TRUE(self->IsSupported());
    EXPECT_EQ(self->GetParsedForm()->GetSubShaderCount(), 1);
    EXPECT_STREQ(self->GetParsedForm()->GetSubShader(0).GetPass(0)->GetName().c_str(), "S1");

    left->EnsureParsed();
    EXPECT_FALSE(left->IsSupported());
    EXPECT_FALSE(right->IsSupported());
    EXPECT_EQ(left->GetParsedForm(), nullptr);
    EXPECT_EQ(right->GetParsedForm(), nullptr);
    // Each ran out of sub-shaders once; nothing was parsed twice.
    const std::string text = console.Text();
    EXPECT_NE(text.find("Unsupported: 'Test/Right' - Setting to default shader.\n"), std::string::npos) << text;
    EXPECT_NE(text.find("Unsupported: 'Test/Left' - Setting to default shader.\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("Unsupported: 'Test/Left' - Setting to default shader."),
        text.rfind("Unsupported: 'Test/Left' - Setting to default shader."));
}
}

namespace
{
TEST_F(ParsedShaderFallback, AUsePassFindsAShaderWithANameOfAnyLength)
{
    // Far past 255 characters: the whole name is looked up, not a cut or overrun copy of it.
    const std::string longName = "Long/" + std::string(300, 'N');
    MakeShader(longName.c_str(), {ShaderTestSubShader({ShaderTestGrabPass("P"), ShaderTestGrabPass("Q")})});
    MakeShader((longName.substr(0, 255)).c_str(),
        {ShaderTestSubShader({ShaderTestGrabPass("P"), ShaderTestGrabPass("Q")})});
    const std::string useName = longName + "/P";
    Shader* user = MakeShader("Test/LongUser",
        {ShaderTestSubShader({ShaderTestUsePass(useName.c_str()), ShaderTestGrabPass("Own")})});
    LinkAll();
    ConsoleCapture console;
    user->EnsureParsed();
    ASSERT_TRUE(user->IsSupported());
    ASSERT_EQ(user->GetParsedForm()->GetSubShaderCount(), 1);
    const SubShader& subShader = user->GetParsedForm()->GetSubShader(0);
    ASSERT_EQ(subShader.GetPassCount(), 2);
    EXPECT_EQ(subShader.GetPass(0), m_Shaders[0]->GetParsedForm()->GetSubShader(0).GetPass(0));
}
}
