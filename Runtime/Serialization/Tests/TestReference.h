#pragma once
// A reference field for tests, standing in for the object model's references: it holds an
// instance ID and transfers it with the protocol's reference operation.
#include <cstdint>

/// An instance ID transferred as a reference.
struct TestReference
{
    int32_t m_InstanceID = 0;

    static const char* GetTypeString() { return "PPtr<TestObject>"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.TransferObjectReference(m_InstanceID);
    }
};
