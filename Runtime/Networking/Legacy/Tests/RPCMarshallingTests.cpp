// RPC arguments between the scripts of network views' GameObjects on the real scripting runtime:
// network managers over 127.0.0.1 carry calls declared by the test scripts (NetworkRPCScripts.cs)
// with every carried type, the long-string cut, whole arrays, calls heard by every script that
// declares the method, and the sending and receiving refusals.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Runtime/Core/Logging/LogEntry.h"
#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Core/Threads/Tests/PollUntil.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Memory/Text/FormatString.h"
#include "Runtime/Mono/CommonScriptingClasses.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/Coroutine.h"
#include "Runtime/Mono/ManagedWrappers.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/ScriptingClasses.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Mono/Tests/BehaviourTestScene.h"
#include "Runtime/Networking/Kit/KitBitStream.h"
#include "Runtime/Networking/Kit/Peer.h"
#include "Runtime/Networking/Legacy/Bindings/NetworkBindings.h"
#include "Runtime/Networking/Legacy/Bindings/PingBindings.h"
#include "Runtime/Networking/Legacy/BitStream.h"
#include "Runtime/Networking/Legacy/NetworkManager.h"
#include "Runtime/Networking/Legacy/NetworkView.h"
#include "Runtime/Networking/Legacy/RPCMarshalling.h"
#include "Runtime/Objects/Destruction/DestroyObject.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Managers/GlobalManagerTable.h"
#include "Runtime/Objects/Messages/MessageDescriptor.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Object/WorldState.h"

