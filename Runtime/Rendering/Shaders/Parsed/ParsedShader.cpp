/*
 * Manages a shader's parsed form: its sub-shaders, default properties and named dependencies, and
 * the choices derived from them. A fallback's sub-shaders are cloned in behind the shader's own,
 * unsupported ones are dropped, and PostLoad picks which of the rest serve each lighting path.
 * PostLoad stores indices into the sub-shader list, so it has to run after a change to that list
 * or to the LOD limit. ComputeRenderStateKey reduces the current values of the given render-state
 * properties to one number.
 */
#include "Runtime/Rendering/Shaders/Parsed/ParsedShader.h"

#include <cstring>
#include <new>
#include <xxhash.h>

#include "Runtime/Core/Logging/LogEntry.h"
#include "Runtime/Core/Logging/PrintConsole.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/ShaderState/ShaderParameterSheet.h"
#include "Runtime/GfxDevice/ShaderState/ShaderValueLookup.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Memory/Text/FormatString.h"
#include "Runtime/Rendering/Shaders/Parsed/ParsedShaderBuilder.h"
#include "Runtime/Rendering/Shaders/Parsed/RenderQueueName.h"
#include "Runtime/Rendering/Shaders/Parsed/SubShader.h"
#include "Runtime/Rendering/Shaders/Passes/ShaderPass.h"
#include "Runtime/Rendering/Shaders/Passes/ShaderState.h"
#include "Runtime/Rendering/Shaders/Serialized/SerializedShader.h"
#include "Runtime/Rendering/Shaders/Shader.h"
#include "Runtime/Rendering/Shaders/ShaderGlobals.h"
#include "Runtime/Rendering/Shaders/ShaderTags.h"

namespace
{
/// Names whose words fit on the stack: 499 names, 1996 bytes.
constexpr size_t kRenderStateKeyStackWords = 499;
constexpr int32_t kDefaultRenderQueue = 2000;

const char* OwnerNameForMessages(Shader* owner)
{
    return owner != nullptr ? owner->GetName() : "Unknown";
}

/// A "RenderPipeline" tag names the pipeline the sub-shader is written for: it qualifies only
/// when that name is the global one, byte for byte.
bool MatchesRenderPipeline(const SubShader& subShader)
{
    // A sub-shader without the tag is tied to no pipeline and passes under any global name.
    if (!subShader.HasTag(kShaderTagRenderPipeline))
        return true;
    return GetShaderTagName(subShader.GetTagValue(kShaderTagRenderPipeline)) == GlobalRenderPipelineName();
}
}

ParsedShader* CreateParsedShader()
{
    // DestroyParsedShader frees under this same label; the object is built in raw memory, so a
    // plain delete would not fit it.
    void* block = AllocateMemory(sizeof(ParsedShader), alignof(ParsedShader), kMemShader);
    return new (block) ParsedShader();
}

void DestroyParsedShader(ParsedShader* shader)
{
    if (shader == nullptr)
        return;
    shader->~ParsedShader();
    FreeMemory(shader, kMemShader);
}

ParsedShader::ParsedShader() = default;

ParsedShader::~ParsedShader()
{
    // Gives up this form's reference to the default sheet, which is freed if that was the last
    // one.
    SetDefaultProperties(nullptr);
    // Sub-shaders set aside as unsupported are still owned here. Removal moves a pointer from one
    // list to the other, so none is destroyed twice.
    for (SubShader* subShader : m_RemovedSubShaders)
        DestroySubShader(subShader);
    for (SubShader* subShader : m_SubShaders)
        DestroySubShader(subShader);
}

void ParsedShader::AddDependency(const core::string& name, const core::string& shaderName)
{
    ParsedShaderDependency* entry = m_Dependencies.emplace_back();
    if (entry == nullptr)
        return;
    entry->name = name;
    entry->shaderName = shaderName;
}

// Takes over the caller's reference: none is added for the new sheet, while the old one loses one.
void ParsedShader::SetDefaultProperties(ShaderParameterSheet* sheet)
{
    if (m_DefaultProperties != nullptr && m_DefaultProperties->Release())
    {
        // Read before the destructor runs, since the sheet cannot be asked for its label
        // afterwards.
        const MemLabelIdentifier label = m_DefaultProperties->GetLabel();
        m_DefaultProperties->~ShaderParameterSheet();
        FreeMemory(m_DefaultProperties, label);
    }
    m_DefaultProperties = sheet;
}

