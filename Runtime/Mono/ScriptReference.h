#pragma once
// The reusable tie between a script-backed engine object (a script component, a script asset),
// its script (a MonoScript, by instance ID) and the shared script cache of the script's class,
// with the managed instance that goes with them: every change of script or class rebuilds the
// instance from scratch. The owner describes itself by a host record. Main thread.
#include <cstdint>

#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Mono/ScriptingTypes.h"

class BinaryStreamReadTransfer;
class BinaryStreamWriteTransfer;
class MonoScript;
class Object;
class PPtrRemapTransfer;
class TypeCheckedReadTransfer;
class TypeTreeBuildTransfer;
struct MonoScriptCache;

/// The owner of a script reference and what it accepts.
struct ScriptReferenceHost
{
    Object* owner = nullptr;
    /// Whether a script of that class suits the owner's engine class; null accepts every script.
    bool (*acceptsScript)(const Object& owner, const MonoScript& script, ScriptingClassPtr klass) = nullptr;
};

class ScriptReference
{
public:
    ScriptReference() = default;
    ~ScriptReference() { ReleaseCache(); }
    ScriptReference(const ScriptReference&) = delete;
    ScriptReference& operator=(const ScriptReference&) = delete;

    /// No script, no cache.
    void Init();
    /// Drops the cache reference, if any.
    void ReleaseCache();
    /// Lets go of the owner's managed instance, then of the cache.
    void Detach(const ScriptReferenceHost& host);

    int32_t GetScriptID() const { return m_Script; }
    MonoScriptCache* GetCache() const { return m_Cache; }
    /// The cache's class, or null.
    ScriptingClassPtr GetClass() const;
    /// The cache's kind, -1 without a cache.
    int32_t GetScriptKind() const;

    /// Without a cache: takes the shared cache of the script's class with its execution order,
    /// or of the class with the defaults when no script is given.
    void EnsureCache(ScriptingClassPtr klass, MonoScript* script);
    /// Drops the owner's instance and the cache, takes the new cache and gives the owner a managed
    /// instance of its class: `existing` when given, else a new one whose constructor runs.
    void Rebuild(const ScriptReferenceHost& host, ScriptingClassPtr klass, ScriptingObjectPtr existing, MonoScript* script);
    /// Points at another script (by instance ID); the same ID changes nothing.
    void SetScriptID(const ScriptReferenceHost& host, int32_t scriptID, ScriptingObjectPtr existing);
    /// Points at the script of a class (or keeps the current script when the class has none).
    void SetClass(const ScriptReferenceHost& host, ScriptingClassPtr klass, ScriptingObjectPtr existing);
    /// Rebuilds with the script the reference holds.
    void RebuildWithCurrentScript(const ScriptReferenceHost& host, ScriptingClassPtr klass, ScriptingObjectPtr existing);
    /// The loaded script's full class name, else the cache class's, else empty.
    core::string GetFullClassName() const;

    /// "m_Script" ("PPtr<MonoScript>"), for the owner's field list after its own fields. A read,
    /// or a remap that writes back, that changes the script rebuilds as SetScriptID does.
    void Transfer(TypeCheckedReadTransfer& transfer, const ScriptReferenceHost& host);
    void Transfer(BinaryStreamReadTransfer& transfer, const ScriptReferenceHost& host);
    void Transfer(BinaryStreamWriteTransfer& transfer, const ScriptReferenceHost& host);
    void Transfer(TypeTreeBuildTransfer& transfer, const ScriptReferenceHost& host);
    void Transfer(PPtrRemapTransfer& transfer, const ScriptReferenceHost& host);

private:
    int32_t m_Script = 0;
    MonoScriptCache* m_Cache = nullptr;
};

/// The script of a class for the owner, or null: an error for a null class ("Instance couldn't be
/// created because type was null."), a class the owner does not accept, or a script without a
/// compiled class; silently when the class has no script.
MonoScript* FindScriptForClassChecked(const ScriptReferenceHost& host, ScriptingClassPtr klass);
