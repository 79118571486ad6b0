// The internal calls of run-time building: the settings' validation report, the object look-ups
// of the build records, source collection and the synchronous and asynchronous data updates. The
// data, list and array arguments are checked before anything is collected or built; the build
// work itself is the builder's (Building/Runtime).
#include <algorithm>
#include <cstdint>

#include "artifacts/generated/common/runtime/Assets/AsyncOperationWrapper.h"
#include "artifacts/generated/common/runtime/BindingConventions.h"
#include "artifacts/generated/common/runtime/BindingRegistration.h"
#include "artifacts/generated/common/runtime/ScriptingStringArrays.h"
#include "Runtime/Math/Geometry/AABB.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/ManagedExceptions.h"
#include "Runtime/Mono/ManagedWrappers.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Navigation/Bindings/AIScriptingClasses.h"
#include "Runtime/Navigation/Bindings/NavMeshBuilderBindings.h"
#include "Runtime/Navigation/Building/Runtime/BuildSourceCollection.h"
#include "Runtime/Navigation/Building/Runtime/NavMeshBuildQueue.h"
#include "Runtime/Navigation/Building/Runtime/NavMeshBuildSource.h"
#include "Runtime/Navigation/Data/NavMeshBuildSettings.h"
#include "Runtime/Navigation/Data/NavMeshData.h"
#include "Runtime/Navigation/Manager/NavMeshManager.h"
#include "Runtime/Objects/BaseLevels/Component.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Transform/Transform.h"

