// The Shader object: one parse of its stored form, the borrowed error form and its messages, the
// reload of a parsed shader, chains that come back to the shader being parsed, the shadow-caster
// pass, tag and dependency lookups, and the LOD and render-pipeline setters.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Core/Logging/Tests/ConsoleCapture.h"
#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Rendering/Shaders/SetPassState.h"
#include "Runtime/Rendering/Shaders/Parsed/ParsedShader.h"
#include "Runtime/Rendering/Shaders/Tests/ShaderTestSupport.h"
#include "Runtime/Serialization/Tests/TransferTestSupport.h"

namespace
{
class ShaderObject : public ShaderObjectTestBase
{
};

TEST_F(ShaderObject, AParseDropsTheStoredFormAndTheBlobWhateverItsOutcome)
{
    // The error shader has to be there before the parse, because the failing row borrows its
    // parsed form.
    InstallTestErrorShader();
    struct Row
    {
        const char* name;
        bool runnable;
    };
    const Row rows[] = {{"Test/Runs", true}, {"Test/Fails", false}};
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        Shader* shader = MakeShader(row.name, {row.runnable ? RunnableShaderTestSubShader() : ShaderTestSubShader({ShaderTestProgramlessPass()})});
        // Gives the blob some bytes, so that finding it empty after the parse shows that the parse
        // dropped it.
        ASSERT_TRUE(shader->GetStoredForm().GetProgramBlob().Resize(16));
        ConsoleCapture console;
        shader->ApplyLoadedState(0);
        EXPECT_EQ(shader->GetSerializedForm(), nullptr);
        EXPECT_TRUE(shader->GetProgramBlob().IsEmpty());
        EXPECT_EQ(shader->GetNameString(), row.name);
        EXPECT_EQ(shader->IsSupported(), row.runnable);
        ASSERT_NE(shader->GetParsedForm(), nullptr);
        // Compares pointers: a shader that fails shares the error shader's form itself, while one
        // that runs has a form of its own.
        EXPECT_EQ(shader->GetParsedForm() == GetErrorParsedForm(), !row.runnable);
        if (!row.runnable)
        {
            // The capture joins the error and the warning with no line break between them, so they
            // are matched as one piece of text.
            const std::string expected = std::string("ERROR: Shader Shader is not supported on this GPU (none of "
                                                     "subshaders/fallbacks are suitable)WARNING: Shader Unsupported: '") +
                row.name + "' - Setting to default shader.\n";
            EXPECT_NE(console.Text().find(expected), std::string::npos) << console.Text();
        }

        // Applied again: nothing happens.
        ParsedShader* parsed = shader->GetParsedForm();
        // The first apply used up the stored form, so this one has nothing to build from and must
        // leave the same parsed form in place.
        shader->ApplyLoadedState(0);
        EXPECT_EQ(shader->GetParsedForm(), parsed);
    }
}

TEST_F(ShaderObject, AStoredFormWithoutANameKeepsTheNameSetBefore)
{
    Shader* shader = MakeShader("", {RunnableShaderTestSubShader()});
    // The name is set between making the shader and applying it. An empty stored name must not
    // overwrite it during the parse.
    shader->SetName("Mine");
    shader->ApplyLoadedState(0);
    EXPECT_STREQ(shader->GetName(), "Mine");
    EXPECT_TRUE(shader->IsSupported());
}

