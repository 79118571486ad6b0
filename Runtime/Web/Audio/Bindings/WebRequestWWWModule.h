#pragma once
// The WWW bridge module's registration, in its module slot at static initialisation:
// nothing to start or clean up, its internal calls after class registration. Main thread.

void RegisterWebRequestWWWModuleCallbacks();