namespace
{
using NavBuild::NavMeshBuildMarkup;
using NavBuild::NavMeshBuildSource;

// The wrapper of the object the ID names when it is of the class (any engine object for null).
ScriptingObjectPtr WrapperOfInstanceIDOfClass(int32_t instanceID, const TypeRecord* type)
{
    // ID 0 means that no object was set, and is answered before the registry is asked.
    if (instanceID == 0)
        return nullptr;
    Object* object = ResolveInstanceID(instanceID);
    // The null tests have to come first, since both object and type are dereferenced after them.
    // An object of another class gives null and not an exception: asking for a component with the
    // ID of a mesh returns null.
    if (object == nullptr || (type != nullptr && !object->IsDerivedFrom(*type)))
        return nullptr;
    return GetOrCreateManagedWrapper(object);
}

// The counted elements of a List<NavMeshBuildSource>, never more than its backing array holds.
const NavMeshBuildSource* ListSources(ScriptingObjectPtr list, size_t& count)
{
    ScriptingArrayPtr items = ExtractArrayFromList(list);
    // A list's backing array is usually longer than the list: with 5 sources in an array of 8,
    // only the first 5 count. The minimum also holds when the list claims more elements than the
    // array has.
    const int32_t size = std::min(GetScriptingListSize(list), GetScriptingArrayLength(items));
    count = size > 0 ? size_t(size) : 0;
    // The pointer leads into the managed array itself, without a copy. The native
    // NavMeshBuildSource therefore has to match the managed struct byte for byte, and the pointer
    // is good only while the list keeps that array.
    return count != 0 ? static_cast<const NavMeshBuildSource*>(GetScriptingArrayElementPtr(items, 0, sizeof(NavMeshBuildSource))) : nullptr;
}

ScriptingArrayPtr NavMeshBuildSettings_INTERNAL_CALL_InternalValidationReport(const NavMeshBuildSettings* settings, const AABB* bounds)
{
    // Validation writes its resulting settings here, and they are dropped: the script gets only
    // the messages, and its own settings stay unchanged.
    NavMeshBuildSettings checked;
    dynamic_array<core::string> messages(kMemTempAlloc);
    ValidateNavMeshBuildSettings(checked, &messages, *settings, *bounds);
    return NewScriptingStringArray(messages);
}

// The unnamed first argument is not read; the instance ID alone decides the result. The same goes
// for the two look-ups below.
ScriptingObjectPtr NavMeshBuildSource_InternalGetComponent(void*, int32_t instanceID)
{
    return WrapperOfInstanceIDOfClass(instanceID, Component::GetClassTypeRecord());
}

ScriptingObjectPtr NavMeshBuildSource_InternalGetObject(void*, int32_t instanceID)
{
    return WrapperOfInstanceIDOfClass(instanceID, nullptr);
}

ScriptingObjectPtr NavMeshBuildMarkup_InternalGetRootGO(void*, int32_t instanceID)
{
    // The ID has to name a Transform, and the wrapper returned is that Transform's; an ID of an
    // object of another class gives null.
    return WrapperOfInstanceIDOfClass(instanceID, Transform::GetClassTypeRecord());
}

ScriptingArrayPtr CollectSourcesArray(int32_t layerMask, const AABB& bounds, Transform* root, bool useBounds, int32_t geometry,
    int32_t defaultArea, ScriptingArrayPtr markups)
{
    int32_t markupCount = 0;
    // The markups are read in place from the managed array, while the sources are gathered in a
    // temporary native array, because their number is known only after collection. They are copied
    // into a managed array at the end.
    const NavMeshBuildMarkup* markupElements = ScriptingArrayElements<NavMeshBuildMarkup>(markups, markupCount);
    dynamic_array<NavMeshBuildSource> sources(kMemTempAlloc);
    NavBuild::CollectBuildSources(static_cast<uint32_t>(layerMask), bounds, root, useBounds, geometry, defaultArea, markupElements,
        size_t(markupCount), sources);
    ScriptingClassPtr sourceClass = GetAIScriptingClasses().navMeshBuildSource;
    if (sourceClass == nullptr)
        return nullptr;
    return NewScriptingArrayFrom(sourceClass, sources.data(), static_cast<int32_t>(sources.size()));
}

ScriptingArrayPtr NavMeshBuilder_INTERNAL_CALL_CollectSourcesInternal(int32_t layerMask, const AABB* bounds, ScriptingObjectPtr root,
    uint8_t useBounds, int32_t geometry, int32_t defaultArea, ScriptingArrayPtr markups)
{
    // Only the markups must be non-null. A null root is allowed and reaches the collector as a
    // null Transform.
    RaiseNullReferenceIfNull(markups);
    // The managed bool arrives as one byte, so any non-zero value counts as true.
    return CollectSourcesArray(layerMask, *bounds, NativeOrNull<Transform>(root), useBounds != 0, geometry, defaultArea, markups);
}

bool NavMeshBuilder_INTERNAL_CALL_UpdateNavMeshDataListInternal(ScriptingObjectPtr data, const NavMeshBuildSettings* settings,
    ScriptingObjectPtr sources, const AABB* bounds)
{
    RaiseNullReferenceIfNull(data);
    RaiseNullReferenceIfNull(sources);
    // Catches what the null checks above cannot: a managed object that is there but has no native
    // data behind it. It runs before the sources are read, so a failed call has built nothing.
    NavMeshData& asset = NativeOrRaise<NavMeshData>(data);
    size_t count = 0;
    const NavMeshBuildSource* elements = ListSources(sources, count);
    NavMeshManager* manager = GetNavMeshManager();
    // A missing manager does not stop the synchronous update: it runs with a null manager and a
    // null queue. The asynchronous call, which needs the queue, returns null in that case.
    return NavBuild::UpdateNavMeshDataSync(asset, *settings, elements, count, *bounds, manager,
        manager != nullptr ? &manager->GetBuildQueue() : nullptr);
}

void NavMeshBuilder_Cancel(ScriptingObjectPtr data)
{
    RaiseNullReferenceIfNull(data);
    // A wrapper without native data does not raise here, unlike in the update calls; only a null
    // argument does.
    const NavMeshData* asset = NativeOrNull<NavMeshData>(data);
    if (NavMeshManager* manager = GetNavMeshManager())
        manager->GetBuildQueue().CancelBuilds(asset);
}

// The managed operation holds the operation's first reference, and the operation its wrapper, so
// that its completion reaches the script's event.
ScriptingObjectPtr NavMeshBuilder_INTERNAL_CALL_UpdateNavMeshDataAsyncListInternal(ScriptingObjectPtr data,
    const NavMeshBuildSettings* settings, ScriptingObjectPtr sources, const AABB* bounds)
{
    RaiseNullReferenceIfNull(data);
    RaiseNullReferenceIfNull(sources);
    NavMeshData& asset = NativeOrRaise<NavMeshData>(data);
    NavMeshManager* manager = GetNavMeshManager();
    // The operation is created on the manager's queue, so without a manager there is nothing to
    // run it and the script gets null. The arguments have been checked by then, so bad ones raise
    // either way.
    if (manager == nullptr)
        return nullptr;
    size_t count = 0;
    const NavMeshBuildSource* elements = ListSources(sources, count);
    // Uses the same queue on which NavMeshBuilder_Cancel looks for builds of this asset, which is
    // how a script can stop the operation through the data alone.
    NavBuild::NavMeshBuildOperation* operation =
        NavBuild::CreateBuildOperation(manager->GetBuildQueue(), asset, *settings, elements, count, *bounds);
    return WrapNewAsyncOperation(operation, kCoreRowAsyncOperation, true);
}
} // namespace

#include "NavMeshBuilderBindings.gen.h"
