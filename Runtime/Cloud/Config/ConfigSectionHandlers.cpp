#include "Runtime/Cloud/Config/ConfigSectionHandlers.h"

#include <cstring>
#include <new>

#include "Runtime/Cloud/Config/LenientJsonReading.h"
#include "Runtime/Json/Transfer/JsonReadTransfer.h"
#include "Runtime/Memory/Allocation.h"

ConfigSectionHandlers* ConfigSectionHandlers::Create()
{
    void* block = AllocateMemory(sizeof(ConfigSectionHandlers), alignof(ConfigSectionHandlers), kMemCloudService,
        kAllocateOptionNone, __FILE__, __LINE__);
    return ::new (block) ConfigSectionHandlers();
}

void ConfigSectionHandlers::Release()
{
    if (m_ReferenceCount.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return;
    this->~ConfigSectionHandlers();
    FreeMemory(this, kMemCloudService);
}

ConfigSectionCallbacks& ConfigSectionHandlers::GetListeners(const char* sectionName)
{
    core::string name(sectionName);
    auto found = m_Sections.find(name);
    if (found == m_Sections.end())
        found = m_Sections.emplace(name, ConfigSectionCallbacks()).first;
    return found->second;
}

void ConfigSectionHandlers::Dispatch(const char* text)
{
    if (!IsJsonNestingWithin(text))
        return;
    JsonReadTransfer reader(text, kNoTransferOptions);
    JsonValue* root = reader.GetCurrentNode();
    // A root of another kind holds no section: no callback may see a member the text lacks.
    if (root == nullptr || !root->IsObject())
        return;
    for (auto& [name, callbacks] : m_Sections)
    {
        if (JsonFindMember(reader, root, name.c_str()) == nullptr)
            continue;
        callbacks.Invoke(name.c_str(), reader);
        reader.SetCurrentNode(root);
    }
}
