/*
 * Logs the cloth calls by name and keeps a byte copy of the skinned vertices from each handoff, so
 * a test can check both the order of the calls and the data after the source buffer has changed.
 * World bounds are reported only once the test has set them.
 */
#pragma once
// A stand-in cloth module for skinned-renderer tests: records the preparation calls and copies the
// skinned vertices handed to each cloth; answers the world bounds the test sets. Publishes itself
// while it lives. Main thread.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Core/Services/ModuleInterfaceBases.h"
#include "Runtime/Core/Services/ModuleInterfaces.h"

class Object;

class RecordingSkinClothModule final : public ClothModuleInterface
{
public:
    // One SetSkinnedVertices call. The n-th handoff belongs to the n-th "vertices" entry in the
    // call log.
    struct Handoff
    {
        Object* cloth = nullptr;
        // Stays empty when the vertex pointer is null or the stride or count is not positive.
        std::vector<uint8_t> vertices;
        int32_t normalOffset = -1;   // byte offset of the normals inside a vertex; -1 when null
        int32_t tangentOffset = -1;  // same for the tangents
        int32_t stride = 0;
        int32_t vertexCount = 0;
        bool setUp = false;
    };

    RecordingSkinClothModule() { SetClothModuleInterface(this); }
    ~RecordingSkinClothModule() override { SetClothModuleInterface(nullptr); }
    RecordingSkinClothModule(const RecordingSkinClothModule&) = delete;
    RecordingSkinClothModule& operator=(const RecordingSkinClothModule&) = delete;

    bool IsModulePresent() const override { return true; }

    /// The calls in order, as "begin", "end", "vertices", "complete".
    const std::vector<std::string>& GetCalls() const { return m_Calls; }
    const std::vector<Handoff>& GetHandoffs() const { return m_Handoffs; }
    void SetWorldBounds(const float centerExtent[6])
    {
        // The size is taken from the member array, six floats. The parameter is really a pointer,
        // so its own sizeof would give the pointer's size.
        std::memcpy(m_Bounds, centerExtent, sizeof(m_Bounds));
        m_HasBounds = true;
    }

    void BeginSkinPreparation(Object& cloth, Object& renderer) override
    {
        (void)cloth;
        (void)renderer;
        m_Calls.push_back("begin");
    }
    void EndSkinPreparation(Object& cloth) override
    {
        (void)cloth;
        m_Calls.push_back("end");
    }
    void SetSkinnedVertices(Object& cloth, const void* vertices, const void* normals, const void* tangents,
        int32_t stride, int32_t vertexCount, bool setUp) override
    {
        m_Calls.push_back("vertices");
        Handoff handoff;
        handoff.cloth = &cloth;
        handoff.stride = stride;
        handoff.vertexCount = vertexCount;
        handoff.setUp = setUp;
        const uint8_t* base = static_cast<const uint8_t*>(vertices);
        // Copies whole vertices, including the bytes between channels: stride 40 with 3 vertices
        // gives 120 bytes.
        if (base != nullptr && stride > 0 && vertexCount > 0)
            handoff.vertices.assign(base, base + static_cast<size_t>(stride) * static_cast<size_t>(vertexCount));
        // The offset is a pointer difference, so the normals must lie in the same buffer as the
        // vertices. A pointer 12 bytes past the first vertex gives 12.
        if (normals != nullptr)
            handoff.normalOffset = static_cast<int32_t>(static_cast<const uint8_t*>(normals) - base);
        if (tangents != nullptr)
            handoff.tangentOffset = static_cast<int32_t>(static_cast<const uint8_t*>(tangents) - base);
        m_Handoffs.push_back(std::move(handoff));
    }
    void CompletePendingResults(Object& cloth) override
    {
        (void)cloth;
        m_Calls.push_back("complete");
    }
    bool GetWorldBounds(Object& cloth, float outCenterExtent[6]) override
    {
        (void)cloth;
        // Without bounds from the test the output is left untouched, so the caller must check the
        // result before reading it.
        if (!m_HasBounds)
            return false;
        std::memcpy(outCenterExtent, m_Bounds, sizeof(m_Bounds));
        return true;
    }

private:
    std::vector<std::string> m_Calls;
    std::vector<Handoff> m_Handoffs;
    float m_Bounds[6] = {};
    bool m_HasBounds = false;
};
