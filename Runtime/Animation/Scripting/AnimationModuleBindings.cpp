#include "Runtime/Animation/Scripting/AnimationModuleBindings.h"

#include "Runtime/Animation/Scripting/AnimationClipBindings.h"
#include "Runtime/Animation/Scripting/MotionBindings.h"

void RegisterAnimationModuleBindings()
{
    // The families the module has so far, in their place of the module's order: the clips, then
    // Motion last.
    RegisterAnimationBindings();
    RegisterMotionBindings();
}
