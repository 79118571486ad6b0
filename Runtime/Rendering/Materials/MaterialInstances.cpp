// Materials made from other materials: an owner's own instance of a material, a new material
// copying another, and one material's properties and settings copied into another. A copy always
// gets a shared state of its own at once, so changing it never reaches the source's draws.
#include "Runtime/Core/Logging/LogEntry.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Objects/BaseLevels/StoredReference.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Object/WorldState.h"
#include "Runtime/Objects/Types/TypeRecord.h"
#include "Runtime/Rendering/Materials/DefaultMaterials.h"
#include "Runtime/Rendering/Materials/Material.h"
#include "Runtime/Rendering/Materials/MaterialSharedState.h"
#include "Runtime/Rendering/Materials/ProceduralMaterialCloneHook.h"
#include "Runtime/Rendering/RenderPipeline/RenderPipelineDefaultMaterial.h"

namespace
{
constexpr const char* kMaterialInstanceSuffix = " (Instance)";
constexpr const char* kEditModeInstanceMessage =
    "Instantiating material due to calling renderer.material during edit mode. This will leak materials into the scene. "
    "You most likely want to use renderer.sharedMaterial instead.";
// The mode a run-time material's state is applied with.
constexpr int32_t kRunTimeMaterialApplyMode = 4;
} // namespace

Material* Material::CreateWithoutShader()
{
    Material* material = Produce(kMemBaseObject, kCreateObjectDefault);
    if (material == nullptr)
        return nullptr;
    AssignNewInstanceID(material);
    material->Reset();
    material->ApplyLoadedState(kRunTimeMaterialApplyMode);
    return material;
}

Material* CloneMaterialInstance(Material* material, Object* owner, bool quiet)
{
    if (material == nullptr)
        material = GetDefaultMaterialFromRenderPipeline(0);
    if (material == nullptr)
        material = GetStandardMaterial();
    if (material == nullptr)
        return nullptr;
    const int32_t ownerID = InstanceIDOrZero(owner);
    if (material->GetInstanceOwner() == ownerID)
        return material;
    if (!quiet && !IsWorldPlaying())
        ReportLogEntry(kEditModeInstanceMessage, 0, __FILE__, __LINE__, kLogModeError, ownerID);

    if (!material->IsSharedStateBuilt())
        material->BuildProperties();
    // A procedural material (exactly that class) is cloned by its own module, which keeps what makes
    // it procedural; every other material, and every material while that module is absent, is
    // cloned as a plain one.
    constexpr int32_t kProceduralMaterialClassID = 185;
    const ProceduralMaterialCloneFunction cloneProcedural = GetProceduralMaterialCloneHook();
    const TypeRecord* type = material->GetTypeRecord();
    Material* clone = cloneProcedural != nullptr && type != nullptr && type->persistentTypeID == kProceduralMaterialClassID
        ? cloneProcedural(*material)
        : Material::CreateWithoutShader();
    if (clone == nullptr)
        return nullptr;
    clone->SetName(ConcatenateCStrings(material->GetName(), kMaterialInstanceSuffix).c_str());
    clone->SetShaderID(material->GetShaderID());
    clone->SetInstanceOwner(ownerID);
    if (const MaterialSharedState* source = material->GetSharedState())
    {
        MaterialSharedState* state = MaterialSharedState::CreateCopy(*source);
        state->SetOwner(clone->GetInstanceID());
        // The clone takes over the one reference the copy is made with.
        clone->AdoptSharedState(state);
    }
    clone->CopySettingsFrom(*material);
    clone->GetSavedProperties() = material->GetSavedProperties();
    return clone;
}

Material* Material::CreateFromMaterial(Material& source, uint32_t hideFlags)
{
    // Built on the error shader first: its saved properties hold what the error shader declares,
    // and those names keep the error shader's values below.
    Material* material = CreateWithoutShader();
    if (material == nullptr)
        return nullptr;
    material->SetHideFlags(hideFlags);
    material->SetName(source.GetName());
    material->m_ShaderID = source.m_ShaderID;
    material->GetWritableSharedState().SetShader(material->GetReferencedShader());
    material->m_SavedProperties.AddMissingFrom(source.m_SavedProperties);
    material->BuildProperties();
    material->CopySettingsFrom(source);
    material->GetWritableSharedState().SetFlag(kMaterialStateKeysStale, true);
    return material;
}

void Material::CopyPropertiesFromMaterial(Material& source)
{
    m_SavedProperties = source.m_SavedProperties;
    MaterialSharedState& state = GetWritableSharedState();
    if (!source.IsSharedStateBuilt())
        source.BuildProperties();
    if (const MaterialSharedState* sourceState = source.GetSharedState())
        state.GetSheet().CopyFrom(sourceState->GetSheet());
    state.ClearStateCache();
    state.SetFlag(kMaterialStateBuilt, true);
    CopySettingsFrom(source);
    // Loads the shader (or the error shader) now, as a draw would.
    (void)GetShader();
    GetWritableSharedState().SetFlag(kMaterialStateKeysStale, true);
}

void Material::CopySettingsFrom(Material& source)
{
    if (!IsSharedStateBuilt())
        BuildProperties();
    if (&source == this)
        return;
    m_ShaderKeywords = source.m_ShaderKeywords;
    m_EnableInstancingVariants = source.m_EnableInstancingVariants;
    m_DoubleSidedGI = source.m_DoubleSidedGI;
    m_CustomRenderQueue = source.m_CustomRenderQueue;
    m_LightmapFlags = source.m_LightmapFlags;

    MaterialSharedState& state = GetWritableSharedState();
    const MaterialSharedState* sourceState = source.GetSharedState();
    if (sourceState == nullptr)
        return;
    state.GetKeywordBits() = sourceState->GetKeywordBits();
    state.SetTagOverrides(sourceState->GetTagOverrides());
    state.SetDisabledPasses(sourceState->GetDisabledPasses());
    state.SetFlag(kMaterialStateInstancing, sourceState->HasFlag(kMaterialStateInstancing));
}
