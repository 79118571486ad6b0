#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "Runtime/Objects/Types/ClassCatalogue.h"
#include "Runtime/Objects/Types/ParameterTypes.h"
#include "Runtime/Objects/Types/TypeRegistry.h"

namespace
{
/// A registry of its own holding the parameter types and the whole catalogue, numbered.
struct NumberedCatalogue
{
    TypeRegistry registry;
    std::vector<TypeRecord> records = std::vector<TypeRecord>(GetClassCatalogueSize());
    TypeRecord parameterRecords[kParameterTypeCount] = {};

    explicit NumberedCatalogue(const size_t* order = nullptr)
    {
        RegisterParameterTypes(registry, parameterRecords);
        RegisterClassCatalogue(registry, records.data(), order);
        registry.InitializeTypeIndices();
    }

    const TypeRecord& Named(const char* name) const
    {
        const TypeRecord* record = registry.FindTypeByName(name);
        EXPECT_NE(record, nullptr) << name;
        return *record;
    }
};

TEST(ClassCatalogue, NumberingOfTheClassTree)
{
    NumberedCatalogue catalogue;
    // The whole numbered catalogue, for whoever reads the test log.
    for (uint32_t index = 0; index < catalogue.registry.GetRuntimeTypeCount(); ++index)
    {
        const TypeRecord* record = catalogue.registry.GetTypeByRuntimeIndex(index);
        std::printf("%3u %-32s id %-10d base %-28s descendants %u\n", index, record->className,
            record->persistentTypeID, record->base != nullptr ? record->base->className : "-", record->descendantCount);
    }

    struct Case
    {
        const char* name;
        uint32_t index;
        uint32_t descendants;
    };
    const Case cases[] = {
        {"Object", 0, 205},
        {"EditorExtension", 1, 171},
        {"Component", 2, 116},
        {"Behaviour", 3, 73},
        {"MonoBehaviour", 61, 1},
        {"Renderer", 100, 11},
        {"Transform", 114, 2},
        {"RectTransform", 115, 1},
        {"GameObject", 118, 1},
        {"NamedObject", 119, 53},
        {"Texture", 157, 14},
        {"GameManager", 172, 31},
        {"GlobalGameManager", 173, 25},
        {"LevelGameManager", 198, 5},
        {"NScreenBridge", 203, 1},
        {"RenderPassAttachment", 204, 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const TypeRecord& record = catalogue.Named(c.name);
        EXPECT_EQ(record.runtimeTypeIndex, c.index);
        EXPECT_EQ(record.descendantCount, c.descendants);
        EXPECT_EQ(catalogue.registry.GetTypeByRuntimeIndex(c.index), &record);
    }
    EXPECT_EQ(catalogue.registry.GetRuntimeTypeCount(), 217u);
}

TEST(ClassCatalogue, ParameterTypesFollowInTheIDMapsWalkOrder)
{
    NumberedCatalogue catalogue;
    std::vector<uint32_t> indices;
    catalogue.registry.ForEachRegisteredType([&](const TypeRecord& record) {
        if (record.persistentTypeID >= kFirstParameterTypeID && record.persistentTypeID < kFirstParameterTypeID + 12)
            indices.push_back(record.runtimeTypeIndex);
    });
    ASSERT_EQ(indices.size(), kParameterTypeCount);
    for (size_t i = 0; i < indices.size(); ++i)
        EXPECT_EQ(indices[i], 205 + i);
    for (size_t i = 0; i < kParameterTypeCount; ++i)
    {
        const TypeRecord& record = catalogue.parameterRecords[i];
        EXPECT_EQ(record.persistentTypeID, kFirstParameterTypeID + int32_t(i));
        EXPECT_EQ(record.size, 0);
        EXPECT_EQ(record.base, nullptr);
        EXPECT_EQ(record.factory, nullptr);
        EXPECT_EQ(record.descendantCount, 1u);
    }
    EXPECT_STREQ(catalogue.registry.FindTypeByPersistentID(100000)->className, "int");
    EXPECT_STREQ(catalogue.registry.FindTypeByPersistentID(100011)->className, "void");
}

TEST(ClassCatalogue, RegistrationOrderDoesNotChangeTheNumbering)
{
    NumberedCatalogue inTableOrder;
    for (uint32_t seed : {1u, 2u, 3u, 2026u})
    {
        SCOPED_TRACE(seed);
        std::vector<size_t> order(GetClassCatalogueSize());
        for (size_t i = 0; i < order.size(); ++i)
            order[i] = i;
        std::shuffle(order.begin(), order.end(), std::mt19937(seed));
        NumberedCatalogue shuffled(order.data());
        for (size_t row = 0; row < GetClassCatalogueSize(); ++row)
        {
            EXPECT_EQ(shuffled.records[row].runtimeTypeIndex, inTableOrder.records[row].runtimeTypeIndex)
                << GetClassCatalogue()[row].name;
            EXPECT_EQ(shuffled.records[row].descendantCount, inTableOrder.records[row].descendantCount)
                << GetClassCatalogue()[row].name;
        }
    }
}

TEST(ClassCatalogue, ChildrenAreNumberedInByteWiseNameOrder)
{
    NumberedCatalogue catalogue;
    for (size_t row = 0; row < GetClassCatalogueSize(); ++row)
    {
        const TypeRecord& record = catalogue.records[row];
        const TypeRecord* previousChild = nullptr;
        for (uint32_t index = record.runtimeTypeIndex + 1; index < record.runtimeTypeIndex + record.descendantCount;)
        {
            const TypeRecord* child = catalogue.registry.GetTypeByRuntimeIndex(index);
            ASSERT_EQ(child->base, &record) << child->className;
            if (previousChild != nullptr)
            {
                EXPECT_LT(std::strcmp(previousChild->className, child->className), 0) << child->className;
            }
            previousChild = child;
            index += child->descendantCount;
        }
    }
}

TEST(ClassCatalogue, RowsCarryTheirFlagsNamespacesAndAttribute)
{
    struct Case
    {
        const char* name;
        int32_t id;
        const char* base;
        const char* nameSpace;
        bool isAbstract;
        bool hasAttribute;
    };
    const Case cases[] = {
        {"Object", 0, nullptr, "", true, false},
        {"GameObject", 1, "EditorExtension", "", false, false},
        {"Component", 2, "EditorExtension", "Quelt", false, false},
        {"GameManager", 9, "Object", "", true, false},
        {"Texture", 27, "NamedObject", "", true, true},
        {"Texture2D", 28, "Texture", "", false, true},
        {"Mesh", 43, "NamedObject", "", false, true},
        {"TagManager", 78, "GlobalGameManager", "", false, true},
        {"MonoBehaviour", 114, "Behaviour", "", false, true},
        {"Font", 128, "NamedObject", "TextRendering", false, false},
        {"GUIText", 132, "GUIElement", "TextRenderingPrivate", false, false},
        {"Cloth", 183, "Behaviour", "Quelt", false, false},
        {"RectTransform", 224, "Transform", "UI", false, false},
        {"NScreenBridge", 280, "Object", "", false, false},
        {"GridLayout", 1742807556, "Behaviour", "", true, false},
        {"Tilemap", 1839735485, "GridLayout", "", false, false},
    };
    NumberedCatalogue catalogue;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const TypeRecord* record = catalogue.registry.FindTypeByPersistentID(c.id);
        ASSERT_NE(record, nullptr);
        EXPECT_STREQ(record->className, c.name);
        if (c.base == nullptr)
        {
            EXPECT_EQ(record->base, nullptr);
        }
        else
        {
            EXPECT_STREQ(record->base->className, c.base);
        }
        EXPECT_STREQ(record->classNamespace, c.nameSpace);
        EXPECT_EQ(record->isAbstract, c.isAbstract);
        EXPECT_EQ(record->attributeCount, c.hasAttribute ? 1u : 0u);
        if (c.hasAttribute)
        {
            EXPECT_EQ(record->attributes[0].kind, &GetNoReferenceSweepAttributeKind());
            EXPECT_NE(record->attributes[0].value, nullptr);
        }
        EXPECT_EQ(record->size, -1) << "no catalogue class is built in this test's registry";
        EXPECT_EQ(record->factory(kMemBaseObject, kCreateObjectDefault), nullptr);
    }

    size_t abstractCount = 0;
    size_t attributeCount = 0;
    for (size_t row = 0; row < GetClassCatalogueSize(); ++row)
    {
        abstractCount += GetClassCatalogue()[row].isAbstract ? 1 : 0;
        attributeCount += GetClassCatalogue()[row].hasNoReferenceSweepAttribute ? 1 : 0;
    }
    EXPECT_EQ(abstractCount, 24u) << "the 23 abstract classes and Object";
    EXPECT_EQ(attributeCount, 19u);
}

TEST(ClassCatalogue, FindDerivedTypesOfRenderer)
{
    NumberedCatalogue catalogue;
    const TypeRecord& renderer = catalogue.Named("Renderer");
    const char* const concrete[] = {"BillboardRenderer", "LineRenderer", "MeshRenderer", "ParticleRenderer",
        "ParticleSystemRenderer", "SkinnedMeshRenderer", "SpriteMask", "SpriteRenderer", "TilemapRenderer", "TrailRenderer"};

    dynamic_array<const TypeRecord*> types;
    catalogue.registry.FindDerivedTypes(renderer, types, true);
    ASSERT_EQ(types.size(), std::size(concrete));
    for (size_t i = 0; i < types.size(); ++i)
        EXPECT_STREQ(types[i]->className, concrete[i]);

    types.clear();
    catalogue.registry.FindDerivedTypes(renderer, types, false);
    ASSERT_EQ(types.size(), std::size(concrete) + 1);
    EXPECT_EQ(types[0], &renderer);
    EXPECT_TRUE(std::all_of(types.begin(), types.end(), [&](const TypeRecord* t) { return t->IsDerivedFrom(renderer); }));
}

TEST(ClassCatalogue, ClassTestsAreRangeTests)
{
    NumberedCatalogue catalogue;
    struct Case
    {
        const char* type;
        const char* base;
        bool derived;
    };
    const Case cases[] = {
        {"RectTransform", "Transform", true},
        {"RectTransform", "Component", true},
        {"RectTransform", "Object", true},
        {"Transform", "RectTransform", false},
        {"GameObject", "Component", false},
        {"MonoBehaviour", "Behaviour", true},
        {"Texture2D", "Texture", true},
        {"Cubemap", "Texture2D", true},
        {"TagManager", "LevelGameManager", false},
        {"NScreenBridge", "EditorExtension", false},
        {"int", "Object", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(catalogue.Named(c.type).IsDerivedFrom(catalogue.Named(c.base)), c.derived) << c.type << " / " << c.base;
}
} // namespace