TEST_F(ShaderObject, WithoutAnErrorShaderAFailedShaderStaysWithoutAParsedForm)
{
    ConsoleCapture console;
    // The order is the point of this test: the parse uses up the stored form while there is no
    // error shader, so installing one later and applying again cannot give this shader a form.
    Shader* shader = MakeParsedShader("Test/Fails", {ShaderTestSubShader({ShaderTestProgramlessPass()})});
    EXPECT_EQ(shader->GetParsedForm(), nullptr);
    EXPECT_FALSE(shader->IsSupported());

    InstallTestErrorShader();
    shader->ApplyLoadedState(0);
    EXPECT_EQ(shader->GetParsedForm(), nullptr) << "nothing is left to parse";
    EXPECT_FALSE(shader->IsSupported());
    // Without a parsed form the getters still answer: index 0, a maximum LOD of -1, and no
    // shadow-caster pass.
    EXPECT_EQ(shader->GetActiveSubShaderIndex(), 0);
    EXPECT_EQ(shader->GetMaximumLOD(), -1);
    // Starts at 5 so that the 0 expected below must have been written by the call, even though no
    // pass is found.
    int32_t passIndex = 5;
    EXPECT_EQ(shader->GetShadowCasterPass(0, passIndex), nullptr);
    EXPECT_EQ(passIndex, 0);
}

TEST_F(ShaderObject, ANewShaderBorrowsTheErrorFormUntilItIsRead)
{
    InstallTestErrorShader();
    Shader* shader = MakeEmptyShader();
    EXPECT_EQ(shader->GetParsedForm(), GetErrorParsedForm());
    EXPECT_FALSE(shader->IsSupported());
    shader->ApplyLoadedState(0);
    EXPECT_EQ(shader->GetParsedForm(), GetErrorParsedForm()) << "nothing read, nothing parsed";
    // Filling the stored form by hand takes the place of a read. The after-read step then lets go
    // of the borrowed error form, so the shader has no parsed form at all until the next apply
    // builds one.
    shader->GetSerializedForm()->m_SubShaders = {RunnableShaderTestSubShader()};
    shader->AfterStateRead();
    EXPECT_EQ(shader->GetParsedForm(), nullptr);
    EXPECT_TRUE(shader->NeedsParse());
    shader->ApplyLoadedState(0);
    EXPECT_TRUE(shader->IsSupported());
}

// A chain that comes back to the shader being parsed finds it without a parsed form: the parse
// ends instead of parsing the shader again in its own middle (which freed the stored form under
// the running build and recursed without end).
TEST_F(ShaderObject, ChainsThatComeBackToTheShaderBeingParsedEnd)
{
    InstallTestErrorShader();
    {
        SCOPED_TRACE("a use pass of the shader itself");
        // The use pass names G0 of this very shader. G0 stands in the stored form, but a use pass
        // looks in the parsed form, which does not exist until the parse ends.
        Shader* self = MakeShader("Test/Self", {ShaderTestSubShader({ShaderTestGrabPass("G0"), ShaderTestGrabPass("G1"), ShaderTestUsePass("Test/Self/G0")})});
        AddDependency(self, self);
        ConsoleCapture console;
        self->ApplyLoadedState(0);
        // The mark must be cleared when the parse fails too, not only when it succeeds.
        EXPECT_FALSE(self->IsBeingParsed());
        EXPECT_EQ(self->GetParsedForm(), GetErrorParsedForm()) << "its use pass found nothing";
        EXPECT_EQ(self->GetSerializedForm(), nullptr);
    }
    {
        SCOPED_TRACE("fallbacks A -> B -> A");
        // Applying A parses B inside A's parse. B's fallback is A, which has no parsed form yet,
        // so B reports the failure and keeps only its own sub-shader. A then adds that one to its
        // own, which gives 2.
        Shader* a = MakeShader("Test/A", {RunnableShaderTestSubShader()}, "Test/B");
        Shader* b = MakeShader("Test/B", {RunnableShaderTestSubShader()}, "Test/A");
        AddDependency(a, b);
        AddDependency(b, a);
        ConsoleCapture console;
        a->ApplyLoadedState(0);
        EXPECT_NE(console.Text().find("Shader 'Test/B': failed to set fallback shader 'Test/A'\n"), std::string::npos)
            << console.Text();
        ASSERT_TRUE(b->IsSupported());
        EXPECT_EQ(b->GetParsedForm()->GetSubShaderCount(), 1);
        ASSERT_TRUE(a->IsSupported());
        EXPECT_EQ(a->GetParsedForm()->GetSubShaderCount(), 2) << "its own and B's";
        // B was already parsed within A's parse and its stored form is gone, so this apply must
        // not add A's sub-shaders afterwards.
        b->ApplyLoadedState(0);
        EXPECT_EQ(b->GetParsedForm()->GetSubShaderCount(), 1) << "parsed once";
    }
    {
        SCOPED_TRACE("use passes A -> B -> A");
        // The same circle ends differently with use passes. A missing fallback costs a shader only
        // the extra sub-shaders, but a use pass that finds nothing makes its sub-shader unusable,
        // so B fails first and A fails after it.
        Shader* a = MakeShader("Test/UseA", {ShaderTestSubShader({ShaderTestGrabPass("G0"), ShaderTestUsePass("Test/UseB/G0")})});
        Shader* b = MakeShader("Test/UseB", {ShaderTestSubShader({ShaderTestGrabPass("G0"), ShaderTestUsePass("Test/UseA/G0")})});
        AddDependency(a, b);
        AddDependency(b, a);
        ConsoleCapture console;
        a->ApplyLoadedState(0);
        EXPECT_FALSE(a->IsBeingParsed());
        EXPECT_FALSE(b->IsBeingParsed());
        EXPECT_FALSE(b->IsSupported()) << "B's use pass found A without a parsed form";
        EXPECT_FALSE(a->IsSupported()) << "A's use pass found B without a sub-shader of its own";
    }
}

