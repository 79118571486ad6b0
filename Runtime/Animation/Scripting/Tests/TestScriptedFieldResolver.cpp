/*
 * Follows a dotted path one field at a time, summing offsets through embedded value types, and
 * yields the last field's type code with its total offset.
 */
#include "Runtime/Animation/Scripting/Tests/TestScriptedFieldResolver.h"

#include <string>

#include "Runtime/Mono/ScriptingClasses.h"
#include "Runtime/Mono/ScriptingObjects.h"

bool ResolveTestScriptedField(const char* path, ScriptingObjectPtr object, ResolvedScriptedField& field)
{
    if (object == nullptr || path == nullptr || *path == '\0')
        return false;
    ScriptingClassPtr klass = GetManagedObjectClass(object);
    const std::string text = path;
    int32_t offset = 0;
    int32_t typeCode = 0;
    size_t start = 0;
    bool nested = false;
    while (true)
    {
        const size_t dot = text.find('.', start);
        const std::string component = text.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
        if (klass == nullptr || component.empty())
            return false;
        ScriptingFieldPtr found = GetScriptingClassFieldByName(klass, component.c_str());
        if (found == nullptr)
            return false;
        // An inner field's offset counts a 16-byte header that an embedded value lacks: an outer
        // field at 24 and an inner one at 20 give 24 + 4 = 28.
        offset += GetScriptingFieldOffset(found) - (nested ? 16 : 0);
        ScriptingTypePtr type = GetScriptingFieldType(found);
        typeCode = GetScriptingTypeKind(type);
        if (dot == std::string::npos)
            break;
        // Only value types can be entered, since a reference field would lead to another object
        // that no single offset reaches.
        klass = GetScriptingClassFromType(type);
        if (klass == nullptr || !IsScriptingClassValueType(klass))
            return false;
        nested = true;
        start = dot + 1;
    }
    if (typeCode != kScriptedFieldBoolean && typeCode != kScriptedFieldSingle && typeCode != kScriptedFieldDouble)
        return false;
    // Written on success only; every failure leaves the caller's `field` untouched.
    field = ResolvedScriptedField{typeCode, offset, 0};
    return true;
}
