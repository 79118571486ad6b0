// The networking's hot paths against their peers in the same run: the serialization stream
// writing and reading a packet of view IDs, ints, floats and vectors against a memcpy of the same
// values; reliable ordered messages between two kit peers on 127.0.0.1 against the same messages
// sent through ENet directly; and the heap allocations of one RPC sent and received after warm-up.
#include <enet/enet.h>

#include <chrono>

#include <sys/socket.h>
#include <unistd.h>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include <benchmark/benchmark.h>

#include "Runtime/Core/Benchmarks/BenchmarkTimesReporter.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Memory/Startup/CommandLine.h"
#include "Runtime/Memory/Startup/RuntimeInitializeAndCleanup.h"
#include "Runtime/Networking/Kit/EnetPeer.h"
#include "Runtime/Networking/Kit/KitBitStream.h"
#include "Runtime/Networking/Kit/MessageIdentifiers.h"
#include "Runtime/Networking/Legacy/BitStream.h"
#include "Runtime/Networking/Legacy/NetworkManager.h"
#include "Runtime/Networking/Legacy/NetworkView.h"
#include "Runtime/Networking/Legacy/NetworkViewID.h"
#include "Runtime/Objects/Behaviours/BehaviourManager.h"
#include "Runtime/Objects/Destruction/DestroyObject.h"
#include "Runtime/Objects/GameObject/ActiveGameObjectLists.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Messages/MessageDescriptor.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Object/WorldState.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Objects/Types/RegisterAllClasses.h"
#include "Runtime/Objects/Types/TypeRegistry.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Networking/Sockets/SocketStream.h"
#include "Runtime/Networking/Sockets/TcpConnect.h"
#include "Runtime/Networking/Sockets/TcpListenSocket.h"
#include "Runtime/Networking/Sockets/ThreadedSocketStream.h"

