#pragma once
// Test helper: a TransformHierarchy block made by hand, without Transform objects, so that the
// dispatches can be tested on exactly the shapes and slot numberings a case needs.
//
//     DispatchTestHierarchy tree({-1, 0, 1, 0});           // root, A, A's child, B (chain order)
//     DispatchTestHierarchy shuffled({-1, 0, 0}, {0, 2, 1}); // chain 0 -> 2 -> 1
//     tree.Flag(1, systems);                                // what a change of slot 1 records
#include <cstdint>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "Runtime/Objects/Transform/TransformHierarchy.h"

class DispatchTestHierarchy
{
public:
    /// parents[i] is the chain position of the parent of chain position i (-1 for position 0);
    /// slots[i], when given, is the slot number of chain position i (else i).
    explicit DispatchTestHierarchy(const std::vector<int32_t>& parents, std::vector<int32_t> slots = {})
    {
        const size_t count = parents.size();
        if (slots.empty())
        {
            for (size_t i = 0; i < count; ++i)
                slots.push_back(static_cast<int32_t>(i));
        }
        EXPECT_EQ(0, slots[0]) << "the root lives in slot 0";
        EXPECT_EQ(count, slots.size());
        m_Slots = slots;
        m_ParentIndex.assign(count, -1);
        m_SubtreeSize.assign(count, 1);
        m_NextIndex.assign(count, -1);
        m_PrevIndex.assign(count, -1);
        m_ChangedSystems.assign(count, 0);
        m_InterestedSystems.assign(count, 0);
        m_HierarchyInterest.assign(count, 0);
        for (size_t i = 0; i < count; ++i)
        {
            const int32_t slot = slots[i];
            m_ParentIndex[slot] = parents[i] < 0 ? -1 : slots[parents[i]];
            m_NextIndex[slot] = i + 1 < count ? slots[i + 1] : -1;
            m_PrevIndex[slot] = i > 0 ? slots[i - 1] : -1;
        }
        // Parents come before their children in the chain, so sizes add up from the back.
        for (size_t i = count; i-- > 1;)
            m_SubtreeSize[slots[parents[i]]] += m_SubtreeSize[slots[i]];

        std::memset(&m_Block, 0, sizeof(m_Block));
        m_Block.capacity = static_cast<uint32_t>(count);
        m_Block.freeHead = -1;
        m_Block.dispatchQueueIndex = -1;
        m_Block.parentIndex = m_ParentIndex.data();
        m_Block.subtreeSize = m_SubtreeSize.data();
        m_Block.nextIndex = m_NextIndex.data();
        m_Block.prevIndex = m_PrevIndex.data();
        m_Block.changedSystems = m_ChangedSystems.data();
        m_Block.interestedSystems = m_InterestedSystems.data();
        m_Block.hierarchyInterest = m_HierarchyInterest.data();
    }
    DispatchTestHierarchy(const DispatchTestHierarchy&) = delete;
    DispatchTestHierarchy& operator=(const DispatchTestHierarchy&) = delete;

    TransformHierarchy* Get() { return &m_Block; }
    /// Slot number of chain position i.
    int32_t Slot(size_t chainPosition) const { return m_Slots[chainPosition]; }
    int32_t Count() const { return static_cast<int32_t>(m_Slots.size()); }

    /// Records a change of `systems` over the slot's subtree as the block code does: only the
    /// interested systems' bits, in the slots and in the union.
    void Flag(int32_t slot, uint64_t systems)
    {
        int32_t next = slot;
        for (int32_t i = 0; i < m_SubtreeSize[slot]; ++i, next = m_NextIndex[next])
        {
            const uint64_t bits = systems & m_InterestedSystems[next];
            m_ChangedSystems[next] |= bits;
            m_Block.changedSystemsUnion |= bits;
        }
    }
    /// Every slot watched by `systems`.
    void WatchAll(uint64_t systems)
    {
        for (uint64_t& interested : m_InterestedSystems)
            interested |= systems;
    }

private:
    TransformHierarchy m_Block;
    std::vector<int32_t> m_Slots;
    std::vector<int32_t> m_ParentIndex;
    std::vector<int32_t> m_SubtreeSize;
    std::vector<int32_t> m_NextIndex;
    std::vector<int32_t> m_PrevIndex;
    std::vector<uint64_t> m_ChangedSystems;
    std::vector<uint64_t> m_InterestedSystems;
    std::vector<uint32_t> m_HierarchyInterest;
};

/// A flat tree: a root with count - 1 children.
inline std::vector<int32_t> DispatchTestFlatParents(int32_t count)
{
    std::vector<int32_t> parents(static_cast<size_t>(count), 0);
    parents[0] = -1;
    return parents;
}
