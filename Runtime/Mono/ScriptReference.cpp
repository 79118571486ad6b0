/*
 * Keeps three things in step for one owner: the script's instance ID, the shared cache of its
 * class and the owner's managed instance. SetScriptID and SetClass settle the ID first, then hand
 * over to Rebuild, which drops the old instance and cache before it takes new ones. All transfers
 * share one template, which can itself end in SetScriptID and then passes on the script's own
 * fields. The cache pointer decides what GetClass and GetScriptKind answer, so both change with
 * each rebuild.
 */
#include "Runtime/Mono/ScriptReference.h"

#include "Runtime/Core/Logging/LogEntry.h"
#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/Memory/Text/FormatString.h"
#include "Runtime/Mono/ManagedExceptions.h"
#include "Runtime/Mono/ManagedWrappers.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/MonoScriptCache.h"
#include "Runtime/Mono/ScriptClassLookup.h"
#include "Runtime/Mono/ScriptSerialization/ScriptFieldTransfer.h"
#include "Runtime/Mono/ScriptingClasses.h"
#include "Runtime/Objects/BaseLevels/ObjectTransferInstantiation.h"
#include "Runtime/Objects/BaseLevels/StoredReference.h"
#include "Runtime/Objects/Object/Object.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Object/WorldState.h"
#include "Runtime/Objects/Types/TypeRecord.h"

namespace
{
struct MonoScriptFieldNames
{
    static constexpr const char* kTypeString = "PPtr<MonoScript>";
};
using MonoScriptField = StoredReference<MonoScriptFieldNames>;

template<class TransferFunction>
void TransferScriptField(ScriptReference& reference, TransferFunction& transfer, const ScriptReferenceHost& host)
{
    // Starts from the current ID, so a write stores it and a read that leaves the field untouched
    // compares equal below and triggers no rebuild.
    MonoScriptField field;
    field.m_InstanceID = reference.GetScriptID();
    transfer.Transfer(field, "m_Script");
    // Writing and building leave the ID as it was; a read or a written-back remap may change it.
    if (field.m_InstanceID != reference.GetScriptID() && WasFieldRead(transfer))
        reference.SetScriptID(host, field.m_InstanceID, nullptr);
    // The script's own serialized fields live in the owner's managed instance.
    if (host.owner != nullptr)
    {
        // Looked up only after the possible SetScriptID above, because a rebuild replaces the
        // instance, class and cache together; values fetched earlier would belong to the previous
        // script.
        if (ScriptingObjectPtr instance = GetScriptingGCHandleRecordTarget(host.owner->GetManagedWrapperHandle()))
            TransferScriptFields(transfer, instance, reference.GetClass(), reference.GetCache());
    }
}

bool OwnerHasInstance(const Object& owner)
{
    return GetScriptingGCHandleRecordTarget(owner.GetManagedWrapperHandle()) != nullptr;
}
} // namespace

void ScriptReference::Init()
{
    ReleaseCache();
    m_Script = 0;
}

void ScriptReference::ReleaseCache()
{
    // The lock covers both the pointer swap and the release. Clearing m_Cache first means a
    // repeated call, such as the destructor's after Detach, cannot release the same cache twice.
    MutexAutoLock lock(GetScriptCacheLock());
    MonoScriptCache* cache = m_Cache;
    m_Cache = nullptr;
    ReleaseMonoScriptCache(cache);
}

void ScriptReference::Detach(const ScriptReferenceHost& host)
{
    if (host.owner != nullptr && OwnerHasInstance(*host.owner))
        host.owner->SetManagedWrapper(nullptr);
    ReleaseCache();
}

ScriptingClassPtr ScriptReference::GetClass() const
{
    return m_Cache != nullptr ? m_Cache->klass : nullptr;
}

int32_t ScriptReference::GetScriptKind() const
{
    return m_Cache != nullptr ? m_Cache->scriptType : kScriptTypeNotInitialized;
}

void ScriptReference::EnsureCache(ScriptingClassPtr klass, MonoScript* script)
{
    // A cache already held wins and both arguments are ignored, which is why Rebuild releases
    // first.
    if (m_Cache != nullptr)
        return;
    // With a script, its own class is used and `klass` is not looked at, even if the script's
    // class is null.
    if (script != nullptr)
        m_Cache = AcquireMonoScriptCache(script->GetScriptingClass(), script, script->GetExecutionOrder());
    else
        m_Cache = AcquireMonoScriptCache(klass, nullptr, 0);
}

