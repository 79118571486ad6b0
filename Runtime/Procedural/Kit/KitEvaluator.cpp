/*
 * Computes node images on demand, four floats per texel, and keeps each one until the evaluator is
 * destroyed. Evaluate finds a node by uid, obtains memory and lets Compute fill it; Compute first
 * evaluates the linked nodes, so work runs depth first and links must not form a cycle. A constant
 * node stores one texel, which readers repeat through the stride of 0 from Stride. Full-size
 * images are borrowed from the pool, if there is one, and returned by the destructor, so image
 * pointers must not outlive the evaluator.
 */
#include "Runtime/Procedural/Kit/KitEvaluator.h"

#include <cmath>
#include <cstring>

namespace
{
float ClampUnit(float value)
{
    // NaN goes to 0 so every later conversion to bytes is defined.
    if (!(value > 0.0f))
        return 0.0f;
    return value < 1.0f ? value : 1.0f;
}

// Counts read from float parameters: NaN and anything out of range stop at the bounds.
int32_t ClampCount(float value, int32_t lowest, int32_t highest)
{
    // The bounds are tested before the cast because converting NaN or a huge float to int32_t is
    // undefined. In-range values are truncated, so 2.9 gives 2.
    if (!(value >= float(lowest)))
        return lowest;
    if (value >= float(highest))
        return highest;
    return int32_t(value);
}

// The remainder takes the sign of the dividend: -1 % 8 is -1, which becomes 7. The period must be
// positive.
int32_t WrapIndex(int32_t index, int32_t period)
{
    const int32_t wrapped = index % period;
    return wrapped < 0 ? wrapped + period : wrapped;
}

// Hashes the four lattice corners around the point and blends them. Corner indices wrap at cells,
// so the pattern tiles: with 4 cells and u = 0.9, x is 3.6 and lies between corner 3 and corner 0.
float NoiseOctave(float u, float v, int32_t cells, uint32_t seed)
{
    const float x = u * float(cells);
    const float y = v * float(cells);
    const float fx0 = std::floor(x);
    const float fy0 = std::floor(y);
    const int32_t x0 = WrapIndex(int32_t(fx0), cells);
    const int32_t y0 = WrapIndex(int32_t(fy0), cells);
    const int32_t x1 = WrapIndex(x0 + 1, cells);
    const int32_t y1 = WrapIndex(y0 + 1, cells);
    const float tx = x - fx0;
    const float ty = y - fy0;
    // The smoothed weight has zero slope at both corners, which hides creases at cell borders. A
    // fraction of 0.25 becomes 0.0625 * 2.5 = 0.15625.
    const float sx = tx * tx * (3.0f - 2.0f * tx);
    const float sy = ty * ty * (3.0f - 2.0f * ty);
    constexpr float kScale = 1.0f / 4294967295.0f;
    const float a = float(KitNoiseHash(x0, y0, seed)) * kScale;
    const float b = float(KitNoiseHash(x1, y0, seed)) * kScale;
    const float c = float(KitNoiseHash(x0, y1, seed)) * kScale;
    const float d = float(KitNoiseHash(x1, y1, seed)) * kScale;
    const float top = a + (b - a) * sx;
    const float bottom = c + (d - c) * sx;
    return top + (bottom - top) * sy;
}
}

void KitImagePool::SetFunctions(KitMallocFunction allocate, KitFreeFunction release)
{
    // Kept blocks must go back to the function that pairs with their allocator, so they are
    // trimmed before the pointers are replaced.
    if (allocate != m_Allocate || release != m_Release)
        Trim();
    m_Allocate = allocate;
    m_Release = release;
}

// Reuses a kept block only when the size matches exactly; otherwise it allocates. A reused block
// still holds old texels, so the caller must write all of it. The result is null when allocation
// fails.
void* KitImagePool::Take(size_t bytes)
{
    if (bytes == m_BlockBytes && !m_Blocks.empty())
    {
        void* block = m_Blocks.back();
        m_Blocks.pop_back();
        return block;
    }
    return m_Allocate(bytes, 16);
}

void KitImagePool::Give(void* block, size_t bytes)
{
    // The pool holds blocks of a single size. When the output size changes, the first block
    // returned in the new size evicts all the old ones.
    if (bytes != m_BlockBytes)
    {
        Trim();
        m_BlockBytes = bytes;
    }
    // If the list cannot grow, the block is released instead of being lost.
    if (!m_Blocks.push_back(block))
        m_Release(block);
}

void KitImagePool::Trim()
{
    for (void* block : m_Blocks)
        m_Release(block);
    m_Blocks.clear();
    m_Blocks.shrink_to_fit();
}

