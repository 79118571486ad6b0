#pragma once
// Stored forms of the math records a mesh stores: "AABB" ("m_Center", "m_Extent") and
// "Matrix4x4f" (sixteen floats "e00" .. "e33", row by row).
#include "Runtime/Math/Geometry/AABB.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Serialization/FieldTypes/Vector3Transfer.h"
#include "Runtime/Serialization/SerializeTraits.h"

template<>
struct SerializeTraits<AABB>
{
    static const char* GetTypeString() { return "AABB"; }
    template<class TransferFunction>
    static void Transfer(AABB& data, TransferFunction& transfer)
    {
        transfer.Transfer(data.m_Center, "m_Center");
        transfer.Transfer(data.m_Extent, "m_Extent");
    }
};
template<>
inline constexpr size_t kTransferMinimumBytes<AABB> = 24;
template<>
inline constexpr bool kTransferMayHoldReferences<AABB> = false;

/// A stored matrix's element names row by row, four columns a row; a matrix of fewer rows stores
/// the first of them.
inline constexpr const char* kMatrixTransferElementNames[16] = {"e00", "e01", "e02", "e03", "e10", "e11", "e12", "e13",
    "e20", "e21", "e22", "e23", "e30", "e31", "e32", "e33"};

template<>
struct SerializeTraits<Matrix4x4f>
{
    static const char* GetTypeString() { return "Matrix4x4f"; }
    template<class TransferFunction>
    static void Transfer(Matrix4x4f& data, TransferFunction& transfer)
    {
        for (int row = 0; row < 4; ++row)
            for (int column = 0; column < 4; ++column)
                transfer.Transfer(data.Get(row, column), kMatrixTransferElementNames[row * 4 + column]);
    }
};
template<>
inline constexpr size_t kTransferMinimumBytes<Matrix4x4f> = 64;
template<>
inline constexpr bool kTransferMayHoldReferences<Matrix4x4f> = false;
