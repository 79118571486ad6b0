/*
 * Checks whom a mesh tells about changes, in what order, and which change bits and derived data a
 * change touches. Users are objects reached through a message table, listeners are plain
 * interfaces called directly; both append to one log, so a single comparison covers the order
 * between them. The fixture builds its own table and hands it to each mesh made by MakeTableMesh.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Objects/Messages/EngineMessages.h"
#include "Runtime/Objects/Messages/MessageData.h"
#include "Runtime/Objects/Messages/MessageHandlerTable.h"
#include "Runtime/Objects/Messages/MessageList.h"
#include "Runtime/Objects/Object/Object.h"
#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Objects/Types/TypeRegistry.h"
#include "Runtime/Rendering/Meshes/Tests/MeshTestFixtures.h"

namespace
{
// A user of a mesh that records what it hears, and may unlink itself when told.
class TestMeshUser : public Object
{
    QUELT_DECLARE_OBJECT_CLASS(TestMeshUser, Object)
public:
    TestMeshUser(MemLabelIdentifier label, ObjectCreationMode mode) : Object(label, mode) { m_Node.m_Target = this; }
    // Takes the node out of the mesh's user list, which would otherwise keep pointing into a
    // destroyed object.
    ~TestMeshUser() override { m_Node.Unlink(); }

    MeshUserNode m_Node;
    bool m_UnlinkOnMessage = false;
};
}

QUELT_IMPLEMENT_OBJECT_CLASS(TestMeshUser, 1822004301, false)

namespace
{
// One list for users and listeners, since separate ones would lose the order between the two
// kinds. The fixture empties it before each test.
std::vector<std::string> g_MeshUserLog;

// One handler serves three messages and tells them apart by index. Only these three are
// registered, so whatever is neither modify nor bounds is logged as delete.
void OnTestMeshMessage(Object* receiver, int32_t messageIndex, MessageData* data)
{
    TestMeshUser* user = static_cast<TestMeshUser*>(receiver);
    const char* name = messageIndex == g_OnDidModifyMeshMessage.m_Index ? "modify"
        : messageIndex == g_OnDidModifyMeshBoundsMessage.m_Index       ? "bounds"
                                                                       : "delete";
    EXPECT_EQ(data->m_Type, Mesh::GetClassTypeRecord());
    g_MeshUserLog.push_back(std::to_string(user->GetInstanceID()) + " " + name);
    // Unlinks while the mesh is still going through its users, the case the first test is about.
    if (user->m_UnlinkOnMessage)
        user->m_Node.Unlink();
}

class RecordingMeshListener : public MeshListener
{
public:
    void OnMeshReleased(Mesh&) override { g_MeshUserLog.push_back(m_Name + " released"); }
    void OnMeshBoundsChanged(Mesh&) override { g_MeshUserLog.push_back(m_Name + " bounds"); }
    std::string m_Name;
};

class MeshNotification : public MeshTestBase
{
protected:
    void SetUp() override
    {
        MeshTestBase::SetUp();
        TypeRegistry& registry = EnsureAllClassesRegistered();
        m_Table.Initialize(registry, *Object::GetClassTypeRecord(), GetMessageList());
        for (const MessageDescriptor* message :
            {&g_OnDidModifyMeshMessage, &g_OnDidModifyMeshBoundsMessage, &g_OnDidModifyMeshDeleteMessage})
            m_Table.RegisterHandler(*TestMeshUser::GetClassTypeRecord(), *message, &OnTestMeshMessage, nullptr);
        // The handlers are registered between Initialize and Build, and the table is given to
        // meshes only after that.
        m_Table.Build();
        g_MeshUserLog.clear();
    }
    void TearDown() override
    {
        // The meshes keep a pointer to the table, so they are destroyed first and the table is
        // cleared afterwards.
        MeshTestBase::TearDown();
        m_Table.Clear();
    }

    TestMeshUser* MakeUser(Mesh& mesh)
    {
        TestMeshUser* user = static_cast<TestMeshUser*>(CreateObjectOfType(TestMeshUser::GetClassTypeRecord()));
        // The base destroys objects in list order. Putting users at the front makes them go before
        // their mesh, so each one unlinks from a mesh that still exists.
        m_Objects.insert(m_Objects.begin(), user);
        mesh.AddUser(user->m_Node);
        return user;
    }
    Mesh* MakeTableMesh()
    {
        Mesh* mesh = MakeMesh();
        mesh->SetMessageTable(&m_Table);
        return mesh;
    }
    std::string Id(Object* object) { return std::to_string(object->GetInstanceID()); }

    MessageHandlerTable m_Table;
};
}

TEST_F(MeshNotification, UsersAreToldOldestFirstAndMayUnlinkThemselves)
{
    Mesh* mesh = MakeTableMesh();
    TestMeshUser* a = MakeUser(*mesh);
    TestMeshUser* b = MakeUser(*mesh);
    TestMeshUser* c = MakeUser(*mesh);
    b->m_UnlinkOnMessage = true;
    // The first call reaches all three, b included, and c is still told after b has unlinked. The
    // second call reaches only a and c, five entries in total.
    mesh->MarkDataChanged(0x01, false);
    mesh->MarkDataChanged(0x01, false);
    EXPECT_EQ(g_MeshUserLog, (std::vector<std::string>{Id(a) + " modify", Id(b) + " modify", Id(c) + " modify",
                                 Id(a) + " modify", Id(c) + " modify"}));
}

TEST_F(MeshNotification, ChangeBitsAndDerivedBoundsFollowWhatChanged)
{
    Mesh* mesh = MakeTableMesh();
    MakeUser(*mesh);
    struct Case
    {
        const char* name;
        uint32_t channels;
        bool indices;
        uint8_t bits;
        bool boneBoundsKept;
    };
    const Case cases[] = {
        {"colour alone", 0x04, false, kMeshVertexDataChanged, true},
        {"positions", 0x01, false, kMeshVertexDataChanged, false},
        {"indices alone", 0, true, kMeshIndicesChanged, false},
    };
    for (const Case& row : cases)
    {
        SCOPED_TRACE(row.name);
        mesh->ClearChangeBits();
        // Two entries stand in for a filled cache: a size of 2 afterwards means it was kept, 0
        // that it was dropped.
        mesh->GetCachedBoneBoundsForWrite().resize_initialized(2);
        g_MeshUserLog.clear();
        mesh->MarkDataChanged(row.channels, row.indices);
        EXPECT_EQ(mesh->GetFlags() & (kMeshVertexDataChanged | kMeshIndicesChanged), row.bits);
        EXPECT_EQ(mesh->GetCachedBoneBounds().size(), row.boneBoundsKept ? 2u : 0u);
        // There is one user, so each call must send one message, whichever kind of data changed.
        EXPECT_EQ(g_MeshUserLog.size(), 1u);
    }
}

TEST_F(MeshNotification, BoundsReachUsersAndListenersAndReleaseTellsBothBeforeTheGeometryGoes)
{
    Mesh* mesh = MakeTableMesh();
    TestMeshUser* user = MakeUser(*mesh);
    RecordingMeshListener first;
    first.m_Name = "first";
    RecordingMeshListener second;
    second.m_Name = "second";
    MeshListenerNode firstNode{nullptr, nullptr, &first};
    MeshListenerNode secondNode{nullptr, nullptr, &second};
    mesh->AddListener(firstNode);
    mesh->AddListener(secondNode);

    // Taken before SetBounds to show that new bounds are announced without setting a change bit.
    const uint8_t bits = mesh->GetFlags();
    mesh->SetBounds(AABB(Vector3f(1, 2, 3), Vector3f(1, 1, 1)));
    EXPECT_EQ(mesh->GetFlags(), bits);
    mesh->ReleaseBeforeDestroy();
    // Both times the user hears first, then the listeners in the order they were added.
    EXPECT_EQ(g_MeshUserLog, (std::vector<std::string>{Id(user) + " bounds", "first bounds", "second bounds",
                                 Id(user) + " delete", "first released", "second released"}));
    // Release also empties both lists. The listeners and their nodes are locals that end before
    // TearDown destroys the mesh, so it must not still refer to them.
    EXPECT_FALSE(user->m_Node.IsLinked());
    EXPECT_FALSE(firstNode.IsLinked());
}