namespace
{
// MakePeer registers these by hand on a peer's manager. A test that sends a new method of the
// scripts over the network needs its name here, unless the receiving peer is made with
// registerNames false.
const char* const kRPCNames[] = {"Mixed", "Count", "TakesInt", "Flags", "Arrays", "LongText", "Inherited", "Throws", "Staged"};

int32_t InstanceIDOffset()
{
    return Object::GetOffsetOfInstanceIDInCPlusPlusObject();
}

// The tests judge by the scripts' logs and the captured log, so notifications are dropped.
void IgnoreRPCNotification(const MessageDescriptor&, int32_t, void*) {}

// The coroutine an RPC starts is released by its finalizer through this call.
void ReleaseCoroutineRecord(void* record)
{
    QueueCoroutineRelease(static_cast<Coroutine*>(record));
}

// One participant of the network inside this process. The pointers own nothing: the GameObject
// takes the view and the scripts with it, and TearDown destroys the manager. The order of scripts
// matters, because HeardCount reads scripts[0].
struct RPCPeer
{
    NetworkManager* manager = nullptr;
    GameObject* gameObject = nullptr;
    NetworkView* view = nullptr;
    std::vector<MonoBehaviour*> scripts;
};

ScriptingClassPtr EngineClass(const char* name)
{
    return GetScriptingClassFromName(GetCommonScriptingClasses().engineImage, "QueltEngine", name);
}

/// An object array of the arguments.
class Arguments
{
public:
    // The elements are object references, hence the pointer size; numbers and structs must be
    // boxed before they go in.
    explicit Arguments(int count)
        : m_Array(NewScriptingArray(GetCommonScriptingClasses().systemObject, sizeof(void*), static_cast<uint32_t>(count)))
    {
    }
    Arguments& Set(int index, ScriptingObjectPtr value)
    {
        SetScriptingArrayElementObject(m_Array, index, value);
        return *this;
    }
    ScriptingArrayPtr Get() const { return m_Array; }

private:
    ScriptingArrayPtr m_Array;
};

ScriptingObjectPtr BoxInt(int32_t value)
{
    return BoxScriptingValue(GetCommonScriptingClasses().int32, &value);
}

// The box's class must match the declaration exactly: a System.Single given for an int parameter
// is refused, not converted.
ScriptingObjectPtr BoxFloat(float value)
{
    return BoxScriptingValue(GetCommonScriptingClasses().single, &value);
}

// The length counts bytes, not letters: "héllo" has five letters but six bytes in UTF-8.
ScriptingObjectPtr Text(const std::string& text)
{
    return reinterpret_cast<ScriptingObjectPtr>(ScriptingStringFromUTF8Length(text.c_str(), static_cast<uint32_t>(text.size())));
}

// Calls the script's TakeLog, which hands out what was noted since the last call and forgets it.
// Entries are separated by '|', and an empty text means that nothing was heard. Whoever needs the
// text later has to keep it.
std::string TakeScriptLog(MonoBehaviour& script)
{
    ScriptingMethodPtr method = FindScriptingMethod(script.GetClass(), "TakeLog", 0);
    EXPECT_NE(method, nullptr);
    ScriptingObjectPtr exception = nullptr;
    ScriptingObjectPtr log = InvokeScriptingMethod(method, script.GetInstance(), nullptr, &exception);
    EXPECT_EQ(exception, nullptr);
    return ScriptingStringToUTF8(reinterpret_cast<ScriptingStringPtr>(log)).c_str();
}

// Wants the whole message and exactly the error mode; a longer message that contains the text does
// not count.
bool Logged(const LogCapture& log, const std::string& message)
{
    for (const CapturedLogEntry& entry : log.Entries())
        if (entry.message == message && entry.mode == kLogModeError)
            return true;
    return false;
}

// Runs several network managers in one process, on one scene and one scripting runtime. Each peer
// has its own manager, GameObject, view and scripts, and the test's thread moves them all through
// UpdateUntil. Calls that run locally are in the script's log as soon as RPC returns, while remote
// ones need updates first.
class RPCMarshallingTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The runtime has to be up before internal calls are registered, and those before the
        // first script is made; a failed start ends the set-up here.
        ASSERT_TRUE(m_Scene.Start());
        // The engine's object class asks the native side once, as the first script is made.
        RegisterInternalCall("QueltEngine.Object::GetOffsetOfInstanceIDInCPlusPlusObject",
            reinterpret_cast<const void*>(&InstanceIDOffset));
        RegisterInternalCall("QueltEngine.Coroutine::ReleaseCoroutine", reinterpret_cast<const void*>(&ReleaseCoroutineRecord));
        // The networking values and the stream, as the core table's networking row binds them.
        RegisterNetworkBindings();
    }

    void TearDown() override
    {
        // The GameObjects take their views and scripts with them; the managers go after.
        for (auto peer = m_Peers.rbegin(); peer != m_Peers.rend(); ++peer)
            DestroyObject((*peer)->gameObject);
        // Cleared between the two loops, so the global slot does not point to a destroyed manager;
        // tests that put a manager there rely on this.
        SetGlobalManagerByIndex(kGlobalManagerNetworkManager, nullptr);
        for (auto peer = m_Peers.rbegin(); peer != m_Peers.rend(); ++peer)
            DestroyObjectInstance((*peer)->manager);
        m_Peers.clear();
    }

    // Builds a peer that is not connected yet. With registerNames the RPC names are entered by
    // hand. Without it the manager goes into the global slot and learns them while the script
    // classes are prepared, so that has to happen before the scripts are added at the end.
    RPCPeer& MakePeer(std::initializer_list<const char*> scripts = {"RPCProbe", "RPCSecondProbe"}, bool registerNames = true)
    {
        // The peers are held by pointer because tests keep references to earlier ones while later
        // calls make the vector grow.
        m_Peers.push_back(std::make_unique<RPCPeer>());
        RPCPeer& peer = *m_Peers.back();
        peer.manager = static_cast<NetworkManager*>(CreateObjectOfType(NetworkManager::GetClassTypeRecord()));
        peer.manager->SetBindAddress("127.0.0.1");
        peer.manager->SetNotificationSink(&IgnoreRPCNotification, nullptr);
        if (registerNames)
            for (const char* name : kRPCNames)
                peer.manager->RegisterRPCName(name, &NetworkView::ReceiveRPC, peer.manager);
        // The manager of the game hears the RPC names of the script classes as they are prepared.
        if (!registerNames)
        {
            NetworkView::InitializeClass();
            SetGlobalManagerByIndex(kGlobalManagerNetworkManager, peer.manager);
        }
        peer.gameObject = &m_Scene.MakeGameObject("Probe");
        peer.view = static_cast<NetworkView*>(CreateObjectOfType(NetworkView::GetClassTypeRecord()));
        // The view is given its manager before it joins the GameObject and is loaded, so with
        // several managers in the process it belongs to this peer.
        peer.view->SetManager(peer.manager);
        peer.gameObject->AppendComponent(*peer.view);
        // The view is loaded as part of a scene that is not playing yet. The tests count on the
        // first view of each manager having scene ID 1, since a call finds its view on the other
        // peer by that ID.
        SetWorldPlaying(false);
        peer.view->ApplyLoadedState(0);
        SetWorldPlaying(true);
        // Keeps the order of the list, so scripts[0] is the first name given.
        for (const char* script : scripts)
            peer.scripts.push_back(&m_Scene.AddScript(*peer.gameObject, script));
        return peer;
    }

    // Updates the managers of all peers in one pass before it asks the condition. A relayed call,
    // from client to server to another client, may take several passes.
    bool UpdateUntil(const std::function<bool()>& done)
    {
        return PollUntil([&] {
            for (auto& peer : m_Peers)
                peer->manager->NetworkUpdate();
            return done();
        });
    }

    // Port 0 lets the system pick a free one, so tests do not collide; JoinClient reads the real
    // port from the peer.
    RPCPeer& StartServer()
    {
        RPCPeer& server = MakePeer();
        EXPECT_EQ(server.manager->InitializeServer(4, 0, false), 0);
        return server;
    }

    // Returns when the client regards itself as joined. Player numbers follow the order of
    // joining, with 0 for the server and 1 for the first client, and the tests compare senders
    // with them.
    RPCPeer& JoinClient(RPCPeer& server)
    {
        RPCPeer& client = MakePeer();
        EXPECT_EQ(client.manager->ConnectToSingleIP("127.0.0.1", server.manager->GetPeer().GetInternalID().port, 0, ""), 0);
        EXPECT_TRUE(UpdateUntil([&] { return client.manager->IsClient(); }));
        return client;
    }

    // Whether the first script's log has `count` entries yet, keeping what it took.
    static bool HeardCount(RPCPeer& peer, std::string& log, size_t count)
    {
        // Taking the log empties it, so each piece is added to the caller's text and nothing is
        // lost between polls.
        const std::string taken = TakeScriptLog(*peer.scripts[0]);
        if (!taken.empty())
            log += (log.empty() ? "" : "|") + taken;
        // There is one entry more than there are separators: "Count 8|Inherited 8" has one '|' and
        // counts as two. An entry that itself contained '|' would be counted twice.
        size_t entries = log.empty() ? 0 : 1;
        for (char c : log)
            entries += c == '|' ? 1 : 0;
        return entries >= count;
    }

    // Declared before the peers, so it is destroyed after them.
    BehaviourTestScene m_Scene;
    std::vector<std::unique_ptr<RPCPeer>> m_Peers;
};

