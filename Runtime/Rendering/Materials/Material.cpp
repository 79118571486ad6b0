/*
 * Turns a material's authored fields (shader ID, saved values, keyword text) into the counted
 * state that draws read. The work is lazy: a change empties the state or marks its keys stale, and
 * AcquireSharedData or ApplyPassState does what is missing before going on. Writers go through
 * GetWritableSharedState, which may replace m_SharedState with a private copy. BuildProperties
 * fills the sheet and ends in UpdateStateKeys, so a build refreshes the keys too. Two static
 * functions work from the shader's side, walking the loaded materials when a shader goes away or
 * has parsed, with file-wide counters that let them skip the walk.
 */
#include "Runtime/Rendering/Materials/Material.h"

#include <atomic>
#include <bit>

#include "Runtime/GfxDevice/ShaderState/GlobalShaderState.h"
#include "Runtime/Memory/Hashing/Crc32.h"
#include "Runtime/Objects/BaseLevels/StoredReference.h"
#include "Runtime/Objects/Object/InstanceIDMap.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Rendering/Materials/MaterialSharedState.h"
#include "Runtime/Rendering/Shaders/ErrorShader.h"
#include "Runtime/Rendering/Shaders/Parsed/ParsedShader.h"
#include "Runtime/Rendering/Shaders/Parsed/SubShader.h"
#include "Runtime/Rendering/Shaders/Passes/ShaderPass.h"
#include "Runtime/Rendering/Shaders/Programs/PassProgramsHash.h"
#include "Runtime/Rendering/Shaders/Shader.h"
#include "Runtime/Rendering/Shaders/ShaderKeywords.h"
#include "Runtime/Rendering/Shaders/ShaderTags.h"

namespace
{
/// The "Geometry" queue, a parsed shader's own before its tags say otherwise.
constexpr int32_t kMaterialGeometryQueue = 2000;

/// Collects the CRC's input in file order: little-endian words, floats by their bit patterns.
class MaterialCrcInput
{
public:
    // The running value carries over from call to call, so the order of the Add calls is part of
    // the result.
    void Add(const void* bytes, size_t length) { m_Crc = Crc32Update(m_Crc, bytes, length); }
    void AddWord(int32_t value) { Add(&value, sizeof(value)); }
    // Equal floats can hash differently: 0.0 and -0.0 compare equal but have different bits.
    void AddFloat(float value) { Add(&value, sizeof(value)); }
    uint32_t Finish() const { return Crc32End(m_Crc); }

private:
    uint32_t m_Crc = Crc32Begin();
};
/// Materials constructed and not yet destroyed. Shaders detach from all materials whenever one is
/// released; with no material alive that walk over every object is skipped.
std::atomic<int32_t> s_LiveMaterialCount {0};
/// Materials whose last build took the error shader because their reference did not resolve:
/// while there are none, a shader's first parse has no material to rebuild.
std::atomic<int32_t> s_StandInMaterialCount {0};

// AddWord and AddFloat pass the address of the value, so the machine's byte order enters the CRC:
// the word 1 goes in as the bytes 01 00 00 00.
static_assert(std::endian::native == std::endian::little, "the fingerprint hashes words as they lie in memory");
}

Material::Material(MemLabelIdentifier label, ObjectCreationMode mode) : NamedObject(label, mode)
{
    s_LiveMaterialCount.fetch_add(1, std::memory_order_relaxed);
}

Material::~Material()
{
    // Null after ReleaseBeforeDestroy or ReleaseSharedData, so the material's one reference is not
    // given back twice.
    if (m_SharedState != nullptr)
        m_SharedState->Release();
    m_SharedState = nullptr;
    SetBuiltOnStandIn(false);
    s_LiveMaterialCount.fetch_sub(1, std::memory_order_relaxed);
}

void Material::SetBuiltOnStandIn(bool standIn)
{
    // Keeps the count at one per material: two builds in a row on the error shader add 1 once, and
    // a later build on the real shader takes that 1 away.
    if (standIn == m_BuiltOnStandIn)
        return;
    m_BuiltOnStandIn = standIn;
    s_StandInMaterialCount.fetch_add(standIn ? 1 : -1, std::memory_order_relaxed);
}

