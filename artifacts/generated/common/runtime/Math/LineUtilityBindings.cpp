// The internal calls of the managed LineUtility class: polyline simplification over the core
// library's List<T>, read and written in place: its element array, its count and its modification
// version. Their places are asked of the runtime by field name, since the core library lays a
// List out with its references first (after the array, the synchronisation object), so the
// count does not follow the array directly. A result list whose array is too short gets a new
// array of exactly the needed length. A null list raises NullReferenceException.
#include <cstdint>
#include <cstring>

#include "artifacts/generated/common/runtime/BindingRegistration.h"
#include "artifacts/generated/common/runtime/CoreBindingRegistrars.h"
#include "Runtime/Math/Geometry/LineSimplification.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Mono/CommonScriptingClasses.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/ManagedExceptions.h"
#include "Runtime/Mono/ManagedRuntimeApi.h"
#include "Runtime/Mono/ScriptingClasses.h"
#include "Runtime/Mono/ScriptingObjects.h"
namespace
{
// A List's place of the field; a list class without it (another core library) raises instead of
// being read at a guessed place.
size_t ManagedListFieldOffsetOrRaise(ScriptingObjectPtr list, const char* name)
{
    ScriptingFieldPtr field = GetScriptingClassFieldByName(GetManagedObjectClass(list), name);
    if (field == nullptr)
        RaiseInvalidOperationException("The list class has no field %s", name);
    return static_cast<size_t>(GetScriptingFieldOffset(field));
}

struct ManagedListView
{
    ScriptingObjectPtr list;
    size_t itemsOffset;
    size_t sizeOffset;
    size_t versionOffset;

    explicit ManagedListView(ScriptingObjectPtr managedList)
        : list(managedList),
          itemsOffset(ManagedListFieldOffsetOrRaise(managedList, "_items")),
          sizeOffset(ManagedListFieldOffsetOrRaise(managedList, "_size")),
          versionOffset(ManagedListFieldOffsetOrRaise(managedList, "_version"))
    {
    }

    ScriptingArrayPtr Items() const
    {
        ScriptingArrayPtr items;
        std::memcpy(&items, static_cast<const char*>(static_cast<const void*>(list)) + itemsOffset, sizeof(items));
        return items;
    }
    int32_t ReadInt(size_t offset) const
    {
        int32_t value;
        std::memcpy(&value, static_cast<const char*>(static_cast<const void*>(list)) + offset, sizeof(value));
        return value;
    }
    void WriteInt(size_t offset, int32_t value) const
    {
        std::memcpy(static_cast<char*>(static_cast<void*>(list)) + offset, &value, sizeof(value));
    }
    int32_t Count() const { return ReadInt(sizeOffset); }

    // The element storage for `count` elements, a new array when the current one is shorter; the
    // count becomes `count` and the version advances.
    void* Resize(ScriptingClassPtr elementClass, int elementSize, int32_t count) const
    {
        ScriptingArrayPtr items = Items();
        if (GetScriptingArrayLength(items) < count)
        {
            items = NewScriptingArray(elementClass, elementSize, static_cast<uint32_t>(count));
            void* slot = static_cast<char*>(static_cast<void*>(list)) + itemsOffset;
            GetManagedRuntimeApi().mono_gc_wbarrier_generic_store(slot, reinterpret_cast<MonoObject*>(items));
        }
        WriteInt(sizeOffset, count);
        WriteInt(versionOffset, ReadInt(versionOffset) + 1);
        return count > 0 ? GetScriptingArrayElementPtr(items, 0, elementSize) : nullptr;
    }
};

template<class Point>
const Point* ManagedListElements(const ManagedListView& view)
{
    return view.Count() > 0 ? static_cast<const Point*>(GetScriptingArrayElementPtr(view.Items(), 0, sizeof(Point))) : nullptr;
}

ManagedListView ManagedListOrRaise(ScriptingObjectPtr list)
{
    if (list == nullptr)
        RaiseNullReferenceException();
    return ManagedListView(list);
}

template<class Point>
void GeneratePointsToKeep(ScriptingObjectPtr points, float tolerance, ScriptingObjectPtr pointsToKeep,
    void (*compute)(const Point*, int, float, dynamic_array<int32_t>&))
{
    const ManagedListView source = ManagedListOrRaise(points);
    const ManagedListView result = ManagedListOrRaise(pointsToKeep);
    dynamic_array<int32_t> kept(kMemTempAlloc);
    compute(ManagedListElements<Point>(source), source.Count(), tolerance, kept);
    void* out = result.Resize(GetCommonScriptingClasses().int32, sizeof(int32_t), static_cast<int32_t>(kept.size()));
    if (!kept.empty())
        std::memcpy(out, kept.data(), kept.size() * sizeof(int32_t));
}

template<class Point>
void GenerateSimplifiedPoints(ScriptingObjectPtr points, float tolerance, ScriptingObjectPtr simplifiedPoints, int elementRow,
    void (*compute)(const Point*, int, float, dynamic_array<int32_t>&))
{
    const ManagedListView source = ManagedListOrRaise(points);
    const ManagedListView result = ManagedListOrRaise(simplifiedPoints);
    dynamic_array<int32_t> kept(kMemTempAlloc);
    compute(ManagedListElements<Point>(source), source.Count(), tolerance, kept);
    // The kept points are gathered before the result is resized: both arguments may be one list.
    dynamic_array<Point> chosen(kMemTempAlloc);
    const Point* elements = ManagedListElements<Point>(source);
    for (int32_t index : kept)
        chosen.push_back(elements[index]);
    ScriptingClassPtr elementClass = GetCoreScriptingClasses().Class(elementRow);
    void* out = result.Resize(elementClass, sizeof(Point), static_cast<int32_t>(chosen.size()));
    if (!chosen.empty())
        std::memcpy(out, chosen.data(), chosen.size() * sizeof(Point));
}

void LineUtility_GeneratePointsToKeep3D(ScriptingObjectPtr points, float tolerance, ScriptingObjectPtr pointsToKeep)
{
    GeneratePointsToKeep<Vector3f>(points, tolerance, pointsToKeep, &ComputePointsToKeep3D);
}

void LineUtility_GeneratePointsToKeep2D(ScriptingObjectPtr points, float tolerance, ScriptingObjectPtr pointsToKeep)
{
    GeneratePointsToKeep<Vector2f>(points, tolerance, pointsToKeep, &ComputePointsToKeep2D);
}

void LineUtility_GenerateSimplifiedPoints3D(ScriptingObjectPtr points, float tolerance, ScriptingObjectPtr simplifiedPoints)
{
    GenerateSimplifiedPoints<Vector3f>(points, tolerance, simplifiedPoints, kCoreRowVector3, &ComputePointsToKeep3D);
}

void LineUtility_GenerateSimplifiedPoints2D(ScriptingObjectPtr points, float tolerance, ScriptingObjectPtr simplifiedPoints)
{
    GenerateSimplifiedPoints<Vector2f>(points, tolerance, simplifiedPoints, kCoreRowVector2, &ComputePointsToKeep2D);
}
} // namespace

#include "LineUtilityBindings.gen.h"
