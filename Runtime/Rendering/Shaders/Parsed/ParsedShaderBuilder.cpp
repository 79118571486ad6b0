/*
 * Turns a shader's stored form into run-time objects. BuildParsedShader sets the names and the
 * default sheet, BuildSubShader walks the stored passes, and BuildNormalPass and BuildGrabPass
 * make one pass each, while a use pass shares passes of another shader. Finding that shader may
 * parse it and so re-enter this code, which is why the lookups share a static depth counter that
 * FindShaderWhileBuilding raises and lowers. Failure travels upward as null: an unavailable
 * deferred pass is skipped, a use pass that finds nothing drops its whole sub-shader, and a form
 * left without sub-shaders is destroyed.
 */
#include "Runtime/Rendering/Shaders/Parsed/ParsedShaderBuilder.h"

#include <new>

#include "Runtime/Core/Logging/PrintConsole.h"
#include "Runtime/GfxDevice/ShaderState/GlobalShaderState.h"
#include "Runtime/GfxDevice/Programs/GpuProgramParameters.h"
#include "Runtime/GfxDevice/Caps/GraphicsCaps.h"
#include "Runtime/GfxDevice/ShaderState/ShaderParameterSheet.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Player/Shaders/PropertyNameServices.h"
#include "Runtime/Rendering/Shaders/Parsed/SubShader.h"
#include "Runtime/Rendering/Shaders/Passes/PassTypes.h"
#include "Runtime/Rendering/Shaders/Passes/ShaderPass.h"
#include "Runtime/Rendering/Shaders/Passes/ShaderState.h"
#include "Runtime/Rendering/Shaders/Programs/ShaderProgramCreation.h"
#include "Runtime/Rendering/Shaders/Programs/ShaderProgramOwner.h"
#include "Runtime/Rendering/Shaders/Programs/ShaderProgramSet.h"
#include "Runtime/Rendering/Shaders/Serialized/SerializedShader.h"
#include "Runtime/Rendering/Shaders/FindShaderByName.h"
#include "Runtime/Rendering/Shaders/Shader.h"
#include "Runtime/Rendering/Shaders/ShaderTags.h"

