/*
 * Builds the quads of lens flares, four vertices per element, from geometry jobs. A job finds its
 * draw record through a table of offsets stored with the job array and passes it to
 * WriteFlareVertices. That moves the light into view space, works out direction, fog and
 * brightness once for the record, then places, sizes and colours each element along the line
 * through the screen centre. Ordinary quads come out in view space, stereo quads in world space.
 * FreeFlareJobData releases the block the jobs read.
 */
#include "Runtime/Rendering/Lighting/FlareGeometry.h"

#include <cmath>
#include <cstring>

#include "Runtime/GfxDevice/Geometry/GeometryJobs.h"
#include "Runtime/GfxDevice/Caps/GraphicsCaps.h"
#include "Runtime/Math/ColorUtilities.h"
#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Math/RotationMatrix.h"
#include "Runtime/Memory/Allocation.h"

namespace
{
// Nearer to the view axis than this, the flare line has no usable direction and (1, 0) is taken.
constexpr float kFlareAxisEpsilon = 0.00001f;
constexpr float kFlareSizeScale = 0.01f;
// Close to the square root of 2, so the corners of a turned image lie about as far from its centre
// as those of an unturned one.
constexpr float kFlareDiagonal = 1.4f;

uint8_t FlareColorByte(float value)
{
    // Stored colours are any floats: one that is not a number has no byte, and draws as 0.
    value = !(value > 0.0f) ? 0.0f : (value > 1.0f ? 1.0f : value);
    // Rounds to the nearest byte: 0.5 gives floor(128.0), which is 128.
    return uint8_t(std::floor(255.0f * value + 0.5f));
}

uint8_t FlareLinearByte(uint8_t encoded)
{
    const float x = float(encoded) / 255.0f;
    // Full intensity is returned as it is, without a trip through pow.
    if (encoded == 255)
        return 255;
    // The sRGB decoding curve: byte 128 is about 0.502, which becomes 0.216 and so byte 55.
    const float linear = x <= 0.04045f ? x / 12.92f : std::pow((x + 0.055f) / 1.055f, 2.4f);
    return FlareColorByte(linear);
}

/// The element's colour bytes in R, G, B, A order.
void FlareElementColor(const FlareDrawRecord& record, const FlareElement& element, float encoded, bool linear,
    uint8_t out[4])
{
    ColorRGBAf color = element.m_Color;
    if (element.m_UseLightColor)
    {
        color = ColorRGBAf(color.r * record.color.r, color.g * record.color.g, color.b * record.color.b,
            color.a * record.color.a);
        // m_Fade counts only here; an element that ignores the light's colour is scaled by the
        // brightness in either case.
        if (element.m_Fade)
            color = ColorRGBAf(color.r * encoded, color.g * encoded, color.b * encoded, color.a * encoded);
    }
    else
    {
        color = ColorRGBAf(color.r * encoded, color.g * encoded, color.b * encoded, color.a * encoded);
    }
    out[0] = FlareColorByte(color.r);
    out[1] = FlareColorByte(color.g);
    out[2] = FlareColorByte(color.b);
    out[3] = FlareColorByte(color.a);
    if (linear)
    {
        // Alpha is left out, as it is not colour-encoded.
        for (int channel = 0; channel < 3; ++channel)
            out[channel] = FlareLinearByte(out[channel]);
    }
}

void SetFlareVertex(FlareVertex& vertex, const Vector3f& position, const uint8_t color[4], bool swapRedBlue, float u,
    float v)
{
    vertex.position[0] = position.x;
    vertex.position[1] = position.y;
    vertex.position[2] = position.z;
    vertex.color[0] = swapRedBlue ? color[2] : color[0];
    vertex.color[1] = color[1];
    vertex.color[2] = swapRedBlue ? color[0] : color[2];
    vertex.color[3] = color[3];
    vertex.uv[0] = u;
    vertex.uv[1] = v;
}

/// The stereo basis of one element: R0 across, R1 up, as the look rotation towards the camera makes them.
void FlareStereoBasis(const Vector3f& toCamera, const Vector3f& cameraUp, bool rotate, Vector3f& r0, Vector3f& r1)
{
    Matrix3x3f basis = Matrix3x3f::identity;
    const Vector3f up = rotate ? Vector3f(0.0f, 1.0f, 0.0f) : cameraUp;
    // When the first up vector gives no rotation, a turned element tries again with the x axis as
    // up.
    if (!LookRotationToMatrix(toCamera, up, basis))
        LookRotationToMatrix(toCamera, rotate ? Vector3f(1.0f, 0.0f, 0.0f) : cameraUp, basis);
    // The basis vectors are the columns of the matrix.
    r0 = Vector3f(basis.Get(0, 0), basis.Get(1, 0), basis.Get(2, 0));
    r1 = Vector3f(basis.Get(0, 1), basis.Get(1, 1), basis.Get(2, 1));
}
} // namespace

