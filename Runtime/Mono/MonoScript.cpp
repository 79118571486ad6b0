#include "Runtime/Mono/MonoScript.h"

#include <type_traits>

#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScriptCache.h"
#include "Runtime/Mono/ScriptingClasses.h"
#include "Runtime/Mono/ScriptingDomain.h"
#include "Runtime/Objects/BaseLevels/ObjectTransferInstantiation.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Serialization/FieldTypes/Hash128Transfer.h"
#include "Runtime/Serialization/FieldTypes/StringTransfer.h"
#include "Runtime/Serialization/TransferMetaFlags.h"
#include "Runtime/Serialization/TypeChecked/TypeCheckedReadTransfer.h"

QUELT_IMPLEMENT_CATALOGUE_CLASS(MonoScript, 115)

namespace
{
constexpr int32_t kMonoScriptTypeVersion = 4;
constexpr int32_t kApplySkipsRebind = 2;
// The script's stored fields are kept out of the inspector's view.
constexpr TransferMetaFlags kScriptFieldMetaFlags = TransferMetaFlags(0x10);

// Data of version 1 and before named the assembly by an identifier.
void ConvertAssemblyIdentifier(const core::string& identifier, core::string& assemblyName, core::string& nameSpace)
{
    if (identifier == "Quelt Engine Special")
    {
        assemblyName = "QueltEngine.dll";
        nameSpace = "QueltEngine";
    }
    else if (identifier == "Quelt Editor Special")
    {
        assemblyName = "QueltEditor.dll";
        nameSpace = "QueltEditor";
    }
    else
        assemblyName = "Assembly - " + identifier + ".dll";
}
} // namespace

MonoScript::MonoScript(MemLabelIdentifier label, ObjectCreationMode mode)
    : TextAsset(label, mode), m_ClassName(kMemString), m_Namespace(kMemString), m_AssemblyName(kMemString)
{
}

MonoScript::~MonoScript()
{
    // Destroyed without ReleaseBeforeDestroy (a failed creation) the reference still goes.
    ReleaseScriptCache();
}

void MonoScript::ReleaseBeforeDestroy()
{
    ReleaseScriptCache();
    Super::ReleaseBeforeDestroy();
}

void MonoScript::ApplyLoadedState(int32_t mode)
{
    NamedObject::ApplyLoadedState(mode);
    // Without a cache the reading thread could not bind (it was not attached to the runtime), so
    // bit 2 has nothing to keep.
    if ((mode & kApplySkipsRebind) == 0 || m_ScriptCache == nullptr)
        Rebind();
}

void MonoScript::ApplyLoadedStateThreaded()
{
    // Class lookups on a thread the runtime does not know abort it; the main thread binds later.
    if (IsThreadInScriptingDomain())
        Rebind();
}

template<class TransferFunction>
void MonoScript::Transfer(TransferFunction& transfer)
{
    // The text level's "m_Script" is no part of a script's stored form.
    NamedObject::Transfer(transfer);
    transfer.SetVersion(kMonoScriptTypeVersion);
    transfer.Transfer(m_ExecutionOrder, "m_ExecutionOrder", kScriptFieldMetaFlags);
    transfer.Transfer(m_PropertiesHash, "m_PropertiesHash", kScriptFieldMetaFlags);
    transfer.Transfer(m_ClassName, "m_ClassName", kScriptFieldMetaFlags);
    transfer.Align();
    transfer.Transfer(m_Namespace, "m_Namespace", kScriptFieldMetaFlags);
    transfer.Align();
    transfer.Transfer(m_AssemblyName, "m_AssemblyName", kScriptFieldMetaFlags);
    transfer.Align();
    if constexpr (std::is_same_v<TransferFunction, TypeCheckedReadTransfer>)
    {
        if (transfer.IsVersionAtMost(1))
        {
            core::string identifier(kMemString);
            transfer.Transfer(identifier, "m_AssemblyIdentifier");
            transfer.Align();
            if (WasFieldRead(transfer))
                ConvertAssemblyIdentifier(identifier, m_AssemblyName, m_Namespace);
        }
    }
    transfer.Transfer(m_IsEditorScript, "m_IsEditorScript", kTransferMetaHidden);
}
QUELT_IMPLEMENT_OBJECT_TRANSFERS(MonoScript)

