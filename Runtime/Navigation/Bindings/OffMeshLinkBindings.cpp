// The internal calls of OffMeshLink and the link record's owner look-up: thin conversions over the
// component, which makes its connection again itself when a setting asks for it. Each component
// call finds its link (or raises) before it does anything.
#include <cstdint>

#include "artifacts/generated/common/runtime/BindingConventions.h"
#include "artifacts/generated/common/runtime/BindingRegistration.h"
#include "Runtime/Mono/ManagedExceptions.h"
#include "Runtime/Mono/ManagedWrappers.h"
#include "Runtime/Navigation/Bindings/OffMeshLinkBindings.h"
#include "Runtime/Navigation/Components/OffMeshLink.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Transform/Transform.h"

namespace
{
OffMeshLink& LinkOrRaise(ScriptingObjectPtr self)
{
    return NativeOrRaise<OffMeshLink>(self);
}

// The record's owner ID may name nothing, or an object of another class after a reload.
ScriptingObjectPtr OffMeshLinkData_GetOffMeshLinkInternal(void*, int32_t instanceID)
{
    if (instanceID == 0)
        return nullptr;
    Object* object = ResolveInstanceID(instanceID);
    if (object == nullptr || !object->IsDerivedFrom(*OffMeshLink::GetClassTypeRecord()))
        return nullptr;
    return GetOrCreateManagedWrapper(object);
}

bool OffMeshLink_get_activated(ScriptingObjectPtr self)
{
    return LinkOrRaise(self).GetActivated();
}

void OffMeshLink_set_activated(ScriptingObjectPtr self, uint8_t value)
{
    LinkOrRaise(self).SetActivated(value != 0);
}

bool OffMeshLink_get_occupied(ScriptingObjectPtr self)
{
    return LinkOrRaise(self).IsOccupied();
}

float OffMeshLink_get_costOverride(ScriptingObjectPtr self)
{
    return LinkOrRaise(self).GetCostOverride();
}

void OffMeshLink_set_costOverride(ScriptingObjectPtr self, float value)
{
    LinkOrRaise(self).SetCostOverride(value);
}

bool OffMeshLink_get_biDirectional(ScriptingObjectPtr self)
{
    return LinkOrRaise(self).GetBiDirectional();
}

void OffMeshLink_set_biDirectional(ScriptingObjectPtr self, uint8_t value)
{
    LinkOrRaise(self).SetBiDirectional(value != 0);
}

void OffMeshLink_UpdatePositions(ScriptingObjectPtr self)
{
    LinkOrRaise(self).UpdatePositions();
}

// Scripts see the area index as a signed integer of the same bits.
int32_t OffMeshLink_get_area(ScriptingObjectPtr self)
{
    return static_cast<int32_t>(LinkOrRaise(self).GetArea());
}

void OffMeshLink_set_area(ScriptingObjectPtr self, int32_t value)
{
    LinkOrRaise(self).SetArea(static_cast<uint32_t>(value));
}

bool OffMeshLink_get_autoUpdatePositions(ScriptingObjectPtr self)
{
    return LinkOrRaise(self).GetAutoUpdatePositions();
}

void OffMeshLink_set_autoUpdatePositions(ScriptingObjectPtr self, uint8_t value)
{
    LinkOrRaise(self).SetAutoUpdatePositions(value != 0);
}

ScriptingObjectPtr OffMeshLink_get_startTransform(ScriptingObjectPtr self)
{
    return GetOrCreateManagedWrapper(LinkOrRaise(self).GetStart());
}

// A null wrapper and a destroyed Transform both clear the end.
void OffMeshLink_set_startTransform(ScriptingObjectPtr self, ScriptingObjectPtr value)
{
    LinkOrRaise(self).SetStart(NativeOrNull<Transform>(value));
}

ScriptingObjectPtr OffMeshLink_get_endTransform(ScriptingObjectPtr self)
{
    return GetOrCreateManagedWrapper(LinkOrRaise(self).GetEnd());
}

void OffMeshLink_set_endTransform(ScriptingObjectPtr self, ScriptingObjectPtr value)
{
    LinkOrRaise(self).SetEnd(NativeOrNull<Transform>(value));
}
} // namespace

#include "OffMeshLinkBindings.gen.h"