Material* Material::Produce(MemLabelIdentifier label, ObjectCreationMode mode)
{
    return static_cast<Material*>(CreateInstance(label, mode));
}

Material* Material::CreateMaterial(Shader* shader, uint32_t hideFlags)
{
    Material* material = CreateWithoutShader();
    if (material == nullptr)
        return nullptr;
    material->SetHideFlags(hideFlags);
    if (shader != nullptr)
        material->SetName(shader->GetName());
    MaterialSharedState& state = material->GetWritableSharedState();
    // The ID must be stored first, because GetReferencedShader on the next line resolves
    // m_ShaderID and not the argument.
    material->m_ShaderID = InstanceIDOrZero(shader);
    state.SetShader(material->GetReferencedShader());
    material->BuildProperties();
    return material;
}

void Material::ReleaseBeforeDestroy()
{
    if (m_SharedState == nullptr)
        return;
    // Render nodes may still hold the state: the cleared bit tells them it is no longer built.
    m_SharedState->SetFlag(kMaterialStateBuilt, false);
    m_SharedState->Release();
    m_SharedState = nullptr;
}

void Material::ApplyLoadedState(int32_t mode)
{
    (void)mode;
    // The bits must be in place before BuildProperties, whose key update hashes the shadow
    // caster's programs with them.
    ParseShaderKeywords(m_ShaderKeywords.c_str(), GetWritableSharedState().GetKeywordBits());
    MaterialSharedState& state = GetWritableSharedState();
    // Emptied before the rebuild, so that old values do not linger when BuildProperties finds no
    // parsed shader to build from.
    state.ClearBuiltSheet();
    state.SetFlag(kMaterialStateInstancing, m_EnableInstancingVariants);
    BuildProperties();
}

void Material::Reset()
{
    ResetToShader(GetReferencedShader());
}

void Material::ResetToShader(Shader* shader)
{
    GetWritableSharedState().ClearBuiltSheet();
    // With the saved values gone, BuildProperties saves the shader's defaults in their place.
    // SetShader does not come through here, which is why it keeps the authored values.
    m_SavedProperties.m_TexEnvs.clear();
    m_SavedProperties.m_Floats.clear();
    m_SavedProperties.m_Colors.clear();
    // m_ShaderID is not written here. BuildProperties resolves that ID again and records its own
    // result, and Reset passes the shader the same ID resolves to.
    GetWritableSharedState().SetShader(shader);
    if (shader == nullptr && GetErrorShader() == nullptr)
        return;
    m_DoubleSidedGI = false;
    m_EnableInstancingVariants = false;
    ResetAfterShaderChange();
}

void Material::ResetAfterShaderChange()
{
    m_CustomRenderQueue = kMaterialShaderRenderQueue;
    GetWritableSharedState().SetTagOverride(GetShaderTagID("RenderType"), 0);
    ParseShaderKeywords(m_ShaderKeywords.c_str(), GetWritableSharedState().GetKeywordBits());
    BuildProperties();
}

int64_t Material::GetRuntimeMemorySize() const
{
    if (m_SharedState == nullptr || !m_SharedState->HasFlag(kMaterialStateBuilt))
        return 0;
    const ShaderParameterSheet& sheet = m_SharedState->GetSheet();
    return int64_t(sizeof(ShaderParameterSheet) + sheet.GetFlatSize());
}

void Material::VisitDependencies(void (*visit)(int32_t instanceID, void* userData), void* userData) const
{
    visit(m_ShaderID, userData);
    for (const auto& [nameID, texEnv] : m_SavedProperties.m_TexEnvs)
        visit(texEnv.m_Texture, userData);
}

void Material::UnshareSharedData()
{
    if (m_SharedState == nullptr || m_SharedState->GetRefCount() == 1)
        return;
    // Copied before the release, since the release may destroy the state being copied. The copy
    // comes with the one reference the material keeps, so there is no AddRef.
    MaterialSharedState* copy = MaterialSharedState::CreateCopy(*m_SharedState);
    // Every other holder may have let go meanwhile: then this release destroys the old state.
    m_SharedState->Release();
    m_SharedState = copy;
}

// The state returned may still be shared with render nodes; code that writes to it takes
// GetWritableSharedState instead.
MaterialSharedState& Material::EnsureSharedState()
{
    if (m_SharedState == nullptr)
        m_SharedState = MaterialSharedState::Create();
    return *m_SharedState;
}

