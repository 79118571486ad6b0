/*
 * Measures the counts and ranges a script passes against the array itself, and carries a failed
 * check out of a binding as a plain value. A count that is too large is cut to fit, while a range
 * that does not fit is answered with false. RaiseBindingRefusal ends the path by turning the
 * returned refusal into its managed exception.
 */
#include "artifacts/generated/common/runtime/BindingConventions.h"

#include <algorithm>
#include <climits>
#include <cstdarg>
#include <cstdio>

void RaiseArgumentNullIfNull(const void* value, const char* parameter)
{
    if (value == nullptr)
        RaiseScriptingExceptionObject(CreateArgumentNullException(parameter));
}

int32_t ClampCountToArray(ScriptingArrayPtr array, int32_t count)
{
    return std::clamp(count, 0, static_cast<int32_t>(GetScriptingArrayLength(array)));
}

bool ManagedArrayRangeFits(ScriptingArrayPtr array, int64_t first, int64_t count, int64_t elementSize)
{
    if (first < 0 || count < 0 || elementSize <= 0)
        return false;
    if (array == nullptr)
        return count == 0;
    // The range is measured in bytes, as elementSize may differ from the array's own: ten 4-byte
    // elements give a capacity of 40, so 16-byte elements may end at 40 / 16 = 2 at most. First 1
    // with count 1 fits, first 2 with count 1 does not.
    const int64_t length = GetScriptingArrayLength(array);
    const int64_t ownSize = GetScriptingArrayElementSizeOfArray(GetManagedObjectClass(reinterpret_cast<ScriptingObjectPtr>(array)));
    if (length < 0 || ownSize <= 0)
        return count == 0 && first == 0;
    // length < 2^31 and the element size is small, so the capacity fits; the requested end is
    // compared by division so that no product can overflow.
    const int64_t capacity = length * ownSize;
    // Tested before the addition, because signed overflow in first + count is undefined.
    if (first > INT64_MAX - count)
        return false;
    const int64_t end = first + count;
    return end <= capacity / elementSize;
}

int32_t ClampInstanceCount(ScriptingArrayPtr matrices, int32_t count)
{
    return std::min(ClampCountToArray(matrices, count), kMaxDrawMeshInstanceCount);
}

int32_t& LiveBindingTemporaries()
{
    static int32_t s_LiveBindingTemporaries = 0;
    return s_LiveBindingTemporaries;
}

BindingRefusal MakeBindingRefusal(BindingRefusalKind kind, const char* format, ...)
{
    BindingRefusal refusal;
    refusal.kind = kind;
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(refusal.message, sizeof(refusal.message), format, arguments);
    va_end(arguments);
    return refusal;
}

BindingRefusal MakeArgumentNullRefusal(const char* parameter)
{
    BindingRefusal refusal;
    refusal.kind = BindingRefusalKind::kArgumentNull;
    // Only the pointer is kept, so the name must outlive the refusal, as a string literal does.
    refusal.parameter = parameter;
    return refusal;
}

void RaiseBindingRefusal(const BindingRefusal& refusal)
{
    // The message is formatted already: pass it through "%s" so that a '%' in it stays text.
    switch (refusal.kind)
    {
    // The raisers do not return, so no case falls into the next; kNone alone breaks out to the
    // raise below.
    case BindingRefusalKind::kArgument:
        RaiseArgumentException("%s", refusal.message);
    case BindingRefusalKind::kArgumentNull:
        RaiseScriptingExceptionObject(CreateArgumentNullException(refusal.parameter));
    case BindingRefusalKind::kIndexOutOfRange:
        RaiseIndexOutOfRangeException("%s", refusal.message);
    case BindingRefusalKind::kInvalidOperation:
        RaiseInvalidOperationException("%s", refusal.message);
    case BindingRefusalKind::kNullReference:
        RaiseNullReferenceExceptionMessage("%s", refusal.message);
    case BindingRefusalKind::kQueltException:
        RaiseQueltException("%s", refusal.message);
    case BindingRefusalKind::kNone:
        break;
    }
    RaiseInvalidOperationException("A binding raised a refusal that names no exception.");
}
