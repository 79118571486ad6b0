#pragma once
// The avatar builder family ("QueltEngine.AvatarBuilder::...", 2 names): a new Avatar built from a
// GameObject hierarchy, humanoid from a description or generic with a root-motion transform; a
// failed build logs its message and still answers the (empty) avatar. Main thread, when the
// runtime starts.

void RegisterAvatarBuilderBindings();
