#pragma once
// A build allocator for tests: serves the voxel steps' blocks under "AI" like the engine's hooks,
// counts them, and refuses the Nth one, so that a test can fail every allocation of a step in
// turn and see the step's message and no leak. Install one at a time, while no build record of
// another allocator is alive; the destructor puts the engine's hooks back.
#include <cstdint>

namespace NavBuildTests
{
class FailingBuildAllocator
{
public:
    /// Refuses the block with this index (0 = the first asked for); -1 refuses none.
    explicit FailingBuildAllocator(int32_t refuseIndex = -1);
    ~FailingBuildAllocator();
    FailingBuildAllocator(const FailingBuildAllocator&) = delete;
    FailingBuildAllocator& operator=(const FailingBuildAllocator&) = delete;

    /// Refuses the block `skip` places after the next one asked for instead (a test that builds
    /// its input first).
    void RefuseNext(int32_t skip = 0);
    /// Blocks asked for so far, the refused one included.
    int32_t Requests() const;
    /// Blocks handed out and not yet freed.
    int32_t LiveBlocks() const;
    /// Whether the block to refuse was asked for.
    bool Refused() const;
};
} // namespace NavBuildTests
