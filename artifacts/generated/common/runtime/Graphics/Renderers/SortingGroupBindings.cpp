// The internal calls of the sorting group component. The component reaches the bindings through
// the operations its subsystem installs; without them no object is a sorting group and every call
// raises the table style's NullReferenceException. Layer validation, the 16-bit order and the
// refresh of the sorting data are the component's; a null layer name arrives as the empty name.
#include <cstdint>

#include "artifacts/generated/common/runtime/BindingConventions.h"
#include "artifacts/generated/common/runtime/BindingRegistration.h"
#include "artifacts/generated/common/runtime/CoreBindingRegistrars.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Mono/ManagedExceptions.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Objects/Object/Object.h"
#include "Runtime/Rendering/Sprites/SortingGroupScriptOperations.h"

namespace
{
struct SortingGroupBindingTarget
{
    Object& group;
    SortingGroupScriptOperations& operations;
};

SortingGroupBindingTarget SortingGroupOrRaise(ScriptingObjectPtr self)
{
    Object* group = NativeOrNull<Object>(self);
    SortingGroupScriptOperations* operations = GetSortingGroupScriptOperations();
    if (group == nullptr || operations == nullptr || !operations->IsSortingGroup(*group))
        RaiseNullReferenceException();
    return {*group, *operations};
}

ScriptingStringPtr SortingGroup_get_sortingLayerName(ScriptingObjectPtr self)
{
    SortingGroupBindingTarget target = SortingGroupOrRaise(self);
    const core::string name = target.operations.GetSortingLayerName(target.group);
    return ScriptingStringFromUTF8(name.c_str());
}

void SortingGroup_set_sortingLayerName(ScriptingObjectPtr self, ScriptingStringPtr name)
{
    SortingGroupBindingTarget target = SortingGroupOrRaise(self);
    target.operations.SetSortingLayerName(target.group, ScriptingStringToUTF8(name));
}

int32_t SortingGroup_get_sortingLayerID(ScriptingObjectPtr self)
{
    SortingGroupBindingTarget target = SortingGroupOrRaise(self);
    return target.operations.GetSortingLayerID(target.group);
}

void SortingGroup_set_sortingLayerID(ScriptingObjectPtr self, int32_t uniqueID)
{
    SortingGroupBindingTarget target = SortingGroupOrRaise(self);
    target.operations.SetSortingLayerID(target.group, uniqueID);
}

int32_t SortingGroup_get_sortingOrder(ScriptingObjectPtr self)
{
    SortingGroupBindingTarget target = SortingGroupOrRaise(self);
    return target.operations.GetSortingOrder(target.group);
}

void SortingGroup_set_sortingOrder(ScriptingObjectPtr self, int32_t order)
{
    SortingGroupBindingTarget target = SortingGroupOrRaise(self);
    target.operations.SetSortingOrder(target.group, order);
}

int32_t SortingGroup_get_sortingGroupID(ScriptingObjectPtr self)
{
    SortingGroupBindingTarget target = SortingGroupOrRaise(self);
    return int32_t(target.operations.GetSortingGroupID(target.group));
}

int32_t SortingGroup_get_sortingGroupOrder(ScriptingObjectPtr self)
{
    SortingGroupBindingTarget target = SortingGroupOrRaise(self);
    return int32_t(target.operations.GetSortingGroupOrder(target.group));
}

int32_t SortingGroup_get_index(ScriptingObjectPtr self)
{
    SortingGroupBindingTarget target = SortingGroupOrRaise(self);
    return target.operations.GetIndex(target.group);
}
} // namespace

#include "SortingGroupBindings.gen.h"
