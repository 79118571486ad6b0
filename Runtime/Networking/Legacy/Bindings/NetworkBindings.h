#pragma once
// The networking family ("QueltEngine.NetworkViewID::...", "QueltEngine.NetworkPlayer::...",
// "QueltEngine.BitStream::..."), which the core table's networking row runs through its seam
// (Runtime/Core/Services/NetworkingScriptServices.h). Main thread, when the managed runtime starts.

void RegisterNetworkBindings();
