/*
 * Turns a shader's stored form into the parsed form used for drawing, and answers queries about
 * sub-shaders, passes, LOD and dependencies from it. AfterStateRead marks new data for parsing;
 * ApplyLoadedState then has EnsureParsed build the parsed form, release the stored one and rebuild
 * the materials. m_ParsedForm is null, the shared error form or a form of the shader's own, and
 * the shared one must never be destroyed through it. The shadow caster pointer leads into that
 * form, so the two change together.
 */
#include "Runtime/Rendering/Shaders/Shader.h"

#include "Runtime/Core/Logging/LogEntry.h"
#include "Runtime/Core/Logging/PrintConsole.h"
#include "Runtime/Memory/Text/FormatString.h"
#include "Runtime/Objects/BaseLevels/ObjectTransferInstantiation.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Rendering/Materials/Material.h"
#include "Runtime/Rendering/Shaders/ErrorShader.h"
#include "Runtime/Rendering/Shaders/FindShaderByName.h"
#include "Runtime/Rendering/Shaders/SetPassState.h"
#include "Runtime/Rendering/Shaders/Parsed/ParsedShader.h"
#include "Runtime/Rendering/Shaders/Parsed/ParsedShaderBuilder.h"
#include "Runtime/Rendering/Shaders/Parsed/SubShader.h"
#include "Runtime/Rendering/Shaders/Passes/ShaderPass.h"
#include "Runtime/Rendering/Shaders/Serialized/SerializedShader.h"
#include "Runtime/Rendering/Shaders/ShaderGlobals.h"
#include "Runtime/Rendering/Shaders/ShaderTags.h"

QUELT_IMPLEMENT_CATALOGUE_CLASS(Shader, 48)

Shader::Shader(MemLabelIdentifier label, ObjectCreationMode mode) : NamedObject(label, mode)
{
    // The first shader of a shader-system life (the error shader, normally) sets the global LOD.
    if (GetErrorParsedForm() == nullptr)
        InitShaderGlobalsOnce();
    // A new shader borrows the error form, or holds null while there is none. AfterStateRead
    // recognises an unparsed shader by this value.
    m_ParsedForm = GetErrorParsedForm();
    // A loading thread's object is not in the instance-ID map yet: its set-up waits for the apply.
    if (mode != kCreateObjectFromNonMainThread && m_ParsedForm != nullptr)
        PostLoad();
}

Shader::~Shader()
{
    ForgetErrorShader(this);
    ForgetClearShader(this);
}

template<class TransferFunction>
void Shader::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    m_StoredForm.Transfer(transfer, m_WrittenSlices);
}

QUELT_IMPLEMENT_OBJECT_TRANSFERS(Shader)

void Shader::ReleaseBeforeDestroy()
{
    // Comes before the form is destroyed, because the recorded mask belongs to a pass of that
    // form.
    ForgetSetPassStateOf(GetInstanceID());
    DestroyOwnParsedForm();
    m_StoredForm.ReleaseParsedForm();
    // Materials drawing with this shader move to the error shader and drop their cached passes.
    Material::DetachShaderFromAllMaterials(this);
}

void Shader::ApplyLoadedState(int32_t mode)
{
    (void)mode;
    EnsureParsed();
}

void Shader::AfterStateRead()
{
    // Also true when both are null, as when a shader is read before an error form exists.
    if (m_ParsedForm == GetErrorParsedForm())
    {
        // The borrowed form is dropped, not destroyed. Null also makes EnsureParsed treat the
        // coming parse as a first one, with replacedForm false.
        m_ParsedForm = nullptr;
        m_ShadowCasterPass = nullptr;
        m_ShadowCasterPassIndex = 0;
        m_NeedsParse = true;
    }
    else if (m_ParsedForm != nullptr && GetSerializedForm() != nullptr)
    {
        // A reload of a shader that parsed already: the new data is parsed on the next apply in
        // place of being ignored.
        m_NeedsParse = true;
    }
}

void Shader::EnsureParsed()
{
    // A fallback or use-pass chain that comes back to a shader in the middle of its own parse.
    if (m_BeingParsed)
        return;
    if (!m_NeedsParse && m_ParsedForm != nullptr)
        return;
    // Parsed before without a result (no error shader then): nothing is left to parse.
    if (GetSerializedForm() == nullptr)
    {
        m_NeedsParse = false;
        return;
    }
    // A form parsed before (a reload) is replaced: materials built from it build again.
    const bool replacedForm = m_ParsedForm != nullptr;
    // May end on the shader's own form, on the error form or, without an error form, on null.
    ParseSerializedForm();
    if (m_ParsedForm != nullptr)
    {
        PostLoad();
    }
    else
    {
        m_ShadowCasterPass = nullptr;
        m_ShadowCasterPassIndex = 0;
    }
    // Runs after PostLoad, so the materials find the sub-shader selection and the shadow caster
    // pass already renewed.
    Material::RebuildMaterialsOnShader(*this, replacedForm);
}

