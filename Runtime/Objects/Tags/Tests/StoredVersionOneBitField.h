#pragma once
// Test support: a layer mask as older data stored it, for the stored-form tests of the classes
// with a mask field.
#include <cstdint>

/// A "BitField" of class version 1 (before the user layers 16 to 31) holding "m_Bits".
struct StoredVersionOneBitField
{
    uint32_t m_Bits = 0;
    static const char* GetTypeString() { return "BitField"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(1);
        transfer.Transfer(m_Bits, "m_Bits");
    }
};
