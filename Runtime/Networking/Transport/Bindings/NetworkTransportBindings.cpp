// The transport's internal calls. The four wrapper classes keep their native record in their first
// field (made by InitWrapper or the simulator record's constructor, freed by Dispose); the static
// NetworkTransport calls reach the global manager, and a host's calls run on it under its service
// lock. Ids and sizes come from scripts as ints: an id outside its width names nothing (errors 1,
// 2 and 3, never a truncated id), and a size beside a managed array must lie within the array.
#include "Runtime/Networking/Transport/Bindings/NetworkTransportBindings.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <atomic>
#include <cstdio>
#include <cstring>

#include "artifacts/generated/common/runtime/BindingRegistration.h"
#include "Runtime/Core/Logging/ReportError.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Mono/ManagedExceptions.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Networking/Transport/Config/ConnectionConfig.h"
#include "Runtime/Networking/Transport/Config/GlobalConfig.h"
#include "Runtime/Networking/Transport/Config/HostTopology.h"
#include "Runtime/Networking/Transport/Host/Connection.h"
#include "Runtime/Networking/Transport/Host/NetworkHost.h"
#include "Runtime/Networking/Transport/Host/TransportErrors.h"
#include "Runtime/Networking/Transport/Manager/TransportManager.h"
#include "Runtime/Networking/Transport/Simulator/ConnectionSimulatorConfig.h"

