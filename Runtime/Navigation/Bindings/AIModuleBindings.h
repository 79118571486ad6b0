#pragma once
// Every internal call of the AI module, family by family in their fixed order. The module's
// script-binding entry runs it once when the managed runtime starts. Main thread.

void RegisterAIModuleBindings();