// Depends on its arguments alone, so equal seeds repeat the same noise. The arithmetic is
// unsigned, where overflow wraps by definition. When all three arguments are 0 the result is 0,
// because no step changes a zero.
uint32_t KitNoiseHash(int32_t x, int32_t y, uint32_t seed)
{
    uint32_t h = uint32_t(x) * 0x8da6b343u ^ uint32_t(y) * 0xd8163841u ^ seed * 0xcb1ab31fu;
    h ^= h >> 16;
    h *= 0x7feb352du;
    h ^= h >> 15;
    h *= 0x846ca68bu;
    h ^= h >> 16;
    return h;
}

KitEvaluator::KitEvaluator(const KitGraph& graph, const KitValue* values, const KitEvaluationSettings& settings,
    KitMallocFunction allocate, KitFreeFunction release, KitImagePool* pool)
    : m_Graph(graph), m_Values(values), m_Settings(settings), m_Allocate(allocate), m_Release(release), m_Pool(pool)
{
    // Both arrays are indexed by node position. A null image means not computed yet, and a uniform
    // flag of 1 marks a constant node, whose image is a single texel.
    m_Images.resize_initialized(graph.nodes.size(), nullptr);
    m_Uniform.resize_initialized(graph.nodes.size(), 0);
    for (size_t n = 0; n < graph.nodes.size(); ++n)
        m_Uniform[n] = graph.nodes[n].kind == kKitNodeConstant ? 1 : 0;
}

// Used as image[t * stride + c]: 0 stays on the single texel of a constant, and 4 steps through a
// full image. An unknown uid gives 4.
size_t KitEvaluator::Stride(uint32_t nodeUid) const
{
    for (size_t n = 0; n < m_Graph.nodes.size(); ++n)
        if (m_Graph.nodes[n].uid == nodeUid)
            return m_Uniform[n] != 0 ? 0 : 4;
    return 4;
}

KitEvaluator::~KitEvaluator()
{
    for (size_t n = 0; n < m_Images.size(); ++n)
    {
        if (m_Images[n] == nullptr)
            continue;
        // Only full-size images may enter the pool. A constant's 16-byte block would otherwise be
        // handed out later as a whole image.
        if (m_Pool != nullptr && m_Uniform[n] == 0)
            m_Pool->Give(m_Images[n], ImageBytes());
        else
            m_Release(m_Images[n]);
    }
}

float KitEvaluator::Parameter(const KitNode& node, int index) const
{
    const KitParameter& parameter = node.parameters[index];
    // An inputUid of 0 means the parameter is a literal. Otherwise the current input value is
    // used, and the literal serves again if no input has that uid.
    if (parameter.inputUid == 0)
        return parameter.value;
    for (size_t i = 0; i < m_Graph.inputs.size(); ++i)
    {
        const KitInput& input = m_Graph.inputs[i];
        if (input.uid != parameter.inputUid)
            continue;
        // Integer inputs are read through the integer member and then converted; reading their
        // bits as a float would give a different number.
        if (IsKitIntegerType(input.type))
            return float(m_Values[i].i[parameter.component]);
        return m_Values[i].f[parameter.component];
    }
    return parameter.value;
}

const float* KitEvaluator::Evaluate(uint32_t nodeUid)
{
    size_t index = 0;
    while (index < m_Graph.nodes.size() && m_Graph.nodes[index].uid != nodeUid)
        ++index;
    if (index == m_Graph.nodes.size())
        return nullptr;
    if (m_Images[index] != nullptr)
        return m_Images[index];
    const bool pooled = m_Pool != nullptr && m_Uniform[index] == 0;
    float* image = static_cast<float*>(pooled ? m_Pool->Take(ImageBytes())
                                              : m_Allocate(m_Uniform[index] != 0 ? 4 * sizeof(float) : ImageBytes(), 16));
    if (image == nullptr)
        return nullptr;
    // On failure the block goes back the way it came and m_Images stays null, so the destructor
    // does not release it again.
    if (!Compute(m_Graph.nodes[index], image))
    {
        if (pooled)
            m_Pool->Give(image, ImageBytes());
        else
            m_Release(image);
        return nullptr;
    }
    m_Images[index] = image;
    return image;
}

