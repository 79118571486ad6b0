#pragma once
// Test fixture: the engine's class catalogue and message parameter types numbered in a type
// registry of its own, and copies of the engine's messages in a list of their own whose parameter
// types point at this registry's records. Handler tables built from it behave as the engine's
// would, without touching the process-wide registry, list or table.
#include <cstring>
#include <memory>
#include <vector>

#include "Runtime/Objects/Messages/MessageDescriptor.h"
#include "Runtime/Objects/Messages/MessageList.h"
#include "Runtime/Objects/Types/ClassCatalogue.h"
#include "Runtime/Objects/Types/ParameterTypes.h"
#include "Runtime/Objects/Types/TypeRecord.h"
#include "Runtime/Objects/Types/TypeRegistry.h"

/// Copies of declarations, made into a list of their own in the given order; `remap` maps each
/// parameter type record to the one the copy names.
struct CopiedMessageList
{
    MessageList list;
    std::vector<std::unique_ptr<MessageDescriptor>> copies;

    template <typename Remap>
    CopiedMessageList(const std::vector<const MessageDescriptor*>& order, Remap&& remap)
    {
        for (const MessageDescriptor* message : order)
            copies.push_back(std::make_unique<MessageDescriptor>(list, message->m_Name, message->m_Options,
                remap(message->m_ParameterType), message->m_ParameterTypeName));
    }

    /// The copy of the declaration named `name` (the first one), or null.
    MessageDescriptor* Find(const char* name) const
    {
        for (const std::unique_ptr<MessageDescriptor>& copy : copies)
        {
            if (std::strcmp(copy->m_Name, name) == 0)
                return copy.get();
        }
        return nullptr;
    }
};

/// The engine's classes and messages, numbered on their own.
struct SystemMessageFixture
{
    TypeRegistry registry;
    std::vector<TypeRecord> classRecords = std::vector<TypeRecord>(GetClassCatalogueSize());
    TypeRecord parameterRecords[kParameterTypeCount] = {};
    CopiedMessageList messages;

    SystemMessageFixture()
        : messages(std::vector<const MessageDescriptor*>(GetMessageList().GetMessages().begin(), GetMessageList().GetMessages().end()),
              [this](const TypeRecord* type) { return Remap(type); })
    {
        RegisterParameterTypes(registry, parameterRecords);
        RegisterClassCatalogue(registry, classRecords.data());
        registry.InitializeTypeIndices();
    }

    /// This registry's record of a catalogue class.
    const TypeRecord& Class(PersistentTypeID id) const
    {
        return classRecords[size_t(FindClassCatalogueRow(id) - GetClassCatalogue())];
    }

    /// The record that a copy names in place of the engine's record `type`: this registry's record
    /// of the same parameter type or catalogue class; a module's identity record stays itself.
    const TypeRecord* Remap(const TypeRecord* type) const
    {
        if (type == nullptr)
            return nullptr;
        for (size_t index = 0; index < kParameterTypeCount; ++index)
        {
            if (type == &GetParameterTypeRecord(index))
                return &parameterRecords[index];
        }
        if (GetClassCatalogueRecord(type->persistentTypeID) == type)
            return &Class(type->persistentTypeID);
        return type;
    }
};
