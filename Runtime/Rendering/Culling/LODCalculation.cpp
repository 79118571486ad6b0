// The per-group arithmetic of level-of-detail selection: building a group's thresholds, picking
// its active levels for one relative distance, stepping animated transitions and turning a
// group's mask and fade into one renderer's shader fade. No state: any thread.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>

#include "Runtime/Core/Logging/LogEntry.h"
#include "Runtime/Rendering/Culling/LODGroupManager.h"

namespace
{
// Groups no larger than this get level distances but no fades.
constexpr float kLODManagerTooSmallSize = 1e-6f;
constexpr float kLODManagerMinimumFadeWidth = 1e-5f;

bool IsAnimatedFade(uint32_t parameter)
{
    // lodFade holds either a marker or the bits of a float band width, so markers are compared as
    // integers before anything is read as a float.
    return parameter == kLODFadeAnimatedBits || parameter == kLODFadeAnimatedFromAboveBits;
}

// The first level that fades: in fade mode 2 the levels before it only report their position,
// and a billboard last level is entered by a cross-fade from the level before it.
int32_t FirstFadingLOD(const LODGroupRecordSource& source, int32_t count)
{
    // With four levels in mode 2 the first fading level is 3, or 2 when the last one is a
    // billboard.
    if (source.fadeMode != 2)
        return 0;
    if (source.endsInBillboard)
        return count > 1 ? count - 2 : 0;
    return count - 1;
}
} // namespace

void BuildLODGroupRecord(LODGroupData& record, const LODGroupRecordSource& source, LODGroup* group,
    const Vector3f& worldReferencePoint, float worldSize)
{
    // The source may come from a stored file that was never corrected: the record's arrays hold
    // eight levels, so more are not read.
    const int32_t n = std::clamp(source.lodCount, 0, kMaximumLODLevels);
    record.worldReferencePoint = worldReferencePoint;
    record.worldSize = worldSize;
    record.lodGroup = group;
    record.maxDistance = 0.0f;
    record.lodCount = n;
    if (n == 0)
        return;

    const int32_t first = FirstFadingLOD(source, n);
    const bool tooSmall = std::fabs(worldSize) <= kLODManagerTooSmallSize;
    float farthest = 0.0f;
    for (int32_t i = 0; i < n; ++i)
    {
        const float height = source.screenRelativeHeight[i];
        // A level ends where the group's relative height drops to its threshold: a size of 2 and a
        // height of 0.25 give 8.
        record.lodDistance[i] = worldSize / height;
        record.lodFade[i] = 0;
        farthest = std::max(farthest, record.lodDistance[i]);
        if (tooSmall)
            continue;
        if (i < first)
        {
            if (source.fadeMode == 2)
                record.lodFade[i] = kLODFadePositionBits;
            continue;
        }
        if (source.fadeMode == 0)
            continue;
        // The first fading level has no fading level before it, so only later ones get the
        // from-above marker.
        if (source.animateCrossFading)
            record.lodFade[i] = i > first ? kLODFadeAnimatedFromAboveBits : kLODFadeAnimatedBits;
        // This check follows the animated marker on purpose: the last level keeps it and can still
        // fade in from the level before.
        if (i >= kMaximumLODLevels - 1)
        {
            // An eighth level has no bit above it for the culled state, so it cannot fade out.
            if (source.hasRenderers[i])
            {
                char message[64];
                std::snprintf(message, sizeof(message), "Cross-fading from LOD%d to Culled is disabled.", int(i));
                ReportLogEntry(message, 0, __FILE__, __LINE__, kLogModeWarning, source.instanceID);
            }
            break;
        }
        if (source.animateCrossFading)
            continue;
        const float width = source.fadeTransitionWidth[i];
        if (width > kLODManagerMinimumFadeWidth)
        {
            const float previousHeight = i == 0 ? 1.0f : source.screenRelativeHeight[i - 1];
            const float startHeight = (previousHeight - height) * width + height;
            // The band is measured back from the level's end. With size 1, heights 0.75 and 0.25
            // and a width of 0.5, the fade starts at height 0.5, which is distance 2; the level
            // ends at 4, so the band is 2.
            const float band = record.lodDistance[i] - worldSize / startHeight;
            record.lodFade[i] = std::bit_cast<uint32_t>(band > 0.0f ? band : 0.0f);
        }
    }
    record.maxDistance = farthest;
}

bool AnimateCrossFade(uint32_t fadeParameter, uint8_t bit, uint8_t& mask, float& fade, float fadeStep)
{
    // Without a step there is no animation; the caller then switches straight to the target level.
    if (fadeStep <= 0.0f)
        return false;
    // In a two-bit mask the fade is the share of the lower-numbered level. Coming from that level
    // it starts at 1 and falls to 0; coming back from the higher one it rises from 0 to 1. With a
    // step of 0.25 the first call only sets up the pair and four more finish it.
    if ((fadeParameter & 2u) != 0)
    {
        const uint8_t lower = static_cast<uint8_t>(bit >> 1);
        if (mask == lower)
        {
            mask = static_cast<uint8_t>(bit | lower);
            fade = 1.0f;
            return true;
        }
        if (mask == static_cast<uint8_t>(bit | lower))
        {
            fade -= fadeStep;
            if (fade <= 0.0f)
            {
                mask = bit;
                fade = 0.0f;
            }
            return true;
        }
    }
    // The shifted bit would be cut to 0 in a uint8_t, and an empty mask would then pass for the
    // next level.
    if (bit == 0x80)
        return false;
    const uint8_t upper = static_cast<uint8_t>(bit << 1);
    // For the last level the next bit is the culled bit, so a group that returns from being culled
    // fades in here.
    if (mask == upper)
    {
        mask = static_cast<uint8_t>(bit | upper);
        fade = 0.0f;
        return true;
    }
    if (mask == static_cast<uint8_t>(bit | upper))
    {
        fade += fadeStep;
        if (fade >= 1.0f)
        {
            mask = bit;
            fade = 0.0f;
        }
        return true;
    }
    // The mask is already steady or comes from a level that is not a neighbour, so there is no
    // pair to fade.
    return false;
}