FlareImageCell GetFlareImageCell(int32_t layout, int32_t index, float hx, float hy)
{
    // Stored indices and layouts are any 32-bit values: the arithmetic runs in 64 bits so that
    // none of them overflows (the results equal the 32-bit ones wherever those are defined).
    const int64_t i = index;
    // Image 0 fills the upper half; later ones are cells of 0.5 x 0.25 in two columns below. Index
    // 4 gives k = 3, column 1, row 1: u from 0.5 to 1 and t from 0.75 to 1, before the hx and hy
    // insets.
    if (layout == 0)
    {
        if (i == 0)
            return {hx, 1.0f - hx, hy, 0.5f - hy};
        const int64_t k = i - 1;
        const int64_t c = k & 1;
        const int64_t r = k >> 1;
        return {0.5f * float(c) + hx, 0.5f * float(c + 1) - hx, 0.5f + 0.25f * float(r) + hy,
            0.5f + 0.25f * float(r + 1) - hy};
    }
    // Image 0 is the upper half, images 1 and 2 are stacked in the lower left, and the rest are
    // 0.25 x 0.125 cells in the lower right. Index 6 lands at u 0.75 to 1, t 0.625 to 0.75.
    if (layout == 1)
    {
        if (i == 0)
            return {0.0f, 1.0f - hx, 0.0f, 0.5f - hy};
        if (i == 1)
            return {0.0f, 0.5f - hx, 0.5f, 0.75f - hy};
        if (i == 2)
            return {0.0f, 0.5f - hx, 0.75f, 1.0f - hy};
        const int64_t k = i - 3;
        const int64_t c = k & 1;
        const int64_t r = k >> 1;
        return {0.5f + 0.25f * float(c) + hx, 0.5f + 0.25f * float(c + 1) - hx, 0.5f + 0.125f * float(r) + hy,
            0.5f + 0.125f * float(r + 1) - hy};
    }
    // A grid of m x m images, row by row from the top left (m is never 0: layout 1 is above).
    const int64_t m = int64_t(layout) - 1;
    // Layout 4 is a 3 x 3 grid, where index 5 is column 2 of row 1.
    const int64_t c = i % m;
    const int64_t r = i / m;
    const float fm = float(m);
    return {float(c) / fm + hx, float(c + 1) / fm - hx, float(r) / fm + hy, float(r + 1) / fm - hy};
}

float EncodeFlareBrightness(float brightness)
{
    // Written as a negated test so that a NaN ends up as 0 as well.
    if (!(brightness > 0.0f))
        return 0.0f;
    if (brightness <= 0.0031308f)
        return 12.92f * brightness;
    if (brightness < 1.0f)
        return 1.055f * std::pow(brightness, 0.41666669f) - 0.055f;
    if (brightness == 1.0f)
        return 1.0f;
    // Brightness above 1 is not capped here: 4 gives about 1.88. The limit comes when the colour
    // is turned into bytes.
    return std::pow(brightness, 1.0f / 2.2f);
}

