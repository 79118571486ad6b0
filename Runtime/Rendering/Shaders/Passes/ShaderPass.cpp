/*
 * Implements a pass's lifetime, tag decoding, support check and application. ReadTags turns the
 * tag map into the pass type and flags, and must run again after the tags change. IsSupported
 * decides by kind whether the device can run the pass. ApplyPass hands a normal pass to its
 * ShaderState, while a grab pass copies the screen and reports that no programs were bound.
 */
#include "Runtime/Rendering/Shaders/Passes/ShaderPass.h"

#include <cstring>

#include "Runtime/Core/Logging/PrintConsole.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/Caps/GraphicsCaps.h"
#include "Runtime/GfxDevice/ShaderState/GlobalShaderState.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Rendering/Shaders/GrabPassMap.h"
#include "Runtime/Rendering/Shaders/GrabPassTextures.h"
#include "Runtime/Rendering/Shaders/Passes/PassTypes.h"
#include "Runtime/Rendering/Shaders/ShaderTags.h"

namespace
{
// Whether the upper-case copy of tag value `valueID`'s text contains `upperNeedle`.
bool ShaderPassTagValueContains(int32_t valueID, const char* upperNeedle)
{
    core::string text = GetShaderTagName(valueID);
    for (size_t i = 0; i < text.size(); ++i)
    {
        // Folds ASCII letters alone, so the result does not depend on the locale. The needle must
        // already be upper case.
        const char c = text[i];
        if (c >= 'a' && c <= 'z')
            text[i] = char(c - 'a' + 'A');
    }
    return std::strstr(text.c_str(), upperNeedle) != nullptr;
}
} // namespace

ShaderPass::ShaderPass(int32_t kind) : m_Kind(kind) {}

void* ShaderPass::operator new(size_t size)
{
    return AllocateMemory(size, alignof(ShaderPass), kMemShader);
}

void ShaderPass::operator delete(void* block)
{
    FreeMemory(block, kMemShader);
}

void ShaderPass::Release()
{
    // The count starts at 1 for the creator and is not atomic. The object may be gone after this
    // call.
    if (--m_RefCount == 0)
        delete this;
}

void ShaderPass::ReadTags()
{
    const auto lightMode = m_Tags.find(kShaderTagLightMode);
    // A missing tag and an unknown value differ: without "LIGHTMODE" the pass is kPassTypeAlways
    // (0), with an unrecognised one it is kPassTypeNeverExecuted (13).
    m_PassType = lightMode == m_Tags.end() ? kPassTypeAlways : GetPassTypeOfLightModeValue(lightMode->second);

    // Starts from zero so that a repeated call drops flags whose tags have gone.
    m_PassFlags = 0;
    const auto options = m_Tags.find(kShaderTagRequireOptions);
    // A substring test, so the option is also found among several in one value.
    if (options != m_Tags.end() && ShaderPassTagValueContains(options->second, "SOFTVEGETATION"))
        m_PassFlags |= kShaderPassFlagSoftVegetation;
    const auto flags = m_Tags.find(kShaderTagPassFlags);
    if (flags != m_Tags.end() && ShaderPassTagValueContains(flags->second, "ONLYDIRECTIONAL"))
        m_PassFlags |= kShaderPassFlagOnlyDirectional;
}

bool ShaderPass::IsSupported(const char* shaderName) const
{
    if (m_Kind == kShaderPassGrab)
        return GetGpuCapabilities().npotSupport > 0;
    if (m_Kind != kShaderPassNormal)
        return false;
    const char* missing = nullptr;
    // A pass lacking both programs is reported for the vertex one alone.
    if (m_State.GetStageProgram(kShaderStateVertexSlot) == nullptr)
        missing = "vertex";
    else if (m_State.GetStageProgram(kShaderStateFragmentSlot) == nullptr)
        missing = "fragment";
    if (missing != nullptr)
    {
        PrintConsole("WARNING: Shader ");
        PrintConsole("Unsupported: '%s' - Pass '%s' has no %s shader\n", shaderName != nullptr ? shaderName : "", m_Name.c_str(), missing);
        return false;
    }
    // An unsupported blend state fails the pass without a message from here.
    return m_State.IsBlendSupported();
}

uint32_t ShaderPass::ApplyPass(int32_t key, const ShaderParameterSheet* materialSheet, GlobalShaderState& context, Shader* shader,
    GrabPassMap* grabMap, ShaderProgram** outPrograms, const RenderStateOverride* override)
{
    // Counted before the kind is looked at, so grab and unresolved use passes count too.
    GetGfxDevice()->IncrementSetPassCalls();
    if (m_Kind == kShaderPassNormal)
        return m_State.Apply(key, materialSheet, context, shader, this, outPrograms, override);
    // A grab pass copies the screen behind it and publishes the copy to the passes that follow:
    // lazily into the render loop's prepared textures, else at once.
    if (m_Kind == kShaderPassGrab)
    {
        if (grabMap != nullptr)
            ApplyGrabPassFromMap(m_GrabTextureName, context.GetGlobalSheet(), *grabMap);
        else
            ApplyGrabPass(m_GrabTextureName, context.GetGlobalSheet());
    }
    // No programs were bound, so the slots are cleared to keep the caller from using those of an
    // earlier pass.
    if (outPrograms != nullptr)
    {
        for (int32_t slot = 0; slot < kShaderStateStageCount; ++slot)
            outPrograms[slot] = nullptr;
    }
    return kShaderStateNoProgramMask;
}