TEST_F(RPCMarshallingTest, CallsToEverybodyWithEveryCarriedTypeArriveInOrderOnEveryPeer)
{
    RPCPeer& server = StartServer();
    RPCPeer& a = JoinClient(server);
    RPCPeer& b = JoinClient(server);
    // In milliseconds, while the scripts log seconds; the comparison below divides by 1000.
    const uint64_t before = NetKit::GetTime();
    constexpr int kCalls = 1000;
    // The index goes into the int, the vector and the view ID, so a lost, swapped or mixed-up call
    // shows at its own position. The fractions 0.5 and 0.25 are exact in binary and print without
    // rounding.
    for (int i = 0; i < kCalls; ++i)
    {
        Vector3f vector(0.5f, -1.0f, float(i));
        Quaternionf rotation(0.0f, 0.0f, 0.6f, 0.8f);
        NetworkViewID viewID = NetworkViewID::MakeAllocatedID(uint32_t(100 + i));
        // NetworkPlayer is boxed from a plain int, the player's number.
        int32_t player = 2;
        Arguments arguments(7);
        arguments.Set(0, BoxInt(i))
            .Set(1, BoxFloat(0.25f))
            .Set(2, Text("héllo"))
            .Set(3, BoxScriptingValue(GetCoreScriptingClasses().Class(kCoreRowVector3), &vector))
            .Set(4, BoxScriptingValue(EngineClass("Quaternion"), &rotation))
            .Set(5, BoxScriptingValue(EngineClass("NetworkViewID"), &viewID))
            .Set(6, BoxScriptingValue(EngineClass("NetworkPlayer"), &player));
        a.view->RPC("Mixed", kRPCModeAll, arguments.Get());
    }
    // Read before any update: the caller's own copy runs inside RPC, so the log must already have
    // the thousand calls.
    std::string atA = TakeScriptLog(*a.scripts[0]);
    std::string atServer;
    std::string atB;
    ASSERT_TRUE(UpdateUntil([&] { return HeardCount(server, atServer, kCalls) && HeardCount(b, atB, kCalls); }));

    // Each peer's log, call by call: the values, then who sent it (the server relayed it to B).
    auto expected = [&](int sender, const std::string& log) {
        // Stays empty. The lambda returns this empty text when each call matches, and otherwise a
        // description of the first one that does not, which the EXPECT_EQ below then prints.
        std::string entries;
        size_t position = 0;
        for (int i = 0; i < kCalls; ++i)
        {
            // The last entry has no '|' behind it; find then gives npos and the rest of the log is
            // the entry.
            const size_t end = log.find('|', position);
            const std::string entry = log.substr(position, end == std::string::npos ? std::string::npos : end - position);
            position = end == std::string::npos ? log.size() : end + 1;
            // Covers everything up to the sender's number; the time that follows differs from run
            // to run and is checked apart.
            const std::string head = FormatString("Mixed %d 0.25 héllo 0.5,-1,%d 0,0,0.6,0.8 view(0,%d,0) player(2) info(%d,", i, i,
                100 + i, sender).c_str();
            if (entry.compare(0, head.size(), head) != 0)
                return FormatString("call %d: %s", i, entry.c_str()).c_str() + std::string(" expected ") + head;
            // The time in seconds, then the view the call came for.
            const double seconds = std::stod(entry.substr(head.size()));
            if (seconds < double(before) / 1000.0)
                return FormatString("call %d is older than the send", i).c_str() + std::string();
            if (entry.compare(entry.size() - 2, 2, "1)") != 0)
                return "call " + std::to_string(i) + " view " + entry;
        }
        return entries;
    };
    EXPECT_EQ(expected(-1, atA), "") << "the caller runs it itself, as no player";
    EXPECT_EQ(expected(1, atServer), "");
    EXPECT_EQ(expected(0, atB), "");
    EXPECT_EQ(TakeScriptLog(*a.scripts[1]), "") << "the second script does not declare Mixed";

    // Both scripts that declare a method hear each call.
    Arguments one(1);
    one.Set(0, BoxInt(5));
    a.view->RPC("TakesInt", kRPCModeAll, one.Get());
    // Also runs inside RPC, so no update is needed before reading.
    EXPECT_EQ(TakeScriptLog(*a.scripts[1]), "Second 5");
    std::string second;
    ASSERT_TRUE(UpdateUntil([&] { return HeardCount(b, second, 1); }));
    // Eighteen characters reach up to the comma after the sender and leave out the time.
    EXPECT_EQ(second.substr(0, 18), "TakesInt 5 info(0,");
    // The arriving call runs both scripts in the same update, so once the first has logged it the
    // second needs no wait of its own.
    EXPECT_EQ(TakeScriptLog(*b.scripts[1]), "Second 5");
}