namespace
{
/// Lookups of other shaders now in progress on the main thread, each inside the one before.
int32_t s_NestedShaderBuildLookups = 0;

/// A stored value in the pass state: the constant only when it is not bound to a property.
ShaderStateValue ConvertStoredValue(const SerializedShaderFloatValue& value)
{
    ShaderStateValue converted;
    // Name -1 means unbound: a stored name -1 with val 1 gives the constant 1, while name 57 with
    // val 1 gives property 57 and a constant of 0.
    converted.m_Property = value.name;
    converted.m_Value = value.name == -1 ? value.val : 0.0f;
    return converted;
}

void ConvertStoredStencilOp(ShaderStateStencilOp& target, const SerializedStencilOp& source)
{
    target.m_Comparison = ConvertStoredValue(source.comp);
    target.m_Pass = ConvertStoredValue(source.pass);
    target.m_Fail = ConvertStoredValue(source.fail);
    target.m_DepthFail = ConvertStoredValue(source.zFail);
}

// Gives 0 when the pass has no light mode tag, so callers can compare the result with a tag value
// without a separate test.
int32_t LightModeValue(const SerializedTagMap& tags)
{
    const auto found = tags.tags.find(kShaderTagLightMode);
    return found == tags.tags.end() ? 0 : found->second;
}

bool IsFixedOne(const SerializedShaderFloatValue& value)
{
    // A value bound to a property never counts, even if its stored constant is 1, because the
    // material decides it later.
    return value.name == -1 && value.val == 1.0f;
}

/// Properties above 0x3FFFFFFF are built-in values, not the shader's own.
bool IsShaderProperty(int32_t nameID)
{
    // The mask tests the top two bits, so 0x3FFFFFFF is still accepted and 0x40000000 is not.
    return nameID != -1 && (uint32_t(nameID) & 0xC0000000u) == 0;
}

// Gives the sheet one default for each stored property of a known type. A property of another type
// has its name interned but gets no value.
void FillDefaultProperties(ShaderParameterSheet& sheet, const SerializedProperties& properties)
{
    for (const SerializedProperty& property : properties.m_Props)
    {
        int32_t nameID = -1;
        InternPropertyName(nameID, property.m_Name.c_str());
        // The flag can come from the stored type or from the property's own flags, so a vector or
        // float property can also be marked as a color.
        const bool colorFlag = property.m_Type == kSerializedPropertyColor || (property.m_Flags & kSerializedPropertyColorFlag) != 0;
        const uint32_t flags = colorFlag ? kShaderPropertyFlagColor : 0;
        switch (property.m_Type)
        {
            case kSerializedPropertyColor:
            case kSerializedPropertyVector:
                sheet.SetVector(nameID,
                    Vector4f(property.m_DefValue[0], property.m_DefValue[1], property.m_DefValue[2], property.m_DefValue[3]),
                    flags);
                break;
            case kSerializedPropertyFloat:
            case kSerializedPropertyRange:
                // For a float or a range only the first stored element is the default; the others
                // do not reach the sheet.
                sheet.SetFloat(nameID, property.m_DefValue[0], flags);
                break;
            case kSerializedPropertyTexture:
            {
                const SheetDefaultTexture defaultTexture {property.m_DefTexture.m_DefaultName.c_str(), property.m_DefTexture.m_TexDim};
                sheet.SetTextureDerivedProperties(TexturePropertyNames(nameID), &defaultTexture);
                break;
            }
            default:
                break;
        }
    }
}

/// Appends the passes a use pass names ("shader name/pass name") from the first sub-shader of
/// that shader; false when it names nothing that exists.
bool AppendUsedPasses(SubShader& subShader, const core::string& useName, ShaderDependencyList& dependencies, bool baked)
{
    // Shader names may contain slashes themselves, so the last one separates the pass:
    // "Group/Water/BASE" is pass "BASE" of shader "Group/Water".
    const size_t slash = useName.rfind('/');
    // A slash at position 0 would leave an empty shader name, so it is refused like a missing one.
    if (slash == core::string::npos || slash == 0)
        return false;
    // Any length: the name is looked up as an engine string, never through a fixed buffer.
    const core::string shaderName(useName.c_str(), slash, kMemTempAlloc);
    const core::string passName(useName.c_str() + slash + 1, useName.size() - slash - 1, kMemTempAlloc);
    bool refused = false;
    Shader* used = FindShaderWhileBuilding(shaderName, dependencies, baked, refused);
    if (used == nullptr)
        return false;
    // A shader still being parsed (a use-pass chain that comes back to it) has no passes to give.
    const ParsedShader* usedForm = used->IsBeingParsed() ? nullptr : used->GetParsedForm();
    if (usedForm == nullptr || usedForm->GetSubShaderCount() == 0)
        return false;
    // The size before the search tells whether a pass matched; without it, a misspelled pass name
    // would pass for success.
    const size_t before = subShader.GetPassArray().size();
    FindPassesByName(usedForm->GetSubShader(0).GetPasses(), passName, subShader.GetPassArray());
    // FindPassesByName pushes straight into the array, bypassing AppendPass, so the separate pass
    // count has to be brought up to date here.
    subShader.SyncPassCount();
    return subShader.GetPassArray().size() != before;
}
}

Shader* FindShaderWhileBuilding(const core::string& name, ShaderDependencyList& dependencies, bool baked, bool& outRefused)
{
    // The counter holds the lookups already open, so with 64 open the next one is refused. The
    // flag lets a caller tell this refusal from a shader that was not found; both return null.
    outRefused = s_NestedShaderBuildLookups >= kMaxNestedShaderBuildLookups;
    if (outRefused)
        return nullptr;
    // The counter must stay raised for the whole call, since a build started inside it comes back
    // to this function and has to see the greater depth.
    ++s_NestedShaderBuildLookups;
    Shader* found = FindShaderByName(name, dependencies, baked);
    --s_NestedShaderBuildLookups;
    return found;
}

// Without a shader the owner keeps its initial values. Otherwise it points at the shader's own
// program blob, so the shader must outlive the use of the owner.
ShaderProgramOwner MakeShaderProgramOwner(Shader* shader)
{
    ShaderProgramOwner owner;
    if (shader == nullptr)
        return owner;
    // The object's stored name, else the name the shader reports (its parsed "m_Name").
    const char* name = shader->NamedObject::GetName();
    // The qualified call above bypasses any override in Shader and reads the object's stored name;
    // the unqualified one is tried only when that is null or empty.
    if (name == nullptr || name[0] == '\0')
        name = shader->GetName();
    if (name != nullptr && name[0] != '\0')
        owner.name = name;
    owner.instanceID = shader->GetInstanceID();
    owner.blob = &shader->GetProgramBlob();
    return owner;
}

