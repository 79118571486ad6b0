/*
 * Computes node images recursively and keeps each by node UID, so a node shared by several others
 * is worked out once. Bytes() asks Image() for a node, Image() runs Compute() on a miss, and
 * Compute() calls Image() for each link before it fills any pixel. Values stay in double precision
 * until Bytes() rounds them to eight bits. The links must form no cycle, or the recursion would
 * not end.
 */
#pragma once
// The tests' own evaluation of a package graph, in double precision, written from the kit's
// README.md and sharing no code with the kit's engine: what an output's RGBA8 level 0 must hold.
#include <cmath>
#include <cstdint>
#include <map>
#include <vector>

#include "Runtime/Procedural/Kit/KitGraph.h"

namespace kittest
{
// Holds the graph by reference, so the graph must outlive this object. It must also stay unchanged
// once an image has been computed, since cached images are not refreshed.
class ReferenceEvaluation
{
public:
    ReferenceEvaluation(const KitGraph& graph, uint32_t width, uint32_t height, uint32_t seed, int normalFormat = 0)
        : m_Graph(graph), m_W(width), m_H(height), m_Seed(seed), m_NormalFormat(normalFormat)
    {
    }

    /// RGBA8 bytes of a node's image, each channel taken from `sources` (identity by default).
    std::vector<uint8_t> Bytes(uint32_t nodeUid, const int sources[4] = nullptr)
    {
        const std::vector<double>& image = Image(nodeUid);
        std::vector<uint8_t> bytes(size_t(m_W) * m_H * 4);
        for (size_t t = 0; t < size_t(m_W) * m_H; ++t)
            for (int c = 0; c < 4; ++c)
            {
                // `sources` maps each output channel to the image channel it reads, so {2, 1, 0,
                // 3} swaps red and blue.
                const double v = Clamp(image[t * 4 + (sources != nullptr ? sources[c] : c)]);
                // Rounds to the nearest byte with halves going up: 0.5 gives 127.5, which becomes
                // 128. The clamp before it keeps the result within 0 to 255.
                bytes[t * 4 + c] = uint8_t(std::floor(v * 255.0 + 0.5));
            }
        return bytes;
    }

    // A UID that no node has yields an image of zeros, which is cached like any other. The
    // returned reference stays valid as more images are added, because std::map does not move its
    // elements; Compute() relies on this.
    const std::vector<double>& Image(uint32_t uid)
    {
        auto found = m_Images.find(uid);
        if (found != m_Images.end())
            return found->second;
        const KitNode* node = nullptr;
        for (const KitNode& candidate : m_Graph.nodes)
            if (candidate.uid == uid)
                node = &candidate;
        std::vector<double> image(size_t(m_W) * m_H * 4, 0.0);
        if (node != nullptr)
            Compute(*node, image);
        return m_Images.emplace(uid, std::move(image)).first->second;
    }

    // Relies on unsigned arithmetic wrapping at 32 bits. The noise takes its lattice values
    // straight from the result, so a changed constant or shift changes the whole pattern. Hash(0,
    // 0, 0) is 0.
    static uint32_t Hash(uint32_t i, uint32_t j, uint32_t s)
    {
        uint32_t h = (i * 0x8da6b343u) ^ (j * 0xd8163841u) ^ (s * 0xcb1ab31fu);
        h ^= h >> 16;
        h *= 0x7feb352du;
        h ^= h >> 15;
        h *= 0x846ca68bu;
        h ^= h >> 16;
        return h;
    }

private:
    // NaN fails the first comparison and becomes 0.
    static double Clamp(double v) { return v > 0.0 ? (v < 1.0 ? v : 1.0) : 0.0; }

    // A bound parameter takes the chosen component of the input's default value, converted by the
    // input's type. One with UID 0, or whose input is not in the graph, keeps its own value.
    double Parameter(const KitNode& node, int p) const
    {
        const KitParameter& parameter = node.parameters[p];
        if (parameter.inputUid == 0)
            return parameter.value;
        for (const KitInput& input : m_Graph.inputs)
            if (input.uid == parameter.inputUid)
                return IsKitIntegerType(input.type) ? double(input.defaultValue.i[parameter.component])
                                                    : double(input.defaultValue.f[parameter.component]);
        return parameter.value;
    }

    // Sums octaves of smoothed lattice noise and divides by the total weight, so three octaves at
    // persistence 0.5 are divided by 1.75. With no octaves the weight is 0 and the result is 0.
    // `cells` must be at least 1, as it is used as a modulus.
    double Noise(double u, double v, int cells, int octaves, double persistence) const
    {
        double sum = 0.0, weights = 0.0, amplitude = 1.0;
        for (int o = 0; o < octaves; ++o)
        {
            // The cell count doubles with each octave. Lattice indices wrap at this count so that
            // the pattern tiles: with 4 cells, x = 3.5 lies between columns 3 and 0.
            const long long c = (long long)cells << o;
            const double x = u * double(c), y = v * double(c);
            const double fx = std::floor(x), fy = std::floor(y);
            const uint32_t i0 = uint32_t((long long)fx % c), j0 = uint32_t((long long)fy % c);
            const uint32_t i1 = uint32_t((i0 + 1) % c), j1 = uint32_t((j0 + 1) % c);
            const double tx = x - fx, ty = y - fy;
            // Smooths the blend so that its slope is 0 at lattice points; 0.25 becomes 0.15625.
            const double sx = tx * tx * (3.0 - 2.0 * tx), sy = ty * ty * (3.0 - 2.0 * ty);
            const uint32_t s = m_Seed + uint32_t(o);
            // Dividing by the largest 32-bit value maps the hash onto 0 to 1 with both ends
            // included.
            const double a = Hash(i0, j0, s) / 4294967295.0, b = Hash(i1, j0, s) / 4294967295.0;
            const double cc = Hash(i0, j1, s) / 4294967295.0, d = Hash(i1, j1, s) / 4294967295.0;
            const double top = a + (b - a) * sx, bottom = cc + (d - cc) * sx;
            sum += amplitude * (top + (bottom - top) * sy);
            weights += amplitude;
            amplitude *= persistence;
        }
        return weights > 0.0 ? Clamp(sum / weights) : 0.0;
    }

