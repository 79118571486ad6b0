#pragma once
// The answers the engine needs from the attributes of script classes, asked of the core module's
// "AttributeHelperEngine". One process-wide object, made when the engine's runtime services are
// created and freed at clean-up; it holds no state, the managed side does the work. A managed
// exception is logged by the call and answers null. Main thread.
#include "Runtime/Mono/ScriptingTypes.h"

class ManagedAttributeManager
{
public:
    /// The class among `klass` and its bases of which a GameObject may hold one component only,
    /// or null.
    ScriptingClassPtr GetParentTypeDisallowingMultipleInclusion(ScriptingClassPtr klass) const;
    /// The managed array of the component types `klass` requires, or null for none.
    ScriptingArrayPtr GetRequiredComponents(ScriptingClassPtr klass) const;
};

/// Makes the process-wide manager (label "ManagedAttributeManager") when there is none.
void CreateManagedAttributeManager();
/// Frees it and clears its global; nothing when there is none.
void ReleaseManagedAttributeManager();
/// The process-wide manager, or null outside creation and release.
ManagedAttributeManager* GetManagedAttributeManager();
