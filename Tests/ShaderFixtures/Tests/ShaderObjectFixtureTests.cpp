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
#include "Runtime/GfxDevice/Interface/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/ShaderState/GlobalShaderState.h"
#include "Runtime/GfxDevice/Null/NullGfxDevice.h"
#include "Runtime/GfxDevice/Programs/GpuProgram.h"
#include "Runtime/GfxDevice/Programs/GpuProgramFactory.h"
#include "Runtime/GfxDevice/Caps/GraphicsCaps.h"
#include "Runtime/GfxDevice/TestSupport/Tests/GpuCapabilitiesPresets.h"
#include "Runtime/GfxDevice/TestSupport/Tests/TracingGfxDevice.h"
#include "Runtime/Player/Loop/FrameRenderingServices.h"
#include "Runtime/Player/Resources/BuiltinResourceRegistry.h"
#include "Runtime/Player/Startup/EngineGraphicsServices.h"
#include "Runtime/Player/Startup/PlayerInitialization.h"
#include "Runtime/Rendering/Shaders/ErrorShader.h"
#include "Runtime/Rendering/Shaders/SetPassState.h"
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
// The GL program creation of the recording device: a usable device program for every program,
// an unusable one for the programs of "Test/Pass" once refusing is on.
bool s_RefusePassPrograms = false;
GpuProgram* MakeFixtureTestGpuProgram(int32_t, const void*, size_t, GpuProgramParameters*, const char* name, void*)
{
    const bool refused = s_RefusePassPrograms && name != nullptr && std::string(name).find("Test/Pass") != std::string::npos;
    return new GpuProgram(refused);
}

class ShaderObjectOverFixtures : public ShaderFixtureFileReading
{
protected:
    void SetUp() override
    {
        ShaderFixtureFileReading::SetUp();
        KeepObjectManagerAndDevices();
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
            // Emptied but still ready, the table would have every later lookup of a built-in
            // shader report it missing and keep it missing: it goes back unfilled.
            GetBuiltinResourceRegistry() = BuiltinResourceRegistry();
        }
        SetGLGpuProgramCreation(nullptr);
        s_RefusePassPrograms = false;
        ShaderFixtureFileReading::TearDown();
    }

    // The devices outlive the shaders whose programs they made (the fixture destroys those first).
    void UseNullDevice()
    {
        m_NullDevice.reset(CreateNullGfxDevice());
        InstallDevice(m_NullDevice.get());
    }
    TracingGfxDevice& UseTracingDevice()
    {
        m_TracingDevice = std::make_unique<TracingGfxDevice>(kGfxRendererOpenGLCore);
        GpuCapabilities caps;
        MakeGpuCapabilitiesPreset(GpuCapabilitiesPreset::kLlvmpipeLike, caps);
        caps.supportedGpuProgramTypes[0] = kShaderFixtureGLSLProgramType;
        caps.supportedGpuProgramTypeCount = 1;
        m_TracingDevice->SetCaps(caps);
        SetGLGpuProgramCreation(&MakeFixtureTestGpuProgram);
        InstallDevice(m_TracingDevice.get());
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

    bool m_LoadedBuiltins = false;
    bool m_BlobWasRead = false;
    std::unique_ptr<NullGfxDevice> m_NullDevice;
    std::unique_ptr<TracingGfxDevice> m_TracingDevice;
};

TEST_F(ShaderObjectOverFixtures, OnTheNullDeviceEveryShaderWithProgramsIsSupportedFromSliceZero)
{
    UseNullDevice();
    for (int64_t pathID = 1; pathID <= kShaderFixtureShaderCount; ++pathID)
    {
        SCOPED_TRACE(pathID);
        LogCapture log;
        ConsoleCapture console;
        Shader& shader = LoadShader(pathID);
        // The shader stored with a version-1 state carries no programs: it has nothing to run.
        EXPECT_EQ(shader.IsSupported(), pathID != kShaderFixtureOldState);
        EXPECT_EQ(shader.GetSerializedForm(), nullptr);
        EXPECT_TRUE(shader.GetProgramBlob().IsEmpty());
        if (pathID != kShaderFixtureOldState)
        {
            EXPECT_TRUE(m_BlobWasRead) << "the null device unpacks the first slice";
        }
        EXPECT_FALSE(log.Contains("Desired shader compiler platform"));
        if (pathID != kShaderFixtureOldState)
        {
            EXPECT_EQ(console.Text().find("WARNING: Shader"), std::string::npos) << console.Text();
        }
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
// shader; at the end of the frame the shader is replaced once, however often it was queued.
TEST_F(ShaderObjectOverFixtures, ARefusedVariantSendsItsShaderToTheErrorFormAtTheEndOfTheFrame)
{
    UseTracingDevice();
    LoadBuiltinErrorShader();
    ASSERT_NE(GetErrorParsedForm(), nullptr);
    s_RefusePassPrograms = true;
    Shader& pass = LoadShader(kShaderFixturePass);
    ASSERT_TRUE(pass.IsSupported());
    GetSetPassState() = {pass.GetInstanceID(), 0};

    GlobalShaderState context;
    context.GetKeywords().Enable(GetShaderKeywordIndex("RED_ON"));
    ShaderPass* applied = pass.GetParsedForm()->GetActiveSubShader().GetPass(0);
    ShaderProgram* programs[6] = {};
    LogCapture log;
    for (int application = 0; application < 2; ++application)
        applied->ApplyPass(0, nullptr, context, &pass, nullptr, programs, nullptr);
    EXPECT_EQ(GetPendingReplacementCount() + GetPendingRevalidationCount(), 2) << "queued at each application";
    EXPECT_TRUE(pass.IsSupported()) << "replaced only at the end of the frame";
    ConsoleCapture console;

    GetFrameRenderingServices().ProcessShaderEndOfFrame();
    EXPECT_EQ(pass.GetParsedForm(), GetErrorParsedForm());
    EXPECT_FALSE(pass.IsSupported());
    EXPECT_EQ(GetSetPassState().channelMask, -1);
    EXPECT_EQ(GetPendingReplacementCount() + GetPendingRevalidationCount(), 0);
    GetSetPassState() = {};
}
} // namespace
