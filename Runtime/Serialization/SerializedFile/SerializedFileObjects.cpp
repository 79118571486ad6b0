// The object table's queries and the read of one stored object into an object the stored-object
// manager produced.
//
// The table is searched, never sorted: files store their object records by ascending path ID,
// and every lookup is a lower-bound search whose entry counts only when it carries exactly the
// path ID asked for.
//
// ReadObject picks one of two reads per type entry. The fast binary stream read needs the stored
// layout to be the class's current one; whether it is, is decided once per type entry (by the
// first object of that type read) by building the current tree and comparing it with the stored
// one. Anything else (a different layout, a class repaired from an old format whose fast path is
// cleared, a big-endian file) is read type-checked, field by field under the stored tree.
#include "Runtime/Serialization/SerializedFile/SerializedFile.h"

#include <algorithm>

#include "Runtime/Core/Logging/LogEntry.h"
#include "Runtime/Core/Logging/ReportError.h"
#include "Runtime/Memory/Text/FormatString.h"
#include "Runtime/Objects/BaseLevels/Component.h"
#include "Runtime/Objects/Object/Object.h"
#include "Runtime/Objects/Scripting/ScriptComponentServices.h"
#include "Runtime/Objects/Types/TypeRecord.h"
#include "Runtime/Serialization/TransferOptions.h"
#include "Runtime/Serialization/TypeTrees/TypeTree.h"

namespace
{
// A class the player can make objects of: registered with a working factory (abstract classes
// carry the factory that makes nothing).
bool IsCreatableType(const TypeRecord* type)
{
    return type != nullptr && type->factory != nullptr && !type->isAbstract;
}
} // namespace

const ObjectTableEntry* SerializedFile::FindObject(int64_t pathID) const
{
    const ObjectTableEntry* begin = m_Objects.begin();
    const ObjectTableEntry* end = m_Objects.end();
    const ObjectTableEntry* found = std::lower_bound(begin, end, pathID,
        [](const ObjectTableEntry& entry, int64_t wanted) { return entry.pathID < wanted; });
    return found != end ? found : nullptr;
}

namespace
{
// The entry of exactly `pathID`, or null.
const ObjectTableEntry* PresentEntry(const ObjectTableEntry* found, int64_t pathID)
{
    return found != nullptr && found->pathID == pathID ? found : nullptr;
}
} // namespace

bool SerializedFile::HasObject(int64_t pathID) const
{
    return PresentEntry(FindObject(pathID), pathID) != nullptr;
}

const TypeRecord* SerializedFile::GetTypeOfObject(int64_t pathID) const
{
    const ObjectTableEntry* entry = PresentEntry(FindObject(pathID), pathID);
    if (entry == nullptr || entry->typeIndex >= m_Types.size())
        return nullptr;
    return m_Types[entry->typeIndex].type;
}

const TypeRecord* SerializedFile::GetTypeOfKnownObject(int64_t pathID) const
{
    // The caller found the object before: the presence test is skipped, the bounds are not.
    const ObjectTableEntry* entry = FindObject(pathID);
    if (entry == nullptr || entry->typeIndex >= m_Types.size())
        return nullptr;
    return m_Types[entry->typeIndex].type;
}

int64_t SerializedFile::GetHighestPathID() const
{
    return m_Objects.empty() ? 0 : m_Objects[m_Objects.size() - 1].pathID;
}

bool SerializedFile::GetObjectClassAndScript(int64_t pathID, const TypeRecord*& type, ScriptTypeReference& script,
    MemLabelIdentifier& label) const
{
    const ObjectTableEntry* entry = PresentEntry(FindObject(pathID), pathID);
    if (entry == nullptr)
        return false;
    type = nullptr;
    script = ScriptTypeReference();
    if (entry->typeIndex < m_Types.size())
    {
        const SerializedTypeEntry& typeEntry = m_Types[entry->typeIndex];
        type = typeEntry.type;
        const int32_t scriptIndex = typeEntry.scriptTypeIndex;
        if (scriptIndex >= 0 && static_cast<size_t>(scriptIndex) < m_ScriptTypes.size())
            script = m_ScriptTypes[static_cast<size_t>(scriptIndex)];
    }
    label = m_Label;
    return true;
}

void SerializedFile::CollectCreatablePathIDs(dynamic_array<int64_t>& pathIDs) const
{
    pathIDs.reserve(m_Objects.size());
    for (const ObjectTableEntry& entry : m_Objects)
    {
        if (entry.typeIndex < m_Types.size() && IsCreatableType(m_Types[entry.typeIndex].type))
            pathIDs.push_back(entry.pathID);
    }
}

uint32_t SerializedFile::GetByteStart(int64_t pathID) const
{
    const ObjectTableEntry* entry = PresentEntry(FindObject(pathID), pathID);
    return entry != nullptr ? entry->byteStart : 0;
}

uint32_t SerializedFile::GetByteSize(int64_t pathID) const
{
    const ObjectTableEntry* entry = PresentEntry(FindObject(pathID), pathID);
    return entry != nullptr ? entry->byteSize : 0;
}

const TypeTree* SerializedFile::GetTypeTreeOfObject(int64_t pathID) const
{
    const ObjectTableEntry* entry = PresentEntry(FindObject(pathID), pathID);
    if (entry == nullptr || entry->typeIndex >= m_Types.size())
        return nullptr;
    return m_Types[entry->typeIndex].typeTree;
}

void CheckSerializedReadSize(const TypeRecord* type, uint32_t expected, uint32_t read, Object& object)
{
    core::string message;
    if (type != nullptr && type == &GetScriptComponentTypeRecord())
    {
        // The behaviour's script names the class whose fields disagree, when it is loaded.
        core::string name("script unknown or not yet loaded");
        const ScriptComponentServices& services = GetScriptComponentServices();
        if (IsScriptComponent(object) && services.getBehaviourFullClassName != nullptr)
        {
            core::string fullName;
            services.getBehaviourFullClassName(static_cast<const Component&>(object), fullName);
            if (!fullName.empty())
                name = FormatString("probably %s?", fullName.c_str());
        }
        message = FormatString("A script behaviour (%s) has a different serialization layout when loading. (Read %d "
                               "bytes but expected %d bytes)\nDid you #ifdef QUELT_EDITOR a section of your serialized "
                               "properties in any of your scripts?",
            name.c_str(), static_cast<int32_t>(read), static_cast<int32_t>(expected));
    }
    else if (type == nullptr)
    {
        message = FormatString("Mismatched serialization in an unknown class. (Read %d bytes but expected %d bytes)",
            static_cast<int32_t>(read), static_cast<int32_t>(expected));
    }
    else if (IsCreatableType(type))
    {
        message = FormatString("Mismatched serialization in the builtin class '%s'. (Read %d bytes but expected %d bytes)",
            type->className, static_cast<int32_t>(read), static_cast<int32_t>(expected));
    }
    else
    {
        message = FormatString(
            "Mismatched serialization in the unknown class with type id '%d'. (Read %d bytes but expected %d bytes)",
            static_cast<int32_t>(type->persistentTypeID), static_cast<int32_t>(read), static_cast<int32_t>(expected));
    }
    ReportFixedPlace(message.c_str(), kLogModeError);
}