void WriteFlareVertices(const FlareDrawRecord& record, FlareVertex* out)
{
    const int32_t elementCount = record.elementCount;
    if (out == nullptr || elementCount <= 0)
        return;
    Vector3f p;
    // A directional light's position is used as a direction: it is negated, scaled and transformed
    // without translation, so moving the camera does not shift the flare.
    if (record.directional)
        p = record.worldToCamera.MultiplyVector3(-record.position * record.directionalDistance);
    else
        p = record.worldToCamera.MultiplyPoint3(record.position);
    // A point at or behind the camera's plane (view space looks down -Z) would project mirrored
    // through the screen centre; its quads are written empty so that nothing of it shows.
    if (!(p.z < 0.0f))
    {
        // The whole range is written, as each element owns four vertices whether it shows or not.
        // A NaN depth also ends here.
        std::memset(out, 0, sizeof(FlareVertex) * size_t(elementCount) * 4);
        return;
    }
    // The unit direction from the screen centre to the light: (3, 4) has length 5 and gives (0.6,
    // 0.8).
    const float length = std::sqrt(p.x * p.x + p.y * p.y);
    const float dx = length > kFlareAxisEpsilon ? p.x / length : 1.0f;
    const float dy = length > kFlareAxisEpsilon ? p.y / length : 0.0f;
    float brightness = record.brightness;
    if (record.useFog)
    {
        // Squaring removes the sign of the negative view depth: density 0.1 at depth -10 leaves
        // exp(-1), about 0.37.
        const float fog = record.fogDensity * p.z;
        brightness *= std::exp(-(fog * fog));
    }
    const float encoded = EncodeFlareBrightness(brightness);
    const bool linear = GetActiveColorSpace() == 1;
    const bool swapRedBlue = GetGpuCapabilities().swapRedBlueInColors;
    const Vector3f cameraPosition = record.cameraToWorld.GetPosition();
    const Vector3f cameraUp = record.cameraToWorld.GetAxis(1);
    const FlareElement* elements = record.GetElements();
    for (int32_t i = 0; i < elementCount; ++i)
    {
        const FlareElement& element = elements[i];
        const FlareImageCell cell = GetFlareImageCell(record.textureLayout, element.m_ImageIndex, record.halfTexel[0],
            record.halfTexel[1]);
        // Negative, because p.z is: depth -10 and size 0.5 give -0.05. Subtracting it therefore
        // moves a corner right or up, which is why quad[0] takes u1 and t0. Scaling by depth keeps
        // the size on screen independent of distance.
        float h = p.z * element.m_Size * kFlareSizeScale;
        if (element.m_Zoom)
            h *= brightness;
        // For a turned image the offset of quad[2], (b, a), is a multiple of (dx, dy), which lays
        // that diagonal on the flare line.
        const float a = element.m_Rotate ? dy * kFlareDiagonal * h : h;
        const float b = element.m_Rotate ? dx * kFlareDiagonal * h : h;
        uint8_t color[4];
        FlareElementColor(record, element, encoded, linear, color);
        // Position 0 gives 1 (the light), 1 gives 0 (the centre) and 2 gives -1 (the mirror
        // image); the depth stays the same.
        const float along = 1.0f - element.m_Position;
        const Vector3f centre(along * p.x, along * p.y, p.z);
        FlareVertex* quad = out + size_t(i) * 4;
        if (!record.stereo)
        {
            const float x = centre.x;
            const float y = centre.y;
            SetFlareVertex(quad[0], Vector3f(x - b, y - a, p.z), color, swapRedBlue, cell.u1, 1.0f - cell.t0);
            SetFlareVertex(quad[1], Vector3f(x + a, y - b, p.z), color, swapRedBlue, cell.u0, 1.0f - cell.t0);
            SetFlareVertex(quad[2], Vector3f(x + b, y + a, p.z), color, swapRedBlue, cell.u0, 1.0f - cell.t1);
            SetFlareVertex(quad[3], Vector3f(x - a, y + b, p.z), color, swapRedBlue, cell.u1, 1.0f - cell.t1);
            continue;
        }
        // Stereo quads are turned towards the camera position one by one, rather than lying
        // parallel to the view plane.
        const Vector3f world = record.cameraToWorld.MultiplyPoint3(centre);
        Vector3f r0, r1;
        FlareStereoBasis(cameraPosition - world, cameraUp, element.m_Rotate, r0, r1);
        SetFlareVertex(quad[0], world - r0 * b - r1 * a, color, swapRedBlue, cell.u0, 1.0f - cell.t0);
        SetFlareVertex(quad[1], world + r0 * a - r1 * b, color, swapRedBlue, cell.u1, 1.0f - cell.t0);
        SetFlareVertex(quad[2], world + r0 * b + r1 * a, color, swapRedBlue, cell.u1, 1.0f - cell.t1);
        SetFlareVertex(quad[3], world - r0 * a + r1 * b, color, swapRedBlue, cell.u0, 1.0f - cell.t1);
    }
}

void GenerateFlareGeometryJob(void* jobs, uint32_t index)
{
    TransientGeometryJobData* instructions = static_cast<TransientGeometryJobData*>(jobs);
    const TransientGeometryJobData& instruction = instructions[index];
    if (instruction.m_VertexOutput == nullptr)
        return;
    // The root lies directly before the job array in the same block, so it is reached by stepping
    // back from the array's start.
    const FlareGeometryJobRoot* root =
        reinterpret_cast<const FlareGeometryJobRoot*>(static_cast<uint8_t*>(jobs) - sizeof(FlareGeometryJobRoot));
    // An index past the flare count has no entry in the offset table.
    if (int32_t(index) >= root->flareCount)
        return;
    int32_t offset = 0;
    // The data opens with one 32-bit offset per flare, counted from the start of the data.
    std::memcpy(&offset, root->data + sizeof(int32_t) * index, sizeof(offset));
    const FlareDrawRecord& record = *reinterpret_cast<const FlareDrawRecord*>(root->data + offset);
    WriteFlareVertices(record, static_cast<FlareVertex*>(instruction.m_VertexOutput));
}

void FreeFlareJobData(void* jobs)
{
    if (jobs == nullptr)
        return;
    // The job array is not the start of the allocation; the block begins at the root in front of
    // it, and that address has to be freed.
    FreeMemory(static_cast<uint8_t*>(jobs) - sizeof(FlareGeometryJobRoot), kMemTempJobAlloc);
}
