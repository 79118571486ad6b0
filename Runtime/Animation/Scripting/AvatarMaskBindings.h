#pragma once
// The avatar mask family ("QueltEngine.AvatarMask::...", 12 names): masks made by scripts, their
// body parts and their transform entries. Main thread, when the managed runtime starts.

void RegisterAvatarMaskBindings();