    void Compute(const KitNode& node, std::vector<double>& out)
    {
        double p[kKitMaxParameters] = {};
        for (int i = 0; i < node.parameterCount; ++i)
            p[i] = Parameter(node, i);
        std::vector<const std::vector<double>*> in;
        // All inputs are resolved before the pixel loop. The stored pointers survive later
        // insertions into m_Images.
        for (int l = 0; l < node.linkCount; ++l)
            in.push_back(&Image(node.links[l]));
        for (uint32_t y = 0; y < m_H; ++y)
            for (uint32_t x = 0; x < m_W; ++x)
            {
                // Samples at pixel centres: in an image 4 wide, x = 0 gives u = 0.125.
                const double u = (x + 0.5) / m_W, v = (y + 0.5) / m_H;
                const size_t t = (size_t(y) * m_W + x) * 4;
                double* o = &out[t];
                switch (node.kind)
                {
                    case kKitNodeConstant:
                        for (int c = 0; c < 4; ++c)
                            o[c] = Clamp(p[c]);
                        break;
                    case kKitNodeLinearGradient:
                        o[0] = o[1] = o[2] = Clamp(u * p[0] + v * p[1]);
                        o[3] = 1.0;
                        break;
                    case kKitNodeRadialGradient:
                        // Falls from 1 at the centre to 0 at the radius. A radius of 0 or less
                        // gives black without dividing by it.
                        o[0] = o[1] = o[2] = p[2] > 0.0 ? Clamp(1.0 - std::hypot(u - p[0], v - p[1]) / p[2]) : 0.0;
                        o[3] = 1.0;
                        break;
                    case kKitNodeValueNoise:
                        o[0] = o[1] = o[2] = Noise(u, v, int(p[0]), int(p[1]), p[2]);
                        o[3] = 1.0;
                        break;
                    case kKitNodeBlend:
                    {
                        // The optional third link is a mask, of which only the red channel counts;
                        // without it the opacity alone is the weight.
                        const double m = (in.size() > 2 ? (*in[2])[t] : 1.0) * Clamp(p[1]);
                        const int mode = int(std::floor(p[0] + 0.5));
                        for (int c = 0; c < 4; ++c)
                        {
                            const double a = (*in[0])[t + c], b = (*in[1])[t + c];
                            // Mode 0 mixes, 1 multiplies and any other adds. With a, b and m all
                            // 0.5 these give 0.5, 0.375 and 0.75. Alpha is blended the same way.
                            o[c] = Clamp(mode == 0 ? a + (b - a) * m : mode == 1 ? a + (a * b - a) * m : a + b * m);
                        }
                        break;
                    }
                    case kKitNodeLevels:
                        for (int c = 0; c < 3; ++c)
                        {
                            // With equal input bounds the division gives an infinity or NaN, and
                            // the clamp turns this into a step: 1 above the bound, 0 at or below
                            // it.
                            const double s = Clamp(((*in[0])[t + c] - p[0]) / (p[1] - p[0]));
                            o[c] = Clamp(p[2] + (p[3] - p[2]) * s);
                        }
                        o[3] = (*in[0])[t + 3];
                        break;
                    case kKitNodeNormalFromHeight:
                    {
                        const std::vector<double>& hgt = *in[0];
                        // Reads the height from the red channel and wraps at the edges. Callers
                        // add m_W - 1 instead of subtracting 1, because 0 - 1 would wrap as
                        // unsigned and, for a width such as 3, land on the wrong column.
                        auto at = [&](uint32_t xx, uint32_t yy) { return hgt[(size_t(yy % m_H) * m_W + xx % m_W) * 4]; };
                        const double dx = (at(x + 1, y) - at(x + m_W - 1, y)) * p[0];
                        const double dy = (at(x, y + 1) - at(x, y + m_H - 1)) * p[0];
                        // Format 1 flips the green channel.
                        const double g = m_NormalFormat == 1 ? -1.0 : 1.0;
                        const double length = std::sqrt(dx * dx + dy * dy + 1.0);
                        // Maps each component from -1..1 to 0..1, so flat ground gives 0.5, 0.5,
                        // 1.
                        o[0] = -dx / length * 0.5 + 0.5;
                        o[1] = -dy * g / length * 0.5 + 0.5;
                        o[2] = 1.0 / length * 0.5 + 0.5;
                        o[3] = 1.0;
                        break;
                    }
                    // Kinds without a case, kKitNodeImage among them, keep the zeros from Image().
                    default: break;
                }
            }
    }

    const KitGraph& m_Graph;
    uint32_t m_W, m_H, m_Seed;
    int m_NormalFormat;
    std::map<uint32_t, std::vector<double>> m_Images;
};
}