MaterialSharedState& Material::GetWritableSharedState()
{
    // The state has to exist before it can be made private. The reference returned stays the
    // material's own state until someone else takes a reference and a later write makes a copy.
    EnsureSharedState();
    UnshareSharedData();
    return *m_SharedState;
}

void Material::AdoptSharedState(MaterialSharedState* state)
{
    if (m_SharedState != nullptr)
        m_SharedState->Release();
    // No AddRef: the caller's reference becomes the material's. Adopting the state already held
    // works too, as the count goes from 2 to 1 and the object stays alive.
    m_SharedState = state;
}

bool Material::IsSharedStateBuilt() const
{
    return m_SharedState != nullptr && m_SharedState->IsBuilt();
}

Shader* Material::BuildProperties()
{
    Shader* shader = GetReferencedShader();
    const bool standIn = shader == nullptr && m_ShaderID != 0;
    if (shader == nullptr)
        shader = GetErrorShader();
    // Can return a shader although nothing was built, so a non-null result does not prove a built
    // state; IsSharedStateBuilt does.
    if (shader == nullptr || shader->GetParsedForm() == nullptr)
        return shader;
    SetBuiltOnStandIn(standIn);
    const ShaderParameterSheet* defaults = shader->GetParsedForm()->GetDefaultProperties();
    MaterialSharedState& state = GetWritableSharedState();
    if (defaults != nullptr)
    {
        // Defaults go in first and saved values over them. With a default of 0.5 and a saved 0.8
        // the sheet ends at 0.8; with nothing saved, 0.5 is added to the saved values and the
        // sheet stays at 0.5.
        state.GetSheet().CopyFrom(*defaults);
        m_SavedProperties.AddNewShaderProperties(*defaults);
    }
    else
    {
        state.GetSheet().Clear();
    }
    m_SavedProperties.AssignDefinedPropertiesTo(state.GetSheet());
    // Must be set before UpdateStateKeys, which leaves both keys at 0 for a state that is not
    // built.
    state.SetFlag(kMaterialStateBuilt, true);
    state.SetShader(shader);
    state.SetOwner(GetInstanceID());
    UpdateStateKeys();
    return shader;
}

MaterialSharedState* Material::AcquireSharedData()
{
    if (!IsSharedStateBuilt())
        BuildProperties();
    // Creates an empty state when the build found no parsed shader, so the caller gets a state in
    // that case too, but one that is not built.
    MaterialSharedState& state = EnsureSharedState();
    if (state.HasFlag(kMaterialStateKeysStale))
        UpdateStateKeys();
    // Goes through m_SharedState and not the local reference: UpdateStateKeys may have swapped in
    // a private copy, and the local would then name the old state.
    m_SharedState->AddRef();
    return m_SharedState;
}

MaterialSharedState* Material::GetSharedDataIfReady()
{
    if (m_SharedState == nullptr || !m_SharedState->IsReady())
        return nullptr;
    m_SharedState->AddRef();
    return m_SharedState;
}

void Material::ReleaseSharedData()
{
    if (m_SharedState != nullptr)
        m_SharedState->Release();
    m_SharedState = nullptr;
}

void Material::UpdateStateKeys()
{
    MaterialSharedState& state = GetWritableSharedState();
    // Flag and keys are settled before the early return, so a material without a usable shader
    // counts as up to date with keys of 0 and is not recomputed at each acquire.
    state.SetFlag(kMaterialStateKeysStale, false);
    state.SetShadowCasterKey(0);
    state.SetRenderStateKey(0);
    // Resolved without the error-shader fallback, so a material standing on the error shader keeps
    // both keys at 0.
    Shader* shader = GetReferencedShader();
    if (shader == nullptr || !state.HasFlag(kMaterialStateBuilt) || shader->GetParsedForm() == nullptr)
        return;
    GlobalShaderState& context = GetGlobalShaderState();
    if (ShaderPass* shadowCaster = shader->GetShaderWideShadowCasterPass())
    {
        ShaderProgramSet* stageSets[kPassProgramStageCount];
        for (int32_t slot = 0; slot < kPassProgramStageCount; ++slot)
            stageSets[slot] = shadowCaster->GetState().GetStageProgram(slot);
        // The key takes in the stage programs, the keyword bits and the sheet's values, so a
        // change to a property those programs use makes it stale.
        state.SetShadowCasterKey(
            ComputePassProgramsHash(shadowCaster, stageSets, state.GetKeywordBits(), &state.GetSheet(), context));
    }
    ParsedShader& parsed = *shader->GetParsedForm();
    const int32_t key = ComputeRenderStateKey(parsed.GetRenderStatePropertyNames(), &state.GetSheet(), &context.GetGlobalSheet());
    // The cast keeps the bits: a key of -1 is stored as 4294967295, while PrepareRenderStates
    // below gets the signed form.
    state.SetRenderStateKey(uint32_t(key));
    // Given the same key and the same two sheets the key was computed from, so the prepared states
    // match the key just stored.
    parsed.PrepareRenderStates(key, &state.GetSheet(), &context.GetGlobalSheet());
}

