/*
 * Renders a noise module's settings as a grey picture. The picture is cut into bands of twelve
 * rows, each drawn by one job into a shared pixel buffer, and the scheduling call waits for all of
 * them before returning. The noise dimension is a template argument of the job function, chosen
 * once from the module's quality. GeneratePreviewTexture wraps this with a temporary buffer and
 * uploads the result to a texture.
 */
#include "Runtime/Particles/Modules/Noise/NoisePreview.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "Runtime/Core/Jobs/JobScheduling.h"
#include "Runtime/Core/Logging/LogEntry.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Particles/Modules/Noise/NoiseField.h"
#include "Runtime/Particles/Modules/NoiseModule.h"
#include "Runtime/Rendering/Textures/TexelAccess.h"
#include "Runtime/Rendering/Textures/Texture2D.h"

namespace
{
constexpr int32_t kPreviewBandRows = 12;
// Jobs write whole groups of columns and whole bands of rows, so a size that is not a multiple of
// both would run past a row's end or leave rows undrawn. IsNoisePreviewSizeValid guards this.
constexpr int32_t kPreviewGroupColumns = 4;
// Scratch below this size lives on the stack.
constexpr size_t kPreviewStackBytes = 2000;

// The module and the pixels are borrowed; they outlive the job because ScheduleNoisePreview waits
// for it.
struct NoisePreviewJob
{
    const NoiseModule* module = nullptr;
    int32_t firstRow = 0;
    int32_t width = 0;
    int32_t height = 0;
    FloatColorRGBA* pixels = nullptr;
};

template<int Dimensions>
void NoisePreviewJobMember(void* data)
{
    const NoisePreviewJob& job = *static_cast<const NoisePreviewJob*>(data);
    const NoiseModule& m = *job.module;
    // The lower bound keeps the division below finite for a frequency of zero or less.
    const float f = m.frequency > 0.000001f ? m.frequency : 0.000001f;
    const float inverse = 1.0f / f;
    // The noise slopes come back multiplied by the frequency, and "inverse" takes that out again.
    // Damping divides once more: at frequency 2 the strength is scaled by 0.5 without damping and
    // by 0.25 with it.
    const float damp = m.damping ? inverse : 1.0f;
    const float scroll = m.runningValue;
    // As in the update: octaves past the loaded range of 4 would only cost.
    const int32_t octaves = m.octaves > 4 ? 4 : m.octaves;
    const MinMaxCurve* strengths[3] = {&m.strength, &m.strengthY, &m.strengthZ};
    const MinMaxCurve* remaps[3] = {&m.remapX, &m.remapY, &m.remapZ};
    const int32_t third = job.width / 3;
    const float width = float(job.width);
    const float height = float(job.height);
    for (int32_t row = job.firstRow; row < job.firstRow + kPreviewBandRows; ++row)
    {
        FloatColorRGBA* line = job.pixels + size_t(row) * size_t(job.width);
        const float w = float(row) / height;
        for (int32_t x = 0; x < job.width; x += kPreviewGroupColumns)
        {
            // The whole group takes its first column's band; a width of 4 has a third of 1 and
            // one group, so the band never passes z.
            const int32_t band = m.separateAxes && third > 0 ? std::min(x / third, 2) : 0;
            // With separate axes the picture shows x, y and z side by side. At width 16 a third is
            // 5, so the groups at 0 and 4 show x, the one at 8 shows y and the one at 12 shows z.
            // Just the curve's scalar is read, since a still picture has no particle age.
            const float k = strengths[band]->GetScalar() * inverse * damp;
            for (int32_t lane = 0; lane < kPreviewGroupColumns; ++lane)
            {
                const float u = float(x + lane) / width;
                // The scroll moves the last coordinate in use: sideways in 1D, along the rows in
                // 2D, through the depth in 3D. In 1D the row plays no part, so all rows look
                // alike.
                float c[3];
                if constexpr (Dimensions == 1)
                    c[0] = 5.0f * (u + scroll), c[1] = 0.0f, c[2] = 0.0f;
                else if constexpr (Dimensions == 2)
                    c[0] = 5.0f * u, c[1] = 5.0f * (w + scroll), c[2] = 0.0f;
                else
                    c[0] = 5.0f * u, c[1] = 5.0f * w, c[2] = 5.0f * scroll;
                // octaveScale is the frequency multiplier and octaveMultiplier the amplitude
                // multiplier; both are floats, so swapping them would still compile.
                float v = FractalNoiseDerivatives(Dimensions, c, f, octaves, m.octaveScale, m.octaveMultiplier).d0 * k;
                // The remap curve is read over 0..1, so -1..1 is squeezed into it first: a value
                // of 0.5 looks up 0.75.
                if (m.remapEnabled)
                    v = remaps[band]->Evaluate(std::clamp(v * 0.5f + 0.5f, 0.0f, 1.0f), 1.0f);
                // Zero noise is mid grey, -1 and below black, 1 and above white.
                const float grey = std::clamp(0.5f * v + 0.5f, 0.0f, 1.0f);
                line[x + lane] = FloatColorRGBA{grey, grey, grey, 1.0f};
            }
        }
    }
}

// Stack scratch for small pictures and job lists, temporary memory for larger ones.
class PreviewScratch
{
public:
    explicit PreviewScratch(size_t bytes)
    {
        if (bytes > sizeof(m_Stack))
            m_Heap = AllocateMemory(bytes, 16, kMemTempAlloc);
    }
    ~PreviewScratch()
    {
        if (m_Heap != nullptr)
            FreeMemory(m_Heap, kMemTempAlloc);
    }
    // A copy would free the same heap block twice.
    PreviewScratch(const PreviewScratch&) = delete;
    PreviewScratch& operator=(const PreviewScratch&) = delete;
    void* Get() { return m_Heap != nullptr ? m_Heap : static_cast<void*>(m_Stack); }

private:
    alignas(16) unsigned char m_Stack[kPreviewStackBytes];
    void* m_Heap = nullptr;
};

void ScheduleNoisePreview(JobFunction member, const NoiseModule& module, int32_t width, int32_t height, FloatColorRGBA* pixels)
{
    const size_t bands = size_t(height / kPreviewBandRows);
    // One block holds the job records followed by their descriptions. The records' size is rounded
    // up to a multiple of 16, 40 to 48 for instance, so that the descriptions start aligned.
    const size_t recordBytes = (bands * sizeof(NoisePreviewJob) + 15) / 16 * 16;
    PreviewScratch scratch(recordBytes + bands * sizeof(JobDescription));
    auto* jobs = static_cast<NoisePreviewJob*>(scratch.Get());
    auto* descriptions = reinterpret_cast<JobDescription*>(static_cast<unsigned char*>(scratch.Get()) + recordBytes);
    for (size_t k = 0; k < bands; ++k)
    {
        // A height of 36 gives three jobs, starting at rows 0, 12 and 24. Their rows do not
        // overlap, so they share the pixel buffer without a lock.
        NoisePreviewJob* job = new (&jobs[k]) NoisePreviewJob{&module, int32_t(k) * kPreviewBandRows, width, height, pixels};
        new (&descriptions[k]) JobDescription{member, job};
    }
    JobFence fence;
    ScheduleMultipleJobs(fence, descriptions, uint32_t(bands));
    // The wait has to stay inside this function: the jobs read records that live in "scratch",
    // which is gone on return.
    SyncFence(fence);
}
} // namespace