// A file's fallback chain through many shaders parses each fallback inside the parse of the shader
// that names it: past a bounded depth the fallback is left waiting for its own apply (the shader
// naming it gets none) instead of the parses running the stack out.
TEST_F(ShaderObject, AVeryLongFallbackChainEndsWithoutRunningTheStackOut)
{
    const int32_t count = 100000;
    std::vector<std::string> names;
    names.reserve(size_t(count));
    // All names are built before any shader is made, since each shader is also given the name of
    // the one after it.
    for (int32_t i = 0; i < count; ++i)
        names.push_back("Test/Chain" + std::to_string(i));
    std::vector<Shader*> chain;
    chain.reserve(size_t(count));
    // Shaders that fail to build (no error shader: no form to merge), so that the chain stays small.
    for (int32_t i = 0; i < count; ++i)
        chain.push_back(MakeShader(names[size_t(i)].c_str(), {ShaderTestSubShader({ShaderTestProgramlessPass()})}, i + 1 < count ? names[size_t(i) + 1].c_str() : ""));
    // Links each shader to the next; the last one has no fallback and ends the chain.
    for (int32_t i = 0; i + 1 < count; ++i)
        AddDependency(chain[size_t(i)], chain[size_t(i) + 1]);

    ConsoleCapture quiet;
    // Only the first shader is applied, so any other shader that loses its stored form here was
    // parsed from within this call.
    chain.front()->ApplyLoadedState(0);
    EXPECT_EQ(chain.front()->GetSerializedForm(), nullptr);
    EXPECT_EQ(chain[1]->GetSerializedForm(), nullptr) << "a near fallback is parsed within";
    EXPECT_NE(chain.back()->GetSerializedForm(), nullptr) << "beyond the depth: waits for its own apply";
    // Goes from the back, so the fallback of each shader has been applied before the shader that
    // names it, and no apply needs to descend the chain again.
    for (auto it = chain.rbegin(); it != chain.rend(); ++it)
        (*it)->ApplyLoadedState(0);
    for (const Shader* shader : chain)
    {
        // Asserts stop at the first bad shader; with 100000 of them, expectations could flood the
        // output.
        ASSERT_EQ(shader->GetSerializedForm(), nullptr);
        ASSERT_FALSE(shader->NeedsParse());
    }
}

