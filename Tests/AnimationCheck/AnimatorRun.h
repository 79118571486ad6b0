#pragma once
// The animator-run sub-command of the animation check program.
#include <vector>

#include "Runtime/Animation/Avatar/Tests/AnimatorTestAssets.h"
#include "Runtime/Animation/Avatar/Tests/NamedCurveClip.h"

/// Reads a text clip of the clip-sample form, with its event lines, as named curves.
bool ReadNamedCurveClip(const char* path, std::vector<NamedCurve>& curves, bool& loop, std::vector<NamedClipEvent>& events);
/// Runs the scenario file's Animators; 0 on success (whatever "identical" says), 1 with a message
/// on stderr for a file that cannot be read or names something unknown.
int AnimatorRun(const char* scenarioPath);
