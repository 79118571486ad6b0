#pragma once
// A clip's binding table: which property of which object each column of its muscle clip drives,
// by hashed path and property, so that the binding code can connect the clip to any hierarchy.
// It arrives with the stored clip; nothing builds or edits it, and a run-time edit of the clip
// empties it together with the muscle clip.
#include <cstdint>

#include "Runtime/Memory/Containers/DynamicArray.h"

struct GenericBinding
{
    /// CRC-32 of the animated object's relative path (0: the animated root).
    uint32_t path = 0;
    /// Transform bindings: 1 position, 2 rotation, 3 scale, 4 Euler angles; built-in animator
    /// attributes: their index; otherwise the CRC-32 of the property path.
    uint32_t attribute = 0;
    /// Instance ID of the script whose field is animated, 0 for none.
    int32_t script = 0;
    /// Persistent class ID of the animated class.
    int32_t typeID = -1;
    /// 0 ordinary, 8 built-in animator attribute, 20 to 30 a custom binding handler.
    uint8_t customType = 0;
    /// 1 when the column is an object-reference curve.
    uint8_t isPPtrCurve = 0;
};

/// The muscle-clip columns a binding covers: 4 for a Transform rotation, 3 for a Transform
/// position, scale or Euler binding, 1 for anything else.
uint32_t GetBindingColumnCount(const GenericBinding& binding);

struct AnimationClipBindingConstant
{
    /// One per bound property, in the order of the muscle clip's columns.
    dynamic_array<GenericBinding> genericBindings{kMemDynamicArray};
    /// Instance IDs of the objects the clip's object-reference curves name.
    dynamic_array<int32_t> pptrCurveMapping{kMemDynamicArray};

    /// The columns all bindings cover together, in 64 bits.
    uint64_t CountColumns() const;
    /// The first column of binding `index` (the columns of the bindings before it).
    uint64_t GetFirstColumn(size_t index) const;
    /// Frees both arrays.
    void Clear();
};