// A read after the parse brings a fresh stored form; the next apply parses it, also for a shader
// that had its own parsed form (which used to ignore the reload).
TEST_F(ShaderObject, AReloadOfAParsedShaderIsParsedAgain)
{
    InstallTestErrorShader();
    Shader* oneSubShader = MakeShader("Test/Reload", {RunnableShaderTestSubShader()});
    Shader* twoSubShaders = MakeShader("Test/Reloaded", {RunnableShaderTestSubShader(), RunnableShaderTestSubShader()});
    // The bytes are written before either shader is applied, because a parse drops the stored form
    // they come from.
    const std::vector<uint8_t> first = WriteStoredBytes<BinaryStreamWriteTransfer>(*oneSubShader);
    const std::vector<uint8_t> second = WriteStoredBytes<BinaryStreamWriteTransfer>(*twoSubShaders);

    Shader* shader = MakeEmptyShader();
    ASSERT_FALSE(ReadStoredBytes<BinaryStreamReadTransfer>(first, *shader).outOfRange);
    shader->AfterStateRead();
    shader->ApplyLoadedState(0);
    ASSERT_TRUE(shader->IsSupported());
    EXPECT_EQ(shader->GetParsedForm()->GetSubShaderCount(), 1);

    // Records a pass of this shader with a mask of 2, so that the -1 expected after the second
    // parse shows that the record was reset.
    GetSetPassState() = {shader->GetInstanceID(), 2};
    ASSERT_FALSE(ReadStoredBytes<BinaryStreamReadTransfer>(second, *shader).outOfRange);
    // The first parse left no stored form, so the read itself must have made this one.
    ASSERT_NE(shader->GetSerializedForm(), nullptr) << "a fresh stored form";
    shader->AfterStateRead();
    EXPECT_TRUE(shader->NeedsParse());
    shader->ApplyLoadedState(0);
    ASSERT_TRUE(shader->IsSupported());
    // The count and the name both come from the second set of bytes, which shows that the new form
    // replaced the old one instead of being merged into it.
    EXPECT_EQ(shader->GetParsedForm()->GetSubShaderCount(), 2);
    EXPECT_STREQ(shader->GetName(), "Test/Reloaded");
    EXPECT_EQ(GetSetPassState().channelMask, -1) << "the old passes are gone";
    EXPECT_EQ(shader->GetSerializedForm(), nullptr);

    // No read, no new data: an after-read step alone changes nothing.
    ParsedShader* parsed = shader->GetParsedForm();
    shader->AfterStateRead();
    shader->ApplyLoadedState(0);
    EXPECT_EQ(shader->GetParsedForm(), parsed);
}

TEST_F(ShaderObject, TheShadowCasterPassOfASubShaderIsItsOwnOrTheShaderWideOne)
{
    // Sub-shader 0 holds a caster at pass 1 but forbids shadow casting, sub-shader 1 holds none,
    // and sub-shader 2 holds one at pass 0. The two light mode values differ in case, and both
    // must count as casters.
    Shader* shader = MakeParsedShader("Test/Shadows",
        {ShaderTestSubShader({ShaderTestGrabPass("G0"), ShaderTestGrabPass("Caster0", {{"LIGHTMODE", "ShadowCaster"}})},
             {{"FORCENOSHADOWCASTING", "True"}}),
            RunnableShaderTestSubShader(),
            ShaderTestSubShader({ShaderTestGrabPass("Caster2", {{"LIGHTMODE", "SHADOWCASTER"}}), ShaderTestGrabPass("G1")})});
    ASSERT_TRUE(shader->IsSupported());
    ASSERT_EQ(shader->GetParsedForm()->GetSubShaderCount(), 3);
    struct Row
    {
        int32_t subShader;
        const char* passName; // null: none
        int32_t passIndex;
    };
    // In the second row the index 1 is the place of Caster0 within sub-shader 0, not within the
    // sub-shader asked about. That caster is used although its own sub-shader may not cast
    // shadows.
    const Row rows[] = {
        {0, nullptr, 0}, // may not cast shadows, though it holds a caster
        {1, "Caster0", 1}, // none of its own: the first in any sub-shader
        {2, "Caster2", 0}, // its own
        {3, nullptr, 0}, // no such sub-shader
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.subShader);
        // No row expects -7, so each one proves that the index is written. A result of 0 can mean
        // the first pass or no pass, so a caller has to test the pointer.
        int32_t passIndex = -7;
        ShaderPass* pass = shader->GetShadowCasterPass(row.subShader, passIndex);
        if (row.passName == nullptr)
        {
            EXPECT_EQ(pass, nullptr);
        }
        else
        {
            ASSERT_NE(pass, nullptr);
            EXPECT_EQ(pass->GetName(), row.passName);
        }
        EXPECT_EQ(passIndex, row.passIndex);
    }
}

