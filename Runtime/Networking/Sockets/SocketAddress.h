#pragma once
// Address records (sockaddr_in, 16 bytes, and sockaddr_in6, 28 bytes; callers keep them in
// 128-byte buffers) and their text, and the bound datagram socket the transport opens. Ports cross
// these functions in host order. Any thread.
#include <cstddef>
#include <cstdint>

#include "Runtime/Memory/Containers/StringFwd.h"

/// The size of the buffers callers keep address records in.
constexpr size_t kSocketAddressBufferSize = 128;

/// A datagram socket bound to the host text (null: the wildcard) and port: an IPv6 entry first,
/// dual-mode so that it serves IPv4 peers too, else the first entry that opens. The descriptor,
/// or -1; `family` gets the entry's family once one was taken.
int CreateBoundUdpSocket(const char* host, uint16_t port, int* family);

/// Writes the record of a numeric address text and port in the family (AF_INET, or AF_INET6,
/// where an IPv4 text becomes its IPv4-mapped address) into the zeroed buffer; its length, or -1.
/// The port comes from callers' data, so one outside 0 to 65535 is refused rather than wrapped.
int ParseSocketAddress(const char* host, int port, void* buffer, size_t bufferSize, int family);

/// "host:port" in number form (IPv6 hosts without brackets), or "xxxx:xx" when the record has no
/// known form.
core::string SocketAddressToString(const void* address, uint32_t length);
/// The host text into the buffer and the port; the port is -1 when the record has no known form.
void SocketAddressToHostAndPort(const void* address, uint32_t length, char* host, size_t hostSize, int* port);

/// Tags the log entries of connect attempts to one address: CRC-32 of the 8 bytes after the
/// record's port field, then of the port; 0 for no record.
uint32_t SocketAddressIdentifier(const void* address);
