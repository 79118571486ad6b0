// Bundle objects stored by older builds (class versions 1 and 2) read through the type-checked
// read into the current layout.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "Runtime/Bundles/AssetBundle.h"
#include "Runtime/Bundles/Tests/BundleTestAssets.h"
#include "Runtime/Bundles/Tests/BundleTestFixture.h"
#include "Runtime/Objects/BaseLevels/ObjectTransferInstantiation.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Serialization/FieldTypes/DynamicArrayTransfer.h"
#include "Runtime/Serialization/FieldTypes/MapTransfer.h"
#include "Runtime/Serialization/FieldTypes/StringTransfer.h"
#include "Tools/SerializedFileWriter/SerializedFileWriter.h"

// The first stored layout: assets named by bare references.
class OldBundleLayoutV1 : public NamedObject
{
    // Stands in for an old bundle object: it is written to disk in this field layout, then read
    // back as an AssetBundle. It derives from NamedObject so that the stored name precedes its own
    // fields.
    QUELT_DECLARE_OBJECT_CLASS(OldBundleLayoutV1, NamedObject)

public:
    OldBundleLayoutV1(MemLabelIdentifier label, ObjectCreationMode mode) : NamedObject(label, mode) {}
    QUELT_DECLARE_OBJECT_TRANSFERS

    std::multimap<core::string, ObjectReference> m_Container;
    ObjectReference m_MainAsset;
    // The test puts one reference here and expects the loaded bundle's table to be empty, which
    // shows that this field is ignored even though its name matches a current one.
    dynamic_array<ObjectReference> m_PreloadTable{kMemDynamicArray};
};

// The second: the current tables without the runtime compatibility value.
class OldBundleLayoutV2 : public NamedObject
{
    QUELT_DECLARE_OBJECT_CLASS(OldBundleLayoutV2, NamedObject)

public:
    OldBundleLayoutV2(MemLabelIdentifier label, ObjectCreationMode mode) : NamedObject(label, mode) {}
    QUELT_DECLARE_OBJECT_TRANSFERS

    dynamic_array<ObjectReference> m_PreloadTable{kMemDynamicArray};
    std::multimap<core::string, AssetInfo> m_Container;
    AssetInfo m_MainAsset;
    core::string m_AssetBundleName{kMemString};
    // 1 differs from the 3 that a version 1 bundle ends up with, so the test can tell a stored
    // value from a default.
    int32_t m_PathFlags = 1;
};

QUELT_IMPLEMENT_OBJECT_CLASS(OldBundleLayoutV1, 1740213001, false)
QUELT_IMPLEMENT_OBJECT_CLASS(OldBundleLayoutV2, 1740213002, false)

template<class TransferFunction>
void OldBundleLayoutV1::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // The version travels with the stored data and marks it as the first layout. It has to match
    // the field list below, since the reader picks its conversion from it.
    transfer.SetVersion(1);
    // A preload table a version 1 reader must leave alone.
    transfer.Transfer(m_PreloadTable, "m_PreloadTable");
    transfer.Transfer(m_Container, "m_Container");
    transfer.Transfer(m_MainAsset, "m_MainAsset");
}
QUELT_IMPLEMENT_OBJECT_TRANSFERS(OldBundleLayoutV1)

template<class TransferFunction>
void OldBundleLayoutV2::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(2);
    transfer.Transfer(m_PreloadTable, "m_PreloadTable");
    transfer.Transfer(m_Container, "m_Container");
    transfer.Transfer(m_MainAsset, "m_MainAsset");
    transfer.Transfer(m_AssetBundleName, "m_AssetBundleName");
    // The field list ends here. The current layout also has m_RuntimeCompatibility, which the test
    // expects to read as 0.
    transfer.Transfer(m_PathFlags, "m_PathFlags");
}
QUELT_IMPLEMENT_OBJECT_TRANSFERS(OldBundleLayoutV2)

namespace
{
// An ID that exists only in memory. LoadAsBundle maps it to path ID 2, so after loading the
// references hold m_TextID instead.
constexpr int32_t kTextReference = 1000001;

class OldLayoutTest : public BundleTest
{
protected:
    void TearDown() override
    {
        GetStoredObjectManager()->UnloadStream(m_Path, true);
        BundleTest::TearDown();
    }

