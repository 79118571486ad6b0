#pragma once
// The connect settings families ("QueltEngine.Connect.QueltConnectSettings::..." and
// "QueltEngine.Advertisements.QueltAdsSettings::...", 10 names each). The connect module's
// script-binding entry runs both once when the managed runtime starts. Main thread.

void RegisterQueltConnectSettingsBindings();
void RegisterQueltAdsSettingsBindings();
