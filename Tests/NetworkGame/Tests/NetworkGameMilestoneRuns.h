#pragma once
// The three runs of the networking milestone, which one test plays at once (each run's own file
// says what it checks). Each reports through the test framework of the calling test, and every
// process it starts and every wait it makes ends by the shared deadline.
#include "Tests/NetworkGame/Tests/NetworkGamePlay.h"

/// The local HTTP server and one player downloading through QueltWebRequest and WWW.
void PlayNetworkGameWebRun(const NetworkGameDeadline& deadline);
/// The master server, a registered server, a client that finds it and a late client.
void PlayNetworkGameLegacyRun(const NetworkGameDeadline& deadline);
/// Two pairs of players on the transport: UDP through a lossy relay, and websockets.
void PlayNetworkGameTransportRun(const NetworkGameDeadline& deadline);