bool IsNoisePreviewSizeValid(int32_t width, int32_t height)
{
    // The positive tests are needed as well, since 0 is a multiple of both 4 and 12.
    return width > 0 && height > 0 && width % kPreviewGroupColumns == 0 && height % kPreviewBandRows == 0;
}

// On false one error has been logged and the pixels are untouched; on true every pixel has been
// written.
bool DrawNoisePreview(const NoiseModule& module, int32_t width, int32_t height, FloatColorRGBA* pixels)
{
    if (!IsNoisePreviewSizeValid(width, height))
    {
        ReportLogEntry("Noise preview texture width must be a multiple of 4 and height a multiple of 12", 0, "", 0,
            kLogModeError, 0);
        return false;
    }
    JobFunction member = nullptr;
    switch (module.quality)
    {
    case 0: member = &NoisePreviewJobMember<1>; break;
    case 1: member = &NoisePreviewJobMember<2>; break;
    case 2: member = &NoisePreviewJobMember<3>; break;
    default:
        ReportLogEntry("Unexpected number of dimensions passed to particle noise", 0, "", 0, kLogModeError, 0);
        return false;
    }
    ScheduleNoisePreview(member, module, width, height, pixels);
    return true;
}

void NoiseModule::GeneratePreviewTexture(Texture2D& texture) const
{
    const int32_t width = texture.GetWidth();
    const int32_t height = texture.GetHeight();
    if (!IsNoisePreviewSizeValid(width, height))
    {
        // Called just for its error message: it fails on the size before it would use the null
        // pixels.
        DrawNoisePreview(*this, width, height, nullptr);
        return;
    }
    // Widened before multiplying, so a large texture does not overflow 32 bits.
    const size_t count = size_t(width) * size_t(height);
    PreviewScratch buffer(count * sizeof(FloatColorRGBA));
    auto* pixels = static_cast<FloatColorRGBA*>(buffer.Get());
    if (pixels == nullptr)
        return;
    // Every texel is drawn for a size the bands cover; zeroed all the same, so nothing uploaded is
    // memory of someone else's.
    std::memset(pixels, 0, count * sizeof(FloatColorRGBA));
    if (!DrawNoisePreview(*this, width, height, pixels))
        return;
    // Apply follows just when the texture took the pixels.
    if (texture.SetPixels(0, 0, width, height, int64_t(count), pixels, 0, 0))
        texture.Apply(false, false);
}