void Material::InvalidateProperties()
{
    GetWritableSharedState().ClearBuiltSheet();
}

void Material::DetachShaderFromAllMaterials(Shader* shader)
{
    if (s_LiveMaterialCount.load(std::memory_order_relaxed) == 0)
        return;
    dynamic_array<Object*> materials(kMemTempAlloc);
    FindObjectsOfType(GetClassTypeRecord(), materials);
    // The error shader itself going away leaves its materials with no shader, not with a pointer
    // to the shader being destroyed; they build from the next error shader that loads.
    Shader* replacement = GetCachedErrorShader();
    if (replacement == shader)
        replacement = nullptr;
    for (Object* object : materials)
    {
        Material& material = *static_cast<Material*>(object);
        if (material.m_SharedState == nullptr)
            continue;
        MaterialSharedState& state = material.GetWritableSharedState();
        // Only the recorded pointer moves. m_ShaderID stays, so the next build resolves the
        // original reference again. A null replacement makes the state count as not built, which
        // brings that build about.
        if (state.GetShader() == shader)
            state.SetShader(replacement);
        state.ClearStateCache();
    }
}

void Material::RebuildMaterialsOnShader(const Shader& shader, bool replacedForm)
{
    if (s_LiveMaterialCount.load(std::memory_order_relaxed) == 0)
        return;
    if (!replacedForm && s_StandInMaterialCount.load(std::memory_order_relaxed) == 0)
        return;
    const int32_t shaderID = shader.GetInstanceID();
    dynamic_array<Object*> materials(kMemTempAlloc);
    FindObjectsOfType(GetClassTypeRecord(), materials);
    for (Object* object : materials)
    {
        Material& material = *static_cast<Material*>(object);
        if (material.m_ShaderID != shaderID || material.m_SharedState == nullptr ||
            !material.m_SharedState->HasFlag(kMaterialStateBuilt))
            continue;
        // Render nodes holding the old state keep it intact; the material builds a copy.
        material.InvalidateProperties();
    }
}

Shader* Material::GetReferencedShader() const
{
    return static_cast<Shader*>(ResolveReferenceOfClass(m_ShaderID, Shader::GetClassTypeRecord()));
}

Shader* Material::GetShader() const
{
    Shader* shader = GetReferencedShader();
    return shader != nullptr ? shader : GetErrorShader();
}

void Material::SetShader(Shader* shader)
{
    m_ShaderID = InstanceIDOrZero(shader);
    // Saved values lie over the new shader's defaults in this rebuild: a float saved as 0.3 under
    // the old shader is still 0.3 if the new one declares the same name.
    ResetAfterShaderChange();
}

namespace
{
// Treats a parsed form with no sub-shaders like none at all, so callers may ask for the active
// sub-shader without checking the count.
const ParsedShader* GetParsedFormWithSubShaders(const Shader* shader)
{
    if (shader == nullptr || shader->GetParsedForm() == nullptr || shader->GetParsedForm()->GetSubShaderCount() == 0)
        return nullptr;
    return shader->GetParsedForm();
}
}

int32_t Material::GetPassCount() const
{
    const ParsedShader* parsed = GetParsedFormWithSubShaders(GetShader());
    return parsed != nullptr ? parsed->GetActiveSubShader().GetPassCount() : 0;
}