TEST_F(RPCMarshallingTest, LongTextsAreCutAndArraysArriveWhole)
{
    RPCPeer& server = StartServer();
    RPCPeer& client = JoinClient(server);
    LogCapture log;
    Arguments text(1);
    // The text has 5000 characters with a 'z' at the very end. The server reports 4095 with 'a' as
    // the last, so the tail was cut and the call still went out despite the logged error.
    text.Set(0, Text(std::string(4999, 'a') + "z"));
    client.view->RPC("LongText", kRPCModeServer, text.Get());
    EXPECT_TRUE(Logged(log, "Strings sent via RPC calls may not be larger than 4096 UTF8 characters"));

    ScriptingArrayPtr ints = NewScriptingArray(GetCommonScriptingClasses().int32, 4, 1000);
    for (int i = 0; i < 1000; ++i)
        *static_cast<int32_t*>(GetScriptingArrayElementPtr(ints, i, 4)) = i;
    // An empty array must arrive as one of length 0 and not upset what is read around it; a
    // Vector3 element is three floats, 12 bytes.
    ScriptingArrayPtr vectors = NewScriptingArray(GetCoreScriptingClasses().Class(kCoreRowVector3), 12, 0);
    Arguments arrays(2);
    arrays.Set(0, reinterpret_cast<ScriptingObjectPtr>(ints)).Set(1, reinterpret_cast<ScriptingObjectPtr>(vectors));
    client.view->RPC("Arrays", kRPCModeServer, arrays.Get());

    ScriptingArrayPtr bytes = NewScriptingArray(GetCommonScriptingClasses().byte, 1, 3);
    // Gives 7, 14 and 21.
    for (int i = 0; i < 3; ++i)
        *static_cast<uint8_t*>(GetScriptingArrayElementPtr(bytes, i, 1)) = uint8_t(7 * (i + 1));
    bool yes = true;
    bool no = false;
    Arguments flags(3);
    flags.Set(0, BoxScriptingValue(GetCommonScriptingClasses().boolean, &yes))
        .Set(1, BoxScriptingValue(GetCommonScriptingClasses().boolean, &no))
        .Set(2, reinterpret_cast<ScriptingObjectPtr>(bytes));
    client.view->RPC("Flags", kRPCModeServer, flags.Get());

    std::string heard;
    ASSERT_TRUE(UpdateUntil([&] { return HeardCount(server, heard, 3); }));
    // The int array holds 0 to 999, whose sum is 999 * 1000 / 2 = 499500, so a lost or altered
    // element would show. The order is that of sending.
    EXPECT_EQ(heard, "LongText 4095 a|Arrays 1000 499500 0|Flags True False 3:7,14,21");
}

TEST_F(RPCMarshallingTest, ArgumentsTheDeclarationRefusesAreReportedAndNothingIsSent)
{
    RPCPeer& server = StartServer();
    RPCPeer& client = JoinClient(server);
    int64_t wide = 1;
    uint16_t letter = 'x';
    ScriptingArrayPtr words = NewScriptingArray(GetCommonScriptingClasses().string, sizeof(void*), 1);
    ScriptingArrayPtr floats = NewScriptingArray(GetCommonScriptingClasses().single, 4, 2);
    // The arguments are already boxed, with the exact error the sender has to log for them.
    struct Row
    {
        const char* name;
        std::vector<ScriptingObjectPtr> arguments;
        std::string error;
    };
    // TakesInt declares an int and a NetworkMessageInfo. The receiving side fills in the latter,
    // so one argument is correct. Giving a second is a type error at parameter 1, and giving a
    // third is a count error that expects 2.
    const std::vector<Row> rows = {
        {"Wide", {BoxScriptingValue(GetCommonScriptingClasses().int64, &wide)},
            "Sending RPC failed because 'Wide' parameter 0 (System.Int64) is not supported."},
        {"Letter", {BoxScriptingValue(GetCommonScriptingClasses().character, &letter)},
            "Sending RPC failed because 'Letter' parameter 0 (System.Char) is not supported."},
        {"Words", {reinterpret_cast<ScriptingObjectPtr>(words)},
            "Sending RPC failed because 'Words' parameter 0 (System.String[]) is not supported."},
        {"TakesInt", {BoxInt(1), BoxInt(2)},
            "Sending RPC failed because 'TakesInt' parameter 1 didn't match the RPC declaration. Expected "
            "'QueltEngine.NetworkMessageInfo' but got 'System.Int32'"},
        {"TakesInt", {BoxInt(1), BoxInt(2), BoxInt(3)},
            "Sending RPC 'TakesInt' failed because the number of supplied parameters doesn't match the rpc declaration. Expected 2 "
            "but got 3 parameters."},
        {"Count", {},
            "Sending RPC 'Count' failed because the number of supplied parameters doesn't match the RPC declaration. Expected 1 "
            "but got 0 parameters."},
        {"Count", {BoxFloat(1.0f)},
            "Sending RPC failed because 'Count' parameter 0 didn't match the RPC declaration. Expected 'System.Int32' but got "
            "'System.Single'"},
        {"Count", {nullptr}, "Sending RPC failed because 'Count' parameter 0 was null"},
        {"NoAttribute", {BoxInt(1)},
            "RPC call failed because the function 'NoAttribute' in 'RPCProbe' does not have the RPC attribute. You need to add the "
            "RPC attribute in front of the function declaration"},
        {"Missing", {BoxInt(1)}, "RPC call failed because the function 'Missing' does not exist in the any script attached to'Probe'"},
    };
    for (const Row& row : rows)
    {
        LogCapture log;
        Arguments arguments(int(row.arguments.size()));
        for (size_t i = 0; i < row.arguments.size(); ++i)
            arguments.Set(int(i), row.arguments[i]);
        // The mode addresses all peers including the caller, so a call that slipped through would
        // also appear in the client's own log, which is checked after the loop.
        client.view->RPC(row.name, kRPCModeAll, arguments.Get());
        EXPECT_TRUE(Logged(log, row.error)) << row.name << ": " << (log.Entries().empty() ? "" : log.Entries()[0].message);
    }
    EXPECT_EQ(TakeScriptLog(*client.scripts[0]), "") << "a refused call does not run here";

    // A float array where an int array is declared travels as its bytes; the receiver reads ints.
    const float values[] = {1.0f, -2.0f};
    for (int i = 0; i < 2; ++i)
        *static_cast<float*>(GetScriptingArrayElementPtr(floats, i, 4)) = values[i];
    Arguments arrays(2);
    arrays.Set(0, reinterpret_cast<ScriptingObjectPtr>(floats))
        .Set(1, reinterpret_cast<ScriptingObjectPtr>(NewScriptingArray(GetCoreScriptingClasses().Class(kCoreRowVector3), 12, 0)));
    client.view->RPC("Arrays", kRPCModeServer, arrays.Get());
    std::string heard;
    // The server's log is compared whole below. Calls arrive in order, so a call from the loop
    // that had been sent would stand in front of this one.
    ASSERT_TRUE(UpdateUntil([&] { return HeardCount(server, heard, 1); })) << "nothing refused before arrived";
    int32_t bits[2];
    std::memcpy(bits, values, sizeof(bits));
    // The bits of 1.0f read as the int 1065353216 and those of -2.0f as -1073741824, so the
    // expected sum is -8388608. The cast comes before the addition to keep it in 64 bits.
    EXPECT_EQ(heard, FormatString("Arrays 2 %lld 0", (long long)bits[0] + bits[1]).c_str());
}