namespace
{
// Counts the values of one kind; with IDs, ints, floats and vectors a packet holds 4000 values,
// which is why the item counts below multiply by 4.
constexpr int kValuesPerPacket = 1000;

// Four parallel vectors: index i in each of them makes up group i of the packet, so they must stay
// the same length.
struct PacketValues
{
    std::vector<NetworkViewID> ids;
    std::vector<int32_t> ints;
    std::vector<float> floats;
    std::vector<Vector3f> vectors;
};

PacketValues MakeValues()
{
    PacketValues values;
    for (int i = 0; i < kValuesPerPacket; ++i)
    {
        // Spreads the numbers over 0 to 29999 instead of counting up: i = 810 gives 29970, and i =
        // 811 gives 30007, which wraps to 7. 37 shares no factor with 30000, so the thousand
        // numbers are distinct.
        values.ids.push_back(NetworkViewID::MakeAllocatedID(static_cast<uint32_t>(i * 37 % 30000)));
        // The largest value is 999 * 7919 = 7911081, well inside an int32_t.
        values.ints.push_back(i * 7919);
        values.floats.push_back(static_cast<float>(i) * 0.25f);
        values.vectors.push_back(Vector3f(static_cast<float>(i), 1.0f, -static_cast<float>(i)));
    }
    return values;
}

// Writes and reads back the whole packet in one iteration, through a single kit stream that the
// writer fills and the reader then consumes.
void BM_BitStreamPacket(benchmark::State& state)
{
    PacketValues values = MakeValues();
    // Starting as a copy gives the read side vectors of full length, so the loop stores into
    // existing elements and allocates nothing for them.
    PacketValues read = values;
    NetKit::BitStream kitStream;
    for (auto _ : state)
    {
        // The stream outlives the iteration, so it has to be emptied first; otherwise this packet
        // would land behind the previous one.
        kitStream.Reset();
        // The flag picks the direction: with false, Serialize puts its argument into the stream;
        // with true, as for the reader below, the same call fills its argument from it.
        BitStream writer(kitStream, false);
        for (int i = 0; i < kValuesPerPacket; ++i)
        {
            writer.Serialize(values.ids[i]);
            writer.Serialize(values.ints[i]);
            writer.Serialize(values.floats[i]);
            writer.Serialize(values.vectors[i]);
        }
        BitStream reader(kitStream, true);
        // The reads must follow the order of the writes, ID, int, float, vector, because the
        // reader takes the values from the stream in sequence.
        for (int i = 0; i < kValuesPerPacket; ++i)
        {
            reader.Serialize(read.ids[i]);
            reader.Serialize(read.ints[i]);
            reader.Serialize(read.floats[i]);
            reader.Serialize(read.vectors[i]);
        }
        if (!reader.IsValid() || read.ints.back() != values.ints.back())
            state.SkipWithError("the packet did not read back");
        // Makes the results count as used, so the compiler can't drop the reads as dead work.
        benchmark::DoNotOptimize(read.vectors.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kValuesPerPacket * 4);
}

void BM_MemcpyPacket(benchmark::State& state)
{
    PacketValues values = MakeValues();
    PacketValues read = values;
    // Sized to exactly what one pass of the copy loop advances `out` by, so the last vector ends
    // at the end of the buffer and neither loop needs a bounds check.
    std::vector<uint8_t> buffer(kValuesPerPacket * (sizeof(NetworkViewID) + 4 + 4 + sizeof(Vector3f)));
    for (auto _ : state)
    {
        uint8_t* out = buffer.data();
        for (int i = 0; i < kValuesPerPacket; ++i)
        {
            memcpy(out, &values.ids[i], sizeof(NetworkViewID));
            out += sizeof(NetworkViewID);
            memcpy(out, &values.ints[i], 4);
            out += 4;
            memcpy(out, &values.floats[i], 4);
            out += 4;
            memcpy(out, &values.vectors[i], sizeof(Vector3f));
            out += sizeof(Vector3f);
            // Tells the compiler that memory may have been observed here, so the copies of this
            // group have to be carried out and can't be merged with those of later groups or
            // removed.
            benchmark::ClobberMemory();
        }
        const uint8_t* in = buffer.data();
        for (int i = 0; i < kValuesPerPacket; ++i)
        {
            memcpy(&read.ids[i], in, sizeof(NetworkViewID));
            in += sizeof(NetworkViewID);
            memcpy(&read.ints[i], in, 4);
            in += 4;
            memcpy(&read.floats[i], in, 4);
            in += 4;
            memcpy(&read.vectors[i], in, sizeof(Vector3f));
            in += sizeof(Vector3f);
            benchmark::ClobberMemory();
        }
        benchmark::DoNotOptimize(read.vectors.data());
    }
    // Uses the same item count as BM_BitStreamPacket, so the items per second of the two can be
    // compared directly.
    state.SetItemsProcessed(int64_t(state.iterations()) * kValuesPerPacket * 4);
}

// Messages per round: sent in a burst, then received in full.
constexpr int kMessagesPerRound = 1000;

// Two kit peers connected on 127.0.0.1.
struct KitPair
{
    NetKit::EnetPeer server;
    NetKit::EnetPeer client;

    // Starts both peers and pumps them in turn on the calling thread until each reports the other
    // as connected; false when a start or the connect call fails or the rounds run out.
    bool Connect()
    {
        if (!server.Startup(2, 0, "127.0.0.1") || !client.Startup(1, 0, "127.0.0.1"))
            return false;
        server.SetMaximumIncomingConnections(1);
        // The server's port is read back from the running peer and not fixed in the code, so the
        // benchmark doesn't depend on one particular port being free.
        if (!client.Connect("127.0.0.1", server.GetInternalID().port, "", 0))
            return false;
        // The limit is a number of rounds, not a time. Both ends are drained in each round because
        // the handshake needs packets handled on both sides.
        for (int round = 0; round < 100000; ++round)
        {
            Drain(client);
            Drain(server);
            // The two ends learn of the connection at different moments, so one side's answer
            // isn't enough before the benchmarks start sending.
            if (client.IsConnected(server.GetInternalID()) && server.IsConnected(client.GetInternalID()))
                return true;
        }
        return false;
    }

    // Takes packets until Receive returns null and answers how many there were. It counts packets
    // whatever their identifier, so a caller that treats the result as a message count relies on
    // nothing else arriving meanwhile.
    static int Drain(NetKit::Peer& peer)
    {
        int count = 0;
        while (NetKit::Packet* packet = peer.Receive())
        {
            ++count;
            // A packet goes back to the peer that handed it out; without this, a long run would
            // keep the memory of each message.
            peer.DeallocatePacket(packet);
        }
        return count;
    }
};

// Times rounds of a burst sent by the client and then received in full by the server. The
// benchmark's argument is the message size in bytes, identifier included.
void BM_KitPeerReliableOrdered(benchmark::State& state)
{
    KitPair pair;
    if (!pair.Connect())
    {
        state.SkipWithError("the kit peers did not connect");
        return;
    }
    std::vector<uint8_t> message(static_cast<size_t>(state.range(0)), 7);
    // The first byte of a kit message is its identifier. Using the first one left to users keeps
    // the peer from taking the payload for one of its own messages.
    message[0] = NetKit::ID_USER_PACKET_ENUM;
    const NetKit::SystemAddress target = pair.server.GetInternalID();
    for (auto _ : state)
    {
        for (int i = 0; i < kMessagesPerRound; ++i)
            pair.client.Send(message.data(), static_cast<uint32_t>(message.size()), NetKit::HIGH_PRIORITY,
                NetKit::RELIABLE_ORDERED, 0, target, false);
        int received = 0;
        // The client is drained as well although no messages are counted there: it has to take in
        // the acknowledgements and keep its queued packets moving while the server is still short
        // of the round's thousand.
        while (received < kMessagesPerRound)
        {
            KitPair::Drain(pair.client);
            received += KitPair::Drain(pair.server);
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kMessagesPerRound);
}

// The same traffic through ENet alone: a host each, one peer, the packets built and read here.
void BM_EnetReliable(benchmark::State& state)
{
    enet_initialize();
    ENetAddress address;
    enet_address_set_host_ip(&address, "127.0.0.1");
    // Port 0 lets the system choose. Both hosts are created from this one address and still end up
    // on different ports; the server's real one is read from its socket below.
    address.port = 0;
    ENetHost* server = enet_host_create(&address, 2, 32, 0, 0);
    ENetHost* client = enet_host_create(&address, 1, 32, 0, 0);
    if (server == nullptr || client == nullptr)
    {
        state.SkipWithError("no ENet host");
        return;
    }
    ENetAddress serverAddress;
    enet_socket_get_address(server->socket, &serverAddress);
    // This only queues the connection request. The handshake happens while the loop below services
    // the two hosts, and the client's connect event marks its end.
    ENetPeer* peer = enet_host_connect(client, &serverAddress, 32, 0);
    ENetEvent event;
    bool connected = false;
    for (int round = 0; round < 100000 && !connected; ++round)
    {
        // The events are discarded here, but servicing the server is what makes it answer the
        // client's request.
        while (enet_host_service(server, &event, 0) > 0) {}
        while (enet_host_service(client, &event, 0) > 0)
            connected = connected || event.type == ENET_EVENT_TYPE_CONNECT;
    }
    std::vector<uint8_t> message(static_cast<size_t>(state.range(0)), 7);
    for (auto _ : state)
    {
        // Without a no-allocate flag ENet copies the bytes, so one message buffer serves for the
        // whole burst. After a successful send the packet belongs to ENet, which frees it.
        for (int i = 0; i < kMessagesPerRound; ++i)
            enet_peer_send(peer, 0, enet_packet_create(message.data(), message.size(), ENET_PACKET_FLAG_RELIABLE));
        // Queued packets normally wait for the next service call; the flush puts the burst on the
        // wire now.
        enet_host_flush(client);
        int received = 0;
        while (received < kMessagesPerRound)
        {
            // Servicing the client takes in the server's acknowledgements and sends what its
            // reliable window held back or what must be sent again.
            while (enet_host_service(client, &event, 0) > 0)
            {
                if (event.type == ENET_EVENT_TYPE_RECEIVE)
                    enet_packet_destroy(event.packet);
            }
            while (enet_host_service(server, &event, 0) > 0)
            {
                if (event.type == ENET_EVENT_TYPE_RECEIVE)
                {
                    ++received;
                    // A received packet belongs to the receiver, unlike a sent one, so it is
                    // destroyed here.
                    enet_packet_destroy(event.packet);
                }
            }
            // Sends the acknowledgements that the receives queued, which the client needs to
            // release its sent packets and go on with the burst.
            enet_host_flush(server);
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kMessagesPerRound);
    enet_peer_disconnect_now(peer, 0);
    enet_host_destroy(client);
    enet_host_destroy(server);
}

// The handler that BM_RPCAllocations registers on the server. It allocates nothing itself, so the
// count holds only what the kit spends on the call.
void NoteCall(NetKit::RPCParameters* parameters)
{
    benchmark::DoNotOptimize(parameters->numberOfBitsOfData);
}

// One RPC sent and run on the other side per iteration; the counter is heap allocation calls per
// RPC after warm-up (both sides are on this thread). ENet's own packets are allocated by ENet's
// allocator, outside these counts.
void BM_RPCAllocations(benchmark::State& state)
{
    KitPair pair;
    if (!pair.Connect())
    {
        state.SkipWithError("the kit peers did not connect");
        return;
    }
    pair.server.RegisterRPC("Move", &NoteCall);
    const uint8_t bits[] = {0x12, 0x34, 0x56, 0x78};
    const NetKit::SystemAddress target = pair.server.GetInternalID();
    core::string error;
    // Sends one call and pumps both peers until the server has a packet, which it runs as the RPC.
    // Only one call is in flight at a time, so the next packet on the server is taken to be that
    // call.
    auto oneCall = [&] {
        pair.client.RPC("Move", bits, 32, NetKit::HIGH_PRIORITY, NetKit::RELIABLE_ORDERED, 0, target, false);
        for (;;)
        {
            KitPair::Drain(pair.client);
            if (NetKit::Packet* packet = pair.server.Receive())
            {
                pair.server.HandleRPCPacket(packet->data, packet->length, packet->systemAddress, error);
                pair.server.DeallocatePacket(packet);
                return;
            }
        }
    };
    // The first calls may grow buffers that later ones reuse; a hundred of them before the count
    // starts keep that one-time cost out of the result.
    for (int i = 0; i < 100; ++i)
        oneCall();
    uint64_t allocations = 0;
    for (auto _ : state)
    {
        // The counter belongs to the thread and only grows, so the difference around the call is
        // what the call allocated. 2000 allocations over 1000 iterations, for example, would be
        // reported as 2.
        const uint64_t before = GetThreadAllocationCount();
        oneCall();
        allocations += GetThreadAllocationCount() - before;
    }
    state.counters["allocations per RPC"] = benchmark::Counter(static_cast<double>(allocations) / double(state.iterations()));
}

// The object model the view benchmarks stand on, made once.
void EnsureObjectModel()
{
    // Several benchmarks and their repetitions come through here in one process; the flag lets
    // only the first of them set the model up, and it then stays for the rest of the run.
    static bool s_Made = false;
    if (s_Made)
        return;
    s_Made = true;
    RegisterAllClasses();
    // Comes after the classes are registered, since it works on the types the registry holds by
    // then.
    GetTypeRegistry()->InitializeTypeIndices();
    CreateActiveGameObjectLists();
    CreateBehaviourManagers();
    SetWorldPlaying(true);
}

constexpr int kStateViews = 1000;

// Transform views, a tenth of them moved each frame (a different tenth every frame).
struct StateScene
{
    // Builds a thousand objects, each with a transform and a view that observes it, and appends to
    // the four vectors in step, so index i means the same object in all of them.
    StateScene()
    {
        EnsureObjectModel();
        for (int i = 0; i < kStateViews; ++i)
        {
            GameObject& gameObject = CreateGameObject("Synchronised", {"Transform"});
            NetworkView* view = static_cast<NetworkView*>(CreateObjectOfType(NetworkView::GetClassTypeRecord()));
            gameObject.AppendComponent(*view);
            view->SetObserved(gameObject.GetTransform());
            // The IDs run from 1 to 1000, so no two views share one and zero isn't used.
            view->SetViewID(NetworkViewID::MakeAllocatedID(static_cast<uint32_t>(i + 1)));
            gameObject.GetTransform()->SetLocalPositionRotationScale(Vector3f(float(i), 1.0f, 2.0f), Quaternionf(0, 0, 0, 1),
                Vector3f(1.0f, 1.0f, 1.0f));
            objects.push_back(&gameObject);
            views.push_back(view);
            saved.emplace_back(kMemNetwork);
            fresh.emplace_back(kMemNetwork);
        }
    }
    // Only the game objects are destroyed here; the views were appended to them as components and
    // get no call of their own.
    ~StateScene()
    {
        for (GameObject* gameObject : objects)
            DestroyObject(gameObject);
    }
    // Frame 13 starts at index 3 and moves objects 3, 13, 23 up to 993, a hundred in all; after
    // ten frames each object has moved once.
    void MoveTenth(int frame)
    {
        for (int i = frame % 10; i < kStateViews; i += 10)
        {
            Transform& transform = *objects[size_t(i)]->GetTransform();
            Vector3f position = transform.GetLocalPosition();
            position.y += 0.01f;
            // Position, rotation and scale are set together, so the unchanged rotation and scale
            // are read and passed back; only y differs from the last frame.
            transform.SetLocalPositionRotationScale(position, transform.GetLocalRotation(), transform.GetLocalScale());
        }
    }
    std::vector<GameObject*> objects;
    std::vector<NetworkView*> views;
    // For each view, `saved` is the state that its next delta is packed against and `fresh`
    // receives the state being packed. Keeping both here lets their room be reused from frame to
    // frame.
    std::vector<dynamic_array<uint8_t>> saved;
    std::vector<dynamic_array<uint8_t>> fresh;
};

// One frame's reliable delta states of every view, each packed against its last sent state; as
// the send does, a packed update replaces the saved state and an unchanged one sends nothing.
void BM_ViewStateDeltaPack(benchmark::State& state)
{
    StateScene scene;
    NetKit::BitStream stream;
    int frame = 0;
    size_t bits = 0;
    size_t sent = 0;
    for (auto _ : state)
    {
        // Moving the objects isn't part of a send, so it happens with the clock stopped.
        state.PauseTiming();
        scene.MoveTenth(frame++);
        state.ResumeTiming();
        // Cleared in each iteration, so the counters after the loop describe the last frame and
        // not the sum of the run.
        bits = 0;
        sent = 0;
        for (int i = 0; i < kStateViews; ++i)
        {
            dynamic_array<uint8_t>& fresh = scene.fresh[size_t(i)];
            dynamic_array<uint8_t>& saved = scene.saved[size_t(i)];
            fresh.clear();
            // In the first frame `saved` is still empty, so there is no earlier state to compare
            // with. When the answer is false the loop leaves `saved` alone, and the next delta is
            // still measured from the last state that counted as sent.
            if (!scene.views[size_t(i)]->PackState(stream, &fresh, saved.data(), saved.size(), 127))
                continue;
            bits += stream.GetNumberOfBitsUsed();
            ++sent;
            // The new state becomes the baseline for the next frame, and the old baseline's buffer
            // becomes `fresh`, which is cleared before it is filled again.
            saved.swap(fresh);
        }
        benchmark::DoNotOptimize(bits);
    }
    state.counters["bits sent per frame"] = double(bits);
    state.counters["updates per frame"] = double(sent);
}

// The peer: a memcpy of every view's raw state (local position, rotation and scale) per frame.
void BM_ViewStateMemcpy(benchmark::State& state)
{
    // Ten floats per view: three for position, four for rotation, three for scale. View 3 holds
    // floats 30 to 39, with its y at 31.
    std::vector<float> raw(size_t(kStateViews) * 10, 1.0f);
    std::vector<float> copy(raw.size());
    int frame = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        // Touches the same tenth as StateScene::MoveTenth, but here it doesn't change the work:
        // the timed loop copies moved and unmoved views alike.
        for (size_t i = size_t(frame++ % 10); i < size_t(kStateViews); i += 10)
            raw[i * 10 + 1] += 0.01f;
        state.ResumeTiming();
        for (int i = 0; i < kStateViews; ++i)
        {
            memcpy(&copy[size_t(i) * 10], &raw[size_t(i) * 10], 10 * sizeof(float));
            benchmark::ClobberMemory();
        }
        benchmark::DoNotOptimize(copy.data());
    }
}

// Drops the managers' notifications; the benchmarks follow progress through IsClient and the call
// counter instead.
void IgnoreNotification(const MessageDescriptor&, int32_t, void*) {}

// A server and a joined client, each with one view on a transform, over ENet on 127.0.0.1.
struct ManagerPair
{
    ManagerPair()
    {
        EnsureObjectModel();
        for (NetworkManager** manager : {&server, &client})
        {
            *manager = static_cast<NetworkManager*>(CreateObjectOfType(NetworkManager::GetClassTypeRecord()));
            (*manager)->SetBindAddress("127.0.0.1");
            (*manager)->SetNotificationSink(&IgnoreNotification, nullptr);
            // The benchmark sends by hand.
            (*manager)->SetSendRate(0.0f);
        }
        for (NetworkManager* manager : {server, client})
        {
            GameObject& gameObject = CreateGameObject("Synchronised", {"Transform"});
            NetworkView* view = static_cast<NetworkView*>(CreateObjectOfType(NetworkView::GetClassTypeRecord()));
            // Server and client live in one process here, so each view is tied to its own manager
            // explicitly.
            view->SetManager(manager);
            gameObject.AppendComponent(*view);
            view->SetObserved(gameObject.GetTransform());
            // EnsureObjectModel left the world playing. It is switched off just for
            // ApplyLoadedState and then on again, so that what follows runs as in play.
            SetWorldPlaying(false);
            view->ApplyLoadedState(0);
            SetWorldPlaying(true);
            (manager == server ? serverView : clientView) = view;
        }
    }
    // The views refer to the managers, so their objects are destroyed first and the managers after
    // them.
    ~ManagerPair()
    {
        for (NetworkView* view : {serverView, clientView})
            DestroyObject(view->GetGameObjectPtr());
        DestroyObjectInstance(client);
        DestroyObjectInstance(server);
    }
    // Starts the server, points the client at the port it got and updates both on this thread
    // until the client reports that it has joined. Zero from either start call means success; the
    // join gets ten seconds.
    bool Connect()
    {
        if (server->InitializeServer(2, 0, false) != 0 ||
            client->ConnectToSingleIP("127.0.0.1", server->GetPeer().GetInternalID().port, 0, "") != 0)
            return false;
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!client->IsClient() && std::chrono::steady_clock::now() < end)
        {
            server->NetworkUpdate();
            client->NetworkUpdate();
        }
        return client->IsClient();
    }
    NetworkManager* server = nullptr;
    NetworkManager* client = nullptr;
    NetworkView* serverView = nullptr;
    NetworkView* clientView = nullptr;
};

// Heap allocations of one view's delta state send to a joined player after warm-up, beside
// those of a bare kit send of a message of the same size (the kit's own part).
void BM_ViewStateSendAllocations(benchmark::State& state)
{
    ManagerPair pair;
    if (!pair.Connect())
    {
        state.SkipWithError("the managers did not connect");
        return;
    }
    Transform& transform = *pair.serverView->GetGameObjectPtr()->GetTransform();
    float y = 0.0f;
    // Raises y by 0.5 before each send, so there is a change to pack each time: the warm-up ends
    // at 50 and the first counted send carries 50.5. An unmoved transform could leave the delta
    // with nothing to send.
    auto oneSend = [&] {
        y += 0.5f;
        transform.SetLocalPositionRotationScale(Vector3f(1.0f, y, 0.0f), Quaternionf(0, 0, 0, 1), Vector3f(1, 1, 1));
        pair.serverView->SendToAllButOwner();
    };
    NetKit::BitStream same;
    // Refers to `same` by reference, so it sees the bytes filled in after the warm-up. Player 0 is
    // the client that Connect joined, and indexing it is valid only because Connect succeeded.
    auto oneKitSend = [&] {
        pair.server->GetPeer().Send(same, NetKit::HIGH_PRIORITY, NetKit::RELIABLE_ORDERED, 0, pair.server->GetPlayers()[0].address, false);
    };
    for (int i = 0; i < 100; ++i)
    {
        oneSend();
        // Lets the client take in what was sent, so that packets don't pile up between the two
        // ends.
        pair.client->NetworkUpdate();
    }
    // Has to follow the warm-up, because the state stream holds a message only once a state has
    // been sent. The bits are taken over as whole bytes.
    same.WriteBytes(pair.server->GetStateStream().GetData(), pair.server->GetStateStream().GetNumberOfBytesUsed());
    uint64_t allocations = 0;
    uint64_t kitAllocations = 0;
    for (auto _ : state)
    {
        uint64_t before = GetThreadAllocationCount();
        oneSend();
        allocations += GetThreadAllocationCount() - before;
        // Read again, so that each of the two sends is counted in its own window.
        before = GetThreadAllocationCount();
        oneKitSend();
        kitAllocations += GetThreadAllocationCount() - before;
        state.PauseTiming();
        // The client runs on this same thread, so its own allocations would be counted too if this
        // stood inside either window. The pause keeps its time out as well.
        pair.client->NetworkUpdate();
        state.ResumeTiming();
    }
    state.counters["allocations per state send"] = double(allocations) / double(state.iterations());
    state.counters["of a bare kit send"] = double(kitAllocations) / double(state.iterations());
}

// Grows over the whole run and isn't reset between benchmarks, so callers compare it with an
// earlier reading and not with zero.
int32_t s_HeardCalls = 0;

// The invoker for the received call: it reads the single int32_t that the client packed and counts
// the call only if that read succeeds.
bool CountCall(GameObject&, const char*, NetKit::BitStream& stream, const NetKit::SystemAddress&, const NetworkViewID&, uint64_t,
    NetworkView*, void*)
{
    int32_t value = 0;
    if (!stream.Read(value))
        return false;
    ++s_HeardCalls;
    return true;
}

// One call on a view from the client to the server, sent and run on the other side per iteration;
// heap allocations per call after warm-up.
void BM_ViewRPCAllocations(benchmark::State& state)
{
    ManagerPair pair;
    if (!pair.Connect())
    {
        state.SkipWithError("the managers did not connect");
        return;
    }
    for (NetworkManager* manager : {pair.server, pair.client})
    {
        manager->RegisterRPCName("Hit", &NetworkView::ReceiveRPC, manager);
        manager->SetRPCInvoker(&CountCall, nullptr);
    }
    int32_t argument = 5;
    // Holds `argument` by reference, so the variable must outlive the calls. The type written here
    // has to match the int32_t that CountCall reads.
    const RPCArgumentPacker pack = [&argument](GameObject&, NetKit::BitStream& stream) {
        stream.Write(argument);
        return true;
    };
    // Notes the counter before sending, then updates both managers until it changes or five
    // seconds pass; the answer tells whether the call was heard.
    auto oneCall = [&] {
        const int32_t heard = s_HeardCalls;
        pair.clientView->RPC("Hit", kRPCModeServer, pack);
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (s_HeardCalls == heard && std::chrono::steady_clock::now() < end)
        {
            // The client goes first so that its queued call can leave before the server looks for
            // it in the same round.
            pair.client->NetworkUpdate();
            pair.server->NetworkUpdate();
        }
        return s_HeardCalls != heard;
    };
    for (int i = 0; i < 100; ++i)
        if (!oneCall())
        {
            state.SkipWithError("a call did not arrive");
            return;
        }
    uint64_t allocations = 0;
    for (auto _ : state)
    {
        const uint64_t before = GetThreadAllocationCount();
        oneCall();
        allocations += GetThreadAllocationCount() - before;
    }
    state.counters["allocations per RPC"] = double(allocations) / double(state.iterations());
}

// 268435456 bytes in chunks of 65536 make exactly 4096 chunks. The total must stay a multiple of
// the chunk, because the threaded receiver counts whole chunks and its result is compared with the
// total for equality.
constexpr uint32_t kStreamBytes = 256u << 20;
constexpr uint32_t kStreamChunk = 64u << 10;

// A connected pair of descriptors on 127.0.0.1.
bool MakeTcpPair(int& near, int& far)
{
    TcpListenSocket listener;
    if (!listener.Listen("127.0.0.1", 0, true))
        return false;
    // Connecting before accepting works on one thread because the system completes the handshake
    // for a listening socket and queues the connection until Accept takes it.
    near = TcpConnect("127.0.0.1", static_cast<uint16_t>(listener.GetPort()), 2000, false, true);
    far = listener.Accept();
    return near >= 0 && far >= 0;
}

// What the reading thread works on: the threaded benchmark sets `stream`, the blocking one
// `descriptor`. The main thread reads `received` only after waiting for the thread to exit, so it
// needs no lock or atomic.
struct StreamReceiver
{
    SocketStream* stream = nullptr;
    int descriptor = -1;
    std::vector<uint8_t> buffer = std::vector<uint8_t>(kStreamChunk);
    uint64_t received = 0;
};

// 256 MiB from a threaded stream to a threaded stream on the other end of a loopback TCP pair, in
// 64 KiB copies each way.
void BM_ThreadedSocketStream(benchmark::State& state)
{
    std::vector<uint8_t> chunk(kStreamChunk, 0x5A);
    for (auto _ : state)
    {
        state.PauseTiming();
        int near = -1;
        int far = -1;
        if (!MakeTcpPair(near, far))
        {
            state.SkipWithError("no loopback pair");
            return;
        }
        auto sender = std::make_unique<ThreadedSocketStream>(near, 1u << 20, 1u << 20);
        auto receiver = std::make_unique<ThreadedSocketStream>(far, 1u << 20, 1u << 20);
        StreamReceiver job;
        job.stream = receiver.get();
        Thread reading;
        state.ResumeTiming();
        // The lambda captures nothing and gets the job through the pointer, so `job` and the
        // stream it points to must live until the thread has exited.
        reading.Run(
            [](void* data) -> void* {
                StreamReceiver& work = *static_cast<StreamReceiver*>(data);
                // A failed receive ends the loop with `received` short of the total, which the
                // check after the wait turns into an error.
                while (work.received < kStreamBytes &&
                    ReceiveFully(*work.stream, work.buffer.data(), kStreamChunk, 20000))
                    work.received += kStreamChunk;
                return nullptr;
            },
            &job);
        for (uint32_t sent = 0; sent < kStreamBytes; sent += kStreamChunk)
            if (!SendFully(*sender, chunk.data(), kStreamChunk, 20000))
                break;
        // Stands inside the timed part, so the measurement runs until the last byte has been
        // received and not just handed to the sender.
        reading.WaitForExit(false);
        state.PauseTiming();
        if (job.received != kStreamBytes)
            state.SkipWithError("the bytes did not all arrive");
        sender.reset();
        // The reading thread used this stream, so it may go only after the wait above.
        receiver.reset();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kStreamBytes);
}

// The peer: the same bytes with blocking send and recv on the same kind of pair.
void BM_BlockingSendRecv(benchmark::State& state)
{
    std::vector<uint8_t> chunk(kStreamChunk, 0x5A);
    for (auto _ : state)
    {
        state.PauseTiming();
        int near = -1;
        int far = -1;
        if (!MakeTcpPair(near, far))
        {
            state.SkipWithError("no loopback pair");
            return;
        }
        // Both loops below treat a result of zero or less as the end, so the calls must wait for
        // room or data; a non-blocking socket would return an error at the first full or empty
        // buffer.
        SetSocketBlocking(near, true);
        SetSocketBlocking(far, true);
        StreamReceiver job;
        job.descriptor = far;
        Thread reading;
        state.ResumeTiming();
        reading.Run(
            [](void* data) -> void* {
                StreamReceiver& work = *static_cast<StreamReceiver*>(data);
                while (work.received < kStreamBytes)
                {
                    const ssize_t got = recv(work.descriptor, work.buffer.data(), kStreamChunk, 0);
                    if (got <= 0)
                        break;
                    // recv may return less than a chunk, so the bytes actually received are added,
                    // not the chunk size.
                    work.received += uint64_t(got);
                }
                return nullptr;
            },
            &job);
        for (uint32_t sent = 0; sent < kStreamBytes;)
        {
            // MSG_NOSIGNAL turns a send to a closed connection into an error return, where the
            // default is a signal that would end the process.
            const ssize_t put = send(near, chunk.data(), kStreamChunk, MSG_NOSIGNAL);
            if (put <= 0)
                break;
            sent += uint32_t(put);
        }
        reading.WaitForExit(false);
        state.PauseTiming();
        if (job.received != kStreamBytes)
            state.SkipWithError("the bytes did not all arrive");
        // Both descriptors are closed only after the thread has left recv, since it was still
        // using `far` until then.
        close(near);
        close(far);
        state.ResumeTiming();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kStreamBytes);
}

// Prints each benchmark's time against its peer's, looked up by name prefix. The names are plain
// text here, so renaming a benchmark means changing it here too.
class NetworkingRatioReporter : public BenchmarkTimesReporter
{
protected:
    void PrintRatios() override
    {
        PrintRatio("BM_BitStreamPacket", TimeByPrefix("BM_BitStreamPacket"), "BM_MemcpyPacket", TimeByPrefix("BM_MemcpyPacket"));
        PrintRatio("BM_ViewStateDeltaPack", TimeByPrefix("BM_ViewStateDeltaPack"), "BM_ViewStateMemcpy",
            TimeByPrefix("BM_ViewStateMemcpy"));
        PrintRatio("BM_ThreadedSocketStream", TimeByPrefix("BM_ThreadedSocketStream"), "BM_BlockingSendRecv",
            TimeByPrefix("BM_BlockingSendRecv"));
        // These suffixes are what the library appends for Arg(64) and Arg(1024) at the
        // registrations below; the two lists must be kept in step.
        for (const char* size : {"/64", "/1024"})
            PrintRatio(std::string("BM_KitPeerReliableOrdered") + size, TimeByPrefix(std::string("BM_KitPeerReliableOrdered") + size),
                std::string("BM_EnetReliable") + size, TimeByPrefix(std::string("BM_EnetReliable") + size));
    }
};
}

BENCHMARK(BM_BitStreamPacket)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_MemcpyPacket)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_KitPeerReliableOrdered)->Arg(64)->Arg(1024)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_EnetReliable)->Arg(64)->Arg(1024)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
// A fixed count, unlike the benchmarks above, whose iterations the library chooses; the allocation
// average is thus taken over 1000 calls in each run.
BENCHMARK(BM_RPCAllocations)->Unit(benchmark::kMicrosecond)->Iterations(1000);
BENCHMARK(BM_ViewStateDeltaPack)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_ViewStateMemcpy)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_ViewStateSendAllocations)->Unit(benchmark::kMicrosecond)->Iterations(1000);
BENCHMARK(BM_ViewRPCAllocations)->Unit(benchmark::kMicrosecond)->Iterations(1000);
// Each iteration moves 256 MiB, so three iterations in three repetitions already move 2304 MiB;
// the fixed count keeps the library from adding more.
BENCHMARK(BM_ThreadedSocketStream)->Unit(benchmark::kMillisecond)->Iterations(3)->Repetitions(3)->ReportAggregatesOnly(true);
BENCHMARK(BM_BlockingSendRecv)->Unit(benchmark::kMillisecond)->Iterations(3)->Repetitions(3)->ReportAggregatesOnly(true);

int main(int argc, char** argv)
{
    // Stored before benchmark::Initialize, which removes the flags it recognises from argc and
    // argv.
    StoreCommandLine(argc, argv);
    // The allocators come before the registered initialisations and the benchmarks, which may
    // allocate through them.
    MemoryManager::InitializeMainThreadAllocators();
    RegisterRuntimeInitializeAndCleanup::ExecuteInitializations();
    benchmark::Initialize(&argc, argv);
    NetworkingRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