const ShaderPass* Material::GetActiveSubShaderPass(int32_t passIndex) const
{
    const ParsedShader* parsed = GetParsedFormWithSubShaders(GetShader());
    // With three passes, 0 to 2 are valid, while -1 and 3 give null.
    if (parsed == nullptr || passIndex < 0 || passIndex >= parsed->GetActiveSubShader().GetPassCount())
        return nullptr;
    return parsed->GetActiveSubShader().GetPass(passIndex);
}

uint32_t Material::SetPass(int32_t passIndex, GlobalShaderState& context, int32_t subShaderIndex, bool useStateCache,
    GrabPassMap* grabMap, ShaderProgram** outPrograms)
{
    Shader* shader = GetShader();
    const ParsedShader* parsed = GetParsedFormWithSubShaders(shader);
    // Neither the shader nor the error shader can draw, or the indices name no pass: nothing is
    // applied, which every caller already handles as "no vertex channels".
    if (parsed == nullptr || subShaderIndex < 0 || subShaderIndex >= parsed->GetSubShaderCount())
        return kShaderStateNoProgramMask;
    // Taken by index, not the active sub-shader, so GetPassCount does not bound passIndex here;
    // the check below uses this sub-shader's own count.
    const SubShader& subShader = parsed->GetSubShader(subShaderIndex);
    if (passIndex < 0 || passIndex >= subShader.GetPassCount())
        return kShaderStateNoProgramMask;
    return ApplyPassState(subShader.GetPass(passIndex), context, shader, passIndex, useStateCache, grabMap, outPrograms);
}

uint32_t Material::ApplyPassState(ShaderPass* pass, GlobalShaderState& context, Shader* shader, int32_t passIndex,
    bool useStateCache, GrabPassMap* grabMap, ShaderProgram** outPrograms)
{
    if (!IsSharedStateBuilt())
        BuildProperties();
    MaterialSharedState& state = EnsureSharedState();
    if (state.HasFlag(kMaterialStateKeysStale))
        UpdateStateKeys();
    // Read from m_SharedState again, as the key update may have replaced the state that the local
    // reference names.
    return m_SharedState->ApplyPassWithMaterialKeywords(context, shader, pass, passIndex, useStateCache, grabMap, outPrograms);
}

int32_t Material::GetActualRenderQueue() const
{
    // 0 is a real queue; only negative values ask the shader. A custom 3000 gives 3000, and -1
    // without a parsed form gives 2000.
    if (m_CustomRenderQueue >= 0)
        return m_CustomRenderQueue;
    const Shader* shader = GetShader();
    return shader != nullptr && shader->GetParsedForm() != nullptr ? shader->GetParsedForm()->GetRenderQueue()
                                                                    : kMaterialGeometryQueue;
}

// Queue, lightmap flags, instancing and double-sided GI are left out, so materials differing only
// in those give the same value. Reordering the fields or the three loops changes every
// fingerprint.
uint32_t Material::ComputeCRC() const
{
    MaterialCrcInput input;
    input.AddWord(m_ShaderID);
    // A material without a state hashes as one with no keywords.
    const ShaderKeywordBits keywords = m_SharedState != nullptr ? m_SharedState->GetKeywordBits() : ShaderKeywordBits {};
    input.Add(keywords.words, sizeof(keywords.words));
    for (const auto& [nameID, texEnv] : m_SavedProperties.m_TexEnvs)
    {
        // Each texture entry adds 24 bytes: name ID, two scales, two offsets and the texture's ID.
        // A float entry adds 8 and a colour entry 20.
        input.AddWord(nameID);
        input.AddFloat(texEnv.m_Scale[0]);
        input.AddFloat(texEnv.m_Scale[1]);
        input.AddFloat(texEnv.m_Offset[0]);
        input.AddFloat(texEnv.m_Offset[1]);
        input.AddWord(texEnv.m_Texture);
    }
    for (const auto& [nameID, value] : m_SavedProperties.m_Floats)
    {
        input.AddWord(nameID);
        input.AddFloat(value);
    }
    for (const auto& [nameID, color] : m_SavedProperties.m_Colors)
    {
        input.AddWord(nameID);
        input.AddFloat(color.r);
        input.AddFloat(color.g);
        input.AddFloat(color.b);
        input.AddFloat(color.a);
    }
    return input.Finish();
}