TEST_F(ShaderObject, SubShadersAreFoundByTagValue)
{
    Shader* shader = MakeParsedShader("Test/Tags",
        {RunnableShaderTestSubShader({{"RenderType", "Opaque"}}), RunnableShaderTestSubShader({{"RenderType", "Transparent"}}),
            RunnableShaderTestSubShader({{"RenderType", "Transparent"}})});
    const int32_t renderType = GetShaderTagID("RenderType");
    // The lowest matching index wins: sub-shaders 1 and 2 are both Transparent, and the answer is
    // 1. The lower-case spelling finds them too, so tag IDs ignore case. The last lookup gives -1
    // because no sub-shader carries the Queue tag, although the value Opaque exists under another
    // tag.
    EXPECT_EQ(shader->FindSubShaderWithTag(renderType, GetShaderTagID("Opaque")), 0);
    EXPECT_EQ(shader->FindSubShaderWithTag(renderType, GetShaderTagID("transparent")), 1);
    EXPECT_EQ(shader->FindSubShaderWithTag(renderType, GetShaderTagID("Cutout")), -1);
    EXPECT_EQ(shader->FindSubShaderWithTag(GetShaderTagID("Queue"), GetShaderTagID("Opaque")), -1);
}

TEST_F(ShaderObject, ADependencyIsTheShaderItsEntryNames)
{
    Shader* other = MakeParsedShader("Test/Other", {RunnableShaderTestSubShader()});
    Shader* shader = MakeShader("Test/Depends", {RunnableShaderTestSubShader()});
    // Each entry pairs a name with the name of a shader. They must be filled in before the apply,
    // which drops the stored form; the lookups below use what the parse kept.
    shader->GetSerializedForm()->m_Dependencies = {{core::string("Dep"), core::string("Test/Other")},
        {core::string("Empty"), core::string()}, {core::string("Missing"), core::string("Test/Nowhere")}};
    AddDependency(shader, other);
    ConsoleCapture console;
    shader->ApplyLoadedState(0);
    EXPECT_EQ(shader->GetDependency(core::string("Dep")), other);
    EXPECT_EQ(shader->GetDependency(core::string("dep")), nullptr) << "entry names compare exactly";
    // An entry with an empty shader name, an entry whose shader cannot be found, and a name
    // without an entry all give null, so a caller cannot tell them apart.
    EXPECT_EQ(shader->GetDependency(core::string("Empty")), nullptr);
    EXPECT_EQ(shader->GetDependency(core::string("Missing")), nullptr);
    EXPECT_EQ(shader->GetDependency(core::string("Absent")), nullptr);
}

