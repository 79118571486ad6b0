#pragma once
// One sub-shader of a parsed shader: its passes (shared, reference-counted: fallback clones hold
// the same passes), its tags and LOD, and what PostLoad derives from them: the lighting-path mask,
// the forward-rendering flags, lit, the shadow-caster pass and the sub-shader's own render queue.
// RemoveUnsupportedPasses drops the passes the device cannot run and says whether the sub-shader
// can still be used. Built, pruned and destroyed on the main thread; render threads only read it.
#include <cstdint>
#include <map> // the tag map, as the stored records and passes hold it

#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Memory/Containers/String.h"

class Shader;
class ShaderPass;

/// Tag id to value id (the shader tag registry).
using ShaderTagMap = std::map<int32_t, int32_t>;

class SubShader
{
public:
    /// No passes, no tags, LOD 0, casts shadows, no shadow-caster pass, own queue -1.
    SubShader();
    /// Shares `other`'s passes (one more reference each), copies its tags, LOD, casts-shadows flag
    /// and shadow-caster index; the derived flags start cleared and the own queue at -1.
    SubShader(const SubShader& other);
    SubShader& operator=(const SubShader&) = delete;
    /// Releases every pass reference.
    ~SubShader();

    /// A copy allocated under the label "Shader" (destroy with DestroySubShader).
    SubShader* Clone() const;

    /// Derives the lighting-path mask, lit, the forward flags, the shadow-caster pass index, casts
    /// shadows and the own queue; `shader` (or none) names the shader in the queue error.
    void PostLoad(Shader* shader);
    /// Removes the passes the device cannot run (and the passes of the same lighting paths and
    /// types); false when the sub-shader cannot be used at all.
    bool RemoveUnsupportedPasses(const char* shaderName);

    // Building: the sub-shader takes over the reference of each appended pass.
    void ReservePasses(size_t count) { m_Passes.reserve(count); }
    void AppendPass(ShaderPass* pass);
    /// The pass array itself, for FindPassesByName; SyncPassCount afterwards.
    dynamic_array<ShaderPass*>& GetPassArray() { return m_Passes; }
    void SyncPassCount() { m_PassCount = int32_t(m_Passes.size()); }
    void SetTags(const ShaderTagMap& tags) { m_Tags = tags; }
    void SetLOD(int32_t lod) { m_LOD = lod; }

    // Reading.
    /// Passes still usable; 0 means the sub-shader cannot be chosen.
    int32_t GetPassCount() const { return m_PassCount; }
    ShaderPass* GetPass(int32_t index) const { return m_Passes[index]; }
    const dynamic_array<ShaderPass*>& GetPasses() const { return m_Passes; }
    const ShaderTagMap& GetTags() const { return m_Tags; }
    /// The value id of tag `tagID`, 0 when absent.
    int32_t GetTagValue(int32_t tagID) const;
    bool HasTag(int32_t tagID) const { return m_Tags.find(tagID) != m_Tags.end(); }
    int32_t GetLOD() const { return m_LOD; }
    /// Bit c: some pass serves lighting-path category c.
    uint32_t GetLightingPathMask() const { return m_LightingPathMask; }
    bool HasForwardAddPass() const { return m_HasForwardAddPass; }
    bool HasOnlyDirectionalForwardBase() const { return m_HasOnlyDirectionalForwardBase; }
    bool GetForwardAddShadowSupport() const { return m_ForwardAddShadowSupport; }
    bool IsLit() const { return m_Lit; }
    bool GetCastsShadows() const { return m_CastsShadows; }
    /// The first "SHADOWCASTER" pass, -1 when none.
    int32_t GetShadowCasterPassIndex() const { return m_ShadowCasterPassIndex; }
    /// The queue of the sub-shader's own "QUEUE" tag, -1 when none (the shader's queue applies).
    int32_t GetOwnQueue() const { return m_OwnQueue; }

private:
    void RemovePassAt(size_t index);
    int32_t FindShadowCasterPass() const;

    dynamic_array<ShaderPass*> m_Passes {kMemDynamicArray};
    int32_t m_PassCount = 0;
    ShaderTagMap m_Tags;
    int32_t m_LOD = 0;
    uint32_t m_LightingPathMask = 0;
    bool m_HasForwardAddPass = false;
    bool m_HasOnlyDirectionalForwardBase = false;
    bool m_ForwardAddShadowSupport = false;
    bool m_Lit = false;
    bool m_CastsShadows = true;
    int32_t m_ShadowCasterPassIndex = -1;
    int32_t m_OwnQueue = -1;
};

/// A new empty sub-shader under the label "Shader"; DestroySubShader frees one (null does nothing).
SubShader* CreateSubShader();
void DestroySubShader(SubShader* subShader);

/// Appends to `out` every pass of `list` named exactly `name`, taking a reference on each.
void FindPassesByName(const dynamic_array<ShaderPass*>& list, const core::string& name, dynamic_array<ShaderPass*>& out);
