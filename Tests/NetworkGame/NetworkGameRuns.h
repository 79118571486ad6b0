#pragma once
// The runs of the network game, one line each: NETWORK_GAME_RUN(F) lists the run that the
// function `NetworkGameRun F()` (defined in the run's own file) describes.
#define QUELT_NETWORK_GAME_RUNS(NETWORK_GAME_RUN) \
    NETWORK_GAME_RUN(NetworkGameWebRun)           \
    NETWORK_GAME_RUN(NetworkGameLegacyRun)        \
    NETWORK_GAME_RUN(NetworkGameTransportRun)     \
    /* the list ends here */
