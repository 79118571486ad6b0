// Material property values: the setters keep the saved value of a property the material saves and
// write the built sheet of a private state; the getters read the built sheet (textures: the saved
// properties). A name the shader does not declare lives in the sheet only, until the next build.
#include "Runtime/Rendering/Materials/Material.h"

#include <cstring>

#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Objects/BaseLevels/StoredReference.h"
#include "Runtime/Objects/Object/InstanceIDMap.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Rendering/Materials/MaterialSharedState.h"
#include "Runtime/Rendering/Shaders/Parsed/ParsedShader.h"
#include "Runtime/Rendering/Shaders/Passes/ShaderPass.h"
#include "Runtime/Rendering/Shaders/Shader.h"
#include "Runtime/Rendering/Textures/Texture.h"
#include "Runtime/Rendering/Textures/TextureSheetProperties.h"

namespace
{
const float kIdentityTextureTiling[4] = {1.0f, 1.0f, 0.0f, 0.0f};

// The saved entry of `name` in one of the saved maps, or null: a setter never adds one.
template <typename Map>
typename Map::mapped_type* FindSavedEntry(Map& entries, int32_t nameID)
{
    const auto found = entries.find(nameID);
    return found != entries.end() ? &found->second : nullptr;
}

// Every reader's first step: the sheet built for the material's shader (or the error shader).
const ShaderParameterSheet& MaterialBuiltSheet(Material& material)
{
    material.EnsureSharedState();
    if (!material.IsSharedStateBuilt())
        material.BuildProperties();
    return material.GetSharedState()->GetSheet();
}

// MaterialSheetForWriting for a state that is not yet built, private and without cached passes.
[[gnu::noinline]] ShaderParameterSheet& PrepareMaterialSheetForWriting(Material& material)
{
    const MaterialSharedState* current = material.GetSharedState();
    if (current == nullptr || !current->IsBuilt())
        MaterialBuiltSheet(material);
    if (material.GetSharedState()->GetRefCount() != 1)
        material.UnshareSharedData();
    MaterialSharedState& state = *material.GetSharedState();
    state.ClearStateCache();
    return state.GetSheet();
}

// A state a writer may change as it is: built, private, with no cached pass applications (they
// captured old values).
[[gnu::always_inline]] inline bool IsWritableInPlace(const MaterialSharedState* state)
{
    return state != nullptr && state->IsBuilt() && state->GetRefCount() == 1 && !state->HasStateCache();
}

// Every writer's: built, private, its cached pass applications dropped. Written from scripts every
// frame: a state writable in place is answered at the call, the rest out of line.
[[gnu::always_inline]] inline ShaderParameterSheet& MaterialSheetForWriting(Material& material)
{
    MaterialSharedState* current = material.GetSharedState();
    if (IsWritableInPlace(current)) [[likely]]
        return current->GetSheet();
    return PrepareMaterialSheetForWriting(material);
}
} // namespace

inline Shader* Material::GetReferencedShaderForWrite()
{
    if (m_WriteShader != nullptr && m_WriteShaderID == m_ShaderID &&
        m_WriteShaderEraseCount == GetInstanceIDMapEraseCount()) [[likely]]
        return m_WriteShader;
    return ResolveReferencedShaderForWrite();
}

Shader* Material::ResolveReferencedShaderForWrite()
{
    const uint64_t eraseCount = GetInstanceIDMapEraseCount();
    Shader* shader = GetReferencedShader();
    // A shader only loaded for the call, not registered under the reference, is not kept.
    const bool registered = shader != nullptr && IsStillRegistered(m_ShaderID, *shader);
    m_WriteShader = registered ? shader : nullptr;
    m_WriteShaderID = m_ShaderID;
    m_WriteShaderEraseCount = eraseCount;
    return shader;
}

// The notice's work on a built private state, once the shader is resolved.
[[gnu::always_inline]] inline void Material::NotePrivateStateWritten(MaterialSharedState& state, Shader& shader, int32_t nameID)
{
    state.SetShader(&shader);
    if (ShaderPass* shadowCaster = shader.GetShaderWideShadowCasterPass())
    {
        if (shadowCaster->GetUsedPropertyNames().Contains(nameID))
        {
            state.SetFlag(kMaterialStateKeysStale, true);
            return;
        }
    }
    const ParsedShader* parsed = shader.GetParsedForm();
    if (parsed != nullptr && parsed->IsRenderStatePropertyName(nameID))
        state.SetFlag(kMaterialStateKeysStale, true);
}

// Every property write comes here, inline in the setters: the shader is resolved once, not at each
// write.
[[gnu::always_inline]] inline void Material::NotifyPropertyWritten(int32_t nameID)
{
    Shader* shader = GetReferencedShaderForWrite();
    if (shader == nullptr || m_SharedState == nullptr || !m_SharedState->HasFlag(kMaterialStateBuilt))
        return;
    // The writers made the state private already; a direct call may not have.
    if (m_SharedState->GetRefCount() != 1)
        UnshareSharedData();
    NotePrivateStateWritten(*m_SharedState, *shader, nameID);
}


