#pragma once
// How a class with serialized fields connects its one field list to Object's virtual transfers.
// In the class body, after a doc line that lists the fields:
//
//     QUELT_DECLARE_OBJECT_TRANSFERS
//
// and in its .cpp, after the field list (ObjectTransferInstantiation.h):
//
//     template<class TransferFunction>
//     void Foo::Transfer(TransferFunction& transfer) { Super::Transfer(transfer); ... }
//     QUELT_IMPLEMENT_OBJECT_TRANSFERS(Foo)
//
// Each virtual transfer runs the field list for its kind; the list is compiled once per kind (the
// byte-swapping binary kinds included) in that .cpp alone.
#include "Runtime/Serialization/TransferKind.h"

#define QUELT_DECLARE_OBJECT_TRANSFERS \
    void TransferBinaryWrite(BinaryStreamWriteTransfer& transfer) override; \
    void TransferBinaryRead(BinaryStreamReadTransfer& transfer) override; \
    void TransferReferenceRemap(PPtrRemapTransfer& transfer) override; \
    void TransferTypeTreeBuild(TypeTreeBuildTransfer& transfer) override; \
    void TransferTypeCheckedRead(TypeCheckedReadTransfer& transfer) override; \
    /** The field list, for every transfer kind. */ \
    template<class TransferFunction> \
    void Transfer(TransferFunction& transfer);
