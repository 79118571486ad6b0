#pragma once
// The avatar description between scripts and the engine: the managed HumanDescription structure
// with its HumanBone and SkeletonBone arrays, and the engine's record. The managed structures are
// read and written in place, so their mirrors below must keep the managed layouts. Main thread.
#include <cstdint>

#include "Runtime/Mono/ScriptingTypes.h"

struct HumanBoneDescription;
struct HumanDescription;
struct SkeletonBoneDescription;

struct SkeletonBoneScript
{
    ScriptingStringPtr name;
    ScriptingStringPtr parentName;
    float position[3];
    float rotation[4];
    float scale[3];
};
static_assert(sizeof(SkeletonBoneScript) == 56, "a managed SkeletonBone is 56 bytes");

struct HumanLimitScript
{
    float min[3];
    float max[3];
    float center[3];
    float axisLength;
    /// A 32-bit boolean.
    int32_t useDefaultValues;
};

struct HumanBoneScript
{
    ScriptingStringPtr boneName;
    ScriptingStringPtr humanName;
    HumanLimitScript limit;
};
static_assert(sizeof(HumanBoneScript) == 64, "a managed HumanBone is 64 bytes");

struct HumanDescriptionScript
{
    ScriptingArrayPtr human;
    ScriptingArrayPtr skeleton;
    float armTwist;
    float foreArmTwist;
    float upperLegTwist;
    float legTwist;
    float armStretch;
    float legStretch;
    float feetSpacing;
    uint8_t hasTranslationDoF;
};

void SkeletonBoneFromScript(const SkeletonBoneScript& script, SkeletonBoneDescription& bone);
/// Names as new managed strings; the slots are written through the collector's barrier.
void SkeletonBoneToScript(const SkeletonBoneDescription& bone, SkeletonBoneScript& script);
/// The engine's modified flag is the script's use-defaults flag inverted.
void HumanLimitFromScript(const HumanLimitScript& script, HumanBoneDescription& bone);
void HumanLimitToScript(const HumanBoneDescription& bone, HumanLimitScript& script);
void HumanBoneFromScript(const HumanBoneScript& script, HumanBoneDescription& bone);
void HumanBoneToScript(const HumanBoneDescription& bone, HumanBoneScript& script);

/// Replaces both bone lists (a null array gives an empty list) and copies the settings.
void HumanDescriptionFromScript(const HumanDescriptionScript& script, HumanDescription& description);
/// New managed arrays of the animation module's bone classes (none when the assembly lacks them),
/// and the settings.
void HumanDescriptionToScript(const HumanDescription& description, HumanDescriptionScript& script);
