/*
 * Holds a sub-shader's passes by reference count and derives from them what selection needs.
 * AppendPass takes over the caller's reference, while a clone shares the passes and adds a
 * reference to each. PostLoad recomputes the lighting paths, the shadow caster index and the queue
 * from the passes and tags; RemoveUnsupportedPasses drops what cannot run and tells whether the
 * sub-shader is still usable. m_PassCount has to follow the size of the pass array, and a stored
 * pass index is valid only until a pass is removed.
 */
#include "Runtime/Rendering/Shaders/Parsed/SubShader.h"

#include <new>

#include "Runtime/Core/Logging/LogEntry.h"
#include "Runtime/Core/Logging/PrintConsole.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Memory/Text/FormatString.h"
#include "Runtime/Rendering/Shaders/Parsed/RenderQueueName.h"
#include "Runtime/Rendering/Shaders/Passes/PassTypes.h"
#include "Runtime/Rendering/Shaders/Passes/ShaderPass.h"
#include "Runtime/Rendering/Shaders/Passes/ShaderState.h"
#include "Runtime/Rendering/Shaders/Shader.h"
#include "Runtime/Rendering/Shaders/ShaderTags.h"

namespace
{
/// The bit of a pass's lighting-path category, 0 for a pass of no category.
uint32_t LightingPathBit(const ShaderPass& pass)
{
    const int32_t category = GetPassTypeLightingPath(pass.GetPassType());
    return category < 0 ? 0u : (1u << category);
}

// Categories 0, 2 and 3, that is 1 + 4 + 8 = 13.
constexpr uint32_t kLitPathBits = (1u << 0) | (1u << 2) | (1u << 3);
/// Vertex (0) and forward (2): what a sub-shader of only ALWAYS passes serves.
constexpr uint32_t kAlwaysPassesPathMask = 5u;

int32_t TagValueOf(const ShaderTagMap& tags, int32_t tagID)
{
    const auto found = tags.find(tagID);
    return found == tags.end() ? 0 : found->second;
}

/// A pass without a light mode, or a vertex-lit one, is what the sub-shader cannot do without.
bool IsEssentialPass(const ShaderPass& pass)
{
    const ShaderTagMap& tags = pass.GetTags();
    const auto found = tags.find(kShaderTagLightMode);
    if (found == tags.end())
        return true;
    const int32_t value = found->second;
    return value == kShaderTagVertex || value == kShaderTagVertexLM || value == kShaderTagVertexLMRGBM;
}
}

SubShader* CreateSubShader()
{
    void* block = AllocateMemory(sizeof(SubShader), alignof(SubShader), kMemShader);
    return new (block) SubShader();
}

void DestroySubShader(SubShader* subShader)
{
    if (subShader == nullptr)
        return;
    subShader->~SubShader();
    FreeMemory(subShader, kMemShader);
}

SubShader::SubShader() = default;

// The lighting-path mask, the queue and the forward pass flags are not copied; PostLoad works them
// out for the clone.
SubShader::SubShader(const SubShader& other)
    : m_Tags(other.m_Tags)
    , m_LOD(other.m_LOD)
    , m_CastsShadows(other.m_CastsShadows)
    , m_ShadowCasterPassIndex(other.m_ShadowCasterPassIndex)
{
    m_Passes.reserve(other.m_Passes.size());
    for (ShaderPass* pass : other.m_Passes)
    {
        pass->AddRef();
        m_Passes.push_back(pass);
    }
    m_PassCount = int32_t(m_Passes.size());
}

SubShader::~SubShader()
{
    // A pass may be shared with clones or with shaders that use it, so it is released rather than
    // deleted.
    for (ShaderPass* pass : m_Passes)
        pass->Release();
    m_Passes.clear();
}

SubShader* SubShader::Clone() const
{
    void* block = AllocateMemory(sizeof(SubShader), alignof(SubShader), kMemShader);
    return new (block) SubShader(*this);
}

void SubShader::AppendPass(ShaderPass* pass)
{
    m_Passes.push_back(pass);
    ++m_PassCount;
}

int32_t SubShader::GetTagValue(int32_t tagID) const
{
    return TagValueOf(m_Tags, tagID);
}

int32_t SubShader::FindShadowCasterPass() const
{
    for (size_t i = 0; i < m_Passes.size(); ++i)
    {
        if (TagValueOf(m_Passes[i]->GetTags(), kShaderTagLightMode) == kShaderTagShadowCaster)
            return int32_t(i);
    }
    return -1;
}

