// The built-in error shader's cache and form, and the end-of-frame handling of queued shaders:
// re-validation on the device as it is now, replacement by the error form, once per shader.
#include <gtest/gtest.h>

#include <string>

#include "Runtime/Core/Logging/Tests/ConsoleCapture.h"
#include "Runtime/Player/Loop/FrameRenderingServices.h"
#include "Runtime/Player/Resources/BuiltinResourceRegistry.h"
#include "Runtime/Player/Startup/EngineGraphicsServices.h"
#include "Runtime/Rendering/Shaders/SetPassState.h"
#include "Runtime/Rendering/Shaders/Parsed/ParsedShader.h"
#include "Runtime/Rendering/Shaders/Tests/ShaderTestSupport.h"
#include "Runtime/Serialization/StoredObjects/StoredObjectManager.h"

namespace
{
class ErrorShaderQueues : public ShaderObjectTestBase
{
};

TEST_F(ErrorShaderQueues, AShaderQueuedTwiceForReplacementIsReplacedOnce)
{
    Shader* errorShader = InstallTestErrorShader();
    EXPECT_EQ(GetCachedErrorShader(), errorShader);
    EXPECT_EQ(GetErrorShader(), errorShader);
    Shader* shader = MakeParsedShader("Test/Replaced", {RunnableShaderTestSubShader()});
    Shader* untouched = MakeParsedShader("Test/Untouched", {RunnableShaderTestSubShader()});
    ASSERT_TRUE(shader->IsSupported());
    GetSetPassState() = {shader->GetInstanceID(), 1};

    QueueShaderForReplacement(shader);
    QueueShaderForReplacement(shader);
    QueueShaderForReplacement(nullptr);
    EXPECT_EQ(GetPendingReplacementCount(), 3);
    // The player loop's end-of-frame slot runs the processing.
    GetFrameRenderingServices().ProcessShaderEndOfFrame();

    EXPECT_EQ(shader->GetParsedForm(), GetErrorParsedForm());
    EXPECT_FALSE(shader->IsSupported());
    EXPECT_EQ(shader->GetShaderWideShadowCasterPass(), nullptr);
    EXPECT_EQ(GetSetPassState().channelMask, -1);
    EXPECT_TRUE(untouched->IsSupported());
    EXPECT_EQ(GetPendingReplacementCount(), 0);
    GetSetPassState() = {};
}

TEST_F(ErrorShaderQueues, AShaderThatLosesEverySubShaderOnRevalidationIsReplacedInTheSameCall)
{
    InstallTestErrorShader();
    Shader* shader = MakeParsedShader("Test/Grabs", {RunnableShaderTestSubShader()});
    ASSERT_TRUE(shader->IsSupported());
    QueueShaderForRevalidation(shader);
    // Grab passes need non-power-of-two textures, which the device now says it lacks.
    GpuCapabilities caps = GetGpuCapabilities();
    caps.npotSupport = 0;
    m_Device.SetCaps(caps);

    ConsoleCapture console;
    ProcessPendingUnsupportedShaders();
    EXPECT_EQ(shader->GetParsedForm(), GetErrorParsedForm());
    EXPECT_EQ(GetPendingRevalidationCount(), 0);
    EXPECT_EQ(GetPendingReplacementCount(), 0);
}

TEST_F(ErrorShaderQueues, RevalidationKeepsAShaderWhosePassesStillRunAndSkipsTheBorrowers)
{
    InstallTestErrorShader();
    Shader* shader = MakeParsedShader("Test/StillRuns", {RunnableShaderTestSubShader()});
    ConsoleCapture quiet;
    Shader* borrower = MakeParsedShader("Test/Borrower", {ShaderTestSubShader({ShaderTestProgramlessPass()})});
    ASSERT_EQ(borrower->GetParsedForm(), GetErrorParsedForm());
    const int32_t errorSubShaders = GetErrorParsedForm()->GetSubShaderCount();
    QueueShaderForRevalidation(shader);
    QueueShaderForRevalidation(borrower);
    ProcessPendingUnsupportedShaders();
    EXPECT_TRUE(shader->IsSupported());
    EXPECT_EQ(shader->GetParsedForm()->GetSubShaderCount(), 1);
    EXPECT_EQ(GetErrorParsedForm()->GetSubShaderCount(), errorSubShaders) << "the error form is never pruned";
}

// Re-validation that drops the active sub-shader selects again, so that the active index never
// points past the sub-shaders left: under LOD 150 the grab sub-shader (LOD 100) is active, and it
// goes once the device lacks non-power-of-two textures.
TEST_F(ErrorShaderQueues, RevalidationThatDropsTheActiveSubShaderSelectsAgain)
{
    InstallTestErrorShader();
    Shader::SetGlobalMaximumLOD(150);
    Shader* shader = MakeParsedShader("Test/Mixed", {ShaderTestSubShader({ShaderTestProgramPass()}, {}, 300), RunnableShaderTestSubShader({}, 100)});
    ASSERT_TRUE(shader->IsSupported());
    ASSERT_EQ(shader->GetParsedForm()->GetSubShaderCount(), 2);
    ASSERT_EQ(shader->GetActiveSubShaderIndex(), 1);
    GpuCapabilities caps = GetGpuCapabilities();
    caps.npotSupport = 0;
    m_Device.SetCaps(caps);

    QueueShaderForRevalidation(shader);
    ConsoleCapture console;
    ProcessPendingUnsupportedShaders();
    ASSERT_TRUE(shader->IsSupported());
    ASSERT_EQ(shader->GetParsedForm()->GetSubShaderCount(), 1);
    EXPECT_EQ(shader->GetActiveSubShaderIndex(), 0) << "the only sub-shader left, though above the LOD limit";
}

TEST_F(ErrorShaderQueues, EmptyQueuesAndDestroyedShadersChangeNothing)
{
    InstallTestErrorShader();
    Shader* shader = MakeParsedShader("Test/Gone", {RunnableShaderTestSubShader()});
    ProcessPendingUnsupportedShaders();
    QueueShaderForReplacement(shader);
    QueueShaderForRevalidation(shader);
    Destroy(shader);
    ProcessPendingUnsupportedShaders();
    EXPECT_EQ(GetPendingReplacementCount(), 0);
    EXPECT_EQ(GetPendingRevalidationCount(), 0);
}

TEST_F(ErrorShaderQueues, WithoutTheBuiltInResourceThereIsNoErrorShaderAndNoErrorForm)
{
    // The test runner has no built-in resources file; graphics initialisation's load finds none.
    GetEngineGraphicsServices().LoadErrorShader();
    EXPECT_EQ(GetCachedErrorShader(), nullptr);
    EXPECT_EQ(GetErrorShader(), nullptr);
    EXPECT_EQ(GetErrorParsedForm(), nullptr);
    EXPECT_EQ(GetClearShader(), nullptr);
    Shader* shader = MakeParsedShader("Test/Replaced", {RunnableShaderTestSubShader()});
    QueueShaderForReplacement(shader);
    ProcessPendingUnsupportedShaders();
    EXPECT_EQ(shader->GetParsedForm(), nullptr) << "replaced by no form at all";
    EXPECT_FALSE(shader->IsSupported());
}

// Releasing the error form lets every borrower go of it: a borrower destroyed later, or parsed
// again, never frees or reads the freed form.
TEST_F(ErrorShaderQueues, ReleasingTheErrorShaderDetachesEveryBorrower)
{
    Shader* errorShader = InstallTestErrorShader();
    ConsoleCapture quiet;
    Shader* borrower = MakeParsedShader("Test/Borrower", {ShaderTestSubShader({ShaderTestProgramlessPass()})});
    Shader* waiting = MakeEmptyShader();
    waiting->GetSerializedForm()->m_SubShaders = {RunnableShaderTestSubShader()};
    ASSERT_EQ(borrower->GetParsedForm(), GetErrorParsedForm());
    ASSERT_EQ(waiting->GetParsedForm(), GetErrorParsedForm());

    GetEngineGraphicsServices().ReleaseErrorShader();
    m_InstalledErrorShader = false;
    EXPECT_EQ(GetErrorParsedForm(), nullptr);
    EXPECT_EQ(GetCachedErrorShader(), errorShader) << "its destructor clears the cache";
    EXPECT_EQ(errorShader->GetParsedForm(), nullptr);
    EXPECT_EQ(borrower->GetParsedForm(), nullptr);
    EXPECT_EQ(waiting->GetParsedForm(), nullptr);
    waiting->ApplyLoadedState(0);
    EXPECT_TRUE(waiting->IsSupported());
    Destroy(errorShader);
    EXPECT_EQ(GetCachedErrorShader(), nullptr);
}

// The built-in resources table filled (as engine start-up fills it) over no resources file: its
// shader rows exist but load nothing unless a test registers an object under a row's instance ID,
// as a load from the file would. The test runner's table is put back unfilled afterwards.
class ErrorShaderFromTheBuiltinTable : public ShaderObjectTestBase
{
protected:
    void SetUp() override
    {
        ShaderObjectTestBase::SetUp();
        m_MadeObjectManager = GetStoredObjectManager() == nullptr;
        if (m_MadeObjectManager)
            CreateStoredObjectManager();
        GetBuiltinResourceRegistry().RegisterAll();
    }
    void TearDown() override
    {
        ReleaseErrorShader();
        ShaderObjectTestBase::TearDown();
        GetBuiltinResourceRegistry() = BuiltinResourceRegistry();
        if (m_MadeObjectManager)
            DestroyStoredObjectManager();
    }