void ParsedShader::AddSubShader(SubShader* subShader)
{
    // Null is left out so that the loops over the list can dereference each element unchecked.
    if (subShader != nullptr)
        m_SubShaders.push_back(subShader);
}

// Resets each derived value before working it out, so a repeated run keeps nothing of an earlier
// choice.
void ParsedShader::PostLoad(Shader* owner)
{
    m_HasLitPasses = false;
    for (SubShader* subShader : m_SubShaders)
    {
        subShader->PostLoad(owner);
        m_HasLitPasses = m_HasLitPasses || subShader->IsLit();
    }

    // -1 means the shader has no limit of its own. With a limit of 300, a sub-shader of LOD 300
    // still qualifies and one of 400 does not.
    const int32_t limit = m_MaximumLOD == -1 ? GetGlobalMaximumLOD() : m_MaximumLOD;
    const int32_t count = GetSubShaderCount();
    // Whether each sub-shader may be chosen at all; the same for every category's scan.
    dynamic_array<bool> qualifies(kMemTempAlloc);
    qualifies.resize_initialized(size_t(count));
    for (int32_t i = 0; i < count; ++i)
    {
        const SubShader& subShader = *m_SubShaders[i];
        qualifies[i] = subShader.GetPassCount() > 0 && subShader.GetLOD() <= limit && MatchesRenderPipeline(subShader);
    }

    m_ActiveSubShaderIndex = -1;
    for (int32_t category = 0; category < kLightingPathCategoryCount; ++category)
    {
        int32_t& path = m_PathSubShaderIndices[category];
        path = -1;
        for (int32_t i = 0; i < count; ++i)
        {
            if (!qualifies[i])
                continue;
            // Set before the path mask is tested, so the active sub-shader is the first that
            // qualifies in list order, even if it serves none of the paths.
            if (m_ActiveSubShaderIndex == -1)
                m_ActiveSubShaderIndex = i;
            if ((m_SubShaders[i]->GetLightingPathMask() & (1u << category)) != 0)
            {
                path = i;
                break;
            }
        }
        // A path is not served by a sub-shader that comes after one serving an earlier path;
        // the vertex-lightmapped path (1) is exempt.
        if (category >= 2 && path != -1)
        {
            // If category 0 took sub-shader 1 and category 2 found 3, then 1 < 3 resets category 2
            // to -1; a find of 0 or 1 would stand. Category 1 is not checked itself but counts as
            // an earlier path here, while paths already at -1 do not.
            for (int32_t earlier = 0; earlier < category; ++earlier)
            {
                const int32_t other = m_PathSubShaderIndices[earlier];
                if (other != -1 && other < path)
                {
                    path = -1;
                    break;
                }
            }
        }
    }
    // Nothing qualified, so the first sub-shader stands in and the index fits any list that is not
    // empty. For an empty list the return below comes before the index is used.
    if (m_ActiveSubShaderIndex == -1)
        m_ActiveSubShaderIndex = 0;

    m_RenderQueue = kDefaultRenderQueue;
    m_IgnoreProjector = false;
    m_DisableBatching = 0;
    if (count == 0)
        return;
    const SubShader& active = *m_SubShaders[m_ActiveSubShaderIndex];
    if (active.HasTag(kShaderTagQueue))
    {
        const core::string text = GetShaderTagName(active.GetTagValue(kShaderTagQueue));
        int32_t queue = kDefaultRenderQueue;
        // Parsed into a local, so a failed parse leaves the default queue in place and is only
        // reported.
        if (ParseRenderQueueName(text.c_str(), queue))
            m_RenderQueue = queue;
        else
        {
            const core::string message =
                FormatString("Shader %s uses undefined Queue: '%s'", OwnerNameForMessages(owner), text.c_str());
            ReportLogEntry(message.c_str(), 0, "", 0, kLogModeError, owner != nullptr ? owner->GetInstanceID() : 0);
        }
    }
    m_IgnoreProjector = active.GetTagValue(kShaderTagIgnoreProjector) == kShaderTagTrue;
    if (active.HasTag(kShaderTagDisableBatching))
    {
        const int32_t value = active.GetTagValue(kShaderTagDisableBatching);
        // Any other value counts as 0 without a message, unlike an unknown queue name.
        m_DisableBatching = value == kShaderTagTrue ? 1 : (value == kShaderTagLodFading ? 2 : 0);
    }
}