void ConvertSerializedState(ShaderState& state, const SerializedShaderState& source, PropertyNameSet& usedNames)
{
    ShaderStateValues& values = state.GetValues();
    values.m_Culling = ConvertStoredValue(source.culling);
    values.m_OffsetFactor = ConvertStoredValue(source.offsetFactor);
    values.m_OffsetUnits = ConvertStoredValue(source.offsetUnits);
    values.m_ZClip = ConvertStoredValue(source.zClip);
    // A shadow caster's "Offset 1, 1" is what every stored shadow caster carries by default; the
    // shadow bias of the lights takes its place.
    if (IsFixedOne(source.offsetFactor) && IsFixedOne(source.offsetUnits) && LightModeValue(source.m_Tags) == kShaderTagShadowCaster)
    {
        // Both offsets are known to be unbound here, so clearing the constants is enough. An
        // offset of 1, 2 or one bound to a property is left as stored.
        values.m_OffsetFactor.m_Value = 0.0f;
        values.m_OffsetUnits.m_Value = 0.0f;
    }

    values.m_SeparateTargetBlend = source.rtSeparateBlend;
    // Without separate blending only target 0 is read from the stored form; the other entries keep
    // the values the state was created with.
    const int32_t targets = source.rtSeparateBlend ? kShaderStateBlendTargetCount : 1;
    for (int32_t i = 0; i < targets; ++i)
    {
        const SerializedShaderRTBlendState& stored = source.rtBlend[i];
        ShaderStateBlendTarget& target = values.m_Blend[i];
        target.m_SrcBlend = ConvertStoredValue(stored.srcBlend);
        target.m_DestBlend = ConvertStoredValue(stored.destBlend);
        target.m_SrcBlendAlpha = ConvertStoredValue(stored.srcBlendAlpha);
        target.m_DestBlendAlpha = ConvertStoredValue(stored.destBlendAlpha);
        target.m_BlendOp = ConvertStoredValue(stored.blendOp);
        target.m_BlendOpAlpha = ConvertStoredValue(stored.blendOpAlpha);
        target.m_ColMask = ConvertStoredValue(stored.colMask);
    }

    values.m_AlphaToMask = ConvertStoredValue(source.alphaToMask);
    values.m_ZTest = ConvertStoredValue(source.zTest);
    values.m_ZWrite = ConvertStoredValue(source.zWrite);

    values.m_StencilRef = ConvertStoredValue(source.stencilRef);
    // Of the render-state values, only the stencil reference is recorded as a used name here.
    // Built-in and unbound names are left out.
    if (IsShaderProperty(source.stencilRef.name))
        usedNames.Add(source.stencilRef.name);
    values.m_StencilReadMask = ConvertStoredValue(source.stencilReadMask);
    values.m_StencilWriteMask = ConvertStoredValue(source.stencilWriteMask);
    ConvertStoredStencilOp(values.m_StencilOp, source.stencilOp);
    ConvertStoredStencilOp(values.m_StencilOpFront, source.stencilOpFront);
    ConvertStoredStencilOp(values.m_StencilOpBack, source.stencilOpBack);

    // This comes last because the device states are made from the values filled in above. No
    // material exists yet, so the global sheet also stands in the material's place. Key 0 is the
    // one ComputeRenderStateKey gives when no state reads a property.
    const ShaderParameterSheet& global = GetGlobalShaderState().GetGlobalSheet();
    state.GetOrCreateDeviceStates(0, &global, &global);
}

ShaderPass* BuildGrabPass(const SerializedPass& source)
{
    ShaderPass* pass = new ShaderPass(kShaderPassGrab);
    pass->GetName() = source.m_Name;
    pass->GetTags() = source.m_Tags.tags;
    // Without a texture name the setter is not called, and the pass keeps its initial grab texture
    // name.
    if (!source.m_TextureName.empty())
    {
        int32_t nameID = -1;
        InternPropertyName(nameID, source.m_TextureName.c_str());
        pass->SetGrabTextureName(nameID);
    }
    return pass;
}