    /// The built-in error shader as a load from the file makes it: under its row's instance ID,
    /// read, not yet applied.
    Shader* MakeBuiltinErrorShader()
    {
        const int32_t instanceID = GetBuiltinResourceRegistry().FindInstanceID(Shader::GetClassTypeRecord(), core::string("Internal-ErrorShader.shader"));
        EXPECT_NE(instanceID, 0);
        Shader* shader = static_cast<Shader*>(CreateObjectOfType(Shader::GetClassTypeRecord(), Shader::GetClassTypeRecord(), instanceID, kMemBaseObject, kCreateObjectDefault));
        m_Shaders.push_back(shader);
        SerializedShader& form = *shader->GetSerializedForm();
        form.m_Name = "Hidden/InternalErrorShader";
        form.m_SubShaders = {ShaderTestSubShader({ShaderTestGrabPass("E0"), ShaderTestGrabPass("E1")})};
        shader->GetStoredForm().m_ShaderIsBaked = true;
        shader->AfterStateRead();
        return shader;
    }

    bool m_MadeObjectManager = false;
};

size_t CountOccurrences(const std::string& text, const std::string& part)
{
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++count;
    return count;
}

// A failing pass asks for the error shader at every draw: a missing built-in shader is reported
// once per graphics life, not once per draw.
TEST_F(ErrorShaderFromTheBuiltinTable, AMissingBuiltinShaderIsReportedOncePerGraphicsLife)
{
    const std::string errorMissing = "The resource Internal-ErrorShader.shader could not be loaded from the resource file!";
    const std::string clearMissing = "The resource Internal-Clear.shader could not be loaded from the resource file!";
    for (int32_t life = 0; life < 2; ++life)
    {
        SCOPED_TRACE(life);
        ConsoleCapture console;
        LoadErrorShader();
        for (int32_t draw = 0; draw < 3; ++draw)
        {
            EXPECT_EQ(GetErrorShader(), nullptr);
            EXPECT_EQ(GetClearShader(), nullptr);
        }
        EXPECT_EQ(CountOccurrences(console.Text(), errorMissing), 1u) << console.Text();
        EXPECT_EQ(CountOccurrences(console.Text(), clearMissing), 1u) << console.Text();
        // Graphics clean-up: the next graphics life looks again.
        GetEngineGraphicsServices().ReleaseErrorShader();
    }
}

// The error shader unloaded while shaders borrow its form and then loaded again (its object made
// anew from the file): the form lent out stays the error form, so that its borrowers stay
// unsupported, none of them frees it, and the release frees it once.
TEST_F(ErrorShaderFromTheBuiltinTable, AnErrorShaderLoadedAgainKeepsTheFormItsBorrowersHold)
{
    Shader* first = MakeBuiltinErrorShader();
    ASSERT_EQ(GetErrorShader(), first);
    ParsedShader* lent = GetErrorParsedForm();
    ASSERT_NE(lent, nullptr);
    ConsoleCapture quiet;
    Shader* borrower = MakeParsedShader("Test/BorrowerOne", {ShaderTestSubShader({ShaderTestProgramlessPass()})});
    Shader* otherBorrower = MakeParsedShader("Test/BorrowerTwo", {ShaderTestSubShader({ShaderTestProgramlessPass()})});
    ASSERT_EQ(borrower->GetParsedForm(), lent);
    ASSERT_EQ(otherBorrower->GetParsedForm(), lent);

    Destroy(first);
    EXPECT_EQ(GetCachedErrorShader(), nullptr);
    Shader* second = MakeBuiltinErrorShader();
    ASSERT_EQ(GetErrorShader(), second);
    EXPECT_EQ(GetErrorParsedForm(), lent);
    EXPECT_FALSE(borrower->IsSupported());
    EXPECT_FALSE(otherBorrower->IsSupported());
    ASSERT_NE(second->GetParsedForm(), nullptr);
    EXPECT_EQ(second->GetParsedForm()->GetSubShaderCount(), 1);

    // Destroying the borrowers frees nothing of the lent form (the sanitizer build sees a second free).
    Destroy(borrower);
    Destroy(otherBorrower);
    EXPECT_EQ(GetErrorParsedForm(), lent);
}
} // namespace