TEST_F(ShaderObject, TheGlobalSettersSelectAgainInEveryShaderWithAParsedForm)
{
    // The first sub-shader whose LOD does not exceed the maximum becomes active. With LODs of 300
    // and 100, a maximum of 150 passes over the first and selects index 1.
    const auto makeLodShader = [&](const char* name) {
        return MakeParsedShader(name, {RunnableShaderTestSubShader({}, 300), RunnableShaderTestSubShader({}, 100)});
    };
    Shader* first = makeLodShader("Test/Lod1");
    Shader* second = makeLodShader("Test/Lod2");
    ConsoleCapture console;
    // With no error shader installed this one has no parsed form, so the global setters below must
    // cope with a shader that has nothing to select from.
    Shader* formless = MakeParsedShader("Test/Formless", {ShaderTestSubShader({ShaderTestProgramlessPass()})});
    ASSERT_EQ(formless->GetParsedForm(), nullptr);
    EXPECT_EQ(first->GetActiveSubShaderIndex(), 0);

    Shader::SetGlobalMaximumLOD(150);
    EXPECT_EQ(Shader::GetGlobalMaximumLOD(), 150);
    EXPECT_EQ(first->GetActiveSubShaderIndex(), 1);
    EXPECT_EQ(second->GetActiveSubShaderIndex(), 1);

    // A shader's own maximum wins over the global one; -1 gives it back.
    second->SetMaximumLOD(400);
    EXPECT_EQ(second->GetMaximumLOD(), 400);
    EXPECT_EQ(second->GetActiveSubShaderIndex(), 0);
    second->SetMaximumLOD(-1);
    EXPECT_EQ(second->GetActiveSubShaderIndex(), 1);

    // The largest 32-bit signed value works as no limit, so the sub-shader with LOD 300 is active
    // again.
    Shader::SetGlobalMaximumLOD(2147483647);
    EXPECT_EQ(first->GetActiveSubShaderIndex(), 0);

    // Sub-shader 0 is meant for one pipeline and sub-shader 1 for any. While no pipeline is set,
    // the tagged one is passed over.
    Shader* pipeline = MakeParsedShader("Test/Pipeline",
        {RunnableShaderTestSubShader({{"RenderPipeline", "Custom"}}), RunnableShaderTestSubShader()});
    EXPECT_EQ(pipeline->GetActiveSubShaderIndex(), 1);
    // Unlike the tag IDs looked up above, which ignore case, a pipeline name in the wrong case
    // selects nothing new.
    Shader::SetGlobalRenderPipeline(core::string("custom"));
    EXPECT_EQ(pipeline->GetActiveSubShaderIndex(), 1) << "names compare byte for byte";
    Shader::SetGlobalRenderPipeline(core::string("Custom"));
    EXPECT_EQ(Shader::GetGlobalRenderPipeline(), "Custom");
    EXPECT_EQ(pipeline->GetActiveSubShaderIndex(), 0);
    // Clearing the name selects the untagged sub-shader again, and also keeps the global from
    // reaching later tests.
    Shader::SetGlobalRenderPipeline(core::string());
    EXPECT_EQ(pipeline->GetActiveSubShaderIndex(), 1);
}

TEST_F(ShaderObject, TheFirstShaderOfAShaderSystemLifeSetsTheGlobalMaximumLOD)
{
    // No error form: the constructor starts the life's globals (once).
    ResetShaderGlobalsOnce();
    // The 5 is a marker: the first shader made must overwrite it with the default, while the
    // second must leave it alone.
    SetGlobalMaximumLOD(5);
    MakeEmptyShader();
    EXPECT_EQ(Shader::GetGlobalMaximumLOD(), 2147483647);
    SetGlobalMaximumLOD(5);
    MakeEmptyShader();
    EXPECT_EQ(Shader::GetGlobalMaximumLOD(), 5) << "once per life";
}

TEST_F(ShaderObject, ReleasingAShaderResetsTheScriptsRecordedPassOfIt)
{
    Shader* released = MakeParsedShader("Test/Released", {RunnableShaderTestSubShader()});
    Shader* kept = MakeParsedShader("Test/Kept", {RunnableShaderTestSubShader()});
    // The record names the shader that is kept, so destroying the other one must not touch it.
    GetSetPassState() = {kept->GetInstanceID(), 3};
    Destroy(released);
    EXPECT_EQ(GetSetPassState().channelMask, 3) << "another shader's record stays";
    // The ID is read now because the shader cannot be asked once it is destroyed.
    const int32_t keptID = kept->GetInstanceID();
    Destroy(kept);
    // Only the mask is reset and the old ID stays, so a reader must take a mask of -1, not the ID,
    // as the sign that no pass is recorded.
    EXPECT_EQ(GetSetPassState().shaderInstanceID, keptID);
    EXPECT_EQ(GetSetPassState().channelMask, -1);
    // The record outlives the test, so it is cleared for the next one.
    GetSetPassState() = {};
}
} // namespace
