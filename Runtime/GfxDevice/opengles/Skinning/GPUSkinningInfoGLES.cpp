/*
 * Turns each update's matrices into packed rows inside a bone storage that is created on demand
 * and owned by the record.
 */
#include "Runtime/GfxDevice/opengles/Skinning/GPUSkinningInfoGLES.h"

#include <algorithm>

#include "Runtime/GfxDevice/opengles/Skinning/BoneStorageGLES.h"
#include "Runtime/Math/Matrix4x4.h"

GPUSkinningInfoGLES::~GPUSkinningInfoGLES()
{
    delete m_Storage;
}

void GPUSkinningInfoGLES::Update(const Matrix4x4f* matrices, int32_t boneCount)
{
    const uint32_t count = boneCount > 0 ? uint32_t(boneCount) : 0;
    const uint32_t capacity = RoundBoneCapacity(count);
    // A storage that can still hold the new capacity is kept, even if a fresh choice would pick
    // another kind.
    if (capacity != m_BoneCapacity && m_Storage != nullptr && !m_Storage->CanHold(capacity))
    {
        delete m_Storage;
        m_Storage = nullptr;
    }
    m_BoneCapacity = capacity;
    if (m_Storage == nullptr)
        m_Storage = CreateBoneStorageGLES(m_GL, capacity);
    if (capacity == 0)
        return;

    float* bones = m_Storage->BeginWrite(12 * capacity, 3 * capacity);
    if (bones == nullptr)
        return;
    // Slots past the bone count stay unwritten: 10 bones give capacity 16, and slots 10 to 15 get
    // no matrix.
    const uint32_t written = matrices != nullptr ? std::min(capacity, count) : 0;
    for (uint32_t i = 0; i < written; ++i)
    {
        const float* m = matrices[i].m_Data;
        float* rows = bones + 12 * i;
        for (int r = 0; r < 3; ++r)
        {
            // The source is column by column, so row r is elements r, 4 + r, 8 + r and 12 + r, the
            // last being the translation.
            rows[4 * r + 0] = m[r];
            rows[4 * r + 1] = m[4 + r];
            rows[4 * r + 2] = m[8 + r];
            rows[4 * r + 3] = m[12 + r];
        }
    }
    m_Storage->EndWrite();
}
