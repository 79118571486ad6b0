// The internal calls of NavMeshPath: the wrapper owns its native path, which disposal frees and
// forgets, so that the finalizer after a Dispose (or a second Dispose) finds nothing to free and
// every later call reads an empty invalid path.
#include <cstdint>
#include <new>

#include "artifacts/generated/common/runtime/BindingConventions.h"
#include "artifacts/generated/common/runtime/BindingRegistration.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/ManagedExceptions.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Navigation/Bindings/NavMeshPathBindings.h"
#include "Runtime/Navigation/Components/NavMeshAgent.h"
#include "Runtime/Navigation/Manager/NavMeshManager.h"
#include "Runtime/Navigation/Query/NavMeshPathData.h"

namespace
{
// The cached corners array follows the native pointer in the wrapper's fields.
constexpr size_t kCornersFieldOffset = 24;
// Corner buffers up to this size (with the slack the corner computation may touch) stay on the stack.
constexpr size_t kStackCornerBytes = 2000;

ScriptingClassPtr Vector3Class()
{
    return GetCoreScriptingClasses().Class(kCoreRowVector3);
}

int32_t CornersOf(const NavMeshPathData& path, Vector3f* corners, int32_t capacity)
{
    const NavMeshManager* manager = GetNavMeshManager();
    return manager != nullptr ? manager->CalculatePathCorners(corners, capacity, path) : 0;
}

void NavMeshPath_ctor(ScriptingObjectPtr self)
{
    void* block = AllocateMemory(sizeof(NavMeshPathData), alignof(NavMeshPathData), kMemAI);
    ConnectWrapperToNative(self, static_cast<void*>(new (block) NavMeshPathData()));
    SetScriptingReferenceAt(reinterpret_cast<char*>(self) + kCornersFieldOffset, nullptr);
}

void NavMeshPath_DestroyNavMeshPath(ScriptingObjectPtr self)
{
    NavMeshPathData* path = NavMeshPathOfWrapper(self);
    if (path == nullptr)
        return;
    ConnectWrapperToNative(self, static_cast<void*>(nullptr));
    path->~NavMeshPathData();
    FreeMemory(path, kMemAI);
}

int32_t NavMeshPath_GetCornersNonAlloc(ScriptingObjectPtr self, ScriptingArrayPtr results)
{
    RaiseNullReferenceIfNull(results);
    const NavMeshPathData* path = NavMeshPathOfWrapper(self);
    const int32_t length = GetScriptingArrayLength(results);
    if (path == nullptr || length == 0)
        return 0;
    return CornersOf(*path, static_cast<Vector3f*>(GetScriptingArrayElementPtr(results, 0, sizeof(Vector3f))), length);
}

ScriptingArrayPtr NavMeshPath_CalculateCornersInternal(ScriptingObjectPtr self)
{
    const NavMeshPathData* path = NavMeshPathOfWrapper(self);
    if (path == nullptr || path->polygons.empty())
        return NewScriptingArray(Vector3Class(), sizeof(Vector3f), 0);
    const size_t capacity = path->polygons.size() + 2;
    const size_t bytes = capacity * sizeof(Vector3f);
    const bool onStack = bytes + 3 < kStackCornerBytes;
    alignas(16) unsigned char stackCorners[kStackCornerBytes];
    Vector3f* corners = onStack ? reinterpret_cast<Vector3f*>(stackCorners)
                                : static_cast<Vector3f*>(AllocateMemory(bytes, alignof(Vector3f), kMemTempAlloc));
    const int32_t count = CornersOf(*path, corners, static_cast<int32_t>(capacity));
    ScriptingArrayPtr array = NewScriptingArrayFrom(Vector3Class(), corners, count);
    if (!onStack)
        FreeMemory(corners, kMemTempAlloc);
    return array;
}

void NavMeshPath_ClearCornersInternal(ScriptingObjectPtr self)
{
    if (NavMeshPathData* path = NavMeshPathOfWrapper(self))
        path->polygons.clear();
}

int32_t NavMeshPath_get_status(ScriptingObjectPtr self)
{
    const NavMeshPathData* path = NavMeshPathOfWrapper(self);
    return path != nullptr ? path->status : kNavMeshPathInvalid;
}
} // namespace

NavMeshPathData* NavMeshPathOfWrapper(ScriptingObjectPtr path)
{
    return static_cast<NavMeshPathData*>(GetWrapperNativePointer(path));
}

#include "NavMeshPathBindings.gen.h"