TEST_F(RPCMarshallingTest, DeclarationsThatDifferBetweenScriptsRefuseTheCall)
{
    RPCPeer& server = StartServer();
    // RPCFloatProbe declares Count with a float where RPCProbe has an int, so no single argument
    // suits both.
    RPCPeer& mixed = MakePeer({"RPCProbe", "RPCFloatProbe"});
    // The second GameObject's view moves to the running server's manager, as its own was not
    // started. Its new scene ID 9 keeps it apart from the server's own view, which already has 1.
    mixed.view->SetManager(server.manager);
    mixed.view->SetViewID(NetworkViewID::MakeSceneID(9));
    LogCapture log;
    Arguments one(1);
    one.Set(0, BoxInt(3));
    mixed.view->RPC("Count", kRPCModeAll, one.Get());
    EXPECT_TRUE(Logged(log, "Sending RPC failed because 'Count' parameter 0 didn't match the RPC declaration. Expected 'System.Single' "
        "but got 'System.Int32'"));
    // RPCProbe could have taken the int, yet it must not run: the declarations are checked before
    // the first script is called.
    EXPECT_EQ(TakeScriptLog(*mixed.scripts[0]), "");

    // An inherited RPC method is found on the derived script; an exception is reported.
    mixed.view->RPC("Inherited", kRPCModeAll, one.Get());
    EXPECT_EQ(TakeScriptLog(*mixed.scripts[0]), "Inherited 3");
    EXPECT_EQ(TakeScriptLog(*mixed.scripts[1]), "Inherited 3");
}

TEST_F(RPCMarshallingTest, ArrivingArgumentsThatDoNotFitTheDeclarationAreRefused)
{
    // The peer is not connected. InvokeRPC is called directly with a hand-made stream, as if the
    // bits had just arrived.
    RPCPeer& peer = MakePeer();
    struct Row
    {
        const char* what;
        std::function<void(NetKit::BitStream&)> write;
    };
    // Arrays begins with a 32-bit length followed by the elements. The first row promises
    // 2147483647 elements with no bits behind it, the third promises two and carries one, and the
    // last has 16 bits where the length needs 32.
    const Row rows[] = {
        {"a length beyond the bits that remain", [](NetKit::BitStream& s) { s.Write(int32_t(0x7FFFFFFF)); }},
        {"a negative length", [](NetKit::BitStream& s) { s.Write(int32_t(-1)); }},
        {"an int array one element short", [](NetKit::BitStream& s) { s.Write(int32_t(2)); s.Write(int32_t(1)); }},
        {"a cut length", [](NetKit::BitStream& s) { s.Write(uint16_t(1)); }},
    };
    for (const Row& row : rows)
    {
        LogCapture log;
        NetKit::BitStream stream;
        row.write(stream);
        EXPECT_FALSE(InvokeRPC(*peer.gameObject, "Arrays", stream, NetKit::kUnassignedSystemAddress, peer.view->GetViewID(), 0, peer.view))
            << row.what;
        EXPECT_TRUE(Logged(log, "Failed to invoke arriving RPC method because the parameters didn't match the function declaration. "
            "'Arrays' of 'RPCProbe'.")) << row.what;
    }
    // Refused arguments must not reach the method even in part.
    EXPECT_EQ(TakeScriptLog(*peer.scripts[0]), "");

    // A throwing method is reported and counts as not delivered.
    {
        LogCapture log;
        NetKit::BitStream stream;
        // The argument turns up again in the exception's text, which is how the report is
        // recognised below.
        stream.Write(int32_t(4));
        // The method did run, but the result is still false because it ended in an exception.
        EXPECT_FALSE(InvokeRPC(*peer.gameObject, "Throws", stream, NetKit::kUnassignedSystemAddress, peer.view->GetViewID(), 0, peer.view));
        bool reported = false;
        for (const CapturedLogEntry& entry : log.Entries())
            reported = reported || entry.message.find("RPC 4") != std::string::npos;
        EXPECT_TRUE(reported);
    }
}

