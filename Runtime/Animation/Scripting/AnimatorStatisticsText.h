#pragma once
// The text of an Animator's evaluation statistics that its scripts ask for: the clip count, then
// the curves by kind and by storage, from the summed statistics of its clips.
#include <cstddef>

#include "Runtime/Memory/Containers/String.h"

struct AnimationClipStats;

/// Three lines, each ending in "\n"; the storage shares are percentages of the curve count, all 0
/// when there is no curve.
core::string FormatAnimatorStatistics(size_t clipCount, const AnimationClipStats& statistics);
