#pragma once
// Writes a run of consecutive render nodes into a queue's node array. A store to a line that is
// not in the cache first reads the line from memory; when the node array is larger than the
// last-level cache, its lines have left the cache again before the render loops read them, so
// that read is all a node's write buys. Above that size the writer builds each node in a small
// block of its own and moves whole blocks to the array with streaming stores, which write lines
// without reading them; below it, nodes are built in place, where the render loops find them in
// the cache. One writer per job, used on the job's thread only.
#include <cstddef>
#include <cstdint>

#include "Runtime/GfxDevice/RenderNodes/RenderNode.h"

/// Whether runs of nodes go to a node array of `nodeCount` nodes through the staging block.
bool ShouldStreamRenderNodes(uint64_t nodeCount);
/// The node array size in bytes from which nodes are streamed; 0 restores the default, the
/// last-level cache's size. Main thread, while no queue is being built.
void SetRenderNodeStreamingThreshold(uint64_t bytes);

class RenderNodeStreamWriter
{
public:
    /// Nodes staged before they are moved to the array: a few lines of a node's first and last
    /// line are shared with its neighbours, so only a block's two end lines are written normally.
    static constexpr uint32_t kStagedNodes = 8;

    /// Nodes go to `target` and the slots after it, in the order they are committed.
    RenderNodeStreamWriter(RenderNode* target, bool streamed) : m_Target(target), m_Streamed(streamed) {}
    RenderNodeStreamWriter(const RenderNodeStreamWriter&) = delete;
    RenderNodeStreamWriter& operator=(const RenderNodeStreamWriter&) = delete;
    ~RenderNodeStreamWriter() { Finish(); }

    /// Unconstructed room for the next node, in the staging block or the array; it stays the next
    /// node's room until Commit, so a node given up is simply not committed.
    void* NextSlot()
    {
        return m_Streamed ? static_cast<void*>(m_Staged + size_t(m_StagedCount) * sizeof(RenderNode))
                          : static_cast<void*>(m_Target);
    }
    /// The node in NextSlot is complete and belongs at the next array slot.
    void Commit()
    {
        if (!m_Streamed)
        {
            ++m_Target;
            return;
        }
        if (++m_StagedCount == kStagedNodes)
            MoveStaged();
    }
    /// Moves what is staged to the array and orders its streamed stores before this thread's next
    /// stores, so that whoever waits for the job sees the nodes. Run before the job ends.
    void Finish();

private:
    void MoveStaged();

    RenderNode* m_Target;
    uint32_t m_StagedCount = 0;
    bool m_Streamed;
    alignas(64) unsigned char m_Staged[kStagedNodes * sizeof(RenderNode)];
};
