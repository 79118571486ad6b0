#pragma once
// How the Animators' frame update is entered: the two processing functions every animation
// playable output hands its graph (the prepare step at the root-motion phase, the evaluate step at
// the pose phase), each over the whole list of the graph's animation outputs, so that all the
// Animators of one phase run as one batch of job waves.
#include "Runtime/Memory/Containers/DynamicArray.h"

class PlayableOutput;

/// The prepare step of every Animator the outputs drive; not forced.
void AnimatorPrepareCallback(const dynamic_array<PlayableOutput*>& outputs);
/// The evaluate step of every Animator the outputs drive; not forced.
void AnimatorEvaluateCallback(const dynamic_array<PlayableOutput*>& outputs);
