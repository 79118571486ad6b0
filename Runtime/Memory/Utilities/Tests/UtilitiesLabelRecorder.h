#pragma once
// A custom allocator registered under its own label for the length of a test: it serves blocks
// from the C library and records each request, so a test can see the size, alignment and label
// of what a type allocates and that it gives every block back.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "Runtime/Memory/BaseAllocator.h"
#include "Runtime/Memory/MemoryManager.h"

class UtilitiesLabelRecorder : public BaseAllocator
{
public:
    static constexpr int kMaxBlocks = 64;

    UtilitiesLabelRecorder() : BaseAllocator("UTILITIES RECORDER") {}

    void* Allocate(size_t size, size_t alignment) override
    {
        void* block = nullptr;
        if (m_LiveBlocks == kMaxBlocks || posix_memalign(&block, alignment < sizeof(void*) ? sizeof(void*) : alignment,
                size == 0 ? 1 : size) != 0)
            return nullptr;
        m_Sizes[m_LiveBlocks] = size;
        m_Blocks[m_LiveBlocks++] = block;
        ++m_Allocations;
        m_LastSize = size;
        m_LastAlignment = alignment;
        return block;
    }
    void* Reallocate(void* pointer, size_t size, size_t alignment) override
    {
        const int index = Find(pointer);
        const size_t oldSize = index >= 0 ? m_Sizes[index] : 0;
        void* block = Allocate(size, alignment);
        if (block == nullptr)
            return nullptr;
        if (index >= 0)
        {
            memcpy(block, pointer, oldSize < size ? oldSize : size);
            Deallocate(pointer);
        }
        return block;
    }
    void Deallocate(void* pointer) override
    {
        const int index = Find(pointer);
        if (index < 0)
            return;
        --m_LiveBlocks;
        m_Blocks[index] = m_Blocks[m_LiveBlocks];
        m_Sizes[index] = m_Sizes[m_LiveBlocks];
        ++m_Frees;
        free(pointer);
    }
    bool Contains(const void* pointer) const override { return Find(pointer) >= 0; }
    size_t GetPtrSize(const void* pointer) const override { return 0; }

    int m_LiveBlocks = 0;
    int m_Allocations = 0;
    int m_Frees = 0;
    size_t m_LastSize = 0;
    size_t m_LastAlignment = 0;

private:
    int Find(const void* pointer) const
    {
        for (int i = 0; i < m_LiveBlocks; ++i)
        {
            if (m_Blocks[i] == pointer)
                return i;
        }
        return -1;
    }

    void* m_Blocks[kMaxBlocks] = {};
    size_t m_Sizes[kMaxBlocks] = {};
};

// Registers a UtilitiesLabelRecorder for the test and unregisters it afterwards. Skips the test when
// the manager does not route labels to their allocators (pass-through or debug-allocator runs).
class UtilitiesLabelTest : public testing::Test
{
protected:
    void SetUp() override
    {
        if (kMemoryPassThrough || GetMemoryManager().IsDebugAllocatorMode())
            GTEST_SKIP() << "the manager does not route labels to their allocators in this build";
        m_Label = GetMemoryManager().AddCustomAllocator(&m_Recorder);
        ASSERT_GE(m_Label, 0);
    }
    void TearDown() override
    {
        if (m_Label >= 0)
            GetMemoryManager().RemoveCustomAllocator(m_Label);
    }

    UtilitiesLabelRecorder m_Recorder;
    int32_t m_Label = -1;
};
