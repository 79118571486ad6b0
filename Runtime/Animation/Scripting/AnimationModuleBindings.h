#pragma once
// The animation module's script bindings, registered in one fixed order when the managed runtime
// starts (the module's script-binding entry). Main thread.

void RegisterAnimationModuleBindings();
