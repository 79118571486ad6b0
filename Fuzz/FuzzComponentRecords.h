#pragma once
// Components of the fuzz targets that build GameObjects: one read from the fuzzer's bytes (binary,
// or type-checked under a layout, with the field renames), left off every GameObject, and one made
// at its defaults and appended to a GameObject. A failure to make one is reported through
// FuzzCheck.h.
#include <cstddef>
#include <cstdint>

#include "Fuzz/FuzzCheck.h"
#include "Fuzz/FuzzTransfers.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Serialization/TypeChecked/FieldRenameRegistry.h"

/// The component read and checked for consistency; null (nothing left behind) when the reader
/// refused the bytes.
template<class T>
T* ReadFuzzComponent(const TypeTree& layout, const char* rootName, bool typeChecked, const uint8_t* data, size_t size)
{
    T* object = static_cast<T*>(CreateObjectOfType(T::GetClassTypeRecord()));
    QUELT_FUZZ_CHECK(object != nullptr, "a component to read into could not be made");
    object->Reset();
    const bool read = typeChecked ? ReadTypeCheckedFuzzRoot(layout, *object, rootName, data, size, 0, GetFieldRenameRegistry())
                                  : ReadFuzzRoot(*object, rootName, data, size);
    // A read reference may name any object: the component joins only the GameObject given it.
    object->SetGameObjectInternal(nullptr);
    if (!read)
    {
        DestroyObjectInstance(object);
        return nullptr;
    }
    object->CheckConsistency();
    return object;
}

template<class T>
T& AppendFuzzComponent(GameObject& gameObject)
{
    T* component = static_cast<T*>(CreateObjectOfType(T::GetClassTypeRecord()));
    QUELT_FUZZ_CHECK(component != nullptr, "a component could not be made");
    component->Reset();
    gameObject.AppendComponent(*component);
    return *component;
}