void Shader::PostLoad()
{
    if (m_ParsedForm == nullptr)
        return;
    m_ParsedForm->PostLoad(this);
    FindFirstShadowCasterPass();
}

void Shader::DestroyOwnParsedForm()
{
    // Only the shared form is excluded, so DestroyParsedShader is also handed null, for instance
    // on the first parse after AfterStateRead cleared the pointer.
    if (m_ParsedForm != GetErrorParsedForm())
        DestroyParsedShader(m_ParsedForm);
    m_ParsedForm = nullptr;
    m_ShadowCasterPass = nullptr;
    m_ShadowCasterPassIndex = 0;
}

// Needs a stored form, which EnsureParsed checks before the call, since it is dereferenced here.
void Shader::ParseSerializedForm()
{
    m_NeedsParse = false;
    if (m_ParsedForm != GetErrorParsedForm())
        ForgetSetPassStateOf(GetInstanceID());
    // Null from here to the end of the build: a lookup that reaches this shader again finds it
    // without a parsed form.
    DestroyOwnParsedForm();

    SerializedShader& source = *GetSerializedForm();
    // Copied now because the messages below need the name after the stored form is released. An
    // empty stored name keeps the earlier one.
    if (!source.m_Name.empty())
        m_ShaderName = source.m_Name;

    // While this is set, EnsureParsed returns at once, which ends a chain of lookups that leads
    // back here.
    m_BeingParsed = true;
    ParsedShader* built = BuildParsedShader(source, GetDependencies(), IsBaked(), this);
    m_BeingParsed = false;

    // Released whatever the build gave, so `source` must not be used from here on and a failed
    // build is not repeated until new data is read.
    m_StoredForm.ReleaseParsedForm();
    m_StoredForm.GetProgramBlob().Release();

    ParsedShader* errorForm = GetErrorParsedForm();
    if (built == nullptr)
    {
        PrintConsole("WARNING: Shader ");
        PrintConsole("Unsupported: '%s' - Setting to default shader.\n", m_ShaderName.c_str());
        m_ParsedForm = errorForm;
        return;
    }
    if (built->GetSubShaderCount() > 0)
    {
        m_ParsedForm = built;
        return;
    }
    PrintConsole("ERROR: Shader ");
    PrintConsole("%s - Has No SubShaders - Setting to default shader.\n", m_ShaderName.c_str());
    // The precision cuts the name to at most 254 bytes.
    const core::string message = FormatString("No valid subshaders in '%.254s'.shader", GetNameString().c_str());
    ReportLogEntry(message.c_str(), 0, __FILE__, __LINE__, kLogModeError, GetInstanceID());
    // This form never reached m_ParsedForm, so nothing else would destroy it.
    DestroyParsedShader(built);
    m_ParsedForm = errorForm;
}

bool Shader::IsSupported() const
{
    return m_ParsedForm != nullptr && m_ParsedForm != GetErrorParsedForm();
}

// Gives 0 without a parsed form too, so 0 alone does not prove that a sub-shader exists.
int32_t Shader::GetActiveSubShaderIndex() const
{
    return m_ParsedForm != nullptr ? m_ParsedForm->GetActiveSubShaderIndex() : 0;
}

ShaderParameterSheet* Shader::CloneDefaultProperties(MemLabelIdentifier label) const
{
    return m_ParsedForm != nullptr ? m_ParsedForm->CloneDefaultProperties(label) : nullptr;
}

// Searches all sub-shaders, active or not. The index kept counts within the pass's own sub-shader:
// with 3 and 2 passes and the caster last, it is 1, not 4.
void Shader::FindFirstShadowCasterPass()
{
    m_ShadowCasterPass = nullptr;
    m_ShadowCasterPassIndex = 0;
    if (m_ParsedForm == nullptr)
        return;
    for (int32_t s = 0; s < m_ParsedForm->GetSubShaderCount(); ++s)
    {
        const SubShader& subShader = m_ParsedForm->GetSubShader(s);
        const dynamic_array<ShaderPass*>& passes = subShader.GetPasses();
        for (size_t p = 0; p < passes.size(); ++p)
        {
            const std::map<int32_t, int32_t>& tags = passes[p]->GetTags();
            const auto lightMode = tags.find(kShaderTagLightMode);
            if (lightMode != tags.end() && lightMode->second == kShaderTagShadowCaster)
            {
                m_ShadowCasterPass = passes[p];
                m_ShadowCasterPassIndex = int32_t(p);
                return;
            }
        }
    }
}