    // Writes the stand-in as class 142 (path ID 1) beside a text asset (path ID 2) and loads the
    // bundle object from the file.
    AssetBundle* LoadAsBundle(Object& old)
    {
        SerializedFileFixture file;
        file.MapReference(kTextReference, 0, 2);
        file.AddObject(old, 1);
        auto* text = static_cast<BundleTestTextAsset*>(CreateObjectOfType(BundleTestTextAsset::GetClassTypeRecord()));
        file.AddObject(*text, 2);
        // The text is destroyed before the file is written, so AddObject must already have taken
        // its data by then.
        DestroyObjectInstance(text);
        file.types[0].typeID = 142;
        m_Path = core::string(WriteScratchFile("old.assets", WriteSerializedFile(file)).c_str(), kMemString);
        StoredObjectManager& manager = *GetStoredObjectManager();
        if (!manager.LoadStream(m_Path, m_Path, 0, 0, -1))
            return nullptr;
        Object* object = LoadObjectForInstanceID(manager.GetInstanceIDForPathAndLocalID(m_Path, 1));
        // Taken before the null check and kept in the fixture, since the loaded references are
        // compared with this ID and not with kTextReference.
        m_TextID = manager.GetInstanceIDForPathAndLocalID(m_Path, 2);
        // The class is checked before the cast, so a file read as some other class gives null and
        // stops the test at its ASSERT_NE.
        if (object == nullptr || !object->IsDerivedFrom(*AssetBundle::GetClassTypeRecord()))
            return nullptr;
        return static_cast<AssetBundle*>(object);
    }

    core::string m_Path{kMemString};
    int32_t m_TextID = 0;
};
} // namespace

TEST_F(OldLayoutTest, AVersion1BundleGetsEmptySlicesAndDefaultsForWhatItLacks)
{
    auto* old = static_cast<OldBundleLayoutV1*>(CreateObjectOfType(OldBundleLayoutV1::GetClassTypeRecord()));
    ObjectReference text;
    text.m_InstanceID = kTextReference;
    old->m_Container.emplace(core::string("assets/b.txt", kMemString), text);
    // Added after b.txt on purpose: the loaded multimap orders by key, so assets/a.txt must come
    // first.
    old->m_Container.emplace(core::string("assets/a.txt", kMemString), text);
    old->m_MainAsset = text;
    old->m_PreloadTable.push_back(text);
    AssetBundle* bundle = LoadAsBundle(*old);
    DestroyObjectInstance(old);
    ASSERT_NE(bundle, nullptr);

    ASSERT_EQ(bundle->m_Container.size(), 2u);
    EXPECT_STREQ(bundle->m_Container.begin()->first.c_str(), "assets/a.txt");
    for (const auto& [key, info] : bundle->m_Container)
    {
        // A bare reference carries no slice, so index and size both become 0 while the asset
        // itself is kept.
        EXPECT_EQ(info.preloadIndex, 0);
        EXPECT_EQ(info.preloadSize, 0);
        EXPECT_EQ(info.asset.m_InstanceID, m_TextID);
    }
    EXPECT_EQ(bundle->m_MainAsset.asset.m_InstanceID, m_TextID);
    EXPECT_TRUE(bundle->m_PreloadTable.empty());
    EXPECT_EQ(bundle->m_RuntimeCompatibility, 0u);
    // Version 1 stores no path flags. With 3 both file name lookups exist, which is why the short
    // name "a" finds assets/a.txt below.
    EXPECT_EQ(bundle->m_PathFlags, 3);
    EXPECT_TRUE(bundle->Contains("a"));
    EXPECT_EQ(bundle->GetAssetType(m_TextID), BundleTestTextAsset::GetClassTypeRecord());
    DestroyObjectInstance(bundle);
}

TEST_F(OldLayoutTest, AVersion2BundleKeepsItsTablesAndHasNoCompatibilityValue)
{
    auto* old = static_cast<OldBundleLayoutV2*>(CreateObjectOfType(OldBundleLayoutV2::GetClassTypeRecord()));
    ObjectReference text;
    text.m_InstanceID = kTextReference;
    old->m_PreloadTable.push_back(text);
    // Index 0 and size 1 cover just the one table entry, so the preload data of the text is the
    // text itself.
    AssetInfo info{0, 1, text};
    old->m_Container.emplace(core::string("assets/a.txt", kMemString), info);
    old->m_AssetBundleName = "older";
    AssetBundle* bundle = LoadAsBundle(*old);
    DestroyObjectInstance(old);
    ASSERT_NE(bundle, nullptr);

    EXPECT_EQ(bundle->m_RuntimeCompatibility, 0u);
    EXPECT_STREQ(bundle->m_AssetBundleName.c_str(), "older");
    EXPECT_EQ(bundle->m_PathFlags, 1);
    ASSERT_EQ(bundle->m_PreloadTable.size(), 1u);
    dynamic_array<int32_t> preload(kMemTempAlloc);
    // Goes from the asset to its container entry and on to the slice of the table, so it passes
    // only if the references in both tables were converted to the same ID.
    ASSERT_TRUE(bundle->GetPreloadData(m_TextID, preload));
    ASSERT_EQ(preload.size(), 1u);
    EXPECT_EQ(preload[0], m_TextID);
    DestroyObjectInstance(bundle);
}
