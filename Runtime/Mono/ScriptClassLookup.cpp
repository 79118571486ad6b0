/*
 * Turns the MonoManager's list of instance IDs into scripts, resolving each entry afresh on every
 * call, so nothing is cached between calls. The two searches share one linear walk and differ only
 * in the test they pass to it. The clean-up rewrites that same list in place, and its order
 * decides which script a later search finds first. The kind test and the error text use no shared
 * state.
 */
#include "Runtime/Mono/ScriptClassLookup.h"

#include <algorithm>

#include "Runtime/Memory/Text/FormatString.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/MonoScriptCache.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Types/TypeRecord.h"

namespace
{
// The test runs only on entries that resolved, so it may take a reference without a null check. A
// null result means either no match or no MonoManager.
template<class Matches>
MonoScript* FindFirstListedScript(Matches matches)
{
    MonoManager* monoManager = GetMonoManager();
    if (monoManager == nullptr)
        return nullptr;
    for (int32_t instanceID : monoManager->GetScripts())
        if (MonoScript* script = ResolveMonoScript(instanceID); script != nullptr && matches(*script))
            return script;
    return nullptr;
}
} // namespace

MonoScript* FindMonoScriptByFullName(const core::string& fullName)
{
    const size_t point = fullName.rfind('.');
    if (point == core::string::npos)
        return FindFirstListedScript([&](const MonoScript& script) { return script.GetScriptClassName() == fullName; });
    // For "A.B.C" the last point is at index 3: the first 3 characters give "A.B" and the text
    // from index 4 gives "C". A leading point, as in ".C", leaves the namespace empty, so only a
    // script with an empty namespace matches, whereas plain "C" matches in any.
    const core::string nameSpace(fullName.c_str(), point);
    const core::string className(fullName.c_str() + point + 1);
    return FindFirstListedScript([&](const MonoScript& script) {
        return script.GetScriptClassName() == className && script.GetNamespace() == nameSpace;
    });
}

MonoScript* FindMonoScriptForClass(ScriptingClassPtr klass)
{
    return FindFirstListedScript([&](const MonoScript& script) { return script.GetScriptingClass() == klass; });
}

void CollectMonoScripts(dynamic_array<Object*>& scripts)
{
    if (MonoManager* monoManager = GetMonoManager())
        for (int32_t instanceID : monoManager->GetScripts())
            if (MonoScript* script = ResolveMonoScript(instanceID))
                scripts.push_back(script);
}

void RemoveMissingScriptsAndSort()
{
    MonoManager* monoManager = GetMonoManager();
    if (monoManager == nullptr || monoManager->GetScripts().empty())
        return;
    dynamic_array<int32_t>& list = monoManager->GetScripts();
    size_t kept = 0;
    for (size_t i = 0; i < list.size(); ++i)
        if (ResolveMonoScript(list[i]) != nullptr)
            list[kept++] = list[i];
    list.resize_uninitialized(kept);
    std::sort(list.begin(), list.end());
}

bool IsValidScriptType(int32_t kind)
{
    // Accepts the same kinds as MonoScriptCache::IsUsable, so the two must change together.
    return kind == kScriptTypeMonoBehaviour || kind == kScriptTypeScriptableObject || kind == kScriptTypeScriptableObjectDerived;
}

core::string FormatScriptTypeError(int32_t kind, const core::string& className)
{
    const char* name = className.empty() ? "Unknown" : className.c_str();
    switch (kind)
    {
    case kScriptTypeMissing:
        return core::string("The referenced script on this Behaviour is missing!");
    case kScriptTypeGeneric:
        return FormatString("The class named '%s' is generic. Generic MonoBehaviours are not supported!", name);
    case kScriptTypeInterface:
        return FormatString("The class named '%s' is an interface. The script can't be an interface!", name);
    case kScriptTypeAbstract:
        return FormatString("The class named '%s' is abstract. The script class can't be abstract!", name);
    case kScriptTypeClassNotFound:
        return FormatString("The class named '%s' does not exist!", name);
    case kScriptTypeNotDerived:
        return FormatString("The class named '%s' is not derived from MonoBehaviour or ScriptableObject!", name);
    case kScriptTypeNotInitialized:
        return FormatString("The class named '%s' is not yet initialized!", name);
    // Unknown values land here along with the usable kinds, so an empty text alone does not prove
    // that a kind is usable.
    default:
        return core::string();
    }
}
