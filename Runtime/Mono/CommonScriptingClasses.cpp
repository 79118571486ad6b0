/*
 * Resolves the core library classes and methods the engine needs into one static table of handles.
 * Two constant arrays pair each name with the table member that receives it, and the fill walks
 * them against the core library image, logging every row it cannot find. The remaining slots come
 * from the core class table, the runtime itself or a slot already filled. The core class table
 * therefore has to be ready before the fill runs.
 */
#include "Runtime/Mono/CommonScriptingClasses.h"

#include <cstddef>
#include <cstring>

#include "Runtime/Core/Logging/LogEntry.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Memory/Text/FormatString.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/ManagedRuntimeApi.h"
#include "Runtime/Mono/ScriptingClasses.h"

namespace
{
// Static storage starts zeroed, which is what makes every slot null before the first fill.
CommonScriptingClasses s_CommonScriptingClasses;

// The pointer to member lets one loop write any slot: a new class takes a field in the struct and
// a row here, with no further lookup code.
struct CommonClassRow
{
    ScriptingClassPtr CommonScriptingClasses::*slot;
    const char* nameSpace;
    const char* name;
};

constexpr CommonClassRow kCommonClassRows[] = {
    {&CommonScriptingClasses::iEnumerator, "System.Collections", "IEnumerator"},
    {&CommonScriptingClasses::systemObject, "System", "Object"},
    {&CommonScriptingClasses::systemType, "System", "Type"},
    {&CommonScriptingClasses::valueType, "System", "ValueType"},
    {&CommonScriptingClasses::attribute, "System", "Attribute"},
    {&CommonScriptingClasses::fixedBufferAttribute, "System.Runtime.CompilerServices", "FixedBufferAttribute"},
    {&CommonScriptingClasses::intPtr, "System", "IntPtr"},
    {&CommonScriptingClasses::uInt16, "System", "UInt16"},
    {&CommonScriptingClasses::uInt32, "System", "UInt32"},
    {&CommonScriptingClasses::uInt64, "System", "UInt64"},
    {&CommonScriptingClasses::int16, "System", "Int16"},
    {&CommonScriptingClasses::int32, "System", "Int32"},
    {&CommonScriptingClasses::int64, "System", "Int64"},
    {&CommonScriptingClasses::boolean, "System", "Boolean"},
    {&CommonScriptingClasses::multicastDelegate, "System", "MulticastDelegate"},
    {&CommonScriptingClasses::attributeUsageAttribute, "System", "AttributeUsageAttribute"},
    {&CommonScriptingClasses::hashtable, "System.Collections", "Hashtable"},
    {&CommonScriptingClasses::arrayList, "System.Collections", "ArrayList"},
    {&CommonScriptingClasses::dateTime, "System", "DateTime"},
    {&CommonScriptingClasses::iDictionary, "System.Collections", "IDictionary"},
    {&CommonScriptingClasses::iList, "System.Collections", "IList"},
    {&CommonScriptingClasses::sByte, "System", "SByte"},
    {&CommonScriptingClasses::byte, "System", "Byte"},
    {&CommonScriptingClasses::character, "System", "Char"},
    {&CommonScriptingClasses::string, "System", "String"},
    {&CommonScriptingClasses::single, "System", "Single"},
    {&CommonScriptingClasses::doubleClass, "System", "Double"},
};

struct CommonMethodRow
{
    ScriptingMethodPtr CommonScriptingClasses::*slot;
    const char* nameSpace;
    const char* className;
    const char* methodName;
};

// The class is named by text because it need not have a slot of its own: IDisposable has none,
// only its Dispose method is kept.
constexpr CommonMethodRow kCommonMethodRows[] = {
    {&CommonScriptingClasses::iEnumeratorMoveNext, "System.Collections", "IEnumerator", "MoveNext"},
    {&CommonScriptingClasses::iEnumeratorGetCurrent, "System.Collections", "IEnumerator", "get_Current"},
    {&CommonScriptingClasses::iDisposableDispose, "System", "IDisposable", "Dispose"},
};
} // namespace

const CommonScriptingClasses& GetCommonScriptingClasses()
{
    return s_CommonScriptingClasses;
}

void FillCommonScriptingClassTable()
{
    const ManagedRuntimeApi& api = GetManagedRuntimeApi();
    CommonScriptingClasses& table = s_CommonScriptingClasses;
    ScriptingClassPtr engineObject = GetCoreScriptingClasses().Class(kCoreRowObject);
    // A missing engine Object class leaves the image null without a log entry, unlike the rows
    // below.
    table.engineImage = engineObject != nullptr ? GetScriptingClassImage(engineObject) : nullptr;
    ScriptingImagePtr corlib = api.mono_get_corlib();
    for (const CommonClassRow& row : kCommonClassRows)
    {
        // The slot is assigned even when the lookup fails, so a refill cannot leave a handle from
        // an earlier load behind.
        table.*row.slot = GetScriptingClassFromName(corlib, row.nameSpace, row.name);
        if (table.*row.slot == nullptr)
            ReportLogEntry(FormatString("Unable to find corlib type %s.%s", row.nameSpace, row.name).c_str(), 0, "", 0, kLogModeError);
    }
    for (const CommonMethodRow& row : kCommonMethodRows)
    {
        ScriptingClassPtr klass = GetScriptingClassFromName(corlib, row.nameSpace, row.className);
        // A missing class and a missing method both end as a null slot and the same message, for
        // example "Unable to find method Dispose in corlib System.IDisposable".
        table.*row.slot = klass != nullptr ? FindScriptingMethod(klass, row.methodName, -1) : nullptr;
        if (table.*row.slot == nullptr)
            ReportLogEntry(FormatString("Unable to find method %s in corlib %s.%s", row.methodName, row.nameSpace, row.className).c_str(), 0,
                "", 0, kLogModeError);
    }
    table.enumBase = api.mono_get_enum_class();
    // Has to follow the class loop, which fills the element class read here; if System.Single was
    // not found, the array class stays null too.
    table.singleArray = table.single != nullptr ? GetScriptingArrayClass(table.single, 1) : nullptr;
}

void ClearCommonScriptingClassTable()
{
    // Overwrites the table in place, so references handed out by GetCommonScriptingClasses stay
    // valid and read null until the next fill. Handles copied out of the table earlier are not
    // reset.
    s_CommonScriptingClasses = CommonScriptingClasses{};
}
