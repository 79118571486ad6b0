/*
 * Resolves names step by step: the outermost class through LookupScriptingClass, each nested part
 * by scanning the types of the class found so far, and then the method in the resulting class. A
 * null class passes through the later steps as null, so callers see one null wherever the search
 * failed. The ...OrError forms wrap the silent ones and log after the whole search has ended.
 * Nothing is cached here, so each call repeats the search.
 */
#include "Runtime/Mono/ScriptingClassLookup.h"

#include <cstring>

#include "Runtime/Core/Logging/LogEntry.h"
#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Memory/Text/FormatString.h"
#include "Runtime/Mono/ScriptingClasses.h"

namespace
{
ScriptingClassPtr FindNestedScriptingClass(ScriptingClassPtr outer, const char* name, size_t length)
{
    dynamic_array<ScriptingClassPtr> nested(kMemTempAlloc);
    GetScriptingClassNestedTypes(outer, nested);
    for (ScriptingClassPtr candidate : nested)
    {
        const char* candidateName = GetScriptingClassName(candidate);
        // `name` points into a longer path and does not end after `length` characters, so the
        // lengths are compared too. For "Inner/Deep" with length 5, "Inner" matches and
        // "InnerMost" does not.
        if (std::strlen(candidateName) == length && std::strncmp(candidateName, name, length) == 0)
            return candidate;
    }
    return nullptr;
}
} // namespace

ScriptingClassPtr FindScriptingClass(const char* assembly, const char* nameSpace, const char* name)
{
    const char* slash = std::strchr(name, '/');
    if (slash == nullptr)
        return LookupScriptingClass(assembly, nameSpace, name);
    const core::string outerName(name, static_cast<size_t>(slash - name), kMemTempAlloc);
    ScriptingClassPtr klass = LookupScriptingClass(assembly, nameSpace, outerName.c_str());
    // For "A/B/C", "A" is looked up above, then the loop finds "B" in it and "C" in that. A part
    // that is not found makes the class null and ends the loop. "A/" gives A itself, while the
    // empty part in "A//B" matches no type and gives null.
    for (const char* part = slash + 1; klass != nullptr && *part != '\0';)
    {
        const char* end = std::strchr(part, '/');
        const size_t length = end != nullptr ? static_cast<size_t>(end - part) : std::strlen(part);
        klass = FindNestedScriptingClass(klass, part, length);
        // Steps over the slash as well, except after the last part, where it lands on the
        // terminator and ends the loop.
        part += length + (end != nullptr ? 1 : 0);
    }
    return klass;
}

ScriptingClassPtr FindScriptingClassOrError(const char* assembly, const char* nameSpace, const char* name)
{
    ScriptingClassPtr klass = FindScriptingClass(assembly, nameSpace, name);
    if (klass == nullptr)
        ReportLogEntry(FormatString("Unable to find type [%s]%s.%s", assembly, nameSpace, name).c_str(), 0, "", 0, kLogModeError);
    return klass;
}

ScriptingMethodPtr FindScriptingClassMethod(const char* assembly, const char* nameSpace, const char* className, const char* methodName)
{
    ScriptingClassPtr klass = FindScriptingClass(assembly, nameSpace, className);
    return klass != nullptr ? FindScriptingMethod(klass, methodName, -1) : nullptr;
}

ScriptingMethodPtr FindScriptingMethodOrError(const char* assembly, const char* nameSpace, const char* className, const char* methodName)
{
    ScriptingMethodPtr method = FindScriptingClassMethod(assembly, nameSpace, className, methodName);
    if (method == nullptr)
        ReportLogEntry(FormatString("Unable to find method %s in [%s]%s.%s", methodName, assembly, nameSpace, className).c_str(), 0,
            "", 0, kLogModeError);
    return method;
}

ScriptingMethodPtr FindScriptingMethodByClassName(const char* assembly, const char* nameSpace, const char* className, const char* methodName)
{
    ScriptingClassPtr klass = LookupScriptingClass(assembly, nameSpace, className);
    return klass != nullptr ? FindScriptingMethod(klass, methodName, -1) : nullptr;
}

ScriptingMethodPtr GetScriptingMethodByName(ScriptingClassPtr klass, const char* name)
{
    return klass != nullptr ? FindScriptingMethod(klass, name, -1) : nullptr;
}

ScriptingMethodPtr FindScriptingMethodWithFlags(ScriptingClassPtr klass, const char* name, int flags)
{
    return klass != nullptr ? FindScriptingMethodInClass(klass, name, -1, flags) : nullptr;
}

ScriptingMethodPtr FindScriptingMethodWithFlagsByClassName(const char* assembly, const char* nameSpace, const char* className,
    const char* methodName, int flags)
{
    // A class that was not found arrives as null, and the callee answers null for it.
    return FindScriptingMethodWithFlags(FindScriptingClass(assembly, nameSpace, className), methodName, flags);
}

ScriptingMethodPtr FindScriptingMethodInHierarchy(const char* name, ScriptingClassPtr klass, ScriptingClassPtr stopClass)
{
    // Each step searches one class without its bases; otherwise a subclass would find the methods
    // of `stopClass` through inheritance. The most derived match wins, and a null `stopClass` lets
    // the walk run to the root.
    for (; klass != nullptr && klass != stopClass; klass = GetScriptingClassParent(klass))
        if (ScriptingMethodPtr method = FindScriptingMethodInClass(klass, name, -1, kSearchNoBaseClasses))
            return method;
    return nullptr;
}

ScriptingClassPtr GetFirstNonGenericAncestor(ScriptingClassPtr klass, ScriptingClassPtr stopClass)
{
    // The stop class is tested first and is returned even when it is generic itself. Without a
    // stop, List<int> leads to System.Object, while a plain class derived from List<int> is
    // returned at once.
    for (; klass != nullptr; klass = GetScriptingClassParent(klass))
        if (klass == stopClass || (!IsScriptingClassGeneric(klass) && !IsScriptingClassInflated(klass)))
            return klass;
    return nullptr;
}

bool IsGenericDictionaryClass(ScriptingClassPtr klass)
{
    // Comparing the image keeps out a class of the same name from another assembly.
    return klass != nullptr && std::strcmp(GetScriptingClassName(klass), "Dictionary`2") == 0 && GetScriptingClassImage(klass) == GetCorlibImage();
}
