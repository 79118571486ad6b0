#pragma once
// The run-time form of a shader: its sub-shaders in priority order (its own, then clones of its
// fallback's), which of them is active under the level-of-detail limit and the render pipeline,
// which serves each lighting path, its render queue, the flags the projector and batching code
// read, its default property sheet, and the material properties its passes' render states read,
// from which a material computes the key of its cached device states.
//
// Built by BuildParsedShader (ParsedShaderBuilder.h); PostLoad recomputes the selection whenever
// the shader is set up, its maximum LOD or the global LOD or render pipeline change. Built,
// selected and destroyed on the main thread; render threads only read it.
#include <cstdint>

#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Memory/MemoryLabels.h"
#include "Runtime/Rendering/Shaders/Passes/PassTypes.h" // kLightingPathCategoryCount

class Shader;
class ShaderParameterSheet;
class SubShader;
struct SerializedShader;
template<class Names>
struct StoredReference;
struct ShaderReferenceNames;
/// A shader's list of the shaders it refers to (instance IDs), as its stored form holds it.
using ShaderDependencyList = dynamic_array<StoredReference<ShaderReferenceNames>>;

/// A dependency asked for under `name` and filled by the shader named `shaderName`.
struct ParsedShaderDependency
{
    core::string name {kMemString};
    core::string shaderName {kMemString};
};
/// Two engine strings, each relocatable.
template<>
struct IsByteRelocatable<ParsedShaderDependency> : std::true_type
{
};

class ParsedShader
{
public:
    /// No sub-shaders, every path index -1, active 0, queue 2000, maximum LOD -1.
    ParsedShader();
    /// Releases the default property sheet and destroys every sub-shader.
    ~ParsedShader();
    ParsedShader(const ParsedShader&) = delete;
    ParsedShader& operator=(const ParsedShader&) = delete;

    // Building (BuildParsedShader).
    void SetName(const core::string& name) { m_Name = name; }
    void SetCustomEditorName(const core::string& name) { m_CustomEditorName = name; }
    void SetFallbackName(const core::string& name) { m_FallbackName = name; }
    void AddDependency(const core::string& name, const core::string& shaderName);
    /// Takes over one reference of `sheet` (dropping the one held).
    void SetDefaultProperties(ShaderParameterSheet* sheet);
    /// Takes over `subShader` (made by CreateSubShader), appended last.
    void AddSubShader(SubShader* subShader);
    /// Appends clones of the fallback shader's sub-shaders; prints why when it cannot.
    void AddFallback(const SerializedShader& source, Shader* shader, ShaderDependencyList& dependencies, bool baked);
    /// Checks the dependency shaders, destroys the sub-shaders without usable passes and collects
    /// the render-state property names.
    void ResolveDependencies(const SerializedShader& source, ShaderDependencyList& dependencies, bool baked);
    /// Moves the sub-shaders whose passes are all unusable to the removed list (last to first).
    void RemoveUnsupportedSubShaders();
    /// RemoveUnsupportedSubShaders, then destroys the removed ones.
    void DestroyUnsupportedSubShaders();

    // Selection.
    /// Recomputes the sub-shader flags, the path and active sub-shaders, the queue, ignore
    /// projector and disable batching; `owner` (or none: "Unknown") names the shader in messages.
    void PostLoad(Shader* owner);
    /// Stores `lod` and re-runs PostLoad when it differs from the maximum LOD held.
    void SetMaximumLOD(Shader* owner, int32_t lod);
    /// -1: the global maximum LOD applies.
    int32_t GetMaximumLOD() const { return m_MaximumLOD; }

    /// Makes sure every pass holds device states for `key`.
    void PrepareRenderStates(int32_t key, const ShaderParameterSheet* materialSheet, const ShaderParameterSheet* globalSheet);

