#include "Runtime/Serialization/SerializedFile/SerializedFile.h"

#include <algorithm>
#include <new>

#include "Runtime/Memory/Allocation.h"
#include "Runtime/Serialization/TypeTrees/TypeTree.h"

SerializedFile::SerializedFile(MemLabelIdentifier label)
    : m_Types(label)
    , m_Label(label)
    , m_Objects(label)
    , m_ScriptTypes(label)
    , m_ExternalBlocks(label)
{
}

SerializedFile::~SerializedFile()
{
    for (ResourceImage*& image : m_ResourceImages.images)
    {
        if (image != nullptr)
        {
            image->~ResourceImage();
            FreeMemory(image, kMemFile);
            image = nullptr;
        }
    }
    for (size_t block = 0; block < m_ExternalBlocks.size(); ++block)
    {
        ExternalReference* records = m_ExternalBlocks[block];
        const size_t first = block * kExternalsPerBlock;
        const size_t used = m_ExternalCount > first ? std::min(kExternalsPerBlock, m_ExternalCount - first) : 0;
        for (size_t i = 0; i < used; ++i)
            records[i].~ExternalReference();
        FreeMemory(records, m_Label);
    }
    for (SerializedTypeEntry& entry : m_Types)
    {
        if (entry.typeTree != nullptr)
        {
            entry.typeTree->~TypeTree();
            FreeMemory(entry.typeTree, kMemTypeTree);
        }
    }
}

void SerializedFile::Release()
{
    if (m_RefCount.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return;
    this->~SerializedFile();
    FreeMemory(this, kMemSerialization);
}

const ExternalReference& SerializedFile::GetExternal(size_t index) const
{
    return m_ExternalBlocks[index / kExternalsPerBlock][index % kExternalsPerBlock];
}

void SerializedFile::ResizeExternals(size_t count)
{
    while (m_ExternalCount < count)
    {
        const size_t block = m_ExternalCount / kExternalsPerBlock;
        if (block == m_ExternalBlocks.size())
        {
            void* memory = AllocateMemory(sizeof(ExternalReference) * kExternalsPerBlock, alignof(ExternalReference),
                m_Label, kAllocateOptionNone, __FILE__, __LINE__);
            m_ExternalBlocks.push_back(static_cast<ExternalReference*>(memory));
        }
        new (&m_ExternalBlocks[block][m_ExternalCount % kExternalsPerBlock]) ExternalReference();
        ++m_ExternalCount;
    }
}

void SerializedFile::AddExternalReference(const ExternalReference& reference)
{
    ResizeExternals(m_ExternalCount + 1);
    ExternalReference& added = m_ExternalBlocks[(m_ExternalCount - 1) / kExternalsPerBlock]
                                               [(m_ExternalCount - 1) % kExternalsPerBlock];
    added.path = core::string(reference.path.c_str(), reference.path.size(), reference.path.GetMemoryLabel());
    added.type = reference.type;
    added.guid = reference.guid;
}
