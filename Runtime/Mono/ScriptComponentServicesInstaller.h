#pragma once
// The object model's view of script components, scripts and managed classes, filled from the
// scripting layer: installed with the layer's other services once the runtime is up, withdrawn
// at its shutdown. Main thread.
void InstallScriptComponentServices();
void WithdrawScriptComponentServices();