    // Reading.
    int32_t GetSubShaderCount() const { return int32_t(m_SubShaders.size()); }
    SubShader& GetSubShader(int32_t index) const { return *m_SubShaders[index]; }
    int32_t GetActiveSubShaderIndex() const { return m_ActiveSubShaderIndex; }
    SubShader& GetActiveSubShader() const { return *m_SubShaders[m_ActiveSubShaderIndex]; }
    /// The sub-shader serving lighting-path category `category` (0 to 5), -1 when none.
    int32_t GetPathSubShaderIndex(int32_t category) const { return m_PathSubShaderIndices[category]; }
    int32_t GetRenderQueue() const { return m_RenderQueue; }
    /// The sub-shader's own queue, or the shader's when it has none.
    int32_t GetSubShaderRenderQueue(int32_t subShaderIndex) const;
    bool GetIgnoreProjector() const { return m_IgnoreProjector; }
    /// 0 none, 1 "true", 2 "LodFading".
    int32_t GetDisableBatching() const { return m_DisableBatching; }
    bool HasLitPasses() const { return m_HasLitPasses; }
    const dynamic_array<int32_t>& GetRenderStatePropertyNames() const { return m_RenderStatePropertyNames; }
    /// Whether a pass's render state reads `nameID`. Every material property write asks, and
    /// nearly always of a name no state reads: a 64-bit filter of the names answers those without
    /// walking the list.
    bool IsRenderStatePropertyName(int32_t nameID) const
    {
        if ((m_RenderStateNameFilter & RenderStateNameFilterBit(nameID)) == 0)
            return false;
        for (int32_t name : m_RenderStatePropertyNames)
            if (name == nameID)
                return true;
        return false;
    }
    const ShaderParameterSheet* GetDefaultProperties() const { return m_DefaultProperties; }
    /// A new sheet under `label`, owned by the caller, copied from the default property sheet.
    ShaderParameterSheet* CloneDefaultProperties(MemLabelIdentifier label) const;
    const core::string& GetName() const { return m_Name; }
    const core::string& GetCustomEditorName() const { return m_CustomEditorName; }
    const core::string& GetFallbackName() const { return m_FallbackName; }
    const dynamic_array<ParsedShaderDependency>& GetDependencies() const { return m_Dependencies; }
    /// The shader name of the first dependency named exactly `name`, or null.
    const core::string* FindDependency(const core::string& name) const;

private:
    /// The filter bit of a name: the top six bits of a multiplicative hash, so that the sequential
    /// ids of one shader's names spread over the word.
    static uint64_t RenderStateNameFilterBit(int32_t nameID) { return uint64_t(1) << ((uint32_t(nameID) * 0x9E3779B1u) >> 26); }

    dynamic_array<SubShader*> m_SubShaders {kMemShader};
    dynamic_array<SubShader*> m_RemovedSubShaders {kMemShader};
    int32_t m_PathSubShaderIndices[kLightingPathCategoryCount] = {-1, -1, -1, -1, -1, -1};
    int32_t m_ActiveSubShaderIndex = 0;
    int32_t m_RenderQueue = 2000;
    int32_t m_MaximumLOD = -1;
    bool m_IgnoreProjector = false;
    int32_t m_DisableBatching = 0;
    bool m_HasLitPasses = false;
    dynamic_array<int32_t> m_RenderStatePropertyNames {kMemDynamicArray};
    /// The filter bits of every render-state name; a clear bit: no such name.
    uint64_t m_RenderStateNameFilter = 0;
    ShaderParameterSheet* m_DefaultProperties = nullptr;
    core::string m_Name {kMemString};
    core::string m_CustomEditorName {kMemString};
    core::string m_FallbackName {kMemString};
    dynamic_array<ParsedShaderDependency> m_Dependencies {kMemShader};
};

/// A new parsed shader under the label "Shader"; DestroyParsedShader frees one (null does nothing).
ParsedShader* CreateParsedShader();
void DestroyParsedShader(ParsedShader* shader);

/// The value id of `tagID` in the active sub-shader (`activeOnly`) or in the first sub-shader that
/// has it; 0 when none.
int32_t GetShaderTagValue(const ParsedShader& shader, int32_t tagID, bool activeOnly);

/// The render-state key of a material: 0 without names, else XXH32 (seed 0x8f37154b) of the first
/// word of each name's float value (material sheet, global sheet, built-in values), in list order.
int32_t ComputeRenderStateKey(const dynamic_array<int32_t>& renderStatePropertyNames,
    const ShaderParameterSheet* materialSheet, const ShaderParameterSheet* globalSheet);
