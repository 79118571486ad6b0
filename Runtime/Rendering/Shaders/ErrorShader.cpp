#include "Runtime/Rendering/Shaders/ErrorShader.h"

#include <new>

#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Memory/Startup/RuntimeInitializeAndCleanup.h"
#include "Runtime/Objects/BaseLevels/StoredReference.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Player/Resources/BuiltinResourceRegistry.h"
#include "Runtime/Rendering/Materials/Material.h"
#include "Runtime/Rendering/Shaders/Parsed/ParsedShader.h"
#include "Runtime/Rendering/Shaders/Shader.h"
#include "Runtime/Rendering/Shaders/ShaderGlobals.h"

namespace
{
constexpr const char* kErrorShaderPath = "Internal-ErrorShader.shader";
constexpr const char* kClearShaderPath = "Internal-Clear.shader";

Shader* s_ErrorShader = nullptr;
ParsedShader* s_ErrorParsedForm = nullptr;
Shader* s_ClearShader = nullptr;
// A built-in shader the resources table does not give is looked for once per graphics life: the
// lookup reports its failure, and a failing pass asks for the error shader at every draw.
bool s_ErrorShaderMissing = false;
bool s_ClearShaderMissing = false;

struct PendingShaderLists
{
    // Recursive: the replacement phase runs shader and material code that may queue again.
    Mutex mutex;
    dynamic_array<int32_t> revalidation {kMemShader};
    dynamic_array<int32_t> replacement {kMemShader};
};

// Made on first use and never destroyed: queueing may come late in shutdown; the runtime clean-up
// frees the lists' storage.
PendingShaderLists& GetPendingShaderLists()
{
    alignas(PendingShaderLists) static unsigned char storage[sizeof(PendingShaderLists)];
    static PendingShaderLists* lists = new (storage) PendingShaderLists;
    return *lists;
}

void FreeList(dynamic_array<int32_t>& list)
{
    list.clear();
    list.shrink_to_fit();
}

Shader* LoadBuiltinShader(const char* path, bool& missing)
{
    if (missing)
        return nullptr;
    Shader* shader = static_cast<Shader*>(GetBuiltinResourceByPath(Shader::GetClassTypeRecord(), core::string(path)));
    // The lookup may hand the shader out before its load applied it: it is parsed here then.
    if (shader != nullptr)
        shader->EnsureParsed();
    // Before the table is filled the lookup answers none without a message and is asked again.
    else if (GetBuiltinResourceRegistry().IsReady())
        missing = true;
    return shader;
}

Shader* ResolveShader(int32_t instanceID)
{
    return static_cast<Shader*>(ResolveReferenceOfClass(instanceID, Shader::GetClassTypeRecord()));
}

void Append(dynamic_array<int32_t>& list, Shader* shader)
{
    PendingShaderLists& lists = GetPendingShaderLists();
    MutexAutoLock lock(lists.mutex);
    list.push_back(InstanceIDOrZero(shader));
}

void ClearPendingShaderListsAtCleanup(void*)
{
    ClearPendingShaderLists();
}

RegisterRuntimeInitializeAndCleanup s_PendingShaderListsRegistration(nullptr, &ClearPendingShaderListsAtCleanup, 0);
} // namespace

Shader* GetErrorShader()
{
    LoadErrorShader();
    return s_ErrorShader;
}

void LoadErrorShader()
{
    if (s_ErrorShader != nullptr)
        return;
    // While the error shader parses, the error form is still none: it parses its own stored form.
    Shader* shader = LoadBuiltinShader(kErrorShaderPath, s_ErrorShaderMissing);
    if (shader == nullptr)
        return;
    // Loaded again after its object was unloaded: the form lent out so far stays the error form.
    // Its borrowers hold it (a borrower's pass may be the one being drawn now), and the release
    // frees it; the new object keeps the form it parsed as its own.
    if (s_ErrorParsedForm != nullptr)
        s_ErrorShader = shader;
    else
        InstallErrorShader(shader);
}

