#include "Runtime/Serialization/Utilities/CopySerializedData.h"

#include <cstring>

#include "Runtime/Core/Logging/LogEntry.h"
#include "Runtime/Core/Logging/ReportError.h"
#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Objects/Object/Object.h"
#include "Runtime/Objects/Types/TypeRegistry.h"
#include "Runtime/Serialization/TransferOptions.h"
#include "Runtime/Serialization/TypeTrees/TypeTree.h"
#include "Runtime/Serialization/Utilities/ObjectBytes.h"
#include "Runtime/Serialization/Utilities/ObjectTypeTree.h"

namespace
{
constexpr const char* kTypesDoNotMatch = "Source and Destination Types do not match";

// Script components of one class may still declare different fields (their scripts differ): their
// current trees must agree before bytes of one make sense to the other.
bool CopyLayoutsMatch(Object& source, Object& destination)
{
    if (!source.HasPerInstanceSerializedLayout())
        return true;
    TypeTree sourceTree(kMemTempAlloc);
    TypeTree destinationTree(kMemTempAlloc);
    GenerateTypeTreeForCopy(source, sourceTree);
    GenerateTypeTreeForCopy(destination, destinationTree);
    return TypeTreeIterator::Equals(sourceTree.Root(), destinationTree.Root());
}
} // namespace

bool ObjectsSerializeEqual(Object& a, Object& b)
{
    dynamic_array<uint8_t> first(kMemTempAlloc);
    dynamic_array<uint8_t> second(kMemTempAlloc);
    WriteObjectToBytes(a, first);
    WriteObjectToBytes(b, second);
    return first.size() == second.size() && (first.empty() || std::memcmp(first.data(), second.data(), first.size()) == 0);
}

void CopySerializedData(Object& source, Object& destination)
{
    // The classes are compared by the records their stored runtime indices name, not by a virtual
    // call: the index is what the registry and every derivation test go by.
    if (GetTypeByRuntimeIndex(source.GetRuntimeTypeIndex()) != GetTypeByRuntimeIndex(destination.GetRuntimeTypeIndex()) ||
        !CopyLayoutsMatch(source, destination))
    {
        ReportFixedPlace(kTypesDoNotMatch, kLogModeError);
        return;
    }

    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    WriteObjectToBytes(source, bytes);
    ReadObjectFromBytes(destination, bytes, kTransferObjectCopy);
    destination.CheckConsistency();
    destination.ApplyLoadedState(0);
}

void CopySerializedDataIfDifferent(Object& source, Object& destination)
{
    if (!ObjectsSerializeEqual(source, destination))
        CopySerializedData(source, destination);
}
