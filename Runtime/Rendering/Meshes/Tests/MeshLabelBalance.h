#pragma once
// The live bytes of the labels the meshes allocate under, taken before a test and compared after:
// a leak, or a block freed under another label than it was made with, leaves one of them changed.
// "Geometry" also holds the layout cache, which only grows; it is compared when the test made no
// layout and no declaration.
#include <gtest/gtest.h>

#include <cstdint>

#include "Runtime/Memory/Allocation.h"
#include "Runtime/Rendering/Meshes/VertexLayout.h"

class MeshLabelBalance
{
public:
    void Take()
    {
        m_VertexData = GetMemoryLabelLiveBytes(kMemVertexData);
        m_TempJobAlloc = GetMemoryLabelLiveBytes(kMemTempJobAlloc);
        m_TempAlloc = GetMemoryLabelLiveBytes(kMemTempAlloc);
        m_Geometry = GetMemoryLabelLiveBytes(kMemGeometry);
        m_Layouts = GetVertexLayoutCache().GetLayoutCount();
        m_Declarations = GetVertexLayoutCache().GetDeclarationCount();
    }

    void ExpectBalanced(const char* when) const
    {
        EXPECT_EQ(GetMemoryLabelLiveBytes(kMemVertexData), m_VertexData) << "\"VertexData\" live bytes " << when;
        EXPECT_EQ(GetMemoryLabelLiveBytes(kMemTempJobAlloc), m_TempJobAlloc) << "\"TempJobAlloc\" live bytes " << when;
        EXPECT_EQ(GetMemoryLabelLiveBytes(kMemTempAlloc), m_TempAlloc) << "\"TempAlloc\" live bytes " << when;
        if (GetVertexLayoutCache().GetLayoutCount() == m_Layouts &&
            GetVertexLayoutCache().GetDeclarationCount() == m_Declarations)
        {
            EXPECT_EQ(GetMemoryLabelLiveBytes(kMemGeometry), m_Geometry) << "\"Geometry\" live bytes " << when;
        }
    }

private:
    int64_t m_VertexData = 0;
    int64_t m_TempJobAlloc = 0;
    int64_t m_TempAlloc = 0;
    int64_t m_Geometry = 0;
    size_t m_Layouts = 0;
    size_t m_Declarations = 0;
};