// Started on a thread of its own, so the race detector sees the refusal.
class RPCMarshallingConcurrency : public RPCMarshallingTest
{
};

TEST_F(RPCMarshallingConcurrency, OffTheScriptingRuntimesThreadsACallIsRefusedNotReportedAsDelivered)
{
    RPCPeer& peer = MakePeer();
    ScriptingMethodPtr method = nullptr;
    // Looked up on the test's own thread, so the other thread does nothing but the call that is to
    // be refused.
    ASSERT_EQ(FindRPCMethod(peer.scripts[0], "Count", peer.view, method), 1);
    LogCapture log;
    // Starts as true, so the check passes only if the call really returned false.
    bool delivered = true;
    std::thread outside([&] {
        NetKit::BitStream stream;
        stream.Write(int32_t(1));
        delivered = InvokeRPCMethod(*peer.scripts[0], method, stream, NetKit::kUnassignedSystemAddress, peer.view->GetViewID(), 0,
            peer.view);
    });
    // The join orders the thread's write to delivered before the read below; without it the two
    // would race.
    outside.join();
    EXPECT_FALSE(delivered);
    EXPECT_TRUE(Logged(log, "Thread is not attached to scripting runtime"));
    EXPECT_EQ(TakeScriptLog(*peer.scripts[0]), "");
}

TEST_F(RPCMarshallingTest, TheGamesManagerRegistersTheRPCMethodsOfEveryPreparedScriptClass)
{
    // Puts the server's manager into the global slot before RPCProbe is added. The client made
    // below has its names entered by hand, but it only sends, so what arrives at the server
    // depends on the automatic registration.
    RPCPeer& server = MakePeer({"RPCProbe"}, false);
    ASSERT_EQ(server.manager->InitializeServer(4, 0, false), 0);
    RPCPeer& client = JoinClient(server);
    LogCapture log;
    Arguments one(1);
    one.Set(0, BoxInt(8));
    client.view->RPC("Count", kRPCModeServer, one.Get());
    // The method comes from a base class of the script, so inherited RPC methods have to be
    // registered as well.
    client.view->RPC("Inherited", kRPCModeServer, one.Get());
    std::string heard;
    ASSERT_TRUE(UpdateUntil([&] { return HeardCount(server, heard, 2); })) << "names no one registered by hand";
    EXPECT_EQ(heard, "Count 8|Inherited 8");
}
TEST_F(RPCMarshallingTest, AnRPCThatReturnsAnEnumeratorRunsAsACoroutine)
{
    RPCPeer& server = StartServer();
    RPCPeer& client = JoinClient(server);
    Arguments one(1);
    one.Set(0, BoxInt(3));
    client.view->RPC("Staged", kRPCModeServer, one.Get());
    std::string heard;
    ASSERT_TRUE(UpdateUntil([&] { return HeardCount(server, heard, 1); }));
    EXPECT_EQ(heard, "Staged 3 started") << "the body runs up to its first yield as the call arrives";
    // One frame of the scene carries the coroutine past its first yield.
    m_Scene.RunFrame();
    EXPECT_EQ(TakeScriptLog(*server.scripts[0]), "Staged 3 resumed");
}

