#pragma once
// Frame statistics of a device: counters that rendering code increments while statistics are
// collected, the frame and render-thread times, and a screen-memory estimate. Each device keeps a
// current record and a saved copy. The thread that drives the device.
#include <cstdint>

struct GfxDeviceStatCounters
{
    int32_t m_DrawCalls = 0;
    int32_t m_BatchedDrawCalls = 0;
    int32_t m_Batches = 0;
    int32_t m_SetPassCalls = 0;
    int32_t m_ShadowCasters = 0;
    int32_t m_RenderTextureChanges = 0;
    int32_t m_DynamicBatchedDrawCalls = 0;
    int32_t m_StaticBatchedDrawCalls = 0;
    int32_t m_InstancedBatchedDrawCalls = 0;
    int32_t m_InstancedBatches = 0;
    int64_t m_Triangles = 0;
    int64_t m_Vertices = 0;
    int64_t m_BatchedTriangles = 0;
    int64_t m_BatchedVertices = 0;
    /// Nanoseconds the device's incremental dynamic batches took, Begin to End.
    int64_t m_DynamicBatchingTime = 0;
    /// Buffer contents sent to the GPU: uploads and bytes, vertex and index buffers apart.
    int32_t m_VertexBufferUploads = 0;
    int64_t m_VertexBufferUploadBytes = 0;
    int32_t m_IndexBufferUploads = 0;
    int64_t m_IndexBufferUploadBytes = 0;
    /// Nanoseconds spent clearing camera targets.
    int64_t m_ClearTime = 0;
};

class GfxDeviceStats
{
public:
    GfxDeviceStats();
    virtual ~GfxDeviceStats() {}

    /// Stores width and height and each bytes-per-pixel value that is not negative, then
    /// recomputes the screen bytes from all of them.
    virtual void SetScreenParams(int32_t width, int32_t height, int32_t colorBytesPerPixel, int32_t depthBytesPerPixel,
        int32_t extraBytesPerPixel);

    /// Clears the counters and the totals.
    void ResetFrame();
    /// Starts timing the frame.
    void BeginFrameStats();
    /// Stops timing and adds the time since the start to the frame time.
    void EndFrameStats();
    /// Takes `seconds` off the frame time: time the recording thread spent blocked, not working.
    void SubtractFrameTime(float seconds) { m_FrameTime -= seconds; }
    /// EndFrameStats for the graphics worker: the time goes to the render-thread time.
    void EndRenderThreadStats();
    /// Takes `seconds` off the render-thread time: time the graphics worker spent waiting for commands.
    void SubtractRenderThreadTime(float seconds) { m_RenderThreadTime -= seconds; }
    /// Copies the counters, totals, both times and the pointers from `other`.
    void CopyFrom(const GfxDeviceStats& other);

    GfxDeviceStatCounters& GetCounters() { return m_Counters; }
    const GfxDeviceStatCounters& GetCounters() const { return m_Counters; }
    float GetFrameTime() const { return m_FrameTime; }
    float GetRenderThreadTime() const { return m_RenderThreadTime; }
    bool IsTiming() const { return m_Timing; }
    int32_t GetScreenWidth() const { return m_ScreenWidth; }
    int32_t GetScreenHeight() const { return m_ScreenHeight; }
    int64_t GetScreenBytes() const { return m_ScreenBytes; }

    /// Bytes of the render textures that hold surfaces on this device now: added by a successful
    /// creation, taken away when the surfaces are destroyed. Not a frame figure: ResetFrame and
    /// CopyFrom (the saved statistics) leave it alone.
    uint64_t renderTextureBytes = 0;

private:
    GfxDeviceStatCounters m_Counters;
    int64_t m_UsedTextureMemory = 0;
    int64_t m_UsedBufferMemory = 0;
    int64_t m_UsedRenderTextureMemory = 0;
    const void* m_Pointers[8] = {};
    double m_StartTime = 0.0;
    float m_FrameTime = 0.0f;
    float m_RenderThreadTime = 0.0f;
    bool m_Timing = false;
    int32_t m_ScreenWidth = 64;
    int32_t m_ScreenHeight = 64;
    int32_t m_ColorBytesPerPixel = 4;
    int32_t m_DepthBytesPerPixel = 4;
    int32_t m_ExtraBytesPerPixel = 4;
    int64_t m_ScreenBytes = 0xC000;
};
