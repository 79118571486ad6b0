#pragma once
// The Animator family ("QueltEngine.Animator::..."): its settings, avatar, parameters by name
// and by hash, layers, states and the name hash. Main thread, when the managed runtime starts.

void RegisterAnimatorBindings();