void ScriptReference::Rebuild(const ScriptReferenceHost& host, ScriptingClassPtr klass, ScriptingObjectPtr existing,
    MonoScript* script)
{
    // Needs a non-null owner, unlike Detach and the transfers, which check for one.
    Object& owner = *host.owner;
    if (OwnerHasInstance(owner))
        owner.SetManagedWrapper(nullptr);
    ReleaseCache();
    EnsureCache(klass, script);
    ScriptingClassPtr cacheClass = GetClass();
    // Without a class the owner is left with no instance, while m_Script keeps its ID.
    if (cacheClass == nullptr)
        return;
    if (existing != nullptr)
    {
        CreateManagedWrapperOfClass(existing, &owner);
        return;
    }
    ScriptingObjectPtr exception = nullptr;
    ScriptingObjectPtr instance = NewManagedWrapperConstructed(cacheClass, &owner, &exception);
    // A constructor's exception ends here as a log entry against the owner, so callers never see
    // it.
    if (exception != nullptr)
        LogManagedException(exception, owner.GetInstanceID(), nullptr, false);
    if (instance == nullptr && IsWorldPlaying())
    {
        const core::string message = FormatString("The script '%s' could not be instantiated!", GetFullClassName().c_str());
        ReportLogEntry(message.c_str(), 0, "", 0, 512, owner.GetInstanceID());
    }
}

void ScriptReference::SetScriptID(const ScriptReferenceHost& host, int32_t scriptID, ScriptingObjectPtr existing)
{
    if (scriptID == m_Script)
        return;
    // Stored before the rebuild because its failure message finds the class name through m_Script.
    // An ID that does not resolve is kept too: going from 12 to an unresolved 40 leaves 40 with a
    // null class, and a later write still stores 40.
    m_Script = scriptID;
    MonoScript* script = ResolveMonoScript(scriptID);
    Rebuild(host, script != nullptr ? script->GetScriptingClass() : nullptr, existing, script);
}

void ScriptReference::SetClass(const ScriptReferenceHost& host, ScriptingClassPtr klass, ScriptingObjectPtr existing)
{
    if (klass == nullptr)
        return;
    MonoScript* script = FindScriptForClassChecked(host, klass);
    if (script != nullptr)
    {
        // The same script means no rebuild, so `existing` is ignored here;
        // RebuildWithCurrentScript has no such shortcut.
        if (script->GetInstanceID() == m_Script)
            return;
        m_Script = script->GetInstanceID();
        Rebuild(host, klass, existing, script);
        return;
    }
    // The ID stays as it was. If it still resolves, EnsureCache takes that script's class, and
    // `klass` counts only when it does not.
    Rebuild(host, klass, existing, ResolveMonoScript(m_Script));
}

void ScriptReference::RebuildWithCurrentScript(const ScriptReferenceHost& host, ScriptingClassPtr klass,
    ScriptingObjectPtr existing)
{
    Rebuild(host, klass, existing, ResolveMonoScript(m_Script));
}

core::string ScriptReference::GetFullClassName() const
{
    {
        // Held until the name has been copied out, so the object is used under the registry's
        // lock. The type check must precede the cast, since an ID can belong to any kind of
        // object.
        ObjectRegistryAutoLock lock;
        Object* object = m_Script != 0 ? FindRegisteredObject(m_Script) : nullptr;
        if (object != nullptr && object->GetTypeRecord()->IsDerivedFrom(*MonoScript::GetClassTypeRecord()))
            return static_cast<MonoScript*>(object)->GetFullClassName();
    }
    ScriptingClassPtr klass = GetClass();
    if (klass == nullptr)
        return core::string();
    return GetScriptingClassFullName(klass);
}

void ScriptReference::Transfer(TypeCheckedReadTransfer& transfer, const ScriptReferenceHost& host)
{
    TransferScriptField(*this, transfer, host);
}

void ScriptReference::Transfer(BinaryStreamReadTransfer& transfer, const ScriptReferenceHost& host)
{
    TransferScriptField(*this, transfer, host);
}

void ScriptReference::Transfer(BinaryStreamWriteTransfer& transfer, const ScriptReferenceHost& host)
{
    TransferScriptField(*this, transfer, host);
}

void ScriptReference::Transfer(TypeTreeBuildTransfer& transfer, const ScriptReferenceHost& host)
{
    TransferScriptField(*this, transfer, host);
}

void ScriptReference::Transfer(PPtrRemapTransfer& transfer, const ScriptReferenceHost& host)
{
    TransferScriptField(*this, transfer, host);
}

MonoScript* FindScriptForClassChecked(const ScriptReferenceHost& host, ScriptingClassPtr klass)
{
    if (klass == nullptr)
    {
        ReportLogEntry("Instance couldn't be created because type was null.", 0, "", 0, 1);
        return nullptr;
    }
    MonoScript* script = FindMonoScriptForClass(klass);
    if (script == nullptr)
        return nullptr;
    const char* className = GetScriptingClassName(klass);
    // Runs before the compiled-class check below, so the callback can be given a script whose
    // class is null. Without a callback or an owner, the test is skipped.
    if (host.acceptsScript != nullptr && host.owner != nullptr && !host.acceptsScript(*host.owner, *script, klass))
    {
        const core::string message = FormatString(
            "Instance of %s couldn't be created. The the script class does not derive from the proper base type class.", className);
        ReportLogEntry(message.c_str(), 0, "", 0, 1);
        return nullptr;
    }
    if (script->GetScriptingClass() == nullptr)
    {
        const core::string message =
            FormatString("Instance of %s couldn't be created. All script needs to successfully compile first!", className);
        ReportLogEntry(message.c_str(), 0, "", 0, 1);
        return nullptr;
    }
    return script;
}
