#pragma once
// Explicit instantiation of a class's field list for the stream kinds (the binary read and write,
// their swapping twins, the reference remap): included by the one .cpp that defines the class's
//     template<class TransferFunction> void Transfer(TransferFunction& transfer);
// so that the list is compiled once per kind there, and every other file only declares it:
//
//     // MyClass.cpp
//     template<class TransferFunction>
//     void MyClass::Transfer(TransferFunction& transfer) { ... }
//     QUELT_INSTANTIATE_STREAM_TRANSFERS(MyClass)
//
// The type-tree build and the type-checked read instantiate through their own macros.
#include "Runtime/Serialization/Binary/BinaryStreamReadTransfer.h"
#include "Runtime/Serialization/Binary/BinaryStreamWriteTransfer.h"
#include "Runtime/Serialization/Remap/PPtrRemapTransfer.h"

/// Instantiates Class::Transfer for one kind.
#define QUELT_INSTANTIATE_TRANSFER_FOR_KIND(Class, Kind) template void Class::Transfer<Kind>(Kind&);

/// Instantiates Class::Transfer for the binary kinds, their twins and the reference remap.
#define QUELT_INSTANTIATE_STREAM_TRANSFERS(Class) \
    QUELT_INSTANTIATE_TRANSFER_FOR_KIND(Class, BinaryStreamReadTransfer) \
    QUELT_INSTANTIATE_TRANSFER_FOR_KIND(Class, SwappedBinaryStreamReadTransfer) \
    QUELT_INSTANTIATE_TRANSFER_FOR_KIND(Class, BinaryStreamWriteTransfer) \
    QUELT_INSTANTIATE_TRANSFER_FOR_KIND(Class, SwappedBinaryStreamWriteTransfer) \
    QUELT_INSTANTIATE_TRANSFER_FOR_KIND(Class, PPtrRemapTransfer)
