/*
 * Runs one connectivity test at a time against a tester service, over a peer kept apart from the
 * game's own. RunTest chooses the kind of test and opens the connection; Update then drains that
 * peer into HandlePacket, which sends the request once the tester accepts and turns its answer
 * into m_Status. m_Stage says which test is in flight, and while it is idle Update receives
 * nothing. A successful public probe is not reported over this peer: ReportReachedFromOutside has
 * to be called for it.
 */
#include "Runtime/Networking/Legacy/ConnectionTester.h"

#include "Runtime/Core/Logging/LogEntry.h"
#include "Runtime/Memory/Text/FormatString.h"
#include "Runtime/Networking/Kit/EnetPeer.h"
#include "Runtime/Networking/Kit/KitBitStream.h"
#include "Runtime/Networking/Kit/MessageIdentifiers.h"
#include "Runtime/Networking/Kit/NatTypeDetection.h"
#include "Runtime/Networking/Kit/Peer.h"
#include "Runtime/Networking/Legacy/NetworkManager.h"

namespace
{
constexpr uint8_t kMsgTesterProbeRequest = 253;
constexpr uint8_t kMsgTesterProbeFailed = 254;
constexpr double kTestTimeOutSeconds = 60.0;
// Counted from the start of the test, not from its error: a test that fails after 10 seconds keeps
// answering with the error for another 51.
constexpr double kErrorRetrySeconds = 61.0;

void TesterPlainError(const std::string& message)
{
    ReportLogEntry(message.c_str(), 0, "", 0, kLogModeError);
}

// The statuses of the detected NAT types 0 to 4; any other type is invalid.
int32_t StatusOfNatType(uint8_t natType)
{
    // Indexed by NAT type: type 1 gives 7, type 3 gives 5. Type 0 gives 2, the same value as
    // kStatusPublicReachable, so callers cannot tell the two apart.
    static const int32_t kStatuses[] = {2, 7, 8, 5, 6};
    return natType < 5 ? kStatuses[natType] : ConnectionTester::kStatusError;
}
}

ConnectionTester::ConnectionTester(NetworkManager& manager, const NetKit::SystemAddress& testerAddress)
    : m_Manager(manager), m_Peer(std::make_unique<NetKit::EnetPeer>()), m_TesterAddress(testerAddress)
{
}

ConnectionTester::~ConnectionTester()
{
    m_Peer->Shutdown(0);
}

double ConnectionTester::Now() const
{
    return m_Manager.GetServiceTime();
}

// Starts a test or reports on the one in flight. A finished result is not handed out again here:
// with the stage idle, a call after status 2 or above begins a new test. Read GetStatus or Update
// for the last result.
int32_t ConnectionTester::RunTest(bool forceNatTest)
{
    // Of the named statuses only the error lies below -1. It is held until the retry time has
    // passed, and then cleared so that this same call can start over.
    if (m_Status < kStatusUndetermined)
    {
        if (m_Status == kStatusError && Now() - m_StartTime < kErrorRetrySeconds)
            return kStatusError;
        m_Status = kStatusUndetermined;
        m_StartTime = Now();
    }
    // One test at a time: while one is running, forceNatTest has no effect.
    if (m_Stage == kStageNatTest || m_Stage == kStagePublicTest)
        return kStatusUndetermined;
    const std::string& bindAddress = m_Manager.GetBindAddress();
    // The peer may still be active here, since a time-out in Update ends the stage without
    // shutting it down; it is then used as it is.
    if (!m_Peer->IsActive() && !m_Peer->Startup(2, 0, bindAddress.empty() ? nullptr : bindAddress.c_str()))
    {
        TesterPlainError("Failed to initialize network connection before NAT test.");
        return kStatusError;
    }
    // The time-out in Update counts from here.
    m_StartTime = Now();
    const std::string tester = m_TesterAddress.ToString().c_str();
    const std::string host = m_TesterAddress.ToString(false).c_str();
    if (!m_Manager.HasPublicAddress() || forceNatTest)
    {
        if (!m_Peer->IsConnected(m_TesterAddress))
        {
            if (m_Manager.LogsInformational())
                m_Manager.LogInformationalText(FormatString("Connecting to connection tester at %s", tester.c_str()).c_str());
            if (!m_Peer->Connect(host.c_str(), m_TesterAddress.port, nullptr, 0, 12, 500))
            {
                TesterPlainError("Failed to connect to connection tester during NAT test.");
                return kStatusError;
            }
        }
        m_Stage = kStageNatTest;
    }
    else
    {
        if (m_Manager.LogsInformational())
            m_Manager.LogInformationalText("Starting public address connection test.");
        // The public test has the tester probe the game server's port, so without a server it ends
        // at once with its own status.
        if (!m_Manager.IsServer())
        {
            m_Status = kStatusPublicNoServer;
            m_Stage = kStageIdle;
            m_Peer->Shutdown(200);
            return kStatusPublicNoServer;
        }
        if (!m_Peer->Connect(host.c_str(), m_TesterAddress.port, nullptr, 0, 12, 500))
        {
            TesterPlainError("Failed to connect the connection tester.");
            return kStatusError;
        }
        // Set only after Connect has succeeded. A failed start leaves the stage idle, so the next
        // call can try again.
        m_Stage = kStagePublicTest;
    }
    m_Status = kStatusUndetermined;
    return kStatusUndetermined;
}