void SubShader::PostLoad(Shader* shader)
{
    m_LightingPathMask = 0;
    m_Lit = false;
    m_ForwardAddShadowSupport = false;
    bool hasAlwaysPass = false;
    for (ShaderPass* pass : m_Passes)
    {
        m_LightingPathMask |= LightingPathBit(*pass);
        // Decided from the passes' own categories, before the ALWAYS case below: a sub-shader of
        // only ALWAYS passes gets mask 5 but does not count as lit.
        if ((m_LightingPathMask & kLitPathBits) != 0)
            m_Lit = true;
        switch (pass->GetPassType())
        {
            case kPassTypeForwardAdd:
                m_HasForwardAddPass = true;
                if (pass->GetState().HasShadowVariants() || pass->GetTags().count(kShaderTagShadowSupport) != 0)
                    m_ForwardAddShadowSupport = true;
                break;
            case kPassTypeForwardBase:
                if ((pass->GetPassFlags() & kShaderPassFlagOnlyDirectional) != 0)
                    m_HasOnlyDirectionalForwardBase = true;
                break;
            case kPassTypeAlways:
                hasAlwaysPass = true;
                break;
            default:
                break;
        }
    }
    if (m_LightingPathMask == 0 && hasAlwaysPass)
        m_LightingPathMask = kAlwaysPassesPathMask;

    m_ShadowCasterPassIndex = FindShadowCasterPass();
    if (GetTagValue(kShaderTagForceNoShadowCasting) == kShaderTagTrue)
        m_CastsShadows = false;

    // -1 means no queue of its own, in which case the shader's queue applies. An unknown queue
    // name is logged as an error and also leaves -1.
    m_OwnQueue = -1;
    if (HasTag(kShaderTagQueue))
    {
        const core::string text = GetShaderTagName(GetTagValue(kShaderTagQueue));
        int32_t queue = -1;
        if (ParseRenderQueueName(text.c_str(), queue))
            m_OwnQueue = queue;
        else
        {
            const core::string message = FormatString("Shader %s uses undefined Queue: '%s'",
                shader != nullptr ? shader->GetName() : "Unknown", text.c_str());
            ReportLogEntry(message.c_str(), 0, "", 0, kLogModeError, shader != nullptr ? shader->GetInstanceID() : 0);
        }
    }
}

// Shifts the later passes down by one so that their order is kept: removing index 1 of A, B, C
// leaves A, C. The release may destroy the pass, so callers must not touch it afterwards.
void SubShader::RemovePassAt(size_t index)
{
    m_Passes[index]->Release();
    for (size_t next = index + 1; next < m_Passes.size(); ++next)
        m_Passes[next - 1] = m_Passes[next];
    m_Passes.pop_back();
    --m_PassCount;
}

bool SubShader::RemoveUnsupportedPasses(const char* shaderName)
{
    uint32_t removedPathBits = 0;
    uint32_t removedPassTypes = 0;
    bool removedAny = false;
    for (size_t i = 0; i < m_Passes.size();)
    {
        // The index advances only past a supported pass, since a removal moves the next pass into
        // the same slot.
        ShaderPass& pass = *m_Passes[i];
        pass.ReadTags();
        if (pass.IsSupported(shaderName))
        {
            ++i;
            continue;
        }
        // Losing an essential pass makes the whole sub-shader unusable, so the check stops here
        // and passes already removed are not restored.
        if (IsEssentialPass(pass))
            return false;
        // Path and type must be read before RemovePassAt, which may destroy the pass.
        removedPathBits |= LightingPathBit(pass);
        removedPassTypes |= 1u << pass.GetPassType();
        removedAny = true;
        RemovePassAt(i);
    }
    if (removedPassTypes != 0)
    {
        // Other passes of the same lighting paths or types cannot be used without the lost one.
        for (size_t i = 0; i < m_Passes.size();)
        {
            const ShaderPass& pass = *m_Passes[i];
            // If a pass of category 2 was lost, the removed bits are 4 and the other passes of
            // category 2 go too. A pass without a category has no path bit and goes only when its
            // type matches.
            if ((LightingPathBit(pass) & removedPathBits) != 0 || (removedPassTypes & (1u << pass.GetPassType())) != 0)
                RemovePassAt(i);
            else
                ++i;
        }
    }
    // Removals shift the later passes or take the shadow caster itself, so the stored index has to
    // be searched again.
    if (m_ShadowCasterPassIndex >= 0 && removedAny)
        m_ShadowCasterPassIndex = FindShadowCasterPass();
    // A grab pass alone draws nothing.
    if (m_Passes.size() == 1 && m_Passes[0]->GetKind() == kShaderPassGrab)
        RemovePassAt(0);
    if (!m_Passes.empty())
        return true;
    PrintConsole("WARNING: Shader ");
    PrintConsole("Unsupported: '%s' - All passes removed\n", shaderName);
    return false;
}

// Appends each pass whose name matches exactly, with a new reference that `out` then owns. The two
// arrays must be different, since growing `out` would disturb the walk over `list`.
void FindPassesByName(const dynamic_array<ShaderPass*>& list, const core::string& name, dynamic_array<ShaderPass*>& out)
{
    for (ShaderPass* pass : list)
    {
        if (pass->GetName() == name)
        {
            out.push_back(pass);
            pass->AddRef();
        }
    }
}
