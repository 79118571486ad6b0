#pragma once
// SphericalHarmonicsL2 fields: a structure of type "SphericalHarmonicsL2" with its 27 floats named
// "sh[ 0]" to "sh[26]" in coefficient order.
#include <cstddef>

#include "Runtime/Math/SphericalHarmonicsL2.h"
#include "Runtime/Serialization/SerializeTraits.h"

template<>
struct SerializeTraits<SphericalHarmonicsL2>
{
    static const char* GetTypeString() { return kSphericalHarmonicsL2TypeName; }
    template<class TransferFunction>
    static void Transfer(SphericalHarmonicsL2& data, TransferFunction& transfer)
    {
        for (int i = 0; i < SphericalHarmonicsL2::kCoefficientCount; ++i)
            transfer.Transfer(data.m_Coefficients[i], GetSphericalHarmonicsL2FieldName(i));
    }
};

template<>
inline constexpr size_t kTransferMinimumBytes<SphericalHarmonicsL2> = 4 * SphericalHarmonicsL2::kCoefficientCount;
template<>
inline constexpr bool kTransferMayHoldReferences<SphericalHarmonicsL2> = false;
// Stored as its coefficients in memory order.
static_assert(sizeof(SphericalHarmonicsL2) == 4 * SphericalHarmonicsL2::kCoefficientCount,
    "SphericalHarmonicsL2 holds its coefficients and nothing else");
template<>
inline constexpr size_t kTransferPlainWordSize<SphericalHarmonicsL2> = 4;
