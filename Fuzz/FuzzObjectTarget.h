#pragma once
// What the object fuzz targets share: the class registry started once, and one class's read and
// round trip (the object read into, the object the written bytes are read into again, and the
// class's current layout for the type-checked read).
#include <cstdint>
#include <vector>

#include "Fuzz/FuzzCheck.h"
#include "Fuzz/FuzzTransfers.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Types/RegisterAllClasses.h"
#include "Runtime/Objects/Types/TypeRegistry.h"
#include "Runtime/Serialization/TypeChecked/BuiltinTypeConverters.h"
#include "Runtime/Serialization/TypeTrees/TypeTree.h"
#include "Runtime/Serialization/TypeTrees/TypeTreeBuildTransfer.h"

/// Registers every class, its type index and the builtin converters, then makes the target's
/// state once; later calls return the same state.
template<class State>
State& FuzzObjectState()
{
    static State* state = [] {
        RegisterAllClasses();
        GetTypeRegistry()->InitializeTypeIndices();
        RegisterBuiltinTypeConverters();
        return new State;
    }();
    return *state;
}

/// When reset, both objects start from their defaults when made and before every read, so that
/// nothing an earlier input left is read again.
enum class FuzzObjectReset
{
    kNever,
    kBeforeEachRead,
};

template<class T>
struct FuzzObjectTarget
{
    const char* rootName;
    FuzzObjectReset reset;
    T* read = nullptr;
    T* again = nullptr;
    TypeTree layout{kMemTempAlloc};

    FuzzObjectTarget(const char* name, FuzzObjectReset resetKind) : rootName(name), reset(resetKind)
    {
        read = Create();
        again = Create();
        TypeTreeBuildTransfer build;
        build.Init(&layout, 0, read, 256);
        build.TransferRoot(*read, rootName);
    }

    bool Read(T& object, bool typeChecked, const uint8_t* data, size_t size)
    {
        if (reset == FuzzObjectReset::kBeforeEachRead)
            object.Reset();
        if (typeChecked)
            return ReadTypeCheckedFuzzRoot(layout, object, rootName, data, size, 0);
        return ReadFuzzRoot(object, rootName, data, size);
    }

    /// Reads the bytes into `read`; when accepted and `keeps` says the record keeps its round
    /// trip, the written record must read again to the same bytes. True when the bytes were
    /// accepted.
    template<class Keeps>
    bool RoundTrip(bool typeChecked, const uint8_t* data, size_t size, Keeps keeps)
    {
        if (!Read(*read, typeChecked, data, size))
            return false;
        if (!keeps(*read))
            return true;
        const std::vector<uint8_t> written = WriteFuzzRoot(*read, rootName);
        QUELT_FUZZ_CHECK(Read(*again, typeChecked, written.data(), written.size()), "a written record was refused");
        QUELT_FUZZ_CHECK(WriteFuzzRoot(*again, rootName) == written, "a written record read back as another");
        return true;
    }

    bool RoundTrip(bool typeChecked, const uint8_t* data, size_t size)
    {
        return RoundTrip(typeChecked, data, size, [](const T&) { return true; });
    }

private:
    T* Create()
    {
        T* object = static_cast<T*>(CreateObjectOfType(T::GetClassTypeRecord()));
        QUELT_FUZZ_CHECK(object != nullptr, "an object to read into could not be made");
        if (reset == FuzzObjectReset::kBeforeEachRead)
            object->Reset();
        return object;
    }
};

/// The class's current stored layout, built once from an object at its defaults: the tree a
/// type-checked read of a component made elsewhere (on a GameObject, in a scene) is checked under.
template<class T>
TypeTree& FuzzDefaultLayout(const char* rootName)
{
    static TypeTree* layout = BuildFuzzClassLayout<T>(rootName);
    return *layout;
}
