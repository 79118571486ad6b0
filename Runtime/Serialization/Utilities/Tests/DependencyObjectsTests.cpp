// The objects of a dependency collection over registered engine objects, with their references
// kept beside them in a small graph behind the object-reference seam.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Serialization/FieldTypes/DynamicArrayTransfer.h"
#include "Runtime/Serialization/ObjectReferenceServices.h"
#include "Runtime/Serialization/Remap/PPtrRemapTransfer.h"
#include "Runtime/Serialization/TransferMetaFlags.h"
#include "Runtime/Serialization/Tests/TestReference.h"
#include "Runtime/Serialization/Utilities/DependencyObjects.h"
#include "Runtime/Serialization/Utilities/Tests/SerializedStateTestObjects.h"

namespace
{
// The references an instance ID is taken to hold. They live beside the registered object, whose
// own fields carry no references.
struct DependencyObjectsNode
{
    dynamic_array<TestReference> m_Followed;

    static const char* GetTypeString() { return "DependencyObjectsNode"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // The walk goes on only through followed references, so without this flag the IDs in the
        // array would not lead it to further nodes.
        transfer.Transfer(m_Followed, "m_Followed", kTransferMetaFollowedReference);
    }
};

class DependencyObjectsTest : public SerializedStateTest
{
protected:
    void SetUp() override
    {
        SerializedStateTest::SetUp();
        // The service callbacks below capture nothing and reach the running fixture through
        // s_Test, so it must be set before a collection starts.
        s_Test = this;
        m_Services.InstanceIDToFileReference = [](int32_t, uint32_t, int32_t& fileID, int64_t& pathID) { fileID = 0; pathID = 0; };
        m_Services.FileReferenceToInstanceID = [](int32_t, int64_t, uint32_t) { return 0; };
        // The graph's nodes exist for the collection; only registered ones are engine objects.
        m_Services.FindOrLoadObject = [](int32_t instanceID) { return s_Test->m_Graph.count(instanceID) != 0; };
        m_Services.RemapObjectReferences = [](int32_t instanceID, PPtrRemapTransfer& transfer) {
            transfer.TransferRoot(s_Test->m_Graph[instanceID], "DependencyObjectsNode");
        };
        SetObjectReferenceServices(&m_Services);
    }
    void TearDown() override
    {
        // The services go first because their callbacks dereference s_Test; the base then destroys
        // the objects the test made.
        SetObjectReferenceServices(nullptr);
        s_Test = nullptr;
        SerializedStateTest::TearDown();
    }

    int32_t MakeNode()
    {
        const int32_t id = Make<TestFieldsObject>()->GetInstanceID();
        // The bare subscript inserts an empty node. FindOrLoadObject answers by the graph's count,
        // so an ID without links must have its entry too.
        m_Graph[id];
        return id;
    }
    void Link(int32_t from, int32_t to) { m_Graph[from].m_Followed.push_back(TestReference{to}); }

    static inline DependencyObjectsTest* s_Test = nullptr;
    ObjectReferenceServices m_Services = {};
    std::map<int32_t, DependencyObjectsNode> m_Graph;
};

TEST_F(DependencyObjectsTest, ObjectsComeInAscendingInstanceIDOrderWhateverTheOrderOfDiscovery)
{
    const int32_t a = MakeNode();
    const int32_t b = MakeNode();
    const int32_t c = MakeNode();
    const int32_t d = MakeNode();
    // Walked from b: d first, then a, then c (through a).
    Link(b, d);
    Link(b, a);
    Link(a, c);
    dynamic_array<Object*> objects(kMemTempAlloc);
    CollectDependencyObjects(b, objects);

    // A std::map sorts by key, so the expected order is by ID and does not rest on how IDs were
    // handed out to a, b, c and d.
    std::map<int32_t, Object*> expected;
    for (const int32_t id : {a, b, c, d})
        expected[id] = FindRegisteredObject(id);
    ASSERT_EQ(objects.size(), expected.size());
    size_t position = 0;
    for (const auto& [id, object] : expected)
    {
        SCOPED_TRACE(id);
        EXPECT_EQ(objects[position++], object);
    }
}

TEST_F(DependencyObjectsTest, OnlyObjectsThatExistAreListedAndTheArrayIsAppendedTo)
{
    const int32_t start = MakeNode();
    // Reached by the collection, but no engine object has the ID (it was destroyed meanwhile).
    const int32_t gone = MakeNode();
    Object* goneObject = FindRegisteredObject(gone);
    // Taken out of m_Objects before it is destroyed, or TearDown would destroy it a second time.
    // Its graph node stays, so the walk still reaches the ID and only the lookup of the object
    // fails.
    m_Objects.erase(std::find(m_Objects.begin(), m_Objects.end(), goneObject));
    DestroyObjectInstance(goneObject);
    Link(start, gone);

    // The array starts with the very object the walk begins at. Nothing is compared with earlier
    // contents, so the object appears twice: once from here and once from the collection.
    Object* earlier = FindRegisteredObject(start);
    dynamic_array<Object*> objects(kMemTempAlloc);
    objects.push_back(earlier);
    CollectDependencyObjects(start, objects);
    ASSERT_EQ(objects.size(), 2u) << "the object gone is left out; what the array held stays";
    EXPECT_EQ(objects[0], earlier);
    EXPECT_EQ(objects[1], earlier);

    objects.clear();
    CollectDependencyObjects(0, objects);
    EXPECT_TRUE(objects.empty());
}
} // namespace