Shader* GetCachedErrorShader()
{
    return s_ErrorShader;
}

ParsedShader* GetErrorParsedForm()
{
    return s_ErrorParsedForm;
}

void InstallErrorShader(Shader* shader)
{
    s_ErrorShader = shader;
    s_ErrorParsedForm = shader != nullptr ? shader->GetParsedForm() : nullptr;
}

void ForgetErrorShader(Shader* shader)
{
    if (shader != nullptr && s_ErrorShader == shader)
        s_ErrorShader = nullptr;
}

void ReleaseErrorShader()
{
    ParsedShader* errorForm = s_ErrorParsedForm;
    if (errorForm != nullptr)
    {
        // Every shader that borrows the form lets go of it, the error shader included: none may
        // keep or free it once it is gone.
        dynamic_array<Object*> shaders(kMemTempAlloc);
        FindObjectsOfType(Shader::GetClassTypeRecord(), shaders);
        for (Object* object : shaders)
        {
            Shader* shader = static_cast<Shader*>(object);
            if (shader->GetParsedForm() == errorForm)
                shader->ForgetParsedForm();
        }
    }
    if (s_ErrorShader != nullptr && s_ErrorShader->GetParsedForm() == errorForm)
        s_ErrorShader->ForgetParsedForm();
    s_ErrorParsedForm = nullptr;
    DestroyParsedShader(errorForm);
    ResetShaderGlobalsOnce();
    s_ErrorShaderMissing = false;
    s_ClearShaderMissing = false;
}

Shader* GetClearShader()
{
    if (s_ClearShader == nullptr)
        s_ClearShader = LoadBuiltinShader(kClearShaderPath, s_ClearShaderMissing);
    return s_ClearShader;
}

void ForgetClearShader(Shader* shader)
{
    if (shader != nullptr && s_ClearShader == shader)
        s_ClearShader = nullptr;
}

void QueueShaderForRevalidation(Shader* shader)
{
    Append(GetPendingShaderLists().revalidation, shader);
}

void QueueShaderForReplacement(Shader* shader)
{
    Append(GetPendingShaderLists().replacement, shader);
}

void ProcessPendingUnsupportedShaders()
{
    PendingShaderLists& lists = GetPendingShaderLists();
    MutexAutoLock lock(lists.mutex);
    if (lists.revalidation.empty() && lists.replacement.empty())
        return;

    const size_t revalidationCount = lists.revalidation.size();
    for (size_t i = 0; i < revalidationCount; ++i)
    {
        const int32_t instanceID = lists.revalidation[i];
        Shader* shader = ResolveShader(instanceID);
        if (shader == nullptr || shader->GetParsedForm() == nullptr || shader->GetParsedForm() == s_ErrorParsedForm)
            continue;
        if (!shader->RevalidateParsedForm())
            lists.replacement.push_back(instanceID);
    }
    FreeList(lists.revalidation);

    // Indexed: the re-validation above may have appended.
    for (size_t i = 0; i < lists.replacement.size(); ++i)
    {
        if (Shader* shader = ResolveShader(lists.replacement[i]))
            shader->SwitchToErrorParsedForm();
    }
    FreeList(lists.replacement);
    // States left without a shader take the error shader, and no cached pass survives the
    // replaced forms.
    Material::DetachShaderFromAllMaterials(nullptr);
}

void ClearPendingShaderLists()
{
    PendingShaderLists& lists = GetPendingShaderLists();
    MutexAutoLock lock(lists.mutex);
    FreeList(lists.revalidation);
    FreeList(lists.replacement);
}

int32_t GetPendingRevalidationCount()
{
    PendingShaderLists& lists = GetPendingShaderLists();
    MutexAutoLock lock(lists.mutex);
    return int32_t(lists.revalidation.size());
}

int32_t GetPendingReplacementCount()
{
    PendingShaderLists& lists = GetPendingShaderLists();
    MutexAutoLock lock(lists.mutex);
    return int32_t(lists.replacement.size());
}
