// The Shader object over the shader fixture file and the built-in resources file the build writes:
// the shaders built on the null device, the built-in error shader loaded through the player's
// built-in lookup, and a variant the recording device refuses, which sends its shader to the error
// form at the end of the frame.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Runtime/Core/Logging/Tests/ConsoleCapture.h"
#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/GfxDevice/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/GlobalShaderState.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/GfxDevice/Tests/TracingGfxDevice.h"
#include "Runtime/Player/Loop/FrameRenderingServices.h"
#include "Runtime/Player/Resources/BuiltinResourceRegistry.h"
#include "Runtime/Player/Startup/EngineGraphicsServices.h"
#include "Runtime/Player/Startup/PlayerInitialization.h"
#include "Runtime/Rendering/Shaders/ErrorShader.h"
#include "Runtime/Rendering/Shaders/LastScriptSetPass.h"
#include "Runtime/Rendering/Shaders/Parsed/ParsedShader.h"
#include "Runtime/Rendering/Shaders/Parsed/SubShader.h"
#include "Runtime/Rendering/Shaders/Passes/ShaderPass.h"
#include "Runtime/Rendering/Shaders/Shader.h"
#include "Runtime/Rendering/Shaders/ShaderKeywords.h"
#include "Runtime/Serialization/StoredObjects/StoredObjectManager.h"
#include "Tests/ShaderFixtures/BuiltinShaderResources.h"
#include "Tests/ShaderFixtures/ShaderFixtureFile.h"
#include "Tests/ShaderFixtures/Tests/ShaderFixtureFileReading.h"
#include "Tests/TestPaths.h"

namespace
{
class ShaderObjectOverFixtures : public ShaderFixtureFileReading
{
protected:
    void SetUp() override
    {
        ShaderFixtureFileReading::SetUp();
        m_MadeObjectManager = GetStoredObjectManager() == nullptr;
        if (m_MadeObjectManager)
            CreateStoredObjectManager();
        m_PreviousDevice = GetMainGfxDevice();
        m_PreviousExecuting = GetExecutingGfxDevice();
        ClearPendingShaderLists();
    }
    void TearDown() override
    {
        ClearPendingShaderLists();
        for (Shader* shader : m_Shaders)
            DestroyObjectInstance(shader);
        m_Shaders.clear();
        if (m_LoadedBuiltins)
        {
            GetEngineGraphicsServices().ReleaseErrorShader();
            DestroyBuiltinResources();
        }
        SetGfxDevice(m_PreviousDevice);
        SetExecutingGfxDevice(m_PreviousExecuting);
        if (m_MadeObjectManager)
            DestroyStoredObjectManager();
        ShaderFixtureFileReading::TearDown();
    }

    // The devices outlive the shaders whose programs they made (the fixture destroys those first).
    void UseNullDevice()
    {
        m_NullDevice.reset(CreateNullGfxDevice());
        SetGfxDevice(m_NullDevice.get());
        SetExecutingGfxDevice(m_NullDevice.get());
    }
    TracingGfxDevice& UseTracingDevice()
    {
        m_TracingDevice = std::make_unique<TracingGfxDevice>(kGfxRendererOpenGLCore);
        SetGfxDevice(m_TracingDevice.get());
        SetExecutingGfxDevice(m_TracingDevice.get());
        return *m_TracingDevice;
    }
    /// Graphics initialisation's step over the built-in resources file the build placed.
    void LoadBuiltinErrorShader()
    {
        RegisterBuiltinResourcePaths(TestProgramPath("BuiltinResources").c_str());
        InitializeBuiltinResources();
        m_LoadedBuiltins = true;
        GetEngineGraphicsServices().LoadErrorShader();
    }
    /// The fixture's shader at `pathID`, read and applied as a load does.
    Shader& LoadShader(int64_t pathID)
    {
        Shader* shader = &ReadShader(pathID);
        shader->AfterStateRead();
        m_BlobWasRead = !shader->GetProgramBlob().IsEmpty();
        shader->ApplyLoadedState(0);
        return *shader;
    }

