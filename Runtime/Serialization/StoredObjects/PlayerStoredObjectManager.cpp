#include "Runtime/Serialization/StoredObjects/PlayerStoredObjectManager.h"

#include "Runtime/Serialization/SerializedFile/SerializedFile.h"

namespace
{
core::string LowerASCIIPathKey(const core::string& path)
{
    core::string key(path.c_str(), path.size(), kMemManager);
    for (size_t i = 0; i < key.size(); ++i)
    {
        const char c = key[i];
        if (c >= 'A' && c <= 'Z')
            key[i] = char(c - 'A' + 'a');
    }
    return key;
}
} // namespace

PlayerStoredObjectManager::PlayerStoredObjectManager() = default;

PlayerStoredObjectManager::~PlayerStoredObjectManager()
{
    m_Paths.clear();
    m_Paths.shrink_to_fit();
    m_PathToIndex.clear();
}

int32_t PlayerStoredObjectManager::ExternalReferenceToIndex(const ExternalReference& reference, bool create)
{
    return PathToIndex(reference.path, create);
}

int32_t PlayerStoredObjectManager::PathToIndex(const core::string& path, bool create)
{
    core::string key = LowerASCIIPathKey(path);
    const PathToIndexMap::const_iterator found = m_PathToIndex.find(key);
    if (found != m_PathToIndex.end())
        return found->second;
    if (!create)
        return -1;
    const int32_t index = int32_t(m_Paths.size());
    m_PathToIndex.emplace(std::move(key), index);
    m_Paths.push_back(core::string(path.c_str(), path.size(), kMemManager));
    AddFileIndexEntries();
    return index;
}

core::string PlayerStoredObjectManager::IndexToPath(int32_t fileIndex) const
{
    if (fileIndex < 0 || size_t(fileIndex) >= m_Paths.size())
        return core::string(kMemString);
    const core::string& path = m_Paths[fileIndex];
    return core::string(path.c_str(), path.size(), path.GetMemoryLabel());
}

ExternalReference PlayerStoredObjectManager::IndexToExternalReference(int32_t fileIndex) const
{
    ExternalReference reference;
    if (fileIndex >= 0 && size_t(fileIndex) < m_Paths.size())
        reference.path = core::string(m_Paths[fileIndex].c_str(), m_Paths[fileIndex].size(), kMemString);
    return reference;
}
