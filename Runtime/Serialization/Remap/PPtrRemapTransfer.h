#pragma once
// The reference remap kind: it runs an object's field list only to visit the references it holds.
// Each reference's instance ID goes to a RemapFunctor with the meta flags in force at that field
// (they accumulate downwards through nested fields); with write-back on, the answer replaces the
// reference. Values, strings, raw blocks and streamed-data records are not walked, nor are types
// known to hold no references (kTransferMayHoldReferences).
//
//     PPtrRemapTransfer transfer;
//     transfer.Init(kNoTransferOptions, true);
//     transfer.SetRemapFunctor(&functor);
//     transfer.TransferRoot(object, "MyClass");
//
// One thread; the functor is borrowed.
#include <cstddef>
#include <cstdint>
#include <utility>  // the keys a map is rebuilt with

#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Serialization/Remap/RemapFunctor.h"
#include "Runtime/Serialization/SerializeTraits.h"
#include "Runtime/Serialization/TransferBase.h"
#include "Runtime/Serialization/TransferKind.h"

struct StreamingInfo;

/// Visits (and optionally rewrites) the references of an object.
class PPtrRemapTransfer final : public TransferBase
{
public:
    static constexpr TransferKind kKind = TransferKind::ReferenceRemap;
    static constexpr bool kIsReading = false;
    static constexpr bool kIsWriting = false;

    PPtrRemapTransfer();

    /// Stores the options and write-back flag and empties the meta-flag stack to its bottom 0.
    void Init(uint32_t options, bool writeBack);
    /// The callback every reference goes to; set after Init.
    void SetRemapFunctor(RemapFunctor* functor) { m_Functor = functor; }
    RemapFunctor* GetRemapFunctor() const { return m_Functor; }
    bool IsWriteBack() const { return m_WriteBack; }

    /// Pushes `flags` OR the current flags and makes them current.
    void PushMetaFlags(uint32_t flags);
    /// Pops the top entry; the one below becomes current (the bottom 0 stays).
    void PopMetaFlags();
    /// ORs `flags` into the top entry.
    void AddMetaFlags(uint32_t flags);
    /// The accumulated meta flags in force.
    uint32_t GetMetaFlags() const { return m_CurrentMetaFlags; }
    /// Entries on the stack, the bottom one included.
    size_t GetMetaFlagDepth() const { return m_MetaFlagStack.size(); }

    /// Runs an object's field list directly.
    template<class T>
    void TransferRoot(T& object, const char* /*registeredName*/)
    {
        SerializeTraits<T>::Transfer(object, *this);
    }
    /// A field: walked only when its type may hold references, under its meta flags.
    template<class T>
    void Transfer(T& data, const char* /*name*/, uint32_t metaFlags = 0)
    {
        if constexpr (kTransferMayHoldReferences<T>)
        {
            if (metaFlags == 0)
            {
                SerializeTraits<T>::Transfer(data, *this);
                return;
            }
            PushMetaFlags(metaFlags);
            SerializeTraits<T>::Transfer(data, *this);
            PopMetaFlags();
        }
    }
    template<class T>
    void TransferBasicData(T& /*data*/)
    {
    }
    /// A container's elements, when they may hold references.
    template<class Container>
    void TransferSTLStyleArray(Container& data, uint32_t /*metaFlags*/ = 0)
    {
        using Element = typename Container::value_type;
        if constexpr (kTransferMayHoldReferences<Element>)
        {
            for (Element& element : data)
                SerializeTraits<Element>::Transfer(element, *this);
        }
    }
    /// A map's keys and values, when they may hold references. Keys are const inside a map, so
    /// with write-back a map whose keys hold references is rebuilt from the remapped keys.
    template<class Map>
    void TransferSTLStyleMap(Map& data, uint32_t /*metaFlags*/ = 0)
    {
        using Key = typename Map::key_type;
        using Value = typename Map::mapped_type;
        if constexpr (kTransferMayHoldReferences<Key>)
        {
            Map rebuilt(data.key_comp(), data.get_allocator());
            for (auto& element : data)
            {
                Key key = element.first;
                SerializeTraits<Key>::Transfer(key, *this);
                if constexpr (kTransferMayHoldReferences<Value>)
                    SerializeTraits<Value>::Transfer(element.second, *this);
                if (m_WriteBack)
                    rebuilt.emplace(std::move(key), std::move(element.second));
            }
            if (m_WriteBack)
                data.swap(rebuilt);
        }
        else if constexpr (kTransferMayHoldReferences<Value>)
        {
            for (auto& element : data)
                SerializeTraits<Value>::Transfer(element.second, *this);
        }
    }
    /// A reference: its ID goes to the functor; with write-back on it takes the answer.
    void TransferObjectReference(int32_t& instanceID)
    {
        const int32_t remapped = m_Functor->Remap(instanceID, m_CurrentMetaFlags);
        if (m_WriteBack)
            instanceID = remapped;
    }
    void Align() {}
    void SetVersion(int32_t /*version*/) {}
    void TransferTypelessData(uint32_t& /*byteCount*/, const char* /*name*/, uint32_t /*metaFlags*/ = 0) {}
    void TransferTypelessDataBytes(uint32_t /*byteCount*/, void* /*data*/, uint32_t /*metaFlags*/ = 0) {}
    void TransferStreamingInfo(const char* /*name*/, StreamingInfo& /*info*/, uint32_t /*metaFlags*/ = 0) {}

private:
    RemapFunctor* m_Functor = nullptr;
    dynamic_array<uint32_t> m_MetaFlagStack;
    uint32_t m_CurrentMetaFlags = 0;
    bool m_WriteBack = false;
};
