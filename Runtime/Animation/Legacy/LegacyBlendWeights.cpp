#include "Runtime/Animation/Legacy/LegacyBlendWeights.h"

#include <algorithm>
#include <cstring>

#include "Runtime/Animation/Components/AnimationState.h"

// With weight 0.6 on layer 1 and 1.0 on layer 0, the upper group keeps 0.6 and leaves 0.4, so the
// lower state ends at 0.4.
void ComputeLayeredWeights(const LegacyBlendInput* inputs, size_t count, float* weights, int32_t* groups, float* groupSums)
{
    if (count == 0)
        return;
    int32_t group = 0;
    groupSums[0] = 0.0f;
    for (size_t i = 0; i < count; ++i)
    {
        weights[i] = 0.0f;
        groups[i] = 0;
        if (!inputs[i].takesPart)
            continue;
        // The layer change is seen against the state just before, whether that one takes part or not.
        if (i > 0 && inputs[i].layer != inputs[i - 1].layer)
        {
            ++group;
            groupSums[group] = 0.0f;
        }
        groupSums[group] += inputs[i].weight;
        weights[i] = inputs[i].weight;
        groups[i] = group;
    }
    // A group's sums beyond the last group number hold nothing used; the scales reuse the sums.
    float remaining = 1.0f;
    for (int32_t g = 0; g <= group; ++g)
    {
        const float sum = groupSums[g];
        // A group summing to less than 1 keeps its weights as they are; a larger one is scaled
        // down to fit. Two weights of 1 give a scale of 0.5 and leave nothing for lower groups. An
        // unused group 0 has sum 0 and passes everything on.
        groupSums[g] = remaining / std::max(sum, 1.0f);
        remaining = std::max(remaining - sum * remaining, 0.0f);
    }
    float total = 0.0f;
    for (size_t i = 0; i < count; ++i)
    {
        weights[i] *= groupSums[groups[i]];
        total += weights[i];
    }
    // Dividing by a total near zero would blow tiny weights up, so they all become 0 instead.
    if (total > kLegacyBlendMinWeight)
    {
        for (size_t i = 0; i < count; ++i)
            weights[i] /= total;
    }
    else
    {
        for (size_t i = 0; i < count; ++i)
            weights[i] = 0.0f;
    }
}

bool IsLegacyStateBlendedBefore(const AnimationState& a, const AnimationState& b)
{
    if (a.GetLayer() != b.GetLayer())
        return a.GetLayer() > b.GetLayer();
    const core::string& left = a.GetName();
    const core::string& right = b.GetName();
    const size_t common = std::min(left.size(), right.size());
    const int order = std::memcmp(left.c_str(), right.c_str(), common);
    if (order != 0)
        return order > 0;
    // Equal names on one layer give false both ways, as a sort predicate must.
    return left.size() > right.size();
}