// Builds the render state first and the stage programs after it; both steps add to the pass's one
// set of used property names.
ShaderPass* BuildNormalPass(const SerializedPass& source, Shader* shader)
{
    const SerializedShaderState& state = source.m_State;
    // Tested before anything is allocated, so returning null leaves nothing to free.
    // BuildSubShader skips such a pass and keeps the others.
    if (!GetGpuCapabilities().hasDeferredRenderLoop && LightModeValue(state.m_Tags) == GetShaderPassTypeTagID(kPassTypeDeferred))
        return nullptr;

    ShaderPass* pass = new ShaderPass(kShaderPassNormal);
    ConvertSerializedState(pass->GetState(), state, pass->GetUsedPropertyNames());
    pass->GetTags() = state.m_Tags.tags;
    // A pass stored with lighting on but no light mode is treated as a vertex-lit one. An explicit
    // light mode is never replaced.
    if (state.lighting && pass->GetTags().count(kShaderTagLightMode) == 0)
        pass->GetTags()[kShaderTagLightMode] = kShaderTagVertex;
    pass->SetHasInstancingVariant(source.m_HasInstancingVariant);
    pass->GetName() = state.m_Name;

    const ShaderProgramOwner owner = MakeShaderProgramOwner(shader);
    const dynamic_array<SerializedSubProgram> noPrograms(kMemTempAlloc);
    for (int32_t stage = 0; stage < kShaderStateStageCount; ++stage)
    {
        // Bit n of the mask stands for stage n: a mask of 6 (binary 110) builds stages 1 and 2 and
        // skips the rest.
        if ((source.m_ProgramMask & (1u << stage)) == 0)
            continue;
        // Stage 0 has no stored records to read, so if its bit is set it gets a program set made
        // from an empty list.
        const dynamic_array<SerializedSubProgram>& records = stage == 0 ? noPrograms : source.m_Programs[stage].m_SubPrograms;
        ShaderProgramSet* set = CreateShaderProgramSet(records, stage, state.gpuProgramID, &pass->GetUsedPropertyNames(), owner);
        pass->GetState().SetStageProgram(stage, set, shader);
        // Gives up the reference held since creation, leaving the set to the pass state.
        set->Release();
    }
    // Runs after the loop so that the programs of all stages are already in the state.
    pass->GetState().PurgeRemovedVariants(shader);
    return pass;
}

// Keeps the stored order of the passes, with shared passes inserted where their use pass stood.
// The caller owns the result.
SubShader* BuildSubShader(const SerializedSubShader& source, ShaderDependencyList& dependencies, bool baked, Shader* shader)
{
    SubShader* subShader = CreateSubShader();
    subShader->ReservePasses(source.m_Passes.size());
    for (const SerializedPass& pass : source.m_Passes)
    {
        switch (pass.m_Type)
        {
            case kSerializedPassNormal:
                if (ShaderPass* built = BuildNormalPass(pass, shader))
                    subShader->AppendPass(built);
                break;
            case kSerializedPassUse:
                if (!AppendUsedPasses(*subShader, pass.m_UseName, dependencies, baked))
                {
                    // Destroying the sub-shader also releases the passes appended so far,
                    // including those shared from other shaders.
                    DestroySubShader(subShader);
                    return nullptr;
                }
                break;
            case kSerializedPassGrab:
                subShader->AppendPass(BuildGrabPass(pass));
                break;
            default:
                break;
        }
    }
    subShader->SetTags(source.m_Tags.tags);
    subShader->SetLOD(source.m_LOD);
    return subShader;
}

ParsedShader* BuildParsedShader(const SerializedShader& source, ShaderDependencyList& dependencies, bool baked, Shader* shader)
{
    // With `baked` set the incoming entries are kept, and the lookups below receive them.
    if (!baked)
        dependencies.clear();

    ParsedShader* parsed = CreateParsedShader();
    parsed->SetName(source.m_Name);
    parsed->SetCustomEditorName(source.m_CustomEditorName);
    // A shader named as its own fallback would only find itself again.
    if (!(source.m_FallbackName == source.m_Name))
        parsed->SetFallbackName(source.m_FallbackName);
    for (const SerializedShaderDependency& dependency : source.m_Dependencies)
        parsed->AddDependency(dependency.from, dependency.to);

    // The sheet is built by hand in memory of the shader label, aligned to 16 bytes.
    // SetDefaultProperties takes over its reference, so it must not be released here.
    void* block = AllocateMemory(sizeof(ShaderParameterSheet), 16, kMemShader);
    ShaderParameterSheet* defaults = new (block) ShaderParameterSheet(kMemShader);
    FillDefaultProperties(*defaults, source.m_PropInfo);
    parsed->SetDefaultProperties(defaults);

    // The shader's own sub-shaders go in before the fallback's clones, because their order is
    // their priority.
    for (const SerializedSubShader& subShader : source.m_SubShaders)
        parsed->AddSubShader(BuildSubShader(subShader, dependencies, baked, shader));

    parsed->AddFallback(source, shader, dependencies, baked);
    parsed->ResolveDependencies(source, dependencies, baked);

    // Counted only after ResolveDependencies has destroyed the unusable sub-shaders, so a shader
    // whose own ones all fail still succeeds if a clone from its fallback remains.
    if (parsed->GetSubShaderCount() != 0)
        return parsed;
    if (!source.m_DisableNoSubshadersMessage)
    {
        PrintConsole("%s", "ERROR: Shader ");
        PrintConsole("%s", "Shader is not supported on this GPU (none of subshaders/fallbacks are suitable)");
    }
    // Also releases the default sheet, which the parsed shader owns by now.
    DestroyParsedShader(parsed);
    return nullptr;
}