namespace
{
// The largest message a script may hand the transport: a fragmented message's 16-bit length less
// the header bytes of its first fragment.
constexpr int32_t kMaxScriptMessageSize = 65527;
// Room for an address text with its terminator in the two calls that read a peer's address back;
// the longest numeric IPv6 text needs 46 bytes.
constexpr int kAddressTextCapacity = 256;

// The wrapper's native field as a `Record`, or null for a null wrapper and for one whose field is
// empty, as it is after Dispose. The field is an untyped pointer and the cast checks nothing, so
// the caller must name the type that this wrapper class was given when its record was made.
template <class Record>
Record* RecordOf(ScriptingObjectPtr self)
{
    return self != nullptr ? static_cast<Record*>(GetWrapperNativePointer(self)) : nullptr;
}

// For calls that cannot go on without a record. The dereference at the end relies on the raise not
// returning, and so do the callers, which use the result untested.
template <class Record>
Record& RecordOrRaise(ScriptingObjectPtr self)
{
    Record* record = RecordOf<Record>(self);
    if (record == nullptr)
        RaiseNullReferenceExceptionMessage("GetRef");
    return *record;
}

// Frees the record once: the wrapper's field is cleared first, so a second Dispose finds null and
// returns, and a setter called after Dispose raises instead of writing to freed memory. `Record`
// must be the type that was allocated, since it picks the destructor that delete runs.
template <class Record>
void DisposeRecord(ScriptingObjectPtr self)
{
    Record* record = RecordOf<Record>(self);
    if (record == nullptr)
        return;
    ConnectWrapperToNative(self, static_cast<void*>(nullptr));
    delete record;
}

// Callers ask for the manager before they test their arguments, so without one a script sees this
// exception rather than an error code about a port or an id.
TransportManager& ManagerOrRaise()
{
    TransportManager* manager = TransportManager::GetGlobal();
    if (manager == nullptr)
        RaiseNullReferenceExceptionMessage("Before using the library you should call Init() and do not forget to call Shutdown() afterwards");
    return *manager;
}

// Connection ids are 16 bits wide in the transport. The test has to come before the narrowing
// cast: 70000 would otherwise turn into 4464 (70000 - 65536) and name some other connection.
bool ConnectionIdFits(int32_t connectionId)
{
    return connectionId >= 0 && connectionId <= 0xFFFF;
}

// Channel ids are 8 bits wide: 255 passes, while 256 would be cut to 0 and name another channel.
bool ChannelIdFits(int32_t channelId)
{
    return channelId >= 0 && channelId <= 0xFF;
}

/// Whether `size` bytes from element 0 lie within the script's array (a null array holds none).
bool BufferFits(ScriptingArrayPtr buffer, int32_t size)
{
    // A negative size must be refused here, because callers cast the size to an unsigned type
    // afterwards and -1 would become 4294967295.
    if (size < 0)
        return false;
    // With an array of 100 elements a size of 100 passes and 101 fails. A null array counts as
    // length 0, so null with size 0 passes; the calls that need a payload refuse that case in
    // MessageSizeAccepted.
    const int32_t length = buffer != nullptr ? GetScriptingArrayLength(buffer) : 0;
    return size <= length;
}

// Address of element 0 at an element size of 1, or null for a null array. It carries no length, so
// it may be handed on only after BufferFits has accepted the size that goes with it.
uint8_t* BufferBytes(ScriptingArrayPtr buffer)
{
    return buffer != nullptr ? static_cast<uint8_t*>(GetScriptingArrayElementPtr(buffer, 0, 1)) : nullptr;
}

/// A message size the transport takes: error 7 above the largest, 5 for an empty one.
bool MessageSizeAccepted(int32_t size, uint8_t* error)
{
    // BufferFits must have run before this, since a negative size would pass both tests here.
    // 65527 is accepted and 65528 refused.
    if (size > kMaxScriptMessageSize)
    {
        char message[64];
        snprintf(message, sizeof(message), "Max message size cannot be greater than %d", kMaxScriptMessageSize);
        ReportError(message);
        *error = kTransportMessageTooLong;
        return false;
    }
    if (size == 0)
    {
        ReportError("Cannot send message of 0 bytes length");
        *error = kTransportBadMessage;
        return false;
    }
    return true;
}

// ConnectionSimulatorConfig

void ConnectionSimulatorConfig_ctor(ScriptingObjectPtr self, int32_t outMinDelay, int32_t outAvgDelay, int32_t inMinDelay,
    int32_t inAvgDelay, float packetLossPercentage)
{
    // The five values are matched by position, outgoing delays before incoming ones and each
    // minimum before its average. Two swapped ints would still compile.
    ConnectionSimulatorConfig* record = new ConnectionSimulatorConfig{outMinDelay, outAvgDelay, inMinDelay, inAvgDelay, packetLossPercentage};
    ConnectWrapperToNative(self, record);
}

void ConnectionSimulatorConfig_Dispose(ScriptingObjectPtr self)
{
    DisposeRecord<ConnectionSimulatorConfig>(self);
}

// ConnectionConfigInternal

void ConnectionConfigInternal_InitWrapper(ScriptingObjectPtr self)
{
    ConnectWrapperToNative(self, new ConnectionConfig());
}

uint8_t ConnectionConfigInternal_AddChannel(ScriptingObjectPtr self, int32_t value)
{
    return RecordOrRaise<ConnectionConfig>(self).AddChannel(static_cast<uint8_t>(value));
}

uint8_t ConnectionConfigInternal_GetChannel(ScriptingObjectPtr self, int32_t channelId)
{
    const ConnectionConfig& config = RecordOrRaise<ConnectionConfig>(self);
    // The int is compared before it is narrowed: with 3 channels the ids 0 to 2 pass, while 256,
    // which would narrow to 0, raises. The raise does not come back, so GetChannel sees only ids
    // in range.
    if (channelId < 0 || channelId >= config.ChannelCount())
        RaiseIndexOutOfRangeException("requested channel greater than channel size");
    return config.GetChannel(static_cast<uint8_t>(channelId));
}

int32_t ConnectionConfigInternal_get_ChannelSize(ScriptingObjectPtr self)
{
    return RecordOrRaise<ConnectionConfig>(self).ChannelCount();
}

void ConnectionConfigInternal_InitPacketSize(ScriptingObjectPtr self, uint16_t value)
{
    // Goes through SetPacketSize instead of the setter macro below because this value can be
    // refused; the script then gets an exception, not a return code.
    if (!RecordOrRaise<ConnectionConfig>(self).SetPacketSize(value))
        RaiseIndexOutOfRangeException("PacketSize is too small");
}

// Makes one setter per field. `Name` is pasted into the function's name and into the member's, so
// FragmentSize gives ConnectionConfigInternal_InitFragmentSize, which writes m_FragmentSize.
// `Type` is the width at which the script passes the value; where it differs from the member's,
// the assignment converts without a word. No range is checked here.
#define QUELT_CONNECTION_CONFIG_SETTER(Name, Type)                                 \
    void ConnectionConfigInternal_Init##Name(ScriptingObjectPtr self, Type value) \
    {                                                                              \
        RecordOrRaise<ConnectionConfig>(self).m_##Name = value;                    \
    }
QUELT_CONNECTION_CONFIG_SETTER(FragmentSize, uint16_t)
QUELT_CONNECTION_CONFIG_SETTER(ResendTimeout, uint32_t)
QUELT_CONNECTION_CONFIG_SETTER(DisconnectTimeout, uint32_t)
QUELT_CONNECTION_CONFIG_SETTER(ConnectTimeout, uint32_t)
QUELT_CONNECTION_CONFIG_SETTER(MinUpdateTimeout, uint32_t)
QUELT_CONNECTION_CONFIG_SETTER(PingTimeout, uint32_t)
QUELT_CONNECTION_CONFIG_SETTER(ReducedPingTimeout, uint32_t)
QUELT_CONNECTION_CONFIG_SETTER(AllCostTimeout, uint32_t)
QUELT_CONNECTION_CONFIG_SETTER(NetworkDropThreshold, uint8_t)
QUELT_CONNECTION_CONFIG_SETTER(OverflowDropThreshold, uint8_t)
QUELT_CONNECTION_CONFIG_SETTER(MaxConnectionAttempt, uint8_t)
QUELT_CONNECTION_CONFIG_SETTER(AckDelay, uint32_t)
QUELT_CONNECTION_CONFIG_SETTER(SendDelay, uint32_t)
QUELT_CONNECTION_CONFIG_SETTER(MaxCombinedReliableMessageSize, uint16_t)
QUELT_CONNECTION_CONFIG_SETTER(MaxCombinedReliableMessageCount, uint16_t)
QUELT_CONNECTION_CONFIG_SETTER(MaxSentMessageQueueSize, uint16_t)
QUELT_CONNECTION_CONFIG_SETTER(AcksType, uint8_t)
QUELT_CONNECTION_CONFIG_SETTER(UsePlatformSpecificProtocols, bool)
QUELT_CONNECTION_CONFIG_SETTER(InitialBandwidth, uint32_t)
QUELT_CONNECTION_CONFIG_SETTER(BandwidthPeakFactor, float)
QUELT_CONNECTION_CONFIG_SETTER(WebSocketReceiveBufferMaxSize, uint16_t)
QUELT_CONNECTION_CONFIG_SETTER(UdpSocketReceiveBufferMaxSize, uint32_t)
#undef QUELT_CONNECTION_CONFIG_SETTER

/// 0 when stored, else the field's size: a path that does not fit leaves the field as it was.
int32_t StorePath(char (&field)[kTransportPathBufferSize], ScriptingStringPtr value)
{
    const core::string path = ScriptingStringToUTF8(value);
    // The length counts UTF-8 bytes, not characters, and equality is refused too because the
    // terminator needs a byte: the longest path that fits has kTransportPathBufferSize - 1 bytes.
    if (path.size() >= kTransportPathBufferSize)
        return static_cast<int32_t>(kTransportPathBufferSize);
    // A refusal by SetPath is answered like a path that is too long, so 0 alone means stored and
    // the other answer also tells the script the limit.
    return ConnectionConfig::SetPath(field, path.c_str()) ? 0 : static_cast<int32_t>(kTransportPathBufferSize);
}

// The three path calls differ only in the field they name. StorePath takes it as a reference to an
// array of fixed size, so a field of another size would not compile.
int32_t ConnectionConfigInternal_InitSSLCertFilePath(ScriptingObjectPtr self, ScriptingStringPtr value)
{
    return StorePath(RecordOrRaise<ConnectionConfig>(self).m_SSLCertFilePath, value);
}

int32_t ConnectionConfigInternal_InitSSLPrivateKeyFilePath(ScriptingObjectPtr self, ScriptingStringPtr value)
{
    return StorePath(RecordOrRaise<ConnectionConfig>(self).m_SSLPrivateKeyFilePath, value);
}

int32_t ConnectionConfigInternal_InitSSLCAFilePath(ScriptingObjectPtr self, ScriptingStringPtr value)
{
    return StorePath(RecordOrRaise<ConnectionConfig>(self).m_SSLCAFilePath, value);
}

void ConnectionConfigInternal_Dispose(ScriptingObjectPtr self)
{
    DisposeRecord<ConnectionConfig>(self);
}

// HostTopologyInternal

void HostTopologyInternal_InitWrapper(ScriptingObjectPtr self, ScriptingObjectPtr config, int32_t maxDefaultConnections)
{
    // A null or disposed config is no error here: the topology then starts from a default-built
    // ConnectionConfig. `defaults` ends with this call and the script may dispose its config at
    // any time, so the topology must not keep a reference to either.
    const ConnectionConfig* defaultConfig = RecordOf<ConnectionConfig>(config);
    const ConnectionConfig defaults;
    ConnectWrapperToNative(self, new HostTopology(defaultConfig != nullptr ? *defaultConfig : defaults, static_cast<uint16_t>(maxDefaultConnections)));
}

int32_t HostTopologyInternal_AddSpecialConnectionConfigWrapper(ScriptingObjectPtr self, ScriptingObjectPtr config)
{
    HostTopology& topology = RecordOrRaise<HostTopology>(self);
    // Unlike the default config, a special one has no fallback: a null or disposed config raises.
    return topology.AddSpecialConnectionConfig(RecordOrRaise<ConnectionConfig>(config));
}

void HostTopologyInternal_InitReceivedPoolSize(ScriptingObjectPtr self, uint16_t pool)
{
    RecordOrRaise<HostTopology>(self).m_ReceivedPoolSize = pool;
}

void HostTopologyInternal_InitSentMessagePoolSize(ScriptingObjectPtr self, uint16_t pool)
{
    RecordOrRaise<HostTopology>(self).m_SentMessagePoolSize = pool;
}

void HostTopologyInternal_InitMessagePoolSizeGrowthFactor(ScriptingObjectPtr self, float factor)
{
    RecordOrRaise<HostTopology>(self).m_MessagePoolSizeGrowthFactor = factor;
}

void HostTopologyInternal_Dispose(ScriptingObjectPtr self)
{
    DisposeRecord<HostTopology>(self);
}

// GlobalConfigInternal

void GlobalConfigInternal_InitWrapper(ScriptingObjectPtr self)
{
    ConnectWrapperToNative(self, new GlobalConfig());
}

// Stored unchecked: the transport checks them when Init copies the record.
#define QUELT_GLOBAL_CONFIG_SETTER(Name, Type)                                 \
    void GlobalConfigInternal_Init##Name(ScriptingObjectPtr self, Type value) \
    {                                                                          \
        RecordOrRaise<GlobalConfig>(self).m_##Name = value;                    \
    }
QUELT_GLOBAL_CONFIG_SETTER(ThreadAwakeTimeout, uint32_t)
QUELT_GLOBAL_CONFIG_SETTER(ReactorModel, uint8_t)
QUELT_GLOBAL_CONFIG_SETTER(ReactorMaximumReceivedMessages, uint16_t)
QUELT_GLOBAL_CONFIG_SETTER(ReactorMaximumSentMessages, uint16_t)
QUELT_GLOBAL_CONFIG_SETTER(MaxPacketSize, uint16_t)
QUELT_GLOBAL_CONFIG_SETTER(MaxHosts, uint16_t)
QUELT_GLOBAL_CONFIG_SETTER(ThreadPoolSize, uint8_t)
QUELT_GLOBAL_CONFIG_SETTER(MinTimerTimeout, uint32_t)
QUELT_GLOBAL_CONFIG_SETTER(MaxTimerTimeout, uint32_t)
QUELT_GLOBAL_CONFIG_SETTER(MinNetSimulatorTimeout, uint32_t)
QUELT_GLOBAL_CONFIG_SETTER(MaxNetSimulatorTimeout, uint32_t)
#undef QUELT_GLOBAL_CONFIG_SETTER

void GlobalConfigInternal_Dispose(ScriptingObjectPtr self)
{
    DisposeRecord<GlobalConfig>(self);
}

// NetworkTransport: start, stop and the calls that need no manager

void NetworkTransport_InitWithNoParameters()
{
    TransportManager::Init(nullptr);
}

void NetworkTransport_InitWithParameters(ScriptingObjectPtr config)
{
    // RecordOf and not RecordOrRaise: a null or disposed config reaches Init as null, the same
    // argument that the call without parameters passes.
    TransportManager::Init(RecordOf<GlobalConfig>(config));
}

void NetworkTransport_Shutdown()
{
    TransportManager::Shutdown();
}

bool NetworkTransport_get_IsStarted()
{
    return TransportManager::IsGlobalStarted();
}

ScriptingStringPtr NetworkTransport_GetAssetId(ScriptingObjectPtr)
{
    return ScriptingStringFromUTF8("");
}

// Scene ids count from 1 for the whole process; the script thread alone moves the counter, which
// is atomic so that no reader sees a torn value.
std::atomic<int32_t> g_NextSceneId{1};

void NetworkTransport_AddSceneId(int32_t id)
{
    if (g_NextSceneId.load(std::memory_order_relaxed) < id)
        g_NextSceneId.store(id + 1, std::memory_order_relaxed);
}

// fetch_add answers with the value before the increment, so the first call on a fresh counter
// gives 1 and the next gives 2. Relaxed order is enough because no other data is published through
// the counter.
int32_t NetworkTransport_GetNextSceneId()
{
    return g_NextSceneId.fetch_add(1, std::memory_order_relaxed);
}

// This call and the five after it answer a fixed 0 and do not ask for the manager, so they never
// raise. Live figures come from the statistics calls at the end, per host, per connection or for
// all hosts.
int32_t NetworkTransport_GetCurrentIncomingMessageAmount()
{
    return 0;
}
int32_t NetworkTransport_GetCurrentOutgoingMessageAmount()
{
    return 0;
}
int32_t NetworkTransport_GetPacketSentRate()
{
    return 0;
}
int32_t NetworkTransport_GetPacketReceivedRate()
{
    return 0;
}
int32_t NetworkTransport_GetRemotePacketReceivedRate()
{
    return 0;
}
int32_t NetworkTransport_GetNetIOTimeuS()
{
    return 0;
}

// NetworkTransport: hosts

int32_t AddHostOf(ScriptingObjectPtr topologyWrapper, const char* address, int32_t port)
{
    TransportManager& manager = ManagerOrRaise();
    const HostTopology& topology = RecordOrRaise<HostTopology>(topologyWrapper);
    // The port is tested as an int before it is narrowed to 16 bits: 65536 would otherwise become
    // 0. Port 0 itself passes and is left to the manager.
    if (port < 0 || port > 0xFFFF)
    {
        // At worst the number takes 11 characters (-2147483648) and the whole text 59, so it fits
        // with its terminator.
        char message[64];
        snprintf(message, sizeof(message), "port %d is out of range: it must lie in 0 to 65535", port);
        ReportError(message);
        return -1;
    }
    return manager.AddHost(topology, address, static_cast<uint16_t>(port));
}

int32_t NetworkTransport_AddHostWrapper(ScriptingObjectPtr topology, ScriptingStringPtr ip, int32_t port, int32_t, int32_t)
{
    const core::string address = ScriptingStringToUTF8(ip);
    return AddHostOf(topology, address.c_str(), port);
}

int32_t NetworkTransport_AddHostWrapperWithoutIp(ScriptingObjectPtr topology, int32_t port, int32_t, int32_t)
{
    return AddHostOf(topology, nullptr, port);
}

int32_t AddWebSocketHostOf(ScriptingObjectPtr topologyWrapper, const char* address, int32_t port)
{
    TransportManager& manager = ManagerOrRaise();
    // Looked up with RecordOf so that a missing topology raises its own message instead of the
    // general "GetRef" that AddHostOf gives.
    const HostTopology* topology = RecordOf<HostTopology>(topologyWrapper);
    if (topology == nullptr)
        RaiseNullReferenceExceptionMessage("topology is not defined");
    if (port < 0 || port > 0xFFFF)
    {
        char message[64];
        snprintf(message, sizeof(message), "port %d is out of range: it must lie in 0 to 65535", port);
        ReportError(message);
        return -1;
    }
    return manager.AddWebSocketHost(*topology, address, static_cast<uint16_t>(port));
}

int32_t NetworkTransport_AddWsHostWrapper(ScriptingObjectPtr topology, ScriptingStringPtr ip, int32_t port)
{
    const core::string address = ScriptingStringToUTF8(ip);
    // An empty text becomes null here, as in the call without an address; AddHostWrapper passes an
    // empty text on as it is.
    return AddWebSocketHostOf(topology, address.empty() ? nullptr : address.c_str(), port);
}

int32_t NetworkTransport_AddWsHostWrapperWithoutIp(ScriptingObjectPtr topology, int32_t port)
{
    return AddWebSocketHostOf(topology, nullptr, port);
}

bool NetworkTransport_RemoveHost(int32_t hostId)
{
    return ManagerOrRaise().RemoveHost(hostId);
}

// NetworkTransport: connections

int32_t NetworkTransport_Connect(int32_t hostId, ScriptingStringPtr address, int32_t port, int32_t exceptionConnectionId, uint8_t* error)
{
    TransportManager& manager = ManagerOrRaise();
    const core::string text = ScriptingStringToUTF8(address);
    // One test guards both narrowing casts. The error then tells which argument failed, and the
    // port wins when both are out of range.
    if (port < 0 || port > 0xFFFF || !ConnectionIdFits(exceptionConnectionId))
    {
        *error = port < 0 || port > 0xFFFF ? kTransportWrongOperation : kTransportWrongConnection;
        return 0;
    }
    return manager.Connect(hostId, text.c_str(), static_cast<uint16_t>(port), static_cast<uint16_t>(exceptionConnectionId), error);
}

/// A socket address record of the script's: its family (the first 16-bit field) must be IPv4 or
/// IPv6, and the record must hold that family's address; the host connects to the address text.
int32_t NetworkTransport_Internal_ConnectEndPoint(int32_t hostId, void* record, int32_t recordLength, int32_t exceptionConnectionId, uint8_t* error)
{
    TransportManager& manager = ManagerOrRaise();
    *error = kTransportOk;
    // The host is tested before the record is read, so a wrong host is reported even beside an
    // unreadable record; the excepted connection id is judged last.
    if (!manager.CheckHost(hostId, true))
    {
        *error = kTransportWrongHost;
        return 0;
    }
    // 0 matches neither family below, so a null record, or one shorter than two bytes, is never
    // read and ends at the warning.
    uint16_t family = 0;
    if (record != nullptr && recordLength >= static_cast<int32_t>(sizeof(family)))
        memcpy(&family, record, sizeof(family));
    char address[INET6_ADDRSTRLEN] = {};
    uint16_t port = 0;
    bool readable = false;
    if (family == AF_INET && recordLength >= static_cast<int32_t>(sizeof(sockaddr_in)))
    {
        // Copied out with memcpy because the script's pointer need not be aligned for the struct.
        // The length test before it keeps the copy inside the record: an IPv4 record of 8 bytes,
        // where sockaddr_in takes 16, counts as unreadable.
        sockaddr_in ipv4;
        memcpy(&ipv4, record, sizeof(ipv4));
        readable = inet_ntop(AF_INET, &ipv4.sin_addr, address, sizeof(address)) != nullptr;
        // The record holds the port in network byte order: the bytes 0x1F 0x90 are port 8080. A
        // 16-bit port needs no range test, unlike the int ports of the other calls.
        port = ntohs(ipv4.sin_port);
    }
    else if (family == AF_INET6 && recordLength >= static_cast<int32_t>(sizeof(sockaddr_in6)))
    {
        sockaddr_in6 ipv6;
        memcpy(&ipv6, record, sizeof(ipv6));
        readable = inet_ntop(AF_INET6, &ipv6.sin6_addr, address, sizeof(address)) != nullptr;
        port = ntohs(ipv6.sin6_port);
    }
    if (!readable)
    {
        ReportWarning("Invalid sockaddr object");
        *error = kTransportWrongOperation;
        return 0;
    }
    if (!ConnectionIdFits(exceptionConnectionId))
    {
        *error = kTransportWrongConnection;
        return 0;
    }
    return manager.Connect(hostId, address, port, static_cast<uint16_t>(exceptionConnectionId), error);
}

int32_t NetworkTransport_ConnectWithSimulator(int32_t, ScriptingStringPtr, int32_t, int32_t, uint8_t*, ScriptingObjectPtr)
{
    // Called for its exception alone. With a manager present the call logs its refusal and answers
    // 0, whatever the arguments are.
    ManagerOrRaise();
    ReportError("network simulation allowed only for editor or developer build or in debug mode only");
    return 0;
}

int32_t NetworkTransport_ConnectToNetworkPeer(int32_t hostId, ScriptingStringPtr address, int32_t port, int32_t exceptionConnectionId,
    int32_t relaySlotId, uint64_t networkId, uint64_t sourceId, uint16_t nodeId, int32_t bandwidth, float peakFactor, uint8_t* error)
{
    TransportManager& manager = ManagerOrRaise();
    const core::string text = ScriptingStringToUTF8(address);
    // All range failures share one error here, including that of the excepted connection id, which
    // Connect reports as a wrong connection. Relay slots are held to 16 bits like connection ids.
    if (port < 0 || port > 0xFFFF || !ConnectionIdFits(exceptionConnectionId) || relaySlotId < 0 || relaySlotId > 0xFFFF)
    {
        *error = kTransportWrongOperation;
        return 0;
    }
    // Stays 0 when the host is not found, as the lambda does not run then. It is captured by
    // reference, so WithHost has to run the lambda before it returns.
    uint16_t connectionId = 0;
    manager.WithHost(hostId, error, [&](NetworkHost& host) {
        connectionId = host.ConnectToNetworkPeer(text.c_str(), static_cast<uint16_t>(port), static_cast<uint16_t>(exceptionConnectionId), networkId,
            sourceId, static_cast<uint32_t>(bandwidth), peakFactor, nodeId, static_cast<uint16_t>(relaySlotId), error);
    });
    return connectionId;
}

void NetworkTransport_ConnectAsNetworkHost(int32_t hostId, ScriptingStringPtr address, int32_t port, uint64_t networkId, uint64_t sourceId,
    uint16_t nodeId, uint8_t* error)
{
    TransportManager& manager = ManagerOrRaise();
    const core::string text = ScriptingStringToUTF8(address);
    if (port < 0 || port > 0xFFFF)
    {
        *error = kTransportWrongOperation;
        return;
    }
    const bool found = manager.WithHost(hostId, error, [&](NetworkHost& host) {
        *error = host.ConnectAsNetworkHost(text.c_str(), static_cast<uint16_t>(port), networkId, sourceId, nodeId);
    });
    if (!found)
    {
        ReportError("Host doesn't exist");
        *error = kTransportWrongChannel;
    }
}

void NetworkTransport_DisconnectNetworkHost(int32_t hostId, uint8_t* error)
{
    // When the host is found, its own result becomes the error; otherwise the error is the one
    // WithHost left.
    ManagerOrRaise().WithHost(hostId, error, [&](NetworkHost& host) { *error = host.DisconnectNetworkHost(); });
}

int32_t NetworkTransport_ReceiveRelayEventFromHost(int32_t hostId, uint8_t* error)
{
    return ManagerOrRaise().ReceiveRelayEventFromHost(hostId, error);
}

bool NetworkTransport_Disconnect(int32_t hostId, int32_t connectionId, uint8_t* error)
{
    TransportManager& manager = ManagerOrRaise();
    // The flag is false for the websocket host's id and true for every other. The host is judged
    // before the connection id, so with both wrong the script gets error 1, not 2.
    if (!manager.CheckHost(hostId, hostId != kWebSocketHostId))
    {
        *error = kTransportWrongHost;
        return false;
    }
    if (!ConnectionIdFits(connectionId))
    {
        *error = kTransportWrongConnection;
        return false;
    }
    return manager.Disconnect(hostId, static_cast<uint16_t>(connectionId), error);
}

// NetworkTransport: messages

/// Runs `operation` on a connection of the host: error 1 for the host, 2 for an id that names no
/// connection slot of it.
template <typename Operation>
bool WithConnection(int32_t hostId, int32_t connectionId, uint8_t* error, Operation&& operation)
{
    TransportManager& manager = ManagerOrRaise();
    // Tells an operation that ran from a host that was found but has no such connection.
    bool done = false;
    const bool found = manager.WithHost(hostId, error, [&](NetworkHost& host) {
        // The width test must stand first: id 70000 would be cut to 4464 for GetConnection and
        // could find a live slot. Test and operation share one WithHost call, so the host's
        // service lock covers both and the slot found here is still there when the operation uses
        // it.
        if (!ConnectionIdFits(connectionId) || host.GetConnection(static_cast<uint16_t>(connectionId)) == nullptr)
        {
            *error = kTransportWrongConnection;
            return;
        }
        operation(host, static_cast<uint16_t>(connectionId));
        done = true;
    });
    // True says that `operation` ran, not that it succeeded. The operation reports its outcome
    // through what it captures, so callers judge by the error code.
    return found && done;
}

/// Queues a message on a connection's channel, and with `sendNow` starts the connection's send
/// pass for it at once.
bool QueueMessage(int32_t hostId, int32_t connectionId, int32_t channelId, ScriptingArrayPtr buffer, int32_t size, bool sendNow, uint8_t* error)
{
    TransportManager& manager = ManagerOrRaise();
    // The checks run in a fixed order: host (error 1), buffer (5), message size (7 or 5),
    // connection (2), channel (3). A size of 70000 with an array of 100 elements therefore gives
    // 5, while with an array of 70000 it gives 7.
    if (!manager.CheckHost(hostId, hostId != kWebSocketHostId))
    {
        *error = kTransportWrongHost;
        return false;
    }
    if (!BufferFits(buffer, size))
    {
        *error = kTransportBadMessage;
        return false;
    }
    if (!MessageSizeAccepted(size, error))
        return false;
    // This branch does not reach WithConnection, so the ids are tested for width alone. `sendNow`
    // plays no part in it: the sending and the queueing call act alike for this host.
    if (hostId == kWebSocketHostId)
    {
        // The websocket host sends at once; its connection ids are checked when the reactor takes
        // the message.
        if (!ConnectionIdFits(connectionId))
        {
            *error = kTransportWrongConnection;
            return false;
        }
        if (!ChannelIdFits(channelId))
        {
            *error = kTransportWrongChannel;
            return false;
        }
        return manager.Send(hostId, static_cast<uint16_t>(connectionId), static_cast<uint8_t>(channelId), BufferBytes(buffer),
            static_cast<uint32_t>(size), error);
    }
    // The answer of WithConnection is not needed: it sets the error when the host or the
    // connection is missing, and the lambda sets it otherwise, so the test of the error below
    // covers both.
    WithConnection(hostId, connectionId, error, [&](NetworkHost& host, uint16_t id) {
        *error = ChannelIdFits(channelId) ? host.Send(id, static_cast<uint8_t>(channelId), BufferBytes(buffer), static_cast<uint32_t>(size))
                                          : uint8_t(kTransportWrongChannel);
        // The send pass starts only after the message was queued. Its result replaces the earlier
        // Ok, so a false answer can also mean that the message is queued but the pass failed.
        if (sendNow && *error == kTransportOk)
            *error = host.SendQueuedMessages(id);
    });
    return *error == kTransportOk;
}

bool NetworkTransport_SendWrapper(int32_t hostId, int32_t connectionId, int32_t channelId, ScriptingArrayPtr buffer, int32_t size, uint8_t* error)
{
    return QueueMessage(hostId, connectionId, channelId, buffer, size, true, error);
}

bool NetworkTransport_QueueMessageForSendingWrapper(int32_t hostId, int32_t connectionId, int32_t channelId, ScriptingArrayPtr buffer, int32_t size,
    uint8_t* error)
{
    // The message is only queued; a later SendQueuedMessages for the same connection starts the
    // pass that SendWrapper starts at once.
    return QueueMessage(hostId, connectionId, channelId, buffer, size, false, error);
}

bool NetworkTransport_SendQueuedMessages(int32_t hostId, int32_t connectionId, uint8_t* error)
{
    WithConnection(hostId, connectionId, error, [&](NetworkHost& host, uint16_t id) { *error = host.SendQueuedMessages(id); });
    return *error == kTransportOk;
}

bool NetworkTransport_NotifyConnectionSendable(int32_t hostId, int32_t connectionId, uint8_t* error)
{
    WithConnection(hostId, connectionId, error, [&](NetworkHost& host, uint16_t id) { *error = host.NotifyConnectionSendable(id); });
    return *error == kTransportOk;
}

/// The event and what it carries into the script's out arguments; a bad buffer size gives error 5
/// and event 3 (nothing), and the event stays queued.
int32_t ReceiveInto(int32_t* hostId, bool anyHost, int32_t* connectionId, int32_t* channelId, ScriptingArrayPtr buffer, int32_t bufferSize,
    int32_t* receivedSize, uint8_t* error)
{
    TransportManager& manager = ManagerOrRaise();
    *connectionId = 0;
    *channelId = 0;
    *receivedSize = 0;
    if (!BufferFits(buffer, bufferSize))
    {
        *error = kTransportBadMessage;
        return 3;
    }
    // The manager fills locals of the transport's own widths, which are widened afterwards.
    // Writing 16 or 8 bits straight into the script's 32-bit ints would set only part of them.
    uint16_t connection = 0;
    uint8_t channel = 0;
    uint32_t received = 0;
    // The first form passes the pointer, so the manager can name the host the event came from; the
    // second only reads the id. The size is already known to be non-negative, so the unsigned cast
    // keeps its value.
    const uint8_t event = anyHost ? manager.Receive(hostId, &connection, &channel, BufferBytes(buffer), static_cast<uint32_t>(bufferSize), &received, error)
                                  : manager.ReceiveFromHost(*hostId, &connection, &channel, BufferBytes(buffer), static_cast<uint32_t>(bufferSize),
                                        &received, error);
    *connectionId = connection;
    *channelId = channel;
    *receivedSize = static_cast<int32_t>(received);
    return event;
}

int32_t NetworkTransport_Receive(int32_t* hostId, int32_t* connectionId, int32_t* channelId, ScriptingArrayPtr buffer, int32_t bufferSize,
    int32_t* receivedSize, uint8_t* error)
{
    *hostId = -1;
    // The -1 stored before this stays when the buffer is refused, since ReceiveInto then returns
    // without asking the manager for an event.
    return ReceiveInto(hostId, true, connectionId, channelId, buffer, bufferSize, receivedSize, error);
}

int32_t NetworkTransport_ReceiveFromHost(int32_t hostId, int32_t* connectionId, int32_t* channelId, ScriptingArrayPtr buffer, int32_t bufferSize,
    int32_t* receivedSize, uint8_t* error)
{
    // The address is that of this call's own copy of the parameter, which lets both receive calls
    // share ReceiveInto; no host id goes back to the script.
    return ReceiveInto(&hostId, false, connectionId, channelId, buffer, bufferSize, receivedSize, error);
}

// First step of a multicast: the payload and its channel go to the host once, here. SendMulticast
// then names one connection per call and brings no buffer, and FinishSendMulticast closes the
// sequence. Connection ids are therefore checked later, one at a time.
bool NetworkTransport_StartSendMulticast(int32_t hostId, int32_t channelId, ScriptingArrayPtr buffer, int32_t size, uint8_t* error)
{
    TransportManager& manager = ManagerOrRaise();
    if (!manager.CheckHost(hostId, true))
    {
        *error = kTransportWrongHost;
        return false;
    }
    if (!BufferFits(buffer, size))
    {
        *error = kTransportBadMessage;
        return false;
    }
    if (!MessageSizeAccepted(size, error))
        return false;
    manager.WithHost(hostId, error, [&](NetworkHost& host) {
        *error = ChannelIdFits(channelId) ? host.StartSendMulticast(static_cast<uint8_t>(channelId), BufferBytes(buffer), static_cast<uint32_t>(size))
                                          : uint8_t(kTransportWrongChannel);
    });
    return *error == kTransportOk;
}

bool NetworkTransport_SendMulticast(int32_t hostId, int32_t connectionId, uint8_t* error)
{
    WithConnection(hostId, connectionId, error, [&](NetworkHost& host, uint16_t id) { *error = host.SendMulticast(id); });
    return *error == kTransportOk;
}

bool NetworkTransport_FinishSendMulticast(int32_t hostId, uint8_t* error)
{
    ManagerOrRaise().WithHost(hostId, error, [&](NetworkHost& host) { *error = host.FinishSendMulticast(); });
    return *error == kTransportOk;
}

ScriptingStringPtr NetworkTransport_GetConnectionInfo(int32_t hostId, int32_t connectionId, int32_t* port, uint64_t* networkId, uint16_t* nodeId,
    uint8_t* error)
{
    char address[kAddressTextCapacity] = {};
    *port = 0;
    *networkId = 0;
    *nodeId = 0;
    WithConnection(hostId, connectionId, error, [&](NetworkHost& host, uint16_t id) {
        // The host fills a 16-bit port while the script's out argument is an int, so the value
        // passes through a local. When the host or the connection is missing, the zeros stored
        // before stay.
        uint16_t connectionPort = 0;
        *error = host.GetConnectionInfo(id, address, sizeof(address), &connectionPort, networkId, nodeId);
        *port = connectionPort;
    });
    // Whatever the host wrote before it failed is dropped, so an error comes with an empty text.
    if (*error != kTransportOk)
        address[0] = '\0';
    return ScriptingStringFromUTF8(address);
}

int32_t NetworkTransport_GetNetworkTimestamp()
{
    // A timestamp above 2147483647 shows as a negative int in the script, but its 32 bits are kept
    // and GetRemoteDelayTimeMS turns the int back into the same unsigned value.
    return static_cast<int32_t>(ManagerOrRaise().GetNetworkTimestamp());
}

int32_t NetworkTransport_GetRemoteDelayTimeMS(int32_t hostId, int32_t connectionId, int32_t remoteTime, uint8_t* error)
{
    // Stays 0 when the host or the connection is missing. Otherwise the host returns the delay and
    // writes the error itself through the pointer.
    uint32_t delay = 0;
    WithConnection(hostId, connectionId, error, [&](NetworkHost& host, uint16_t id) {
        delay = host.GetRemoteDelayTime(id, static_cast<uint32_t>(remoteTime), error);
    });
    return static_cast<int32_t>(delay);
}

uint16_t NetworkTransport_GetMaxPacketSize()
{
    return ManagerOrRaise().GetMaxPacketSize();
}

void NetworkTransport_SetPacketStat(int32_t direction, int32_t statisticId, int32_t messageCount, int32_t)
{
    ManagerOrRaise().SetPacketStat(direction, statisticId, messageCount);
}

// NetworkTransport: broadcast discovery

bool NetworkTransport_StartBroadcastDiscoveryWithData(int32_t hostId, int32_t broadcastPort, int32_t key, int32_t version, int32_t subversion,
    ScriptingArrayPtr buffer, int32_t size, int32_t timeout, uint8_t* error)
{
    TransportManager& manager = ManagerOrRaise();
    // Only the buffer is checked here; the other numbers go to the manager as the script's ints. A
    // null buffer with size 0 passes and equals the call without data.
    if (!BufferFits(buffer, size))
    {
        *error = kTransportBadMessage;
        return false;
    }
    return manager.StartBroadcastDiscovery(hostId, broadcastPort, key, version, subversion, BufferBytes(buffer), size, timeout, error);
}

bool NetworkTransport_StartBroadcastDiscoveryWithoutData(int32_t hostId, int32_t broadcastPort, int32_t key, int32_t version, int32_t subversion,
    int32_t timeout, uint8_t* error)
{
    return ManagerOrRaise().StartBroadcastDiscovery(hostId, broadcastPort, key, version, subversion, nullptr, 0, timeout, error);
}

void NetworkTransport_StopBroadcastDiscovery()
{
    ManagerOrRaise().StopBroadcastDiscovery();
}

bool NetworkTransport_IsBroadcastDiscoveryRunning()
{
    return ManagerOrRaise().IsBroadcastDiscoveryRunning();
}

void NetworkTransport_SetBroadcastCredentials(int32_t hostId, int32_t key, int32_t version, int32_t subversion, uint8_t* error)
{
    ManagerOrRaise().WithHost(hostId, error, [&](NetworkHost& host) {
        // The casts keep the bits, so a key of -1 reaches the host as 4294967295. The host call
        // returns no result, so the error is whatever WithHost leaves there.
        host.SetBroadcastCredentials(static_cast<uint32_t>(key), static_cast<uint32_t>(version), static_cast<uint32_t>(subversion));
    });
}

ScriptingStringPtr NetworkTransport_GetBroadcastConnectionInfo(int32_t hostId, int32_t* port, uint8_t* error)
{
    char address[kAddressTextCapacity] = {};
    *port = 0;
    // Built like GetConnectionInfo, but on the host alone: no connection id takes part, so
    // WithHost is enough and error 2 does not arise from a slot test here.
    ManagerOrRaise().WithHost(hostId, error, [&](NetworkHost& host) {
        uint16_t senderPort = 0;
        *error = host.GetBroadcastConnectionInfo(address, sizeof(address), &senderPort);
        *port = senderPort;
    });
    if (*error != kTransportOk)
        address[0] = '\0';
    return ScriptingStringFromUTF8(address);
}

int32_t NetworkTransport_GetBroadcastConnectionMessage(int32_t hostId, ScriptingArrayPtr buffer, int32_t bufferSize, int32_t* receivedSize,
    uint8_t* error)
{
    TransportManager& manager = ManagerOrRaise();
    *receivedSize = 0;
    // The size is a 16-bit one on the wire; a larger script buffer offers its first 65535 bytes.
    const int32_t usable = bufferSize > 0xFFFF ? 0xFFFF : bufferSize;
    // The test uses the full size, not the clamped one, and must stand before the unsigned cast
    // below: for -1 `usable` is -1 too and would become 4294967295. An array of 70000 with that
    // size passes and offers 65535 bytes; one of 100 offers 100.
    if (!BufferFits(buffer, bufferSize))
    {
        *error = kTransportBadMessage;
        return 0;
    }
    uint32_t received = 0;
    manager.WithHost(hostId, error, [&](NetworkHost& host) {
        *error = host.GetBroadcastConnectionMessage(BufferBytes(buffer), static_cast<uint32_t>(usable), &received);
    });
    *receivedSize = static_cast<int32_t>(received);
    return *receivedSize;
}

// NetworkTransport: statistics

int32_t HostFigure(int32_t hostId, uint8_t* error, uint32_t (*figure)(NetworkHost& host))
{
    // `figure` is a plain function pointer. Lambdas without a capture convert to it, but only when
    // they return exactly uint32_t. The value stays 0 when the host is not found.
    uint32_t value = 0;
    ManagerOrRaise().WithHost(hostId, error, [&](NetworkHost& host) { value = figure(host); });
    return static_cast<int32_t>(value);
}

/// A connection's figure; 0 with error 2 when the connection is not connected.
int32_t ConnectionFigure(int32_t hostId, int32_t connectionId, uint8_t* error, uint32_t (*figure)(const ConnectionStatistics& statistics))
{
    // 0 can be a real figure as well as the answer on failure, so the script has to read the error
    // to tell them apart.
    uint32_t value = 0;
    WithConnection(hostId, connectionId, error, [&](NetworkHost& host, uint16_t id) {
        ConnectionStatistics statistics;
        *error = host.GetConnectionStatistics(id, &statistics);
        // The statistics are read only once the host has reported Ok; before that the local record
        // may hold nothing useful.
        if (*error == kTransportOk)
            value = figure(statistics);
    });
    return static_cast<int32_t>(value);
}

int32_t NetworkTransport_GetIncomingMessageQueueSize(int32_t hostId, uint8_t* error)
{
    return HostFigure(hostId, error, [](NetworkHost& host) { return host.GetReceivedQueued(); });
}

int32_t NetworkTransport_GetOutgoingMessageQueueSize(int32_t hostId, uint8_t* error)
{
    return HostFigure(hostId, error, [](NetworkHost& host) { return host.GetSentRecordsInUse(); });
}

int32_t NetworkTransport_GetCurrentRTT(int32_t hostId, int32_t connectionId, uint8_t* error)
{
    return ConnectionFigure(hostId, connectionId, error, [](const ConnectionStatistics& s) { return s.roundTripTime; });
}

int32_t NetworkTransport_GetCurrentRtt(int32_t hostId, int32_t connectionId, uint8_t* error)
{
    // Forwards to the other spelling, so both names answer from the same field.
    return NetworkTransport_GetCurrentRTT(hostId, connectionId, error);
}

int32_t NetworkTransport_GetIncomingPacketLossCount(int32_t hostId, int32_t connectionId, uint8_t* error)
{
    return ConnectionFigure(hostId, connectionId, error, [](const ConnectionStatistics& s) { return s.lostPackets; });
}

int32_t NetworkTransport_GetNetworkLostPacketNum(int32_t hostId, int32_t connectionId, uint8_t* error)
{
    return NetworkTransport_GetIncomingPacketLossCount(hostId, connectionId, error);
}

int32_t NetworkTransport_GetIncomingPacketCount(int32_t hostId, int32_t connectionId, uint8_t* error)
{
    return ConnectionFigure(hostId, connectionId, error, [](const ConnectionStatistics& s) { return s.expectedPackets; });
}

int32_t NetworkTransport_GetOutgoingPacketNetworkLossPercent(int32_t hostId, int32_t connectionId, uint8_t* error)
{
    // The cast gives the lambda the return type uint32_t. If the field has another type, the
    // lambda would not convert to the function pointer without it.
    return ConnectionFigure(hostId, connectionId, error, [](const ConnectionStatistics& s) { return uint32_t(s.networkLossPercent); });
}

int32_t NetworkTransport_GetOutgoingPacketOverflowLossPercent(int32_t hostId, int32_t connectionId, uint8_t* error)
{
    return ConnectionFigure(hostId, connectionId, error, [](const ConnectionStatistics& s) { return uint32_t(s.overflowLossPercent); });
}

int32_t NetworkTransport_GetMaxAllowedBandwidth(int32_t hostId, int32_t connectionId, uint8_t* error)
{
    return ConnectionFigure(hostId, connectionId, error, [](const ConnectionStatistics& s) { return s.allowedBandwidth; });
}

int32_t NetworkTransport_GetAckBufferCount(int32_t hostId, int32_t connectionId, uint8_t* error)
{
    // The host offers this count through a call of its own, not through ConnectionStatistics, so
    // ConnectionFigure cannot serve it. The host writes the error through the pointer.
    uint32_t count = 0;
    WithConnection(hostId, connectionId, error, [&](NetworkHost& host, uint16_t id) { count = host.GetAckBufferCount(id, error); });
    return static_cast<int32_t>(count);
}

int32_t NetworkTransport_GetIncomingPacketDropCountForAllHosts()
{
    // A figure for all hosts takes no host id and has no error argument: a missing manager raises.
    // A count above 2147483647 would show as negative.
    return static_cast<int32_t>(ManagerOrRaise().GetIncomingPacketDropCount());
}

int32_t NetworkTransport_GetIncomingPacketCountForAllHosts()
{
    return static_cast<int32_t>(ManagerOrRaise().GetIncomingPacketCount());
}

// Makes three calls per figure, for all hosts, for one host and for one connection: PacketCount
// gives NetworkTransport_GetOutgoingPacketCount and the same name with ForHost and ForConnection.
// The first reads the manager's statistics and can only raise; the other two go through HostFigure
// and ConnectionFigure and report by error code.
#define QUELT_OUTGOING_FIGURE(Name, field)                                                                                 \
    int32_t NetworkTransport_GetOutgoing##Name()                                                                          \
    {                                                                                                                     \
        return static_cast<int32_t>(ManagerOrRaise().GetOutgoingStatistics().field);                                      \
    }                                                                                                                     \
    int32_t NetworkTransport_GetOutgoing##Name##ForHost(int32_t hostId, uint8_t* error)                                    \
    {                                                                                                                     \
        return HostFigure(hostId, error, [](NetworkHost& host) { return host.GetHostStatistics().field; });               \
    }                                                                                                                     \
    int32_t NetworkTransport_GetOutgoing##Name##ForConnection(int32_t hostId, int32_t connectionId, uint8_t* error)       \
    {                                                                                                                     \
        return ConnectionFigure(hostId, connectionId, error, [](const ConnectionStatistics& s) { return s.field; });     \
    }
// The second argument has to be a member of all three statistics records under the same name. In
// the host's and the connection's record it must be a uint32_t, because those two lambdas become
// function pointers with that return type.
QUELT_OUTGOING_FIGURE(PacketCount, packets)
QUELT_OUTGOING_FIGURE(MessageCount, messages)
QUELT_OUTGOING_FIGURE(UserBytesCount, userBytes)
QUELT_OUTGOING_FIGURE(SystemBytesCount, systemBytes)
QUELT_OUTGOING_FIGURE(FullBytesCount, fullBytes)
#undef QUELT_OUTGOING_FIGURE
} // namespace

#include "NetworkTransportBindings.gen.h"
