# The navigation peer the navigation tests and benchmarks compare against (Debian's librecast-dev,
# which ships no pkg-config file). Never linked into the engine or the player.
# Defines NavigationPeer_FOUND and the imported target NavigationPeer::NavigationPeer.
find_path(NavigationPeer_INCLUDE_DIR recastnavigation/DetourNavMesh.h)
find_library(NavigationPeer_DETOUR_LIBRARY Detour)
find_library(NavigationPeer_RECAST_LIBRARY Recast)
find_library(NavigationPeer_CROWD_LIBRARY DetourCrowd)
find_library(NavigationPeer_TILECACHE_LIBRARY DetourTileCache)
include(FindPackageHandleStandardArgs)
find_package_handle_standard_args(NavigationPeer REQUIRED_VARS NavigationPeer_INCLUDE_DIR
  NavigationPeer_DETOUR_LIBRARY NavigationPeer_RECAST_LIBRARY NavigationPeer_CROWD_LIBRARY
  NavigationPeer_TILECACHE_LIBRARY)
if(NavigationPeer_FOUND AND NOT TARGET NavigationPeer::NavigationPeer)
  add_library(NavigationPeer::NavigationPeer INTERFACE IMPORTED)
  target_include_directories(NavigationPeer::NavigationPeer SYSTEM INTERFACE ${NavigationPeer_INCLUDE_DIR})
  target_link_libraries(NavigationPeer::NavigationPeer INTERFACE ${NavigationPeer_DETOUR_LIBRARY}
    ${NavigationPeer_RECAST_LIBRARY} ${NavigationPeer_CROWD_LIBRARY} ${NavigationPeer_TILECACHE_LIBRARY})
endif()