void ConnectionTester::SetAddress(const NetKit::SystemAddress& address)
{
    m_TesterAddress = address;
    m_Status = kStatusUndetermined;
    m_Stage = kStageIdle;
    m_Peer->Shutdown(200);
}

void ConnectionTester::ReportReachedFromOutside()
{
    // Called from outside this class, as the proof of reachability is a connection arriving at the
    // game's server. It ends whatever test is running.
    m_Status = kStatusPublicReachable;
    m_Stage = kStageIdle;
    m_Peer->Shutdown(200);
}

void ConnectionTester::Finish()
{
    m_Stage = kStageIdle;
    m_Peer->Shutdown(200);
}

int32_t ConnectionTester::Update()
{
    // A time-out does not touch m_Status, which stays at -1 during a test. Only the return value
    // of this one call carries the error, and the retry wait in RunTest does not apply.
    if (m_Stage != kStageIdle && Now() - m_StartTime > kTestTimeOutSeconds)
    {
        ReportLogEntry("Timeout during connection test", 0, "", 0, kLogModeLog);
        m_Stage = kStageIdle;
        return kStatusError;
    }
    if (!m_Peer->IsActive() || m_Stage == kStageIdle)
        return m_Status;
    // HandlePacket may end the test and shut the peer down, so the peer's state is tested again
    // before each Receive.
    while (m_Peer->IsActive())
    {
        NetKit::Packet* packet = m_Peer->Receive();
        if (packet == nullptr)
            break;
        HandlePacket(*packet);
        m_Peer->DeallocatePacket(packet);
    }
    return m_Status;
}

// Sends what the current stage calls for. It runs when the tester has accepted the connection or
// reports that it already exists; with an idle stage it does nothing.
void ConnectionTester::SendTestRequest()
{
    if (m_Stage == kStageNatTest)
    {
        if (m_Manager.LogsInformational())
            m_Manager.LogInformationalText("Starting NAT connection test.");
        NetKit::RequestNatTypeDetection(*m_Peer, m_TesterAddress);
        return;
    }
    if (m_Stage != kStagePublicTest)
        return;
    NetKit::Peer& own = m_Manager.GetPeer();
    // The port of the game's own peer, not of the test's, because that is the one to be probed; 0
    // when the game's peer is not running.
    const int32_t port = own.IsActive() ? own.GetInternalID().port : 0;
    NetKit::BitStream request;
    request.Write(kMsgTesterProbeRequest);
    request.Write(port);
    m_Peer->Send(request, NetKit::HIGH_PRIORITY, NetKit::RELIABLE, 0, m_TesterAddress, false);
    if (m_Manager.LogsInformational())
        m_Manager.LogInformationalText(FormatString("Connection Tester requesting test on external IP and port %d", port).c_str());
}

void ConnectionTester::HandlePacket(const NetKit::Packet& packet)
{
    if (packet.length == 0)
        return;
    const uint8_t identifier = packet.data[0];
    const std::string sender = packet.systemAddress.ToString().c_str();
    switch (identifier)
    {
        case NetKit::ID_CONNECTION_REQUEST_ACCEPTED:
            SendTestRequest();
            return;
        case NetKit::ID_ALREADY_CONNECTED:
            if (m_Manager.LogsInformational())
                m_Manager.LogInformationalText("Already connected to connection tester, attempting to trigger new test.");
            SendTestRequest();
            return;
        case NetKit::ID_CONNECTION_ATTEMPT_FAILED:
            if (m_Manager.LogsInformational())
                m_Manager.LogInformationalText(FormatString("Failed to connect to connection tester at %s", sender.c_str()).c_str());
            break;
        case NetKit::ID_NO_FREE_INCOMING_CONNECTIONS:
            m_Manager.LogErrorText("The connection tester is not accepting new connections, test finished.");
            break;
        case NetKit::ID_DISCONNECTION_NOTIFICATION:
            if (m_Manager.LogsInformational())
                m_Manager.LogInformationalText("Disconnected from connection tester.");
            break;
        case NetKit::ID_CONNECTION_LOST:
            m_Manager.LogErrorText("Lost connection to connection tester.");
            break;
        case NetKit::ID_CONNECTION_BANNED:
            if (m_Manager.LogsInformational())
                m_Manager.LogInformationalText("The connection tester has banned this connection.");
            break;
        // The type byte follows the identifier: a second byte of 3 gives status 5, while 9 gives
        // the error.
        case NetKit::ID_NAT_TYPE_DETECTION_RESULT:
            // A result without its type byte is as invalid as a type beyond 4.
            m_Status = packet.length >= 2 ? StatusOfNatType(packet.data[1]) : kStatusError;
            if (m_Status == kStatusError)
                m_Manager.LogErrorText("Connection Tester returned invalid NAT type.");
            Finish();
            return;
        case kMsgTesterProbeFailed:
            m_Status = kStatusPublicUnreachable;
            Finish();
            return;
        // An unknown message does not end the test; it goes on until a result, a connection
        // failure or the time-out.
        default:
            if (m_Manager.LogsInformational())
                m_Manager.LogInformationalText(FormatString("Received invalid message type %d from connection tester at %s",
                    identifier, sender.c_str()).c_str());
            return;
    }
    // Reached by the cases that break, the lost or refused connections. Even an orderly
    // disconnection is an error here, because a result would already have ended the test and
    // returned.
    m_Status = kStatusError;
    Finish();
}
