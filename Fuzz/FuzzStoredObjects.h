#pragma once
// What the fuzz targets that read whole serialized files share: the file's first object of a class,
// read as the stored-object manager reads it.
#include "Fuzz/FuzzCheck.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Serialization/SerializedFile/SerializedFile.h"

/// The file's first object of class T, read into a new object from its defaults (its consistency
/// check is the caller's); null when the file holds none.
template<class T>
T* ReadFirstStoredObject(SerializedFile& file)
{
    for (const ObjectTableEntry& entry : file.GetObjects())
    {
        if (file.GetTypeOfObject(entry.pathID) != T::GetClassTypeRecord())
            continue;
        auto* object = static_cast<T*>(CreateObjectOfType(T::GetClassTypeRecord()));
        QUELT_FUZZ_CHECK(object != nullptr, "no object to read into");
        object->Reset();
        const TypeTree* storedTree = nullptr;
        bool readTypeChecked = false;
        file.ReadObject(entry.pathID, 1, false, &storedTree, &readTypeChecked, *object);
        return object;
    }
    return nullptr;
}
