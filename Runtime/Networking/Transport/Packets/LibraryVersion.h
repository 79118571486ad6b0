#pragma once
// The protocol revisions the transport speaks and the library versions that name them in the
// handshake. Any thread.
#include <cstdint>

/// A peer of library version 1.0.1.0.
constexpr uint32_t kProtocolRevision0 = 0;
/// A peer of the current library version 1.0.3.0.
constexpr uint32_t kProtocolRevision2 = 2;
/// Not settled yet, or refused.
constexpr uint32_t kProtocolRevisionUnknown = 3;

/// The library versions as the 32-bit numbers whose little-endian bytes are 1, 0, x, 0.
constexpr uint32_t kLibraryVersionRevision0 = 0x00010001;
constexpr uint32_t kLibraryVersionRevision2 = 0x00030001;

/// The version of a revision, 0 for one the transport does not know.
uint32_t GetLibraryVersion(uint32_t revision);
/// The revision of four version bytes as a connect request or a disconnect carries them: either
/// byte order names a revision; kProtocolRevisionUnknown when neither does.
uint32_t ReadLibraryVersionRevision(const uint8_t* bytes);
