#pragma once
// The AnimatorUtility family ("QueltEngine.AnimatorUtility::...", 2 names): a GameObject's
// Animator hierarchy optimised (bones folded away, the named transforms kept exposed) and
// restored. Main thread, when the runtime starts.

void RegisterAnimatorUtilityBindings();
