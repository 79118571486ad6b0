#pragma once
// The operations on humanoid poses in muscle space. The pose values are the root and goal
// transforms, the 55 body muscles, both hands' 20 finger muscles and the 8 translation degrees of
// freedom; look-at, goal weights and hints and the hands' grab transforms and blend values are
// written only by HumanPoseClear. A mask selects pose values by bit: 0 root, 1-55 muscles, 56-59
// goals, 60 and 61 the left and right hand, 62-69 translation; unselected values are neutral
// (identity transforms, zero values). Results may be their own sources (each element is computed
// from the inputs of that element only). No allocation, any thread, one result at a time.
#include <cstdint>

#include "Runtime/Animation/Blobs/HumanPose.h"

struct HumanPoseMask
{
    uint32_t word0 = 0;
    uint32_t word1 = 0;
    uint32_t word2 = 0;

    bool Test(uint32_t bit) const { return (Word(bit) >> (bit % 32)) & 1u; }
    void Set(uint32_t bit, bool value)
    {
        uint32_t& word = bit < 32 ? word0 : (bit < 64 ? word1 : word2);
        word = value ? word | (1u << (bit % 32)) : word & ~(1u << (bit % 32));
    }

private:
    uint32_t Word(uint32_t bit) const { return bit < 32 ? word0 : (bit < 64 ? word1 : word2); }
};
static_assert(sizeof(HumanPoseMask) == 12, "three words of mask bits");

constexpr uint32_t kHumanPoseMaskRootBit = 0;
constexpr uint32_t kHumanPoseMaskMuscleBit = 1;
constexpr uint32_t kHumanPoseMaskGoalBit = 56;
constexpr uint32_t kHumanPoseMaskLeftHandBit = 60;
constexpr uint32_t kHumanPoseMaskRightHandBit = 61;
constexpr uint32_t kHumanPoseMaskTDoFBit = 62;
constexpr uint32_t kHumanPoseMaskBitCount = 70;

HumanPoseMask HumanPoseMaskFull();
bool HumanPoseMaskHasLeftFoot(const HumanPoseMask& mask);
bool HumanPoseMaskHasRightFoot(const HumanPoseMask& mask);

void HandPoseCopyDoF(const HandPose& source, HandPose& destination);
void HumanPoseClearValues(HumanPose& pose);
/// The pose values; with `dofOnly` the root and goal transforms are left as they are.
void HumanPoseCopy(HumanPose& destination, const HumanPose& source, bool dofOnly);
void HumanPoseCopyMasked(HumanPose& destination, const HumanPose& source, const HumanPoseMask& mask);
void HumanPoseApplyMask(HumanPose& pose, const HumanPoseMask& mask);
/// a composed with b (transforms), a + b (values).
void HumanPoseAdd(HumanPose& result, const HumanPose& a, const HumanPose& b);
/// a relative to b (transforms, scale 1), a − b (values).
void HumanPoseSub(HumanPose& result, const HumanPose& a, const HumanPose& b);
/// Translations and values × w; rotations with their vector part × w, normalised; scales 1.
void HumanPoseWeight(HumanPose& result, const HumanPose& source, float w);
/// Left and right exchanged across x = 0.
void HumanPoseMirror(HumanPose& pose);
void HumanPoseBlendBegin(HumanPose& accumulator);
/// accumulator += w × source, each rotation sign-aligned with what it holds.
void HumanPoseBlendAccumulate(HumanPose& accumulator, const HumanPose& source, float w);
/// The rotations completed by the missing weight toward identity and normalised.
void HumanPoseBlendEnd(HumanPose& accumulator, float weightSum);
/// Selected values moved toward `other` by w (copied at w ≥ 1); nothing unless w > 0.
void HumanPoseOverrideMasked(HumanPose& pose, const HumanPose& other, const HumanPoseMask& mask, float w);
/// Selected values of `other` added by w; nothing unless w > 0.
void HumanPoseAdditiveMasked(HumanPose& pose, const HumanPose& other, const HumanPoseMask& mask, float w);
