/*
 * Checks that a clip's stored counts agree with the data behind them, so that sampling does not
 * read past its streamed or dense arrays. FindClipCurveFault walks the streamed frames in order,
 * then compares the dense counts, and stops at the first fault. ValidateClipCurves turns that
 * fault into a logged error and a false result.
 */
#include "Runtime/Animation/Blobs/Clip.h"

#include <cmath>
#include <cstring>

#include "Runtime/Core/Logging/LogEntry.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Memory/Text/FormatString.h"

const char* FindClipCurveFault(const Clip& clip)
{
    const StreamedClip& streamed = clip.m_StreamedClip;
    const uint32_t* words = streamed.data.data();
    const uint64_t wordCount = streamed.data.size();
    if (wordCount > UINT32_MAX / 4)
        return "the stream is longer than its positions can name";
    bool closed = false;
    for (uint64_t word = 0; word < wordCount;)
    {
        if (closed)
            return "a frame follows the closing frame";
        if (word + 2 > wordCount)
            return "a frame's header passes the end of the stream";
        const int32_t keyCount = static_cast<int32_t>(words[word + 1]);
        // A frame takes 2 header words and 5 per key, so 3 keys at word 0 end at word 17. The sum
        // is made in 64 bits so that a huge count cannot wrap, and a negative count is refused
        // just below.
        const uint64_t end = word + 2 + uint64_t(keyCount < 0 ? 0 : keyCount) * 5;
        if (keyCount < 0 || end > wordCount)
            return "a frame's key count passes the end of the stream";
        float time;
        std::memcpy(&time, &words[word], sizeof(time));
        // The closing frame at +infinity is the only one without keys; no time passes it.
        closed = std::isinf(time) && time > 0.0f;
        if (keyCount == 0 && !closed)
            return "a frame other than the closing one holds no keys";
        for (uint64_t key = word + 2; key < end; key += 5)
            if (words[key] >= streamed.curveCount)
                return "a key's curve index is not below the streamed curve count";
        word = end;
    }
    // A clip without streamed curves may leave the stream empty.
    if (!closed && (wordCount != 0 || streamed.curveCount != 0))
        return "the stream does not end with a frame at +infinity";
    const DenseClip& dense = clip.m_DenseClip;
    // Must come before the product below, where a negative count would turn into a huge unsigned
    // one.
    if (dense.m_FrameCount < 0)
        return "the dense frame count is negative";
    if (dense.m_CurveCount != 0 && dense.m_FrameCount < 1)
        return "dense curves have no frames";
    // Spare samples are accepted: 30 frames of 4 curves need at least 120.
    if (uint64_t(dense.m_FrameCount) * dense.m_CurveCount > dense.m_SampleArray.size())
        return "the dense samples are fewer than frames x curves";
    return nullptr;
}

bool ValidateClipCurves(const Clip& clip, const char* name)
{
    const char* fault = FindClipCurveFault(clip);
    if (fault == nullptr)
        return true;
    const core::string message = FormatString("Animation clip '%s' has invalid curve data: %s", name, fault);
    ReportLogEntry(message.c_str(), 0, "", 0, kLogModeError, 0);
    return false;
}
