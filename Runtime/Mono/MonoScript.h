#pragma once
// The script asset (class 115): one engine object per script class of the game. It holds no
// code; it names its managed class by class name, namespace and assembly file name and, once
// read, binds itself to that class through the class's shared script cache, which every user of
// the script then reads. It also carries the script's execution order.
//
// Read on the loading thread or the main thread (binding takes the script cache lock, and the
// loading thread binds only when attached to the runtime); everything else on the main thread.
#include <cstdint>

#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Memory/Hashing/Hash128.h"
#include "Runtime/Mono/ScriptingTypes.h"
#include "Runtime/Mono/TextAsset.h"
#include "Runtime/Objects/BaseLevels/ObjectTransfers.h"

struct MonoScriptCache;

// A text asset by its class record, so that a cast after a test against TextAsset is sound; the
// text level stores nothing of a script's, so the script's own transfer skips it.
class MonoScript : public TextAsset
{
    QUELT_DECLARE_OBJECT_CLASS(MonoScript, TextAsset)

public:
    MonoScript(MemLabelIdentifier label, ObjectCreationMode mode);
    ~MonoScript() override;

    /// Drops the script cache.
    void ReleaseBeforeDestroy() override;
    /// Binds the class unless the mode has bit 2 and the script is bound already.
    void ApplyLoadedState(int32_t mode) override;
    /// Binds the class right after the data was read, when the reading thread is attached to the
    /// runtime; otherwise ApplyLoadedState binds it.
    void ApplyLoadedStateThreaded() override;
    bool HasClassFlag() const override { return true; }
    /// "m_Name", "m_ExecutionOrder", "m_PropertiesHash", "m_ClassName", "m_Namespace",
    /// "m_AssemblyName", "m_IsEditorScript"; version 4 (older data names its assembly by
    /// "m_AssemblyIdentifier").
    QUELT_DECLARE_OBJECT_TRANSFERS

    /// The class name ("Outer/Inner" for a nested class).
    virtual const core::string& GetScriptClassName() const { return m_ClassName; }

    /// The script cache's class / kind (-1 without a cache) / the cache itself.
    ScriptingClassPtr GetScriptingClass() const;
    int32_t GetScriptType() const;
    MonoScriptCache* GetScriptCache() const { return m_ScriptCache; }
    /// The namespace, ".", and the class name; the class name alone without a namespace.
    core::string GetFullClassName() const;
    /// Releases the cache reference; nothing without one.
    void ReleaseScriptCache();
    /// Looks the class up again and takes its cache.
    void Rebind();
    /// Fills the names from a class and enters the script into the MonoManager's list.
    void InitFromClass(ScriptingClassPtr klass);

    const core::string& GetNamespace() const { return m_Namespace; }
    const core::string& GetAssemblyName() const { return m_AssemblyName; }
    int32_t GetExecutionOrder() const { return m_ExecutionOrder; }
    bool IsEditorScript() const { return m_IsEditorScript; }
    const Hash128& GetPropertiesHash() const { return m_PropertiesHash; }
    /// For scripts made in code and tests; Rebind applies them.
    void SetNames(const char* className, const char* nameSpace, const char* assemblyName);
    void SetExecutionOrder(int32_t order) { m_ExecutionOrder = order; }

private:
    int32_t m_ExecutionOrder = 0;
    Hash128 m_PropertiesHash;
    MonoScriptCache* m_ScriptCache = nullptr;
    core::string m_ClassName;
    core::string m_Namespace;
    core::string m_AssemblyName;
    bool m_IsEditorScript = false;
};

/// The script asset an instance ID names (loaded when needed), or null when it names nothing or
/// another kind of object. Main thread.
MonoScript* ResolveMonoScript(int32_t instanceID);
/// A new script asset for a class without one, registered and bound. Main thread.
MonoScript* CreateMonoScriptForClass(ScriptingClassPtr klass);
/// "Outer/Inner" for nested classes, the plain name otherwise.
core::string GetNestedScriptClassName(ScriptingClassPtr klass);
