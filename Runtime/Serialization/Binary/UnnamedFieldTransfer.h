#pragma once
// What the four binary kinds share: a field goes straight to its SerializeTraits, its name and
// meta flags unread; an object has no framing around its field list; the stored form knows only
// the current version.
#include <cstdint>

#include "Runtime/Serialization/SerializeTraits.h"
#include "Runtime/Serialization/TransferBase.h"

/// The field dispatch of the kinds that store neither names nor types.
template<class Derived>
class UnnamedFieldTransfer : public TransferBase
{
public:
    /// Runs an object's field list.
    template<class T>
    void TransferRoot(T& object, const char* /*registeredName*/)
    {
        SerializeTraits<T>::Transfer(object, Self());
    }
    /// A field.
    template<class T>
    void Transfer(T& data, const char* /*name*/, uint32_t /*metaFlags*/ = 0)
    {
        SerializeTraits<T>::Transfer(data, Self());
    }
    void SetVersion(int32_t /*version*/) {}

protected:
    Derived& Self() { return static_cast<Derived&>(*this); }
};
