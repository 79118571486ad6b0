#pragma once
// What the legacy networking run needs of the game's global managers.
#include "Tests/GameWriting/GameFileObjects.h"

/// Makes the network manager and the master server's client at their defaults and adds them to the
/// global managers' file: without them the player has no legacy networking at all.
void AddLegacyNetworkManagers(GameFileObjects& objects, SerializedFileFixture& fixture);