bool KitEvaluator::Compute(const KitNode& node, float* image)
{
    const uint32_t w = m_Settings.width;
    const uint32_t h = m_Settings.height;
    const float* linked[kKitMaxLinks] = {};
    size_t stride[kKitMaxLinks] = {4, 4, 4};
    // Links are evaluated before this node writes anything, so a failed link makes the node fail
    // too. The cases below use fixed link and parameter positions, so a node must carry as many as
    // its kind reads.
    for (uint8_t l = 0; l < node.linkCount; ++l)
    {
        linked[l] = Evaluate(node.links[l]);
        if (linked[l] == nullptr)
            return false;
        stride[l] = Stride(node.links[l]);
    }
    float p[kKitMaxParameters];
    for (uint8_t i = 0; i < node.parameterCount; ++i)
        p[i] = Parameter(node, i);

    switch (node.kind)
    {
        case kKitNodeConstant:
            // One texel stands for the whole image (Stride 0).
            for (int c = 0; c < 4; ++c)
                image[c] = ClampUnit(p[c]);
            return true;
        case kKitNodeLinearGradient:
        case kKitNodeRadialGradient:
            for (uint32_t y = 0; y < h; ++y)
                for (uint32_t x = 0; x < w; ++x)
                {
                    // Sampled at texel centers: with a width of 4, u runs 0.125, 0.375, 0.625,
                    // 0.875.
                    const float u = (float(x) + 0.5f) / float(w);
                    const float v = (float(y) + 0.5f) / float(h);
                    float value;
                    if (node.kind == kKitNodeLinearGradient)
                        value = ClampUnit(u * p[0] + v * p[1]);
                    else
                    {
                        const float dx = u - p[0];
                        const float dy = v - p[1];
                        // 1 at the center, falling to 0 at the radius: radius 0.5 and distance
                        // 0.25 give 0.5. A zero, negative or NaN radius gives 0 and avoids the
                        // division.
                        value = p[2] > 0.0f ? ClampUnit(1.0f - std::sqrt(dx * dx + dy * dy) / p[2]) : 0.0f;
                    }
                    float* texel = image + (size_t(y) * w + x) * 4;
                    texel[0] = texel[1] = texel[2] = value;
                    texel[3] = 1.0f;
                }
            return true;
        case kKitNodeValueNoise:
        {
            const int32_t cells = ClampCount(p[0], 1, 65536);
            const int32_t octaves = ClampCount(p[1], 1, 16);
            const float persistence = std::isfinite(p[2]) ? p[2] : 0.0f;
            for (uint32_t y = 0; y < h; ++y)
                for (uint32_t x = 0; x < w; ++x)
                {
                    const float u = (float(x) + 0.5f) / float(w);
                    const float v = (float(y) + 0.5f) / float(h);
                    float sum = 0.0f, weights = 0.0f, amplitude = 1.0f;
                    int32_t octaveCells = cells;
                    for (int32_t o = 0; o < octaves; ++o)
                    {
                        // Each octave shifts the seed, so the layers do not repeat one lattice.
                        // Dividing by the summed weights below brings the result back to 0..1:
                        // three octaves with persistence 0.5 weigh 1.75.
                        sum += amplitude * NoiseOctave(u, v, octaveCells, m_Settings.randomSeed + uint32_t(o));
                        weights += amplitude;
                        amplitude *= persistence;
                        // Doubling stops at 2^30. Starting from 65536, fifteen doublings would
                        // reach 2^31 and overflow int32_t.
                        if (octaveCells <= (1 << 29))
                            octaveCells *= 2;
                    }
                    const float value = weights > 0.0f ? ClampUnit(sum / weights) : 0.0f;
                    float* texel = image + (size_t(y) * w + x) * 4;
                    texel[0] = texel[1] = texel[2] = value;
                    texel[3] = 1.0f;
                }
            return true;
        }
        case kKitNodeBlend:
        {
            // Adding 0.5 rounds to the nearest mode, so 0.6 selects 1. Values outside 0..2 stop at
            // the ends.
            const int32_t mode = ClampCount(p[0] + 0.5f, 0, 2);
            const float opacity = ClampUnit(p[1]);
            const float* a = linked[0];
            const float* b = linked[1];
            const float* mask = node.linkCount > 2 ? linked[2] : nullptr;
            for (size_t t = 0; t < size_t(w) * h; ++t)
            {
                // The mask is read from its first channel only; without a mask, opacity alone sets
                // the strength.
                const float m = (mask != nullptr ? mask[t * stride[2]] : 1.0f) * opacity;
                for (int c = 0; c < 4; ++c)
                {
                    const float av = a[t * stride[0] + c];
                    const float bv = b[t * stride[1] + c];
                    float value;
                    // Mode 0 mixes towards b, 1 multiplies and 2 adds. With a and b both 0.5 and m
                    // at 1 the results are 0.5, 0.25 and 1.0. Alpha is treated like the colors.
                    if (mode == 0)
                        value = av + (bv - av) * m;
                    else if (mode == 1)
                        value = av + (av * bv - av) * m;
                    else
                        value = av + bv * m;
                    image[t * 4 + c] = ClampUnit(value);
                }
            }
            return true;
        }
        case kKitNodeLevels:
        {
            const float* in = linked[0];
            const float range = p[1] - p[0];
            for (size_t t = 0; t < size_t(w) * h; ++t)
            {
                for (int c = 0; c < 3; ++c)
                {
                    const float x = in[t * stride[0] + c];
                    // A zero range would divide by zero, so it acts as a threshold at p[0]. A
                    // reversed range inverts: from 1 to 0, an input of 0.25 gives -0.75 / -1 =
                    // 0.75.
                    const float s = range != 0.0f ? ClampUnit((x - p[0]) / range) : (x >= p[0] ? 1.0f : 0.0f);
                    image[t * 4 + c] = ClampUnit(p[2] + (p[3] - p[2]) * s);
                }
                image[t * 4 + 3] = in[t * stride[0] + 3];
            }
            return true;
        }
        case kKitNodeNormalFromHeight:
        {
            const float* height = linked[0];
            // A constant height has stride 0, so all differences are 0 and the result is the flat
            // normal (0.5, 0.5, 1).
            const size_t hs = stride[0];
            const float scale = std::isfinite(p[0]) ? p[0] : 0.0f;
            const float green = m_Settings.normalFormat == 1 ? -1.0f : 1.0f;
            for (uint32_t y = 0; y < h; ++y)
                for (uint32_t x = 0; x < w; ++x)
                {
                    // Central differences that wrap, so a tiling height gives a tiling normal.
                    const uint32_t left = (x + w - 1) % w, right = (x + 1) % w;
                    const uint32_t up = (y + h - 1) % h, down = (y + 1) % h;
                    const float dx = (height[(size_t(y) * w + right) * hs] - height[(size_t(y) * w + left) * hs]) * scale;
                    const float dy = (height[(size_t(down) * w + x) * hs] - height[(size_t(up) * w + x) * hs]) * scale;
                    // The added 1 keeps the length at 1 or more, so the divisions are defined.
                    // With dx = 1 and dy = 0 the length is 1.414, giving red 0.146 and blue 0.854.
                    const float length = std::sqrt(dx * dx + dy * dy + 1.0f);
                    float* texel = image + (size_t(y) * w + x) * 4;
                    texel[0] = -dx / length * 0.5f + 0.5f;
                    texel[1] = -dy / length * green * 0.5f + 0.5f;
                    texel[2] = 1.0f / length * 0.5f + 0.5f;
                    texel[3] = 1.0f;
                }
            return true;
        }
        case kKitNodeImage:
            // A picture that is absent or does not match is no failure: ReadImage fills the texels
            // and the graph goes on.
            ReadImage(node, uint8_t(p[1]), image);
            return true;
        default:
            return false;
    }
}

