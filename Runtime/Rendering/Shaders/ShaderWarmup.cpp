/*
 * Warms shader variants up by applying each pass with a variant's keywords and drawing one zeroed
 * triangle. A WarmupSession prepares the device first: it opens a frame if none is open, writes
 * the shared vertex chunk and loads the warm-up projection, and its destructor undoes this.
 * WarmupAllShaders walks the loaded shaders inside one such session and hands every chosen keyword
 * set to WarmUpVariant, working on a private copy of the global shader state. The vertex layout
 * those draws need is registered during static initialisation and can be used only once graphics
 * initialisation has resolved it.
 */
#include "Runtime/Rendering/Shaders/ShaderWarmup.h"

#include <cstring>
#include <set>

#include "Runtime/Core/Application/ApplicationServices.h"
#include "Runtime/Core/Logging/PrintConsole.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/ShaderState/GlobalShaderState.h"
#include "Runtime/GfxDevice/ShaderState/ShaderParameterSheet.h"
#include "Runtime/GfxDevice/Geometry/TransientGeometryBuffer.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Player/Startup/GfxRenderer.h"
#include "Runtime/Rendering/Core/StaticDrawLayouts.h"
#include "Runtime/Rendering/Meshes/VertexLayout.h"
#include "Runtime/Rendering/Shaders/Parsed/ParsedShader.h"
#include "Runtime/Rendering/Shaders/Parsed/SubShader.h"
#include "Runtime/Rendering/Shaders/Passes/ShaderPass.h"
#include "Runtime/Rendering/Shaders/Programs/ShaderProgramSet.h"
#include "Runtime/Rendering/Shaders/Shader.h"
#include "Runtime/Rendering/Shaders/ShaderKeywords.h"

namespace
{
StaticVertexLayout g_WarmupVertexLayout;

// The constructor of the object defined with this type makes the registration during static
// initialisation. That object must stay below g_WarmupVertexLayout, because objects in one source
// file are constructed in the order they are defined.
struct WarmupLayoutRegistration
{
    WarmupLayoutRegistration() { RegisterStaticVertexLayout(g_WarmupVertexLayout, kWarmupVertexChannels); }
} g_WarmupLayoutRegistration;

bool IsKeywordBlank(char c)
{
    return c == ' ' || c == '\t';
}

// The chunk of three zeroed vertices every warmed pass draws; false (draw nothing) when the buffer
// cannot give one.
bool PrepareWarmupGeometry(GfxDevice& device, WarmupGeometry& geometry)
{
    // Reset first, so that every failing return leaves a null buffer, which WarmUpVariant takes as
    // "apply the pass but draw nothing".
    geometry = WarmupGeometry {};
    TransientGeometryBuffer* buffer = GetDeviceTransientGeometryBuffer(device);
    if (buffer == nullptr)
        return false;
    TransientGeometryChunk chunk;
    // The zero asks for no indices: the three vertices are drawn as a plain triangle list.
    if (!buffer->GetChunk(kWarmupVertexStride, kWarmupVertexCount, 0, kTransientTopologyTriangles, chunk) ||
        chunk.m_Vertices == nullptr)
        return false;
    // Clears 60 * 3 = 180 bytes. Three identical vertices span no area, which keeps the triangle
    // invisible.
    std::memset(chunk.m_Vertices, 0, size_t(kWarmupVertexStride) * kWarmupVertexCount);
    buffer->ReleaseChunk(chunk, kWarmupVertexCount, 0);
    geometry.buffer = buffer;
    geometry.chunk = chunk;
    return true;
}
} // namespace

WarmupSession::WarmupSession() : m_Device(GetGfxDevice())
{
    if (m_Device == nullptr)
        return;
    // Remembered so that a session started inside the caller's frame leaves that frame open.
    m_BeganFrame = !m_Device->IsInsideFrame();
    if (m_BeganFrame)
        m_Device->BeginFrame();
    // An early return from here on still leaves m_BeganFrame set, so the destructor ends a frame
    // that was begun for nothing.
    if (!m_Device->IsValidState() || m_Device->GetRenderer() == kGfxRendererNull)
        return;
    if (!PrepareWarmupGeometry(*m_Device, m_Geometry))
        return;
    // Saved only when drawing is certain; m_CanDraw also tells the destructor that there are
    // matrices to restore.
    SaveDeviceMatrices(m_Matrices, *m_Device);
    LoadFullScreenOrtho(*m_Device, -1.0f, 100.0f);
    m_CanDraw = true;
}

// Undoes the constructor's steps in reverse, restoring the matrices while the frame is still open.
// Without a device both flags are false, so the null pointer is never used.
WarmupSession::~WarmupSession()
{
    if (m_CanDraw)
        RestoreDeviceMatrices(m_Matrices);
    if (m_BeganFrame)
        m_Device->EndFrame();
}