// Every setter's write. On a state writable in place the notice goes first: it reads nothing the
// write changes, so its loads overlap the write's. Otherwise the state is made writable, written
// and the change noticed.
template <typename Write>
[[gnu::always_inline]] inline void Material::WriteProperty(int32_t nameID, const Write& write)
{
    MaterialSharedState* state = m_SharedState;
    if (IsWritableInPlace(state)) [[likely]]
    {
        if (Shader* shader = GetReferencedShaderForWrite())
            NotePrivateStateWritten(*state, *shader, nameID);
        write(state->GetSheet());
        return;
    }
    write(PrepareMaterialSheetForWriting(*this));
    NotifyPropertyWritten(nameID);
}

void Material::NotifyPropertyChanged(int32_t nameID)
{
    NotifyPropertyWritten(nameID);
}

void Material::SetFloat(int32_t nameID, float value)
{
    if (float* saved = FindSavedEntry(m_SavedProperties.m_Floats, nameID))
        *saved = value;
    WriteProperty(nameID, [&](ShaderParameterSheet& sheet) { sheet.SetFloat(nameID, value, 0); });
}

void Material::SetColor(int32_t nameID, const Vector4f& value)
{
    if (QueltSavedColor* saved = FindSavedEntry(m_SavedProperties.m_Colors, nameID))
        *saved = QueltSavedColor {value.x, value.y, value.z, value.w};
    WriteProperty(nameID, [&](ShaderParameterSheet& sheet) { sheet.SetVector(nameID, value, 0); });
}

void Material::SetColorComponent(int32_t nameID, int32_t component, float value)
{
    if (component < 0 || component > 3)
        return;
    if (QueltSavedColor* saved = FindSavedEntry(m_SavedProperties.m_Colors, nameID))
    {
        float* channels[4] = {&saved->r, &saved->g, &saved->b, &saved->a};
        *channels[component] = value;
    }
    WriteProperty(nameID, [&](ShaderParameterSheet& sheet) {
        sheet.SetVectorComponent(nameID, component, Vector4f(0, 0, 0, 0), 0, value);
    });
}

void Material::SetVector(int32_t nameID, const Vector4f& value)
{
    WriteProperty(nameID, [&](ShaderParameterSheet& sheet) { sheet.SetVector(nameID, value, 0); });
}

void Material::SetMatrix(int32_t nameID, const Matrix4x4f& value)
{
    WriteProperty(nameID, [&](ShaderParameterSheet& sheet) { sheet.SetMatrix(nameID, value); });
}

void Material::SetBuffer(int32_t nameID, ComputeBufferID buffer)
{
    WriteProperty(nameID, [&](ShaderParameterSheet& sheet) { sheet.SetBuffer(nameID, buffer); });
}

void Material::SetFloatArrayProperty(int32_t nameID, const float* values, int32_t count)
{
    WriteProperty(nameID, [&](ShaderParameterSheet& sheet) {
        sheet.AddArrayProperty(nameID, kShaderParamFloat, values, uint64_t(count < 0 ? 0 : count));
    });
}

void Material::SetVectorArrayProperty(int32_t nameID, const Vector4f* values, int32_t count)
{
    WriteProperty(nameID, [&](ShaderParameterSheet& sheet) {
        sheet.AddArrayProperty(nameID, kShaderParamVector, values, uint64_t(count < 0 ? 0 : count));
    });
}

void Material::SetMatrixArrayProperty(int32_t nameID, const Matrix4x4f* values, int32_t count)
{
    WriteProperty(nameID, [&](ShaderParameterSheet& sheet) {
        sheet.AddArrayProperty(nameID, kShaderParamMatrix, values, uint64_t(count < 0 ? 0 : count));
    });
}

void Material::SetTexture(int32_t nameID, Texture* texture)
{
    if (QueltTexEnv* saved = FindSavedEntry(m_SavedProperties.m_TexEnvs, nameID))
        saved->m_Texture = texture != nullptr ? texture->GetInstanceID() : 0;
    // Without a parsed shader there is nothing to build the sheet from; the saved entry carries the
    // texture to the build that follows.
    const Shader* shader = GetReferencedShader();
    if (shader != nullptr && shader->GetParsedForm() != nullptr)
        ::SetTexture(MaterialSheetForWriting(*this), TexturePropertyNames(nameID, -1, -1, -1), texture);
    NotifyPropertyWritten(nameID);
}