ShaderPass* Shader::GetShadowCasterPass(int32_t subShaderIndex, int32_t& outPassIndex) const
{
    outPassIndex = 0;
    if (m_ParsedForm == nullptr || subShaderIndex < 0 || subShaderIndex >= m_ParsedForm->GetSubShaderCount())
        return nullptr;
    const SubShader& subShader = m_ParsedForm->GetSubShader(subShaderIndex);
    // The tag wins over both the sub-shader's own caster and the shader-wide one.
    if (subShader.GetTagValue(kShaderTagForceNoShadowCasting) == kShaderTagTrue)
        return nullptr;
    const int32_t own = subShader.GetShadowCasterPassIndex();
    // An index outside the pass list falls through to the shader-wide pass: 2 with two passes, or
    // -1.
    if (own >= 0 && size_t(own) < subShader.GetPasses().size())
    {
        outPassIndex = own;
        return subShader.GetPasses()[own];
    }
    // This pass may belong to another sub-shader, so its index need not fit the list of
    // `subShaderIndex`. Without any caster the result is null and 0.
    outPassIndex = m_ShadowCasterPassIndex;
    return m_ShadowCasterPass;
}

int32_t Shader::FindSubShaderWithTag(int32_t tagID, int32_t valueID) const
{
    if (m_ParsedForm == nullptr)
        return -1;
    for (int32_t s = 0; s < m_ParsedForm->GetSubShaderCount(); ++s)
    {
        const SubShader& subShader = m_ParsedForm->GetSubShader(s);
        // HasTag comes first so that a missing tag cannot match through the value GetTagValue
        // gives for it.
        if (subShader.HasTag(tagID) && subShader.GetTagValue(tagID) == valueID)
            return s;
    }
    return -1;
}

Shader* Shader::GetDependency(const core::string& name)
{
    if (m_ParsedForm == nullptr)
        return nullptr;
    const core::string* target = m_ParsedForm->FindDependency(name);
    if (target == nullptr || target->empty())
        return nullptr;
    return FindShaderByName(*target, GetDependencies(), IsBaked());
}

void Shader::SetMaximumLOD(int32_t lod)
{
    if (m_ParsedForm != nullptr && lod != m_ParsedForm->GetMaximumLOD())
        m_ParsedForm->SetMaximumLOD(this, lod);
}

int32_t Shader::GetMaximumLOD() const
{
    return m_ParsedForm != nullptr ? m_ParsedForm->GetMaximumLOD() : -1;
}

void Shader::PostLoadAllShaders()
{
    dynamic_array<Object*> shaders(kMemTempAlloc);
    FindObjectsOfType(GetClassTypeRecord(), shaders);
    for (Object* object : shaders)
    {
        // The shared error form is visited once for each shader that borrows it. The shadow caster
        // pass is not searched again, since it does not depend on the active sub-shader.
        if (ParsedShader* parsed = static_cast<Shader*>(object)->GetParsedForm())
            parsed->PostLoad(nullptr);
    }
}

void Shader::SetGlobalMaximumLOD(int32_t lod)
{
    // The leading :: reaches the free functions; without it the static members of the same name
    // would be called.
    if (lod == ::GetGlobalMaximumLOD())
        return;
    ::SetGlobalMaximumLOD(lod);
    PostLoadAllShaders();
}

int32_t Shader::GetGlobalMaximumLOD()
{
    return ::GetGlobalMaximumLOD();
}

void Shader::SetGlobalRenderPipeline(const core::string& name)
{
    if (SetGlobalRenderPipelineName(name))
        PostLoadAllShaders();
}

const core::string& Shader::GetGlobalRenderPipeline()
{
    return GlobalRenderPipelineName();
}

// Leaves the shadow caster cleared and does not run PostLoad on the error form.
void Shader::SwitchToErrorParsedForm()
{
    ParsedShader* errorForm = GetErrorParsedForm();
    if (m_ParsedForm == errorForm)
        return;
    ForgetSetPassStateOf(GetInstanceID());
    DestroyOwnParsedForm();
    m_ParsedForm = errorForm;
}

// Returns false when there is no form or no sub-shader is left.
bool Shader::RevalidateParsedForm()
{
    if (m_ParsedForm == nullptr)
        return false;
    // Noted before the removal, which can take the pass away. A shader without a caster needs no
    // new search, as removing sub-shaders cannot add one.
    const bool hadShadowCaster = m_ShadowCasterPass != nullptr;
    const int32_t countBefore = m_ParsedForm->GetSubShaderCount();
    m_ParsedForm->RemoveUnsupportedSubShaders();
    const int32_t countAfter = m_ParsedForm->GetSubShaderCount();
    if (countAfter == 0)
        return false;
    // The active and per-path indices point into the shortened list only after a new selection.
    if (countAfter != countBefore)
        m_ParsedForm->PostLoad(this);
    if (hadShadowCaster)
        FindFirstShadowCasterPass();
    return true;
}

// Frees nothing, unlike DestroyOwnParsedForm, so the form's destruction has to be taken care of
// elsewhere.
void Shader::ForgetParsedForm()
{
    m_ParsedForm = nullptr;
    m_ShadowCasterPass = nullptr;
    m_ShadowCasterPassIndex = 0;
}