namespace
{
// Past the last level: nothing, or the last level fading out towards the culled bit.
void CalculateCulledLODMask(const LODGroupData& group, uint8_t& mask, float& fade, float fadeStep)
{
    const int32_t n = group.lodCount;
    // The culled state needs the bit above the last level, which an eight-level group does not
    // have. Such groups, and those whose last level is not animated, vanish at once.
    if (n <= 0 || n > kMaximumLODLevels - 1 || !IsAnimatedFade(group.lodFade[n - 1]))
    {
        mask = 0;
        fade = 0.0f;
        return;
    }
    // With three levels, culled is 0x08 and last is 0x04.
    const uint8_t culled = static_cast<uint8_t>(1u << n);
    const uint8_t last = static_cast<uint8_t>(culled >> 1);
    if (fadeStep <= 0.0f)
    {
        mask = culled;
        fade = 0.0f;
    }
    else if (mask == last)
    {
        mask = static_cast<uint8_t>(last | culled);
        fade = 1.0f;
    }
    else if (mask == static_cast<uint8_t>(last | culled))
    {
        fade -= fadeStep;
        if (fade <= 0.0f)
        {
            mask = culled;
            fade = 0.0f;
        }
    }
    else
    {
        mask = culled;
        fade = 0.0f;
    }
}
} // namespace

// For animated levels mask and fade are input as well as output, so the caller must keep them from
// one call to the next. startBit must be the bit of maximumLODLevel, because the two advance
// together.
void CalculateLODMask(const LODGroupData& group, int32_t maximumLODLevel, uint8_t startBit, uint8_t& mask, float& fade,
    float relativeDistance, float fadeStep)
{
    const int32_t n = std::min(group.lodCount, kMaximumLODLevels);
    // Unsigned: a negative maximum level is past every group.
    const bool visible = n > 0 && static_cast<uint32_t>(maximumLODLevel) < static_cast<uint32_t>(n) &&
        relativeDistance < group.maxDistance;
    if (!visible)
    {
        CalculateCulledLODMask(group, mask, fade, fadeStep);
        return;
    }

    int32_t i = maximumLODLevel;
    uint8_t bit = startBit;
    // A distance equal to a level's end belongs to the next level: with ends at 4 and 10, a
    // distance of 4 selects the second.
    while (relativeDistance >= group.lodDistance[i])
    {
        // Reached when the farthest end belongs to a level that maximumLODLevel skipped: the
        // distance is below maxDistance, yet past all remaining levels.
        if (++i >= n)
        {
            mask = 0;
            fade = 0.0f;
            return;
        }
        bit = static_cast<uint8_t>(bit << 1);
    }

    const uint32_t parameter = group.lodFade[i];
    if (parameter == kLODFadePositionBits)
    {
        // The first level starts at worldSize, the distance at which the relative height is 1. For
        // a level from 4 to 10, a distance of 7 gives a position of 0.5.
        const float lower = i == 0 ? group.worldSize : group.lodDistance[i - 1];
        mask = bit;
        fade = (relativeDistance - lower) / (group.lodDistance[i] - lower);
        return;
    }
    if (IsAnimatedFade(parameter))
    {
        if (!AnimateCrossFade(parameter, bit, mask, fade, fadeStep))
        {
            mask = bit;
            fade = 0.0f;
        }
        return;
    }
    const float width = std::bit_cast<float>(parameter);
    if (width > 0.0f)
    {
        // With an end of 10 and a width of 2, a distance of 9.5 leaves 0.5 and gives a fade of
        // 0.25. The second bit is the next level's or, after the last level, the culled one.
        const float remaining = group.lodDistance[i] - relativeDistance;
        if (width > remaining)
        {
            mask = static_cast<uint8_t>(bit | (bit << 1));
            fade = remaining / width;
            return;
        }
    }
    mask = bit;
    fade = 0.0f;
}

float CalculateLODFade(uint8_t rendererMask, uint8_t activeMask, float fade)
{
    const int bits = std::popcount(static_cast<unsigned>(activeMask));
    // A position is returned negated, so that its sign tells it apart from a cross-fade, which is
    // above 0.
    if (bits == 1)
        return fade < 0.0f ? 0.0f : -fade;
    if (bits > 2)
        return 0.0f;
    // A renderer that belongs to both levels stays solid through the fade; an empty active mask
    // also ends here.
    if ((activeMask & rendererMask) == activeMask)
        return 0.0f;
    float clamped;
    // Keeps the value off 0, 0.5 and 1: a fade of 0.5 becomes 0.499, and the other level gets
    // 0.501.
    if (fade <= 0.5f)
        clamped = fade < 0.001f ? 0.001f : std::min(fade, 0.499f);
    else
        clamped = fade < 0.501f ? 0.501f : std::min(fade, 0.999f);
    // The higher-numbered level takes the remainder. With active mask 0x06 and a fade of 0.25, a
    // renderer of 0x02 gets 0.25 and one of 0x04 gets 0.75.
    return ((rendererMask >> 1) & activeMask) != 0 ? 1.0f - clamped : clamped;
}
