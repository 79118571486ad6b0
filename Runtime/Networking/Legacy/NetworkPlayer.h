#pragma once
// A player as the network manager numbers them: 0 the server, 1, 2, 3 ... the clients.
#include <cstdint>

using NetworkPlayer = int32_t;

/// No player, or an address that is no known player.
constexpr NetworkPlayer kUndefinedPlayerIndex = -1;
/// The proxy server.
constexpr NetworkPlayer kProxyPlayerIndex = -2;
