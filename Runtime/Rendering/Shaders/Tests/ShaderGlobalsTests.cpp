#include <gtest/gtest.h>

#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Memory/Startup/RuntimeInitializeAndCleanup.h"
#include "Runtime/Rendering/Shaders/ShaderGlobals.h"
#include "Runtime/Rendering/Shaders/ShaderKeywords.h"
#include "Runtime/Rendering/Shaders/ShaderTags.h"

namespace
{
// The index in the start-up table of the entry that runs `init` (for a lazily made string: the one
// whose object is `object`); -1 when none does.
int FindShaderStartupEntry(RuntimeInitializeAndCleanupCallback init, const void* object = nullptr)
{
    for (int i = 0; i < RegisterRuntimeInitializeAndCleanup::GetEntryCount(); ++i)
    {
        const RuntimeInitializeAndCleanupEntry& entry = RegisterRuntimeInitializeAndCleanup::GetEntry(i);
        if (entry.m_Init != init)
            continue;
        if (object == nullptr || static_cast<const LazyGlobalObjectSlot*>(entry.m_UserData)->m_Object == object)
            return i;
    }
    return -1;
}

TEST(ShaderGlobals, TheRegistriesStartBeforeTheStartupStrings)
{
    const int runtime = FindShaderStartupEntry(&InitializeShaderRuntime);
    ASSERT_NE(runtime, -1);
    const RuntimeInitializeAndCleanupEntry& entry = RegisterRuntimeInitializeAndCleanup::GetEntry(runtime);
    EXPECT_EQ(entry.m_Order, -1);
    EXPECT_EQ(entry.m_Cleanup, &CleanupShaderRuntime);
    EXPECT_TRUE(entry.m_Initialized);
    // The keyword registry with its built-in keywords, the tag registry with its built-in tags.
    EXPECT_TRUE(GetShaderKeywordRegistry().IsCreated());
    EXPECT_EQ(GetShaderKeywordIndex("SPOT"), 0);
    EXPECT_EQ(GetShaderKeywordIndex("INSTANCING_ON"), 25);
    EXPECT_TRUE(GetShaderTagRegistry().IsCreated());
    EXPECT_EQ(GetShaderTagID("LIGHTMODE"), 1);

    for (core::string* text : {GetStartupString1(), GetStartupString2()})
    {
        ASSERT_NE(text, nullptr);
        const int string = FindShaderStartupEntry(&CreateLazyGlobalObject<core::string>, text);
        ASSERT_NE(string, -1);
        EXPECT_GT(string, runtime);
        EXPECT_EQ(RegisterRuntimeInitializeAndCleanup::GetEntry(string).m_Order, 0);
    }
    EXPECT_NE(GetStartupString1(), GetStartupString2());
}

TEST(ShaderGlobals, TheRenderPipelineNameIsTheSecondStartupString)
{
    ASSERT_NE(GetStartupString2(), nullptr);
    // Other tests of the run may have left a name.
    SetGlobalRenderPipelineName(core::string());

    EXPECT_TRUE(SetGlobalRenderPipelineName(core::string("Custom")));
    EXPECT_FALSE(SetGlobalRenderPipelineName(core::string("Custom")));
    EXPECT_EQ(GlobalRenderPipelineName(), "Custom");
    EXPECT_EQ(*GetStartupString2(), "Custom");
    EXPECT_TRUE(GetStartupString1()->empty());
    // Byte for byte: another letter case is another name.
    EXPECT_TRUE(SetGlobalRenderPipelineName(core::string("custom")));

    // Shutdown frees the string, text on the heap included; the next start-up makes it empty.
    const core::string longName(200, 'p');
    EXPECT_TRUE(SetGlobalRenderPipelineName(longName));
    const int string = FindShaderStartupEntry(&CreateLazyGlobalObject<core::string>, GetStartupString2());
    ASSERT_NE(string, -1);
    const RuntimeInitializeAndCleanupEntry& entry = RegisterRuntimeInitializeAndCleanup::GetEntry(string);
    entry.m_Cleanup(entry.m_UserData);
    EXPECT_EQ(GetStartupString2(), nullptr);
    EXPECT_TRUE(GlobalRenderPipelineName().empty());
    EXPECT_FALSE(SetGlobalRenderPipelineName(core::string("Custom")));
    entry.m_Init(entry.m_UserData);
    ASSERT_NE(GetStartupString2(), nullptr);
    EXPECT_TRUE(GlobalRenderPipelineName().empty());
}
} // namespace