bool WarmUpVariant(Shader* shader, ShaderPass& pass, const ShaderKeywordBits& keywords, const WarmupGeometry& geometry,
    GlobalShaderState& context)
{
    // Replaces the whole set, so nothing of the previous variant remains. The set stays in
    // `context` after the return.
    context.GetKeywords() = keywords;
    const ParsedShader* parsed = shader != nullptr ? shader->GetParsedForm() : nullptr;
    const ShaderParameterSheet* defaults = parsed != nullptr ? parsed->GetDefaultProperties() : nullptr;
    const uint32_t channels = pass.ApplyPass(0, defaults, context, shader, nullptr, nullptr, nullptr);
    if (channels == kShaderStateNoProgramMask)
        return false;
    // The pass has been applied by now, so the result is true even when one of the checks below
    // prevents the draw.
    GfxDevice* device = GetGfxDevice();
    if (device == nullptr || geometry.buffer == nullptr)
        return true;
    // Before graphics initialisation has resolved the layout there is no declaration to draw
    // with, and a draw without one would build a pipeline state no later draw uses.
    if (g_WarmupVertexLayout.layout == nullptr)
        return true;
    // The declaration is chosen for the channels the pass asked for, while the chunk holds the
    // full warm-up vertex.
    VertexDeclaration* declaration = GetStaticLayoutDeclaration(*device, g_WarmupVertexLayout, channels);
    geometry.buffer->DrawChunk(geometry.chunk, channels, kWarmupVertexChannels, declaration, nullptr, 0);
    return true;
}

namespace
{
// The program a pass is warmed up through: the stage with more variants, the fragment stage on a
// tie or when the vertex stage is missing.
const ShaderProgramSet* ChooseWarmupProgram(const ShaderPass& pass)
{
    const ShaderProgramSet* vertex = pass.GetState().GetStageProgram(kShaderStateVertexSlot);
    const ShaderProgramSet* fragment = pass.GetState().GetStageProgram(kShaderStateFragmentSlot);
    // The fragment program may be null too, so a null result means that neither stage has a
    // program.
    if (vertex == nullptr)
        return fragment;
    if (fragment == nullptr)
        return vertex;
    // With 8 vertex and 4 fragment variants the vertex program is chosen; with 4 and 4 the
    // fragment program is.
    return vertex->GetVariantCount() > fragment->GetVariantCount() ? vertex : fragment;
}

// The combinations one shader adds; passes and programs seen under an earlier shader add none.
int32_t WarmUpShaderPrograms(Shader& shader, const WarmupGeometry& geometry, std::set<const ShaderPass*>& seenPasses,
    std::set<const ShaderProgramSet*>& seenPrograms)
{
    // The shader must have a parsed form; WarmupAllShaders skips those without one.
    const ParsedShader& parsed = *shader.GetParsedForm();
    // A working copy starts with the current global values and takes the keyword changes, so the
    // global state keeps its own keywords.
    GlobalShaderState context(GlobalShaderState::WorkingCopy {});
    context.CopyFrom(GetGlobalShaderState());
    int32_t combinations = 0;
    for (int32_t subShaderIndex = 0; subShaderIndex < parsed.GetSubShaderCount(); ++subShaderIndex)
    {
        const SubShader& subShader = parsed.GetSubShader(subShaderIndex);
        for (int32_t passIndex = 0; passIndex < subShader.GetPassCount(); ++passIndex)
        {
            ShaderPass* pass = subShader.GetPass(passIndex);
            // The insertion comes last in the condition, so only normal passes enter the set; it
            // fails for a pass that is already there.
            if (pass == nullptr || pass->GetKind() != kShaderPassNormal || !seenPasses.insert(pass).second)
                continue;
            const ShaderProgramSet* program = ChooseWarmupProgram(*pass);
            if (program == nullptr)
            {
                // A pass without any program counts as one combination, though nothing is applied
                // for it.
                ++combinations;
                continue;
            }
            if (!seenPrograms.insert(program).second)
                continue;
            for (size_t variant = 0; variant < program->GetVariantCount(); ++variant)
            {
                if (WarmUpVariant(&shader, *pass, program->GetVariantKeywords(variant), geometry, context))
                    ++combinations;
            }
        }
    }
    return combinations;
}
} // namespace

void WarmupAllShaders()
{
    WarmupSession session;
    // Taken after the session is set up, so the printed time leaves out beginning the frame and
    // writing the chunk.
    const double start = GetTimeSinceStartup();
    if (!session.CanDraw())
        return;
    // Both sets outlive the loop over the shaders, which is how sharing between shaders is
    // noticed.
    std::set<const ShaderPass*> seenPasses;
    std::set<const ShaderProgramSet*> seenPrograms;
    dynamic_array<Object*> shaders(kMemTempAlloc);
    FindObjectsOfType(Shader::GetClassTypeRecord(), shaders);
    int32_t shaderCount = 0;
    int32_t combinations = 0;
    for (Object* object : shaders)
    {
        Shader& shader = static_cast<Shader&>(*object);
        if (shader.GetParsedForm() == nullptr)
            continue;
        combinations += WarmUpShaderPrograms(shader, session.GetGeometry(), seenPasses, seenPrograms);
        ++shaderCount;
    }
    PrintConsole("Shader warmup: %i shaders %i combinations %.3fs\n", shaderCount, combinations,
        GetTimeSinceStartup() - start);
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
        // "  FOG_ON\t" becomes "FOG_ON". A name of blanks only is used up by this first loop,
        // leaving name equal to end, and is skipped below.
        while (name < end && IsKeywordBlank(*name))
            ++name;
        while (end > name && IsKeywordBlank(end[-1]))
            --end;
        if (name == end)
            continue;
        // The trimmed range has no terminating zero of its own, so it is copied before the lookup,
        // which takes a C string.
        const core::string trimmed(name, size_t(end - name), kMemString);
        bits.Enable(GetShaderKeywordIndex(trimmed.c_str()));
    }
    return bits;
}