TEST_F(RPCMarshallingTest, AScriptSerializesItsOwnStateAndTheStreamIsLetGoAfterwards)
{
    RPCPeer& server = MakePeer({"StateProbe"});
    ASSERT_EQ(server.manager->InitializeServer(4, 0, false), 0);
    RPCPeer& client = JoinClient(server);
    // The full state of the joining player, sent while nothing was observed, is in first.
    ASSERT_TRUE(UpdateUntil([&] { return client.view->HasReceivedInitialState(); }));
    // Put at the front because HeardCount and the checks below read scripts[0], and the client was
    // made with the two default probes.
    client.scripts.insert(client.scripts.begin(), &m_Scene.AddScript(*client.gameObject, "StateProbe"));
    for (RPCPeer* peer : {&server, &client})
    {
        // Observed on both ends: the server's script writes the state, and the client's script
        // reads it from the stream.
        peer->view->SetObserved(peer->scripts[0]);
        // A high rate keeps the waits below short.
        peer->manager->SetSendRate(100.0f);
    }
    int32_t count = 42;
    // An int parameter is passed by the address of its value, unboxed. The array keeps pointing at
    // count, so changing count later is enough for the second call.
    void* arguments[] = {&count};
    ScriptingObjectPtr exception = nullptr;
    InvokeScriptingMethod(FindScriptingMethod(server.scripts[0]->GetClass(), "Set", 1), server.scripts[0]->GetInstance(), arguments,
        &exception);
    ASSERT_EQ(exception, nullptr);
    EXPECT_EQ(TakeScriptLog(*server.scripts[0]), "");

    std::string read;
    ASSERT_TRUE(UpdateUntil([&] { return HeardCount(client, read, 1); }));
    // The script derives its values from the one number, here 42, its half 21 and 42,-42,0.25. The
    // sender 0 is the server; the time after it varies and is left out.
    const std::string expected = "Read 42 21 42,-42,0.25 info(0,";
    EXPECT_EQ(read.substr(0, expected.size()), expected) << read;
    EXPECT_EQ(read.substr(read.size() - 3), ",1)") << "the view's ID";
    const std::string wrote = TakeScriptLog(*server.scripts[0]);
    // The log may hold several writes by now, so just the first is compared.
    EXPECT_EQ(wrote.substr(0, wrote.find('|')), "Wrote 42 21 42,-42,0.25 info(-1,-1,1)") << "a writing script has no sender";

    // Unchanged values: the script still runs at every send, but no update goes out.
    std::string again;
    // The server's log was emptied just above, so these three entries are new sends with unchanged
    // values; the client's log must stay empty meanwhile.
    ASSERT_TRUE(UpdateUntil([&] { return HeardCount(server, again, 3); }));
    EXPECT_EQ(TakeScriptLog(*client.scripts[0]), "");
    for (RPCPeer* peer : {&server, &client})
    {
        // The script kept the stream object from its callback. Asked afterwards, it must find the
        // stream let go, on the writing side as on the reading side.
        ScriptingMethodPtr kept = FindScriptingMethod(peer->scripts[0]->GetClass(), "KeptStream", 0);
        ScriptingObjectPtr text = InvokeScriptingMethod(kept, peer->scripts[0]->GetInstance(), nullptr, &exception);
        EXPECT_EQ(std::string(ScriptingStringToUTF8(reinterpret_cast<ScriptingStringPtr>(text)).c_str()), "let go CHECK_PTR");
    }

    count = 43;
    InvokeScriptingMethod(FindScriptingMethod(server.scripts[0]->GetClass(), "Set", 1), server.scripts[0]->GetInstance(), arguments,
        &exception);
    // HeardCount counts the whole collected text, so the old entry would end the wait at once.
    read.clear();
    ASSERT_TRUE(UpdateUntil([&] { return HeardCount(client, read, 1); }));
    EXPECT_EQ(read.substr(0, 24), "Read 43 21.5 43,-43,0.25") << read;
}
TEST_F(RPCMarshallingTest, AnInstantiatedCopyHearsOnNetworkInstantiateOnceOnEveryPeer)
{
    RPCPeer& server = StartServer();
    RPCPeer& client = JoinClient(server);
    // The prefab belongs to no manager: its own view is in no list.
    GameObject& prefab = m_Scene.MakeGameObject("Prefab");
    NetworkView* prefabView = static_cast<NetworkView*>(CreateObjectOfType(NetworkView::GetClassTypeRecord()));
    prefab.AppendComponent(*prefabView);
    m_Scene.AddScript(prefab, "InstantiateProbe");
    GUID guid;
    guid.data[2] = 77;
    NetworkPrefabMap prefabs;
    // Both managers get the same map from GUID to prefab, which is how the server can find the
    // prefab that the client names.
    prefabs[guid].m_InstanceID = prefab.GetInstanceID();
    for (RPCPeer* peer : {&server, &client})
        peer->manager->SetAssetToPrefab(prefabs);

    // Returns the caller's own copy at once; the server makes its copy when the message arrives.
    Object* copy = client.manager->NetworkInstantiate(prefab, Vector3f(1.0f, 2.0f, 3.0f), Quaternionf(0.0f, 0.0f, 0.0f, 1.0f), 0);
    ASSERT_NE(copy, nullptr);
    // Gives the first script among the components, or null if there is none.
    auto scriptOf = [](GameObject& gameObject) -> MonoBehaviour* {
        for (int32_t i = 0; i < gameObject.GetComponentCount(); ++i)
            if (gameObject.GetComponentAtIndex(i).IsDerivedFrom(*MonoBehaviour::GetClassTypeRecord()))
                return static_cast<MonoBehaviour*>(&gameObject.GetComponentAtIndex(i));
        return nullptr;
    };
    MonoBehaviour* local = scriptOf(*static_cast<GameObject*>(copy));
    ASSERT_NE(local, nullptr);
    const std::string heardHere = TakeScriptLog(*local);
    // rfind with position 0 looks at the start alone, so this is a prefix check.
    EXPECT_EQ(heardHere.rfind("Instantiated info(", 0), 0u) << heardHere;
    EXPECT_EQ(heardHere.find('|'), std::string::npos) << "once";
    EXPECT_EQ(TakeScriptLog(*scriptOf(prefab)), "") << "the prefab itself hears nothing";

    // The ID that the client's first allocated view is expected to get; a change in how IDs are
    // handed out to players needs a new number here.
    const NetworkViewID id = NetworkViewID::MakeAllocatedID(50);
    NetworkView* remote = nullptr;
    ASSERT_TRUE(UpdateUntil([&] {
        // The server's copy is recognised by its view's ID, which must be the same on both peers.
        for (NetworkView* view : server.manager->GetAllViews())
            if (view->GetViewID() == id)
                remote = view;
        return remote != nullptr;
    }));
    const std::string heardThere = TakeScriptLog(*scriptOf(*remote->GetGameObjectPtr()));
    const std::string expected = "Instantiated info(" + std::to_string(client.manager->GetPlayerID()) + ",";
    EXPECT_EQ(heardThere.substr(0, expected.size()), expected) << "the sender is the instantiating client: " << heardThere;
    EXPECT_EQ(heardThere.find('|'), std::string::npos) << "once";
    // The two copies and the prefab belong to no RPCPeer, so TearDown would not destroy them. They
    // go here, while the managers of their views still exist.
    DestroyObject(static_cast<GameObject*>(copy));
    DestroyObject(remote->GetGameObjectPtr());
    DestroyObject(&prefab);
}
TEST_F(RPCMarshallingTest, AScriptsPingOfTheLoopbackEndsDoneAndADestroyedPingIsGone)
{
    RegisterPingBindings();
    RPCPeer& peer = MakePeer({"PingProbe"});
    // Scripts start pings through the manager in the global slot, whose thread measures them.
    SetGlobalManagerByIndex(kGlobalManagerNetworkManager, peer.manager);
    MonoBehaviour& probe = *peer.scripts[0];
    // Calls the method with one parameter or with none, depending on whether an argument is given.
    // A string is an object and is passed as the reference itself, unlike an int, which goes by
    // address.
    auto call = [&](const char* name, ScriptingObjectPtr argument = nullptr) {
        void* arguments[] = {argument};
        ScriptingObjectPtr exception = nullptr;
        ScriptingObjectPtr result = InvokeScriptingMethod(FindScriptingMethod(probe.GetClass(), name, argument != nullptr ? 1 : 0),
            probe.GetInstance(), argument != nullptr ? arguments : nullptr, &exception);
        EXPECT_EQ(exception, nullptr) << name;
        return result;
    };
    call("StartPing", Text("127.0.0.1"));
    // Polls without network updates, because the measuring happens on another thread.
    ASSERT_TRUE(PollUntil([&] { return UnboxScriptingBoolean(call("Done")); })) << "the manager's ping thread measures it";
    EXPECT_EQ(std::string(ScriptingStringToUTF8(reinterpret_cast<ScriptingStringPtr>(call("Result"))).c_str()), "127.0.0.1 timed");
    EXPECT_EQ(std::string(ScriptingStringToUTF8(reinterpret_cast<ScriptingStringPtr>(call("AfterDestroy"))).c_str()), "GetRef False")
        << "a destroyed ping raises for its time and is not done";
}
TEST_F(RPCMarshallingTest, TheNetworkValuesAnswerScriptsNeutrallyWithoutAManagerAndByTheManagerWithOne)
{
    RPCPeer& server = StartServer();
    RPCPeer& client = JoinClient(server);
    MonoBehaviour& probe = m_Scene.AddScript(*client.gameObject, "NetworkValuesProbe");
    auto describe = [&] {
        ScriptingObjectPtr exception = nullptr;
        ScriptingObjectPtr text = InvokeScriptingMethod(FindScriptingMethod(probe.GetClass(), "Describe", 0), probe.GetInstance(), nullptr,
            &exception);
        EXPECT_EQ(exception, nullptr);
        return std::string(ScriptingStringToUTF8(reinterpret_cast<ScriptingStringPtr>(text)).c_str());
    };
    // Taken from ToString, so the expected texts do not repeat how an unassigned ID is written.
    const std::string none = NetworkViewID::Unassigned().ToString().c_str();
    // Must come before the slot is filled: without a manager the script gets neutral values, such
    // as player -1 and an empty address, and no exception.
    EXPECT_EQ(describe(), none + "|True|False|-1|0||0|0|CHECK_PTR") << "no manager in slot 13";
    // The client's manager: player 0 is its server; the unassigned ID is a scene ID, the server's.
    SetGlobalManagerByIndex(kGlobalManagerNetworkManager, client.manager);
    const NetworkPlayerRecord& serverRecord = client.manager->GetPlayers()[0];
    EXPECT_EQ(serverRecord.guidText, std::string(server.manager->GetPeer().GetGuid().ToString().c_str())) << "the server's GUID";
    // With the client's manager in the slot, the owner changes from -1 to 0, the server, and the
    // address, port and GUID come from the client's record of that player.
    EXPECT_EQ(describe(), none + "|True|False|0|0|127.0.0.1|" + std::to_string(serverRecord.address.port) + "|" + serverRecord.guidText +
        "|CHECK_PTR");
}
TEST_F(RPCMarshallingTest, AScriptCallsThroughTheNetworkAndNetworkViewScriptAPI)
{
    RPCPeer& server = StartServer();
    RPCPeer& client = JoinClient(server);
    MonoBehaviour& probe = m_Scene.AddScript(*client.gameObject, "NetworkScriptProbe");
    // The script's network calls are answered by this manager; the server's takes part only over
    // the connection.
    SetGlobalManagerByIndex(kGlobalManagerNetworkManager, client.manager);
    ScriptingObjectPtr exception = nullptr;
    // The managed object that stands for the native view. It is a reference, so it is passed
    // directly.
    void* arguments[] = {GetOrCreateManagedWrapper(client.view)};
    ASSERT_NE(arguments[0], nullptr) << "a view has its managed class";
    ScriptingObjectPtr text = InvokeScriptingMethod(FindScriptingMethod(probe.GetClass(), "CallServer", 1), probe.GetInstance(), arguments,
        &exception);
    ASSERT_EQ(exception, nullptr);
    EXPECT_EQ(std::string(ScriptingStringToUTF8(reinterpret_cast<ScriptingStringPtr>(text)).c_str()),
        "SceneID: 1 Level Prefix: 0|True|False|Client|1|1|True|ReliableDeltaCompressed");
    std::string heard;
    // The text above was answered on the client alone; the call itself needs updates of both
    // managers to reach the server.
    ASSERT_TRUE(UpdateUntil([&] { return HeardCount(server, heard, 1); }));
    EXPECT_EQ(heard, "Count 9") << "the script's RPC reached the server's scripts";
}
} // namespace