void ParsedShader::SetMaximumLOD(Shader* owner, int32_t lod)
{
    // Setting the same value again does not rerun the choice, so it cannot be used to pick up a
    // changed global limit.
    if (lod == m_MaximumLOD)
        return;
    m_MaximumLOD = lod;
    PostLoad(owner);
}

void ParsedShader::AddFallback(const SerializedShader& source, Shader* /*shader*/, ShaderDependencyList& dependencies, bool baked)
{
    if (m_FallbackName.empty())
        return;
    bool refused = false;
    Shader* fallback = FindShaderWhileBuilding(m_FallbackName, dependencies, baked, refused);
    // Only a lookup that was really made and found nothing is reported as not found; a refused one
    // goes on to the second message below.
    if (fallback == nullptr && !refused)
    {
        PrintConsole("Shader '%s': fallback shader '%s' not found\n", source.m_Name.c_str(), m_FallbackName.c_str());
        return;
    }
    // A shader still being parsed (a fallback chain that comes back to it), or one too deep in a
    // chain to be parsed now, has no form to give.
    const ParsedShader* fallbackForm = fallback == nullptr || fallback->IsBeingParsed() ? nullptr : fallback->GetParsedForm();
    if (fallbackForm == nullptr)
    {
        PrintConsole("Shader '%s': failed to set fallback shader '%s'\n", source.m_Name.c_str(), m_FallbackName.c_str());
        return;
    }
    const int32_t fallbackCount = fallbackForm->GetSubShaderCount();
    m_SubShaders.reserve(m_SubShaders.size() + size_t(fallbackCount));
    // Cloned because each form destroys its own sub-shaders. Standing behind the shader's own, the
    // clones are met later by the first-match scans in PostLoad.
    for (int32_t i = 0; i < fallbackCount; ++i)
        m_SubShaders.push_back(fallbackForm->GetSubShader(i).Clone());
}

void ParsedShader::ResolveDependencies(const SerializedShader& source, ShaderDependencyList& dependencies, bool baked)
{
    for (const ParsedShaderDependency& dependency : m_Dependencies)
    {
        // A refused lookup says nothing about whether the shader exists.
        bool refused = false;
        if (FindShaderWhileBuilding(dependency.shaderName, dependencies, baked, refused) == nullptr && !refused)
            PrintConsole("Shader '%s': dependency '%s' shader '%s' not found\n", source.m_Name.c_str(),
                dependency.name.c_str(), dependency.shaderName.c_str());
    }
    // Done before the names are collected, so passes that are about to go add none.
    DestroyUnsupportedSubShaders();
    for (SubShader* subShader : m_SubShaders)
    {
        for (ShaderPass* pass : subShader->GetPasses())
            pass->GetState().CollectPropertyNames(m_DefaultProperties, m_RenderStatePropertyNames);
    }
    m_RenderStateNameFilter = 0;
    // The bits of all names are merged: a name whose bit is missing is surely not in the list,
    // while a set bit may come from another name.
    for (int32_t name : m_RenderStatePropertyNames)
        m_RenderStateNameFilter |= RenderStateNameFilterBit(name);
}

void ParsedShader::RemoveUnsupportedSubShaders()
{
    // Runs from the back, so the elements that a removal shifts down have already been handled.
    for (size_t i = m_SubShaders.size(); i-- > 0;)
    {
        SubShader* subShader = m_SubShaders[i];
        if (subShader->RemoveUnsupportedPasses(m_Name.c_str()))
            continue;
        m_RemovedSubShaders.push_back(subShader);
        // Shifts instead of swapping with the last element, because PostLoad's choice depends on
        // the order: A, B, C without B becomes A, C.
        for (size_t next = i + 1; next < m_SubShaders.size(); ++next)
            m_SubShaders[next - 1] = m_SubShaders[next];
        m_SubShaders.pop_back();
    }
}

