#include "Runtime/Rendering/Shaders/ShaderWarmup.h"

#include <cstring>

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GlobalShaderState.h"
#include "Runtime/GfxDevice/ShaderParameterSheet.h"
#include "Runtime/GfxDevice/TransientGeometryBuffer.h"
#include "Runtime/GfxDevice/GfxDeviceRegistry.h"
#include "Runtime/Rendering/Core/StaticDrawLayouts.h"
#include "Runtime/Rendering/Meshes/VertexLayout.h"
#include "Runtime/Rendering/Shaders/Parsed/ParsedShader.h"
#include "Runtime/Rendering/Shaders/Passes/ShaderPass.h"
#include "Runtime/Rendering/Shaders/Shader.h"
#include "Runtime/Rendering/Shaders/ShaderKeywords.h"

namespace
{
StaticVertexLayout g_WarmupVertexLayout;

struct WarmupLayoutRegistration
{
    WarmupLayoutRegistration() { RegisterStaticVertexLayout(g_WarmupVertexLayout, kWarmupVertexChannels); }
} g_WarmupLayoutRegistration;

bool IsKeywordBlank(char c)
{
    return c == ' ' || c == '\t';
}
} // namespace

bool PrepareWarmupGeometry(GfxDevice& device, WarmupGeometry& geometry)
{
    geometry = WarmupGeometry {};
    TransientGeometryBuffer* buffer = GetDeviceTransientGeometryBuffer(device);
    if (buffer == nullptr)
        return false;
    TransientGeometryChunk chunk;
    if (!buffer->GetChunk(kWarmupVertexStride, kWarmupVertexCount, 0, kTransientTopologyTriangles, chunk) ||
        chunk.m_Vertices == nullptr)
        return false;
    std::memset(chunk.m_Vertices, 0, size_t(kWarmupVertexStride) * kWarmupVertexCount);
    buffer->ReleaseChunk(chunk, kWarmupVertexCount, 0);
    geometry.buffer = buffer;
    geometry.chunk = chunk;
    return true;
}

bool WarmUpVariant(Shader& shader, ShaderPass& pass, const ShaderKeywordBits& keywords, const WarmupGeometry& geometry,
    GlobalShaderState& context)
{
    context.GetKeywords() = keywords;
    const ParsedShader* parsed = shader.GetParsedForm();
    const ShaderParameterSheet* defaults = parsed != nullptr ? parsed->GetDefaultProperties() : nullptr;
    const uint32_t channels = pass.ApplyPass(0, defaults, context, &shader, nullptr, nullptr, nullptr);
    if (channels == kShaderStateNoProgramMask)
        return false;
    GfxDevice* device = GetGfxDevice();
    if (device == nullptr || geometry.buffer == nullptr)
        return true;
    VertexDeclaration* declaration = GetStaticLayoutDeclaration(*device, g_WarmupVertexLayout, channels);
    geometry.buffer->DrawChunk(geometry.chunk, channels, kWarmupVertexChannels, declaration, nullptr, 0);
    return true;
}

ShaderKeywordBits KeywordNamesToBits(const char* const* names, int32_t count)
{
    ShaderKeywordBits bits;
    if (names == nullptr)
        return bits;
    for (int32_t i = 0; i < count; ++i)
    {
        const char* name = names[i];
        if (name == nullptr)
            continue;
        const char* end = name + std::strlen(name);
        while (name < end && IsKeywordBlank(*name))
            ++name;
        while (end > name && IsKeywordBlank(end[-1]))
            --end;
        if (name == end)
            continue;
        const core::string trimmed(name, size_t(end - name), kMemString);
        bits.Enable(GetShaderKeywordIndex(trimmed.c_str()));
    }
    return bits;
}
