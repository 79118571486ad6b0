/*
 * Provides the peers and fixtures that the websocket tests run on: a temporary certificate, a port
 * picker, a raw libwebsockets client, a polling wrapper round the transport manager, and
 * repeatable payloads. The raw client's sends only queue bytes; they go out when Service runs the
 * libwebsockets loop, which calls back into Callback with the Connection as user data. Callback
 * then moves messages between the socket and that Connection's queues, which tests read through
 * Get.
 */
#include "Runtime/Networking/Transport/WebSocket/Tests/WebSocketTestPeers.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <libwebsockets.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <thread>

#include "Runtime/Networking/Transport/WebSocket/WebSocketHost.h"

namespace
{
bool AddExtension(X509* certificate, int id, const char* value)
{
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    // The certificate stands as both issuer and subject, as it signs itself.
    X509V3_set_ctx(&context, certificate, certificate, nullptr, nullptr, 0);
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, id, value);
    if (extension == nullptr)
        return false;
    // X509_add_ext stores a copy, so the extension is freed here whether or not it was added.
    const bool added = X509_add_ext(certificate, extension, -1) == 1;
    X509_EXTENSION_free(extension);
    return added;
}
}

SelfSignedCertificate::SelfSignedCertificate()
{
    char pattern[] = "/tmp/quelt-websocket-tls-XXXXXX";
    // mkdtemp fills in the X characters in place, so the pattern has to be a writable array. On
    // failure folder stays empty, which tells the destructor that there is nothing to remove.
    if (mkdtemp(pattern) == nullptr)
        return;
    folder = pattern;
    certificatePath = folder + "/certificate.pem";
    keyPath = folder + "/key.pem";
    EVP_PKEY* key = EVP_EC_gen("P-256");
    X509* certificate = X509_new();
    if (key == nullptr || certificate == nullptr)
    {
        EVP_PKEY_free(key);
        X509_free(certificate);
        return;
    }
    // The field counts from zero: 2 means X.509 version 3, the version that allows extensions.
    X509_set_version(certificate, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(certificate), 1);
    // Valid from one hour ago until 24 hours ahead.
    X509_gmtime_adj(X509_getm_notBefore(certificate), -3600);
    X509_gmtime_adj(X509_getm_notAfter(certificate), 24 * 3600);
    X509_set_pubkey(certificate, key);
    X509_NAME* name = X509_get_subject_name(certificate);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1, 0);
    X509_set_issuer_name(certificate, name);
    // The signature covers the names, dates, key and extensions, so signing has to come after all
    // of them are set.
    const bool extended = AddExtension(certificate, NID_basic_constraints, "critical,CA:TRUE") &&
        AddExtension(certificate, NID_subject_alt_name, "DNS:127.0.0.1,IP:127.0.0.1");
    const bool signedOk = extended && X509_sign(certificate, key, EVP_sha256()) > 0;
    FILE* certificateFile = signedOk ? fopen(certificatePath.c_str(), "w") : nullptr;
    FILE* keyFile = signedOk ? fopen(keyPath.c_str(), "w") : nullptr;
    // Becomes true only when both files were opened and written. The key is written without a
    // cipher, so loading it needs no password.
    ok = certificateFile != nullptr && keyFile != nullptr && PEM_write_X509(certificateFile, certificate) == 1 &&
        PEM_write_PrivateKey(keyFile, key, nullptr, nullptr, 0, nullptr, nullptr) == 1;
    if (certificateFile != nullptr)
        fclose(certificateFile);
    if (keyFile != nullptr)
        fclose(keyFile);
    X509_free(certificate);
    EVP_PKEY_free(key);
}

SelfSignedCertificate::~SelfSignedCertificate()
{
    if (folder.empty())
        return;
    // rmdir removes only an empty folder, so the files go first. If one was never written, its
    // unlink just fails.
    unlink(certificatePath.c_str());
    unlink(keyPath.c_str());
    rmdir(folder.c_str());
}