    bool m_MadeObjectManager = false;
    bool m_LoadedBuiltins = false;
    bool m_BlobWasRead = false;
    GfxDevice* m_PreviousDevice = nullptr;
    GfxDevice* m_PreviousExecuting = nullptr;
    std::unique_ptr<NullGfxDevice> m_NullDevice;
    std::unique_ptr<TracingGfxDevice> m_TracingDevice;
};

TEST_F(ShaderObjectOverFixtures, OnTheNullDeviceEveryShaderIsSupportedFromSliceZero)
{
    UseNullDevice();
    for (int64_t pathID = 1; pathID <= kShaderFixtureShaderCount; ++pathID)
    {
        SCOPED_TRACE(pathID);
        LogCapture log;
        ConsoleCapture console;
        Shader& shader = LoadShader(pathID);
        EXPECT_TRUE(shader.IsSupported());
        EXPECT_EQ(shader.GetSerializedForm(), nullptr);
        EXPECT_TRUE(shader.GetProgramBlob().IsEmpty());
        if (pathID != kShaderFixtureOldState)
            EXPECT_TRUE(m_BlobWasRead) << "the null device unpacks the first slice";
        EXPECT_EQ(log.Text().find("Desired shader compiler platform"), std::string::npos) << log.Text();
        EXPECT_EQ(console.Text().find("WARNING: Shader"), std::string::npos) << console.Text();
    }
}

TEST_F(ShaderObjectOverFixtures, TheBuiltinErrorShaderIsLoadedOnceAndLentToFailingShaders)
{
    UseNullDevice();
    LoadBuiltinErrorShader();
    Shader* errorShader = GetCachedErrorShader();
    ASSERT_NE(errorShader, nullptr);
    EXPECT_STREQ(errorShader->GetName(), "Hidden/InternalErrorShader");
    ASSERT_NE(GetErrorParsedForm(), nullptr);
    EXPECT_EQ(errorShader->GetParsedForm(), GetErrorParsedForm());
    EXPECT_FALSE(errorShader->IsSupported()) << "its form is the one others borrow";
    EXPECT_EQ(GetErrorShader(), errorShader);
    Shader* clearShader = GetClearShader();
    ASSERT_NE(clearShader, nullptr);
    ASSERT_TRUE(clearShader->IsSupported());
    EXPECT_EQ(clearShader->GetParsedForm()->GetActiveSubShader().GetPassCount(), kBuiltinClearShaderPassCount);

    Shader& color = LoadShader(kShaderFixtureColor);
    ASSERT_TRUE(color.IsSupported());
    QueueShaderForReplacement(&color);
    GetFrameRenderingServices().ProcessShaderEndOfFrame();
    EXPECT_EQ(color.GetParsedForm(), GetErrorParsedForm());
}

// A variant the device refuses makes the pass draw with the error shader's programs and queues its
// shader; at the end of the frame the shader, queued at each application, is replaced once.
TEST_F(ShaderObjectOverFixtures, ARefusedVariantSendsItsShaderToTheErrorFormAtTheEndOfTheFrame)
{
    TracingGfxDevice& device = UseTracingDevice();
    LoadBuiltinErrorShader();
    ASSERT_NE(GetErrorParsedForm(), nullptr);
    Shader& pass = LoadShader(kShaderFixturePass);
    ASSERT_TRUE(pass.IsSupported());
    // Every program of the fixture's "Test/Pass" is refused from now on.
    device.SetAcceptedProgramTypes({-1});
    GetLastScriptSetPass() = {pass.GetInstanceID(), 0};

    GlobalShaderState context;
    ShaderPass* applied = pass.GetParsedForm()->GetActiveSubShader().GetPass(0);
    ShaderProgram* programs[6] = {};
    for (int i = 0; i < 2; ++i)
        applied->ApplyPass(0, nullptr, context, &pass, nullptr, programs, nullptr);
    EXPECT_GE(GetPendingReplacementCount() + GetPendingRevalidationCount(), 2);
    EXPECT_TRUE(pass.IsSupported()) << "replaced only at the end of the frame";

    GetFrameRenderingServices().ProcessShaderEndOfFrame();
    EXPECT_EQ(pass.GetParsedForm(), GetErrorParsedForm());
    EXPECT_EQ(GetLastScriptSetPass().passIndex, -1);
    EXPECT_EQ(GetPendingReplacementCount(), 0);
    GetLastScriptSetPass() = {};
}
} // namespace
