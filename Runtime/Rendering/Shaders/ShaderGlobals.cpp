#include "Runtime/Rendering/Shaders/ShaderGlobals.h"

#include <cstdint>

#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Memory/Startup/RuntimeInitializeAndCleanup.h"
#include "Runtime/Rendering/Shaders/ShaderKeywords.h"
#include "Runtime/Rendering/Shaders/ShaderTags.h"

namespace
{
bool s_ShaderGlobalsInitialized = false;
int32_t s_GlobalMaximumLOD = INT32_MAX;

// The start-up strings live between the order-0 start-up step and shutdown.
LazyGlobalObjectSlot s_StartupString1Slot = {nullptr, kMemString, 16, "ShaderStartupString1"};
LazyGlobalObjectSlot s_StartupString2Slot = {nullptr, kMemString, 16, "ShaderStartupString2"};
RegisterLazyGlobalObject<core::string> s_StartupString1Registration(s_StartupString1Slot);
RegisterLazyGlobalObject<core::string> s_StartupString2Registration(s_StartupString2Slot);

RegisterRuntimeInitializeAndCleanup s_ShaderRuntimeRegistration(&InitializeShaderRuntime, &CleanupShaderRuntime, -1);
} // namespace

void InitShaderGlobalsOnce()
{
    if (s_ShaderGlobalsInitialized)
        return;
    s_ShaderGlobalsInitialized = true;
    s_GlobalMaximumLOD = INT32_MAX;
}

void ResetShaderGlobalsOnce()
{
    s_ShaderGlobalsInitialized = false;
}

int32_t GetGlobalMaximumLOD()
{
    return s_GlobalMaximumLOD;
}

void SetGlobalMaximumLOD(int32_t lod)
{
    s_GlobalMaximumLOD = lod;
}

core::string* GetStartupString1()
{
    return GetLazyGlobalObject<core::string>(s_StartupString1Slot);
}

core::string* GetStartupString2()
{
    return GetLazyGlobalObject<core::string>(s_StartupString2Slot);
}

const core::string& GlobalRenderPipelineName()
{
    static const core::string s_None;
    const core::string* name = GetStartupString2();
    return name != nullptr ? *name : s_None;
}

bool SetGlobalRenderPipelineName(const core::string& name)
{
    core::string* current = GetStartupString2();
    if (current == nullptr || *current == name)
        return false;
    *current = name;
    return true;
}

void InitializeShaderRuntime(void*)
{
    CreateShaderKeywordRegistry();
    CreateShaderTagRegistry();
}

void CleanupShaderRuntime(void*)
{
    DestroyShaderKeywordRegistry();
    DestroyShaderTagRegistry();
}
