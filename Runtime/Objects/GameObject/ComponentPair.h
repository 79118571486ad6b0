#pragma once
// One element of a GameObject's component list: the component's runtime type index, copied from
// its class record when the pair is filled, and the component. Searches by class compare the
// index alone and never touch the components.
#include <cstdint>

#include "Runtime/Objects/Types/TypeRecord.h"

class Component;

struct ComponentPair
{
    /// The runtime index of the component's class; -1 (all bits) for a null component.
    RuntimeTypeIndex typeIndex;
    Component* component;

    /// The pair of `component`: its class's index, or -1 and null for null.
    static ComponentPair FromComponent(Component* component);

    /// True when the component's class is `type` or derives from it.
    bool IsDerivedFrom(const TypeRecord& type) const
    {
        return typeIndex - type.runtimeTypeIndex < type.descendantCount;
    }
};
