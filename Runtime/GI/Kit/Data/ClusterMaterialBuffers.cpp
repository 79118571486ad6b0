#include "Runtime/GI/Kit/Data/ClusterMaterialBuffers.h"

#include <cstring>
#include <new>

#include "Runtime/GI/Kit/Data/ClusterAlbedoWorkspaceMaterialData.h"
#include "Runtime/GI/Kit/Data/InputWorkspace.h"

namespace Enlighten
{
namespace
{
// The colours start on a 16-byte boundary after the record.
constexpr uint64_t kColourBufferHeaderBytes = 16;
static_assert(sizeof(ClusterColourBuffer) <= kColourBufferHeaderBytes, "the record fits before the colours");

uint64_t ColourBufferSize(uint32_t clusters)
{
    return kColourBufferHeaderBytes + uint64_t(clusters) * 4 * sizeof(float);
}

template <class Buffer>
Buffer* LayOutColourBuffer(uint32_t clusters, void* memory)
{
    if (memory == nullptr)
        return nullptr;
    std::memset(memory, 0, size_t(ColourBufferSize(clusters)));
    Buffer* buffer = new (memory) Buffer();
    buffer->m_ClusterCount = clusters;
    buffer->m_Colours = reinterpret_cast<float(*)[4]>(static_cast<uint8_t*>(memory) + kColourBufferHeaderBytes);
    return buffer;
}
} // namespace

uint64_t CalcAlbedoBufferSize(const InputWorkspace* workspace)
{
    return workspace != nullptr ? ColourBufferSize(workspace->m_ClusterCount) : 0;
}

uint64_t CalcEmissiveBufferSize(const InputWorkspace* workspace)
{
    return CalcAlbedoBufferSize(workspace);
}

uint64_t CalcDynamicMaterialWorkspaceSize(const ClusterAlbedoWorkspaceMaterialData* materialData)
{
    return materialData != nullptr ? ColourBufferSize(materialData->m_ClusterCount) : 0;
}

AlbedoBuffer* CreateAlbedoBuffer(const InputWorkspace* workspace, void* memory)
{
    return workspace != nullptr ? LayOutColourBuffer<AlbedoBuffer>(workspace->m_ClusterCount, memory) : nullptr;
}

EmissiveBuffer* CreateEmissiveBuffer(const InputWorkspace* workspace, void* memory)
{
    return workspace != nullptr ? LayOutColourBuffer<EmissiveBuffer>(workspace->m_ClusterCount, memory) : nullptr;
}

DynamicMaterialWorkspace* CreateDynamicMaterialWorkspace(const ClusterAlbedoWorkspaceMaterialData* materialData, void* memory)
{
    return materialData != nullptr ? LayOutColourBuffer<DynamicMaterialWorkspace>(materialData->m_ClusterCount, memory)
                                   : nullptr;
}
} // namespace Enlighten