ScriptingClassPtr MonoScript::GetScriptingClass() const
{
    return m_ScriptCache != nullptr ? m_ScriptCache->klass : nullptr;
}

int32_t MonoScript::GetScriptType() const
{
    return m_ScriptCache != nullptr ? m_ScriptCache->scriptType : kScriptTypeNotInitialized;
}

core::string MonoScript::GetFullClassName() const
{
    if (m_Namespace.empty())
        return m_ClassName;
    core::string name(m_Namespace.GetMemoryLabel());
    name.reserve(m_Namespace.size() + 1 + m_ClassName.size());
    name += m_Namespace;
    name += ".";
    name += m_ClassName;
    return name;
}

void MonoScript::ReleaseScriptCache()
{
    MutexAutoLock lock(GetScriptCacheLock());
    MonoScriptCache* cache = m_ScriptCache;
    m_ScriptCache = nullptr;
    ReleaseMonoScriptCache(cache);
}

void MonoScript::Rebind()
{
    MonoManager* monoManager = GetMonoManager();
    ScriptingClassPtr klass = monoManager != nullptr
        ? monoManager->FindScriptClass(GetScriptClassName(), m_Namespace, m_AssemblyName)
        : nullptr;
    MutexAutoLock lock(GetScriptCacheLock());
    ReleaseScriptCache();
    m_ScriptCache = AcquireMonoScriptCache(klass, this, m_ExecutionOrder);
}

void MonoScript::InitFromClass(ScriptingClassPtr klass)
{
    SetName("");
    m_ClassName = GetNestedScriptClassName(klass);
    // The runtime gives a nested class no namespace of its own, but finds "Outer/Inner" only in
    // the outermost class's namespace: that is the one the script must name to bind again.
    ScriptingClassPtr outermost = klass;
    while (ScriptingClassPtr outer = GetScriptingClassNestingType(outermost))
        outermost = outer;
    m_Namespace = GetScriptingClassNamespace(outermost);
    m_AssemblyName = GetScriptingClassImageName(klass);
    m_IsEditorScript = false;
    m_PropertiesHash = Hash128();
    if (MonoManager* monoManager = GetMonoManager())
        monoManager->AddScript(GetInstanceID());
}

void MonoScript::SetNames(const char* className, const char* nameSpace, const char* assemblyName)
{
    m_ClassName = className;
    m_Namespace = nameSpace;
    m_AssemblyName = assemblyName;
}

MonoScript* ResolveMonoScript(int32_t instanceID)
{
    Object* object = ResolveInstanceID(instanceID);
    if (object == nullptr || !object->GetTypeRecord()->IsDerivedFrom(*MonoScript::GetClassTypeRecord()))
        return nullptr;
    return static_cast<MonoScript*>(object);
}

MonoScript* CreateMonoScriptForClass(ScriptingClassPtr klass)
{
    MonoScript* script = static_cast<MonoScript*>(CreateObjectOfType(MonoScript::GetClassTypeRecord()));
    if (script == nullptr)
        return nullptr;
    script->Reset();
    script->InitFromClass(klass);
    script->ApplyLoadedState(4);
    return script;
}

core::string GetNestedScriptClassName(ScriptingClassPtr klass)
{
    ScriptingClassPtr outer = GetScriptingClassNestingType(klass);
    if (outer == nullptr)
        return core::string(GetScriptingClassName(klass));
    return GetNestedScriptClassName(outer) + "/" + GetScriptingClassName(klass);
}
