/*
 * Turns a class's single Transfer template into compiled code for each transfer kind, so the
 * template body can stay in one .cpp while other files call the per-kind methods.
 */
#pragma once
// The definitions behind QUELT_DECLARE_OBJECT_TRANSFERS (ObjectTransfers.h): included by the one
// .cpp that defines a class's field list, after that definition.
#include "Runtime/Serialization/TransferInstantiation.h"
#include "Runtime/Serialization/TypeChecked/TypeCheckedReadTransfer.h"
#include "Runtime/Serialization/TypeTrees/TypeTreeBuildTransfer.h"

// Each forwarder's argument type selects the Transfer instantiation. A further transfer kind needs
// both a forwarder and an instantiation here.
#define QUELT_IMPLEMENT_OBJECT_TRANSFERS(Class) \
    void Class::TransferBinaryWrite(BinaryStreamWriteTransfer& transfer) { Transfer(transfer); } \
    void Class::TransferBinaryRead(BinaryStreamReadTransfer& transfer) { Transfer(transfer); } \
    void Class::TransferReferenceRemap(PPtrRemapTransfer& transfer) { Transfer(transfer); } \
    void Class::TransferTypeTreeBuild(TypeTreeBuildTransfer& transfer) { Transfer(transfer); } \
    void Class::TransferTypeCheckedRead(TypeCheckedReadTransfer& transfer) { Transfer(transfer); } \
    QUELT_INSTANTIATE_STREAM_TRANSFERS(Class) \
    QUELT_INSTANTIATE_TRANSFER_FOR_KIND(Class, TypeTreeBuildTransfer) \
    QUELT_INSTANTIATE_TRANSFER_FOR_KIND(Class, TypeCheckedReadTransfer)
