#pragma once
// The texture download handler's internal calls, the texture module's after-class-registration
// entry. Main thread, when the managed runtime starts.

void RegisterDownloadHandlerTextureBindings();
