#pragma once
// The avatar and human trait families ("QueltEngine.Avatar::...", 10 names, and
// "QueltEngine.HumanTrait::...", 12 names): an avatar's queries and the fixed humanoid tables in
// the scripts' bone numbering. Main thread, when the managed runtime starts.

void RegisterAvatarAndHumanTraitBindings();