uint16_t FindFreeTcpPort()
{
    const int descriptor = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    uint16_t port = 0;
    // The address still has port 0 here, which lets the kernel choose a free port; getsockname
    // reads the choice back. If either call fails the result stays 0, which callers can test for.
    if (bind(descriptor, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 &&
        getsockname(descriptor, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    close(descriptor);
    return port;
}

namespace
{
// Converts the reason to int, so the header can declare Callback with only a forward declaration
// of lws.
int RawCallback(lws* wsi, lws_callback_reasons reason, void* user, void* in, size_t length)
{
    return RawWebSocketClient::Callback(wsi, int(reason), user, in, length);
}

// The entry with a null name ends the table for libwebsockets. The per-session size is 0 because
// Connect supplies its own user data.
lws_protocols g_RawProtocols[] = {
    {kWebSocketProtocolName, &RawCallback, 0, 0, 0, nullptr, 0},
    {nullptr, nullptr, 0, 0, 0, nullptr, 0},
};
}

RawWebSocketClient::RawWebSocketClient(const std::string& caPath)
{
    lws_context_creation_info info;
    memset(&info, 0, sizeof(info));
    info.port = CONTEXT_PORT_NO_LISTEN;
    info.protocols = g_RawProtocols;
    info.gid = -1;
    info.uid = -1;
    info.options = LWS_SERVER_OPTION_DISABLE_IPV6 | LWS_SERVER_OPTION_DO_SSL_GLOBAL_INIT;
    if (!caPath.empty())
        info.client_ssl_ca_filepath = caPath.c_str();
    m_Context = lws_create_context(&info);
}

RawWebSocketClient::~RawWebSocketClient()
{
    // Destroying the context can still run callbacks that use the Connection objects, so these are
    // deleted only afterwards.
    if (m_Context != nullptr)
        lws_context_destroy(m_Context);
    for (Connection* connection : m_Connections)
        delete connection;
}

int RawWebSocketClient::Connect(uint16_t port, bool tls)
{
    // Allocated on its own so that its address survives growth of m_Connections; libwebsockets
    // keeps this pointer as user data.
    Connection* connection = new Connection();
    connection->owner = this;
    m_Connections.push_back(connection);
    lws_client_connect_info info;
    memset(&info, 0, sizeof(info));
    info.context = m_Context;
    info.address = "127.0.0.1";
    info.port = port;
    info.ssl_connection = tls ? LCCSCF_USE_SSL : 0;
    info.path = "/";
    info.host = "127.0.0.1";
    info.origin = "127.0.0.1";
    info.protocol = kWebSocketProtocolName;
    info.userdata = connection;
    // Lets libwebsockets store the handle directly in the Connection, where callbacks that run
    // before the call returns can already find it.
    info.pwsi = &connection->wsi;
    if (lws_client_connect_via_info(&info) == nullptr && connection->wsi == nullptr)
        connection->closed = true;
    return int(m_Connections.size() - 1);
}

// Channel 3 with payload {10, 20} is queued as {3, 10, 20}.
void RawWebSocketClient::Send(int connection, uint8_t channel, const std::vector<uint8_t>& payload)
{
    std::vector<uint8_t> message;
    message.reserve(payload.size() + 1);
    message.push_back(channel);
    message.insert(message.end(), payload.begin(), payload.end());
    SendRaw(connection, std::move(message));
}

void RawWebSocketClient::SendRaw(int connection, std::vector<uint8_t> message)
{
    Connection& target = Get(connection);
    target.pending.push_back(std::move(message));
    // Before the handshake ends the message just waits in the queue; the established callback asks
    // for the first write.
    if (target.wsi != nullptr && target.established)
        lws_callback_on_writable(target.wsi);
}

void RawWebSocketClient::Service()
{
    for (Connection* connection : m_Connections)
    {
        if (connection->wsi != nullptr && connection->established && !connection->pending.empty())
            lws_callback_on_writable(connection->wsi);
    }
    lws_service(m_Context, -1);
}

int RawWebSocketClient::Callback(lws* wsi, int reason, void* user, void* in, size_t length)
{
    Connection* connection = static_cast<Connection*>(user);
    // Some libwebsockets callbacks belong to no connection and arrive without user data.
    if (connection == nullptr)
        return 0;
    switch (reason)
    {
        case LWS_CALLBACK_CLIENT_ESTABLISHED:
            connection->established = true;
            if (!connection->pending.empty())
                lws_callback_on_writable(wsi);
            return 0;
        case LWS_CALLBACK_CLIENT_RECEIVE:
        {
            const uint8_t* bytes = static_cast<const uint8_t*>(in);
            // A message may arrive in several pieces. Pieces of 3 and 2 bytes collect here and
            // become one 5-byte entry when the final one comes.
            connection->assembly.insert(connection->assembly.end(), bytes, bytes + length);
            if (!lws_is_final_fragment(wsi))
                return 0;
            // Keep-alives are only counted, so they never show up in received. An empty message
            // does, since it has no first byte to test.
            if (!connection->assembly.empty() && connection->assembly[0] == kWebSocketKeepAlive)
                ++connection->owner->keepAlives;
            else
                connection->received.push_back(connection->assembly);
            connection->assembly.clear();
            return 0;
        }
        case LWS_CALLBACK_CLIENT_WRITEABLE:
        {
            if (connection->pending.empty())
                return 0;
            // libwebsockets writes the frame header into the LWS_PRE bytes in front of the
            // payload, so that room must exist.
            std::vector<uint8_t> buffer(LWS_PRE + connection->pending.front().size());
            memcpy(buffer.data() + LWS_PRE, connection->pending.front().data(), connection->pending.front().size());
            if (lws_write(wsi, buffer.data() + LWS_PRE, connection->pending.front().size(), LWS_WRITE_BINARY) < 0)
                return -1;
            // Removed only after the write was accepted. One message goes out per callback, and
            // another callback is requested while more wait.
            connection->pending.pop_front();
            if (!connection->pending.empty())
                lws_callback_on_writable(wsi);
            return 0;
        }
        case LWS_CALLBACK_WS_PEER_INITIATED_CLOSE:
            if (length >= 2)
            {
                const uint8_t* bytes = static_cast<const uint8_t*>(in);
                // The close status is big-endian: bytes 0x03 0xE8 give 3 * 256 + 232 = 1000.
                // Without a status closeStatus stays 0.
                connection->closeStatus = (bytes[0] << 8) | bytes[1];
            }
            return 0;
        case LWS_CALLBACK_CLIENT_CONNECTION_ERROR:
        case LWS_CALLBACK_CLIENT_CLOSED:
            connection->closed = true;
            // The handle is no longer valid after this callback. established stays true, so the
            // null handle is what stops SendRaw and Service from using it.
            connection->wsi = nullptr;
            return 0;
        default: return 0;
    }
}

WebSocketManager::WebSocketManager()
{
    m_Config.m_ReactorModel = kSelectReactor;
    m_Config.m_ThreadAwakeTimeout = 1;
    // The manager gets the config's address; m_Config is declared first, so it is destroyed after
    // the manager.
    m_Manager = std::make_unique<TransportManager>(&m_Config);
}

void WebSocketManager::Drain(std::vector<WebSocketEvent>& events)
{
    // Static to keep 300000 bytes off the stack. All managers share it, so only one thread at a
    // time may drain.
    static uint8_t buffer[300000];
    for (;;)
    {
        WebSocketEvent event;
        uint32_t received = 0;
        // The host itself, not the manager: scripts' buffer sizes are 16-bit, and the largest
        // websocket messages are longer.
        WebSocketHost* host = m_Manager->GetWebSocketHost();
        if (host == nullptr)
            return;
        event.type = host->Receive(&event.connectionId, &event.channelId, buffer, sizeof(buffer), &received, &event.error);
        // Type 3 means that no event is waiting, which ends the pass.
        if (event.type == 3)
            return;
        event.data.assign(buffer, buffer + received);
        events.push_back(std::move(event));
        // An event with an error is still kept, but it ends this pass; later events wait for the
        // next Drain.
        if (events.back().error != 0)
            return;
    }
}

bool WebSocketManager::WaitForEvents(std::vector<WebSocketEvent>& events, size_t count)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // The count includes events already in the vector: with 1 present and a count of 3, two more
    // are awaited. After a timeout, those that did arrive stay in the vector.
    while (events.size() < count)
    {
        Drain(events);
        if (events.size() >= count)
            break;
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

HostTopology WebSocketTopology(uint16_t connections, uint32_t pingTimeout, uint32_t disconnectTimeout)
{
    ConnectionConfig config;
    config.AddChannel(0);
    config.m_PingTimeout = pingTimeout;
    config.m_DisconnectTimeout = disconnectTimeout;
    return HostTopology(config, connections);
}

std::vector<std::vector<uint8_t>> SeededMessages(uint32_t seed, size_t count, uint32_t largest)
{
    // One engine supplies both sizes and bytes, so changing the order of draws changes every later
    // message. Sizes start at 1, so no message is empty.
    std::mt19937 random(seed);
    std::uniform_int_distribution<uint32_t> size(1, largest);
    std::vector<std::vector<uint8_t>> messages(count);
    for (std::vector<uint8_t>& message : messages)
    {
        message.resize(size(random));
        // Keeps the low 8 bits of each draw: 0x12345678 becomes 0x78.
        for (uint8_t& byte : message)
            byte = uint8_t(random());
    }
    return messages;
}
