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
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Scripting/ScriptComponentServices.h"
#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Objects/Types/TypeRecord.h"
#include "Runtime/Serialization/Binary/BinaryStreamReadTransfer.h"
#include "Runtime/Serialization/CacheIO/FileCacheReader.h"
#include "Runtime/Serialization/TransferOptions.h"
#include "Runtime/Serialization/TypeChecked/TypeCheckedReadTransfer.h"
#include "Runtime/Serialization/TypeTrees/TypeTree.h"
#include "Runtime/Serialization/Utilities/ObjectTypeTree.h"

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

namespace
{
// Decides once per type entry whether its stored layout is the class's current one.
void CompareStoredTree(SerializedTypeEntry& entry, Object& object, uint32_t fileOptions)
{
    if (entry.typeTree == nullptr)
    {
        entry.treeComparison = 1;
        return;
    }
    TypeTree current(kMemTypeTree);
    GenerateTypeTreeOf(object, current, fileOptions | kTransferTreeForComparison);
    entry.treeComparison = TypeTreeIterator::Equals(current.Root(), entry.typeTree->Root()) ? 0 : 1;
}

// The field list of the object's class under the stored root "Base" (of whatever stored type).
void TransferTypeCheckedRoot(Object& object, TypeCheckedReadTransfer& transfer)
{
    const TypeRecord* type = object.GetTypeRecord();
    TypeConverter converter = nullptr;
    const int result = transfer.BeginField("Base", type != nullptr ? type->className : "", &converter, true);
    if (result == kTypeCheckedFieldAbsent)
        return;
    if (result >= 0)
        object.TransferTypeCheckedRead(transfer);
    transfer.EndField();
}
} // namespace

void SerializedFile::ReadObject(int64_t pathID, int32_t mode, bool persistent, const TypeTree** storedTree,
    bool* readTypeChecked, Object& object)
{
    if (readTypeChecked != nullptr)
        *readTypeChecked = false;
    const ObjectTableEntry* entry = PresentEntry(FindObject(pathID), pathID);
    if (entry == nullptr || entry->typeIndex >= m_Types.size() || m_Reader == nullptr)
        return;

    SerializedTypeEntry& typeEntry = m_Types[entry->typeIndex];
    if (m_HasTypeTrees && typeEntry.treeComparison == -1 && typeEntry.fastPathAllowed)
        CompareStoredTree(typeEntry, object, m_Options);

    uint32_t options = m_Options | kTransferFileReferences;
    if (m_SwapBytes)
        options |= kTransferSwapByteOrder;
    if (mode == 1)
        options |= kTransferStoredObjectLoading;

    object.SetIsPersistent(persistent);
    const uint64_t position = static_cast<uint64_t>(m_StartOffset) + entry->byteStart;
    const uint32_t size = entry->byteSize;

    // The binary read has no byte-swapping form for objects, so a big-endian object with a stored
    // tree is read type-checked even when its layout is the current one.
    if (typeEntry.typeTree != nullptr && (typeEntry.treeComparison != 0 || m_SwapBytes))
    {
        TypeCheckedReadTransfer transfer;
        BlockCacheReader& reader =
            transfer.Init(typeEntry.typeTree->Root(), position, size, options, object.GetMemoryLabel());
        reader.Init(*m_Reader, position, size, m_KeptBlock);
        // Fields the stored data lacks keep the defaults Reset gives them.
        object.Reset();
        TransferTypeCheckedRoot(object, transfer);
        // The reader never moves past the object's range: a read that wanted more is flagged instead.
        const bool overran = reader.IsOutOfRange();
        const uint64_t bytesRead = reader.End(m_KeptBlock) - position;
        if (overran || bytesRead > size)
            CheckSerializedReadSize(typeEntry.type, size, static_cast<uint32_t>(bytesRead), object);
        if (readTypeChecked != nullptr)
            *readTypeChecked = true;
        transfer.Destroy();
    }
    else if (!m_SwapBytes)
    {
        // Objects of big-endian files are read type-checked only; without a tree they stay unread.
        BinaryStreamReadTransfer transfer;
        BlockCacheReader& reader = transfer.Init(options, object.GetMemoryLabel());
        // The object's neighbours mostly share its block: it stays pinned from one to the next.
        reader.Init(*m_Reader, position, size, m_KeptBlock);
        reader.SetResourceImages(m_ResourceImages);
        object.TransferBinaryRead(transfer);
        const bool overran = reader.IsOutOfRange();
        const uint64_t bytesRead = reader.End(m_KeptBlock) - position;
        if (overran || bytesRead != size)
            CheckSerializedReadSize(typeEntry.type, size, static_cast<uint32_t>(bytesRead), object);
    }

    if (storedTree != nullptr)
        *storedTree = typeEntry.typeTree;
    if ((m_Options & kBuiltinResourcesOption) != 0)
        object.Object::SetHideFlags(63);  // straight into the packed word, past any class's override
}

void CheckSerializedReadSize(const TypeRecord* type, uint32_t expected, uint32_t read, Object& object)
{
    core::string message;
    if (type != nullptr && type == &GetScriptComponentTypeRecord())
    {
        // The behaviour's script names the class whose fields disagree, when it is loaded. This
        // runs on the loading thread: the script is looked up under the registry lock (or among
        // the objects read but not yet integrated), never through the main thread's resolve.
        core::string name("script unknown or not yet loaded");
        const int32_t scriptID =
            IsScriptComponent(object) ? GetBehaviourScriptInstanceID(static_cast<const Component&>(object)) : 0;
        const Object* script = scriptID != 0 ? FindObjectByInstanceID(scriptID, true) : nullptr;
        if (script != nullptr && IsMonoScript(*script))
        {
            core::string fullName;
            GetMonoScriptFullClassName(*script, fullName);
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
