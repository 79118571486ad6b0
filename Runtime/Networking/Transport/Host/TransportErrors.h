/*
 * Numbers the outcomes that calls such as RelayRegistration::Connect and
 * NetworkHost::GetConnectionStatistics hand back as a plain uint8_t, 0 being success.
 */
#pragma once
// The one-byte error every script-facing transport call reports.

enum TransportError : uint8_t
{
    kTransportOk = 0,
    kTransportWrongHost = 1,
    kTransportWrongConnection = 2,
    kTransportWrongChannel = 3,
    kTransportNoResources = 4,
    kTransportBadMessage = 5,
    kTransportTimeout = 6,
    kTransportMessageTooLong = 7,
    kTransportWrongOperation = 8,
    kTransportVersionMismatch = 9,
    kTransportConfigurationMismatch = 10,
};
