#pragma once
// The animation module's managed classes, looked up once in "QueltEngine.AnimationModule.dll" and
// reused by the bindings and the animation code: the event and state classes the bindings make
// objects of, the playables' classes, the records scripts receive and the behaviour classes a
// controller classifies. Filled on first use; dropped with the runtime's class tables and filled
// again on the next use. Main thread.
#include "Runtime/Mono/ScriptingTypes.h"

struct AnimationModuleClasses
{
    ScriptingClassPtr animationEvent;
    ScriptingClassPtr animationClipPlayable;
    ScriptingClassPtr animationLayerMixerPlayable;
    ScriptingClassPtr animationMixerPlayable;
    ScriptingClassPtr animationOffsetPlayable;
    ScriptingClassPtr animationPlayableOutput;
    ScriptingClassPtr animatorControllerPlayable;
    ScriptingClassPtr animationState;
    ScriptingClassPtr animator;
    ScriptingClassPtr animatorClipInfo;
    ScriptingClassPtr animatorControllerParameter;
    ScriptingClassPtr animatorStateInfo;
    ScriptingClassPtr animatorTransitionInfo;
    ScriptingClassPtr humanBone;
    ScriptingClassPtr sharedBetweenAnimatorsAttribute;
    ScriptingClassPtr skeletonBone;
    ScriptingClassPtr stateMachineBehaviour;
};

/// The table, filled (and its fill and release registered with the runtime's class tables) when
/// there is none. A class the assembly lacks leaves its entry null; the reported ones log.
const AnimationModuleClasses& GetAnimationModuleClasses();
/// Makes a fresh table current and looks its entries up.
void InitAnimationModuleClasses();
/// Frees the table; the next use fills a new one.
void CleanupAnimationModuleClasses();
