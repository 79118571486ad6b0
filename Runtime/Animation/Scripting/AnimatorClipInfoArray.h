#pragma once
// The {clip instance ID, weight} pairs of a state as scripts receive them, either as a new
// AnimatorClipInfo array or written into a script's List<AnimatorClipInfo>. Main thread.
#include <cstdint>

#include "Runtime/Mono/ScriptingTypes.h"

struct AnimatorClipInfo;

/// A new array of `count` entries, the first of them copied from `clips` (null: all zeroed);
/// null when the runtime lacks the class.
ScriptingArrayPtr NewAnimatorClipInfoArray(const AnimatorClipInfo* clips, int32_t count);
/// Fills the list in place: an item array shorter than `count` is replaced by one of exactly that
/// length (a longer one keeps its tail), the version moves on by one and the size becomes the
/// count. A null list, or a list type without the expected fields, is left alone.
void FillAnimatorClipInfoList(ScriptingObjectPtr list, const AnimatorClipInfo* clips, int32_t count);