void Material::SetTextureScaleAndOffset(int32_t nameID, const Vector2f& scale, const Vector2f& offset)
{
    if (QueltTexEnv* saved = FindSavedEntry(m_SavedProperties.m_TexEnvs, nameID))
    {
        saved->m_Scale[0] = scale.x;
        saved->m_Scale[1] = scale.y;
        saved->m_Offset[0] = offset.x;
        saved->m_Offset[1] = offset.y;
    }
    WriteProperty(nameID, [&](ShaderParameterSheet& sheet) {
        sheet.SetTextureScaleOffset(TexturePropertyNames(nameID, -1, -1, -1), scale, offset);
    });
}

void Material::SetTextureScaleOffsetComponent(int32_t nameID, int32_t component, float value)
{
    if (component < 0 || component > 3)
        return;
    if (QueltTexEnv* saved = FindSavedEntry(m_SavedProperties.m_TexEnvs, nameID))
        (component < 2 ? saved->m_Scale[component] : saved->m_Offset[component - 2]) = value;
    WriteProperty(nameID, [&](ShaderParameterSheet& sheet) {
        sheet.SetTextureScaleOffsetComponent(TexturePropertyNames(nameID, -1, -1, -1), component, value);
    });
}

float Material::GetFloat(int32_t nameID)
{
    const ShaderParameterSheet& sheet = MaterialBuiltSheet(*this);
    const int32_t index = sheet.Find(kShaderParamFloat, nameID);
    return index >= 0 ? sheet.GetFloatAt(index) : 0.0f;
}

Vector4f Material::GetVector(int32_t nameID)
{
    const ShaderParameterSheet& sheet = MaterialBuiltSheet(*this);
    const int32_t index = sheet.Find(kShaderParamVector, nameID);
    return index >= 0 ? sheet.GetVectorAt(index) : Vector4f(0, 0, 0, 0);
}

Matrix4x4f Material::GetMatrix(int32_t nameID)
{
    const ShaderParameterSheet& sheet = MaterialBuiltSheet(*this);
    const int32_t index = sheet.Find(kShaderParamMatrix, nameID);
    Matrix4x4f matrix = Matrix4x4f::identity;
    if (index >= 0)
        std::memcpy(&matrix, sheet.GetValueData(index), sizeof(float) * 16);
    return matrix;
}

Texture* Material::GetTexture(int32_t nameID)
{
    MaterialBuiltSheet(*this);
    const QueltTexEnv* saved = FindSavedEntry(m_SavedProperties.m_TexEnvs, nameID);
    if (saved == nullptr)
        return nullptr;
    return static_cast<Texture*>(ResolveReferenceOfClass(saved->m_Texture, Texture::GetClassTypeRecord()));
}

Vector4f Material::GetTextureScaleAndOffset(int32_t nameID)
{
    const ShaderParameterSheet& sheet = MaterialBuiltSheet(*this);
    if (sheet.Find(kShaderParamTexture, nameID) >= 0)
    {
        // The sheet's own tiling: the vector its entry links, counted from the vector section.
        const int32_t link = sheet.GetTextureEntryAt(sheet.FindTextureEntry(nameID)).scaleOffsetLink;
        const int32_t index = sheet.GetSectionBegin(kShaderParamVector) + link;
        if (link < 0 || index >= sheet.GetSectionEnd(kShaderParamVector))
            return Vector4f(kIdentityTextureTiling);
        return Vector4f(reinterpret_cast<const float*>(sheet.GetValueData(index)));
    }
    if (const QueltTexEnv* saved = FindSavedEntry(m_SavedProperties.m_TexEnvs, nameID))
        return Vector4f(saved->m_Scale[0], saved->m_Scale[1], saved->m_Offset[0], saved->m_Offset[1]);
    return Vector4f(kIdentityTextureTiling);
}

bool Material::HasProperty(int32_t nameID)
{
    return MaterialBuiltSheet(*this).HasProperty(nameID);
}

void Material::Lerp(Material& from, Material& to, float t)
{
    const float clamped = t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
    MaterialBuiltSheet(from);
    MaterialBuiltSheet(to);
    ShaderParameterSheet& target = MaterialSheetForWriting(*this);
    // A source that is this material reads its own sheet while the blend writes it: blend from a
    // copy so that every value comes from before the blend.
    const ShaderParameterSheet& fromSheet = from.GetSharedState()->GetSheet();
    const ShaderParameterSheet& toSheet = to.GetSharedState()->GetSheet();
    if (&fromSheet == &target || &toSheet == &target)
    {
        const ShaderParameterSheet before(kMemTempAlloc, target);
        target.Lerp(&fromSheet == &target ? before : fromSheet, &toSheet == &target ? before : toSheet, clamped);
    }
    else
    {
        target.Lerp(fromSheet, toSheet, clamped);
    }
    if (IsSharedStateBuilt())
        m_SharedState->SetFlag(kMaterialStateKeysStale, true);
}
