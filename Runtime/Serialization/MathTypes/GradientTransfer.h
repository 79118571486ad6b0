#pragma once
// Gradient fields: a structure of type "Gradient", version 2, stored as
//     "key0" … "key7"        "ColorRGBA" (r, g, b, a floats): slot colour and alpha
//     "ctime0" … "ctime7"    "UInt16": colour key times
//     "atime0" … "atime7"    "UInt16": alpha key times
//     "m_Mode"               "int"
//     "m_NumColorKeys", "m_NumAlphaKeys"   "UInt8", then padding to 4 bytes.
// Every reading kind clamps the stored key counts to the eight slots and expands single keys. The
// type-checked read also takes version 1 data, whose keys are a packed "rgba" ("unsigned int").
// The field list is compiled once per kind in GradientTransfer.cpp.
#include <cstddef>

#include "Runtime/Serialization/SerializeTraits.h"

struct Gradient;

template<>
struct SerializeTraits<Gradient>
{
    static const char* GetTypeString() { return "Gradient"; }
    /// The field list; instantiated for every transfer kind.
    template<class TransferFunction>
    static void Transfer(Gradient& data, TransferFunction& transfer);
};

// 32 floats, 16 UInt16, an int and two bytes, padded to 4.
template<>
inline constexpr size_t kTransferMinimumBytes<Gradient> = 168;
template<>
inline constexpr bool kTransferMayHoldReferences<Gradient> = false;
