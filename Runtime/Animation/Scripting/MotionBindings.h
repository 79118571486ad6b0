#pragma once
// The Motion family ("QueltEngine.Motion::...", 9 names): the motion queries of a clip. Main
// thread, when the managed runtime starts.

void RegisterMotionBindings();
