#pragma once
// The pose handler family ("QueltEngine.HumanPoseHandler::...", 4 names): the handler its wrapper
// owns, and the human pose read and written through it. Main thread, when the runtime starts.

void RegisterHumanPoseHandlerBindings();