void KitEvaluator::ReadImage(const KitNode& node, uint8_t format, float* image) const
{
    const uint32_t w = m_Settings.width;
    const uint32_t h = m_Settings.height;
    const size_t texels = size_t(w) * h;
    const SubstanceTexture* texture = nullptr;
    // The index passed on is the position in graph.inputs, which is what the fetch function
    // expects. Without a fetch function the loop does not run and the image is filled with zeros.
    for (size_t i = 0; i < m_Graph.inputs.size() && m_Settings.fetchImage != nullptr; ++i)
        if (m_Graph.inputs[i].uid == node.parameters[0].inputUid)
            texture = m_Settings.fetchImage(m_Settings.fetchUser, uint32_t(i), format, w, h);
    // The caller's buffer is read only when it describes exactly what was asked for; anything
    // else reads as black with alpha 0 rather than past its end.
    if (texture == nullptr || texture->buffer == nullptr || texture->width != w || texture->height != h
        || texture->pixelFormat != format)
    {
        std::memset(image, 0, texels * 4 * sizeof(float));
        return;
    }
    // Bit 16 of the format selects two bytes per channel, so an 8-byte texel has four channels,
    // scaled by 65535 instead of 255.
    const bool wide = (format & 16) != 0;
    const uint32_t channels = GetKitImageFormatBytes(format) / (wide ? 2 : 1);
    const float scale = wide ? 1.0f / 65535.0f : 1.0f / 255.0f;
    const uint8_t* bytes = static_cast<const uint8_t*>(texture->buffer);
    const uint16_t* words = static_cast<const uint16_t*>(texture->buffer);
    for (size_t t = 0; t < texels; ++t)
    {
        // Channels the format lacks keep these values, so alpha is opaque when it is absent. A
        // single channel is copied to all three colors below, giving gray.
        float c[4] = {0.0f, 0.0f, 0.0f, 1.0f};
        for (uint32_t k = 0; k < channels; ++k)
            c[k] = float(wide ? words[t * channels + k] : bytes[t * channels + k]) * scale;
        if (channels == 1)
            c[1] = c[2] = c[0];
        float* texel = image + t * 4;
        for (int k = 0; k < 4; ++k)
            texel[k] = c[k];
    }
}
