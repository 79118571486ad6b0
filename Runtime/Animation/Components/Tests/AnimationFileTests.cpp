// The legacy Animation component read from files the serialized-file writer made: an older
// component that kept its culling as "m_AnimateOnlyIfVisible" and its physics flag under the old
// name, and stored culling types the component keeps as 1.
#include <gtest/gtest.h>

#include <vector>

#include "Runtime/Animation/Components/Animation.h"
#include "Runtime/Animation/Components/Tests/StoredAnimationVersion2.h"
#include "Runtime/Objects/GameObject/Tests/ObjectModelTestSetup.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Serialization/SerializedFile/Tests/OpenedFileFixture.h"
#include "Runtime/Serialization/TypeChecked/Tests/TypeCheckedTestSupport.h"
#include "Tools/SerializedFileWriter/SerializedFileWriter.h"

namespace
{
// A version 3 component whose stored culling type is any number.
struct AnimationVersion3
{
    uint8_t enabled = 1;
    int32_t cullingType = 0;
    static const char* GetTypeString() { return "Animation"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // The version goes into the stored type tree with the field names, and the component that
        // reads the data picks its conversions by it.
        transfer.SetVersion(3);
        transfer.Transfer(enabled, "m_Enabled");
        // The flag takes one byte, so the stream is padded here and the four-byte culling type
        // starts on an aligned offset.
        transfer.Align();
        transfer.Transfer(cullingType, "m_CullingType");
    }
};

class AnimationFileTest : public OpenedFileTest
{
protected:
    void SetUp() override
    {
        OpenedFileTest::SetUp();
        SetUpObjectModelForTest().Build();
        Animation::InitializeClass();
    }
    void TearDown() override
    {
        // The components go first: the class clean-up and the object model's tear-down after them
        // take away what a live Animation rests on. The rest undoes SetUp in reverse order.
        for (Object* object : m_Objects)
            DestroyObjectInstance(object);
        Animation::CleanupClass();
        TearDownObjectModelForTest();
        OpenedFileTest::TearDown();
    }

    // Writes the struct as object 1 of a one-object file under the Animation's own persistent
    // type, then reads that object into a new Animation. The tree comes from the struct, so the
    // file describes the old layout and not the component's present one. The result belongs to
    // m_Objects and lives until TearDown.
    template<class Stored>
    Animation* Read(Stored& stored)
    {
        StoredObject form = StoreObject(stored);
        SerializedFileFixture fixture;
        fixture.AddStoredObject(Animation::GetClassTypeRecord()->persistentTypeID, form.tree, form.bytes, 1);
        SerializedFile& file = NewFile();
        EXPECT_EQ(OpenFixture(file, fixture), 0);
        Animation* loaded = static_cast<Animation*>(CreateObjectOfType(Animation::GetClassTypeRecord()));
        m_Objects.push_back(loaded);
        // Gives each field its default before the read, so a field the stored struct lacks, such
        // as the wrap mode in AnimationVersion3, still has a defined value.
        loaded->Reset();
        bool typeChecked = false;
        file.ReadObject(1, 1, true, nullptr, &typeChecked, *loaded);
        // The flag started as false, so this proves that the read went by the stored type tree,
        // the path both tests are about.
        EXPECT_TRUE(typeChecked);
        return loaded;
    }

    std::vector<Object*> m_Objects;
};
} // namespace

TEST_F(AnimationFileTest, AVersionTwoComponentKeepsItsCullingAndItsRenamedPhysicsFlag)
{
    for (bool onlyIfVisible : {true, false})
    {
        StoredAnimationVersion2 stored;
        stored.onlyIfVisible = onlyIfVisible;
        stored.playAutomatically = false;
        stored.playFixedFrameRate = true;
        const Animation* loaded = Read(stored);
        EXPECT_EQ(loaded->GetCullingType(), onlyIfVisible ? 1 : 0);
        EXPECT_TRUE(loaded->GetAnimatePhysics()) << "m_PlayFixedFrameRate is m_AnimatePhysics";
        EXPECT_EQ(loaded->GetWrapMode(), 2);
        EXPECT_FALSE(loaded->GetPlayAutomatically());
    }
}

TEST_F(AnimationFileTest, StoredCullingTypesTwoAndThreeReadAsOne)
{
    // Pairs of stored and read value: 0 and 1 come through unchanged, while 2 and 3 both collapse
    // to 1.
    const std::pair<int32_t, int32_t> rows[] = {{0, 0}, {1, 1}, {2, 1}, {3, 1}};
    for (const auto& [storedType, readType] : rows)
    {
        AnimationVersion3 stored;
        stored.cullingType = storedType;
        EXPECT_EQ(Read(stored)->GetCullingType(), readType) << storedType;
    }
}