void ParsedShader::DestroyUnsupportedSubShaders()
{
    RemoveUnsupportedSubShaders();
    for (SubShader* subShader : m_RemovedSubShaders)
        DestroySubShader(subShader);
    // Emptied so that the destructor does not destroy them a second time.
    m_RemovedSubShaders.clear();
}

void ParsedShader::PrepareRenderStates(int32_t key, const ShaderParameterSheet* materialSheet, const ShaderParameterSheet* globalSheet)
{
    // Covers the passes of every sub-shader, not just those of the active one.
    for (SubShader* subShader : m_SubShaders)
    {
        for (ShaderPass* pass : subShader->GetPasses())
            pass->GetState().GetOrCreateDeviceStates(key, materialSheet, globalSheet);
    }
}

int32_t ParsedShader::GetSubShaderRenderQueue(int32_t subShaderIndex) const
{
    // -1 means the sub-shader has no queue of its own; it then takes the one PostLoad read from
    // the active sub-shader. The index is not range-checked.
    const int32_t own = m_SubShaders[subShaderIndex]->GetOwnQueue();
    return own == -1 ? m_RenderQueue : own;
}

// The caller gets a new sheet either way, an empty one when there are no defaults.
ShaderParameterSheet* ParsedShader::CloneDefaultProperties(MemLabelIdentifier label) const
{
    void* block = AllocateMemory(sizeof(ShaderParameterSheet), 16, label);
    if (m_DefaultProperties == nullptr)
        return new (block) ShaderParameterSheet(label);
    return new (block) ShaderParameterSheet(label, *m_DefaultProperties);
}

// The first entry wins, as AddDependency accepts duplicates. The pointer leads into the list and
// is good only until that changes.
const core::string* ParsedShader::FindDependency(const core::string& name) const
{
    for (const ParsedShaderDependency& dependency : m_Dependencies)
    {
        if (dependency.name == name)
            return &dependency.shaderName;
    }
    return nullptr;
}

int32_t GetShaderTagValue(const ParsedShader& shader, int32_t tagID, bool activeOnly)
{
    if (shader.GetSubShaderCount() == 0)
        return 0;
    if (activeOnly)
        return shader.GetActiveSubShader().GetTagValue(tagID);
    for (int32_t i = 0; i < shader.GetSubShaderCount(); ++i)
    {
        const SubShader& subShader = shader.GetSubShader(i);
        if (subShader.HasTag(tagID))
            return subShader.GetTagValue(tagID);
    }
    // No sub-shader carries the tag; an empty shader gives the same 0.
    return 0;
}

int32_t ComputeRenderStateKey(const dynamic_array<int32_t>& renderStatePropertyNames,
    const ShaderParameterSheet* materialSheet, const ShaderParameterSheet* globalSheet)
{
    const size_t count = renderStatePropertyNames.size();
    if (count == 0)
        return 0;
    GfxDevice* device = GetGfxDevice();
    const BuiltinShaderParamValues* builtins = device != nullptr ? &device->GetBuiltinParamValues() : nullptr;

    uint32_t stackWords[kRenderStateKeyStackWords];
    dynamic_array<uint32_t> heapWords(kMemTempAlloc);
    uint32_t* words = stackWords;
    // 499 names still fit on the stack; 500 take 2000 bytes from the temporary allocator, held
    // until the function returns.
    if (count > kRenderStateKeyStackWords)
    {
        heapWords.resize_uninitialized(count);
        words = heapWords.data();
    }
    for (size_t i = 0; i < count; ++i)
    {
        const ShaderValueLookup value =
            LookupShaderValue(renderStatePropertyNames[i], kShaderParamFloat, materialSheet, globalSheet, builtins);
        // A property without a value counts as a zero word, the same as one set to 0.0f.
        uint32_t word = 0;
        // Copies the raw bits of the first float, so 1.0f becomes 0x3F800000, and 0.0f and -0.0f
        // differ.
        if (value.data != nullptr && value.availableCount > 0)
            std::memcpy(&word, value.data, sizeof(word));
        words[i] = word;
    }
    // The words follow the order of the names, so keys are comparable only between calls with the
    // same list.
    return int32_t(XXH32(words, count * sizeof(uint32_t), kShaderParameterSheetHashSeed));
}
