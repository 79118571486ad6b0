#include "Runtime/Animation/Blobs/Clip.h"

bool IsClipConsistent(const Clip& clip)
{
    const StreamedClip& streamed = clip.m_StreamedClip;
    const uint32_t* words = streamed.data.data();
    const uint64_t wordCount = streamed.data.size();
    for (uint64_t word = 0; word < wordCount;)
    {
        if (word + 2 > wordCount)
            return false;
        const int32_t keyCount = static_cast<int32_t>(words[word + 1]);
        if (keyCount < 1)
            return false;
        const uint64_t end = word + 2 + uint64_t(keyCount) * 5;
        if (end > wordCount)
            return false;
        for (uint64_t key = word + 2; key < end; key += 5)
            if (words[key] >= streamed.curveCount)
                return false;
        word = end;
    }
    const DenseClip& dense = clip.m_DenseClip;
    if (dense.m_FrameCount < 0 || (dense.m_CurveCount != 0 && dense.m_FrameCount < 1))
        return false;
    return uint64_t(dense.m_FrameCount) * dense.m_CurveCount == dense.m_SampleArray.size();
}
