/*
 * Checks the built-in resource table from three sides: the rows and lookups of a registry of the
 * test's own, the loading and destruction of objects through the process's table, and requests as
 * a script makes them. The first group fills its registry in SetUp and writes no file, so its
 * lookups work while its loads fail. The other groups call WriteBuiltinFile, which stores a few
 * objects and then fills the process's table. Script requests run against a fake scripting layer
 * whose classes are mere addresses. Expected instance IDs come from the stored-object manager,
 * never from literals.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Objects/Scripting/ScriptComponentServices.h"
#include "Runtime/Objects/Types/TypeRegistry.h"
#include "Runtime/Player/Resources/ResourceScriptingServices.h"
#include "Runtime/Player/Resources/Tests/BuiltinResourcesFileFixture.h"

namespace
{
const TypeRecord* BuiltinClass(int32_t classID)
{
    return FindTypeByPersistentID(classID);
}

// The whole message is compared, so a change to the wording, or a second message beside it, fails
// the tests that use this.
std::string BuiltinLoadError(const char* name)
{
    return std::string("The resource ") + name + " could not be loaded from the resource file!";
}

constexpr int32_t kBuiltinMaterialID = 21;
constexpr int32_t kBuiltinTextureID = 27;
constexpr int32_t kBuiltinTexture2DID = 28;
constexpr int32_t kBuiltinMeshID = 43;
constexpr int32_t kBuiltinShaderID = 48;
constexpr int32_t kBuiltinComputeShaderID = 72;
constexpr int32_t kBuiltinFontID = 128;
constexpr int32_t kBuiltinSpriteID = 213;

// The base SetUp has to run first: the rows' instance IDs come from the manager it prepares. This
// registry is separate from the one GetBuiltinResourceRegistry returns.
class BuiltinResourceRegistryTest : public BuiltinResourcesFileTest
{
protected:
    void SetUp() override
    {
        BuiltinResourcesFileTest::SetUp();
        m_Registry.RegisterAll();
    }

    BuiltinResourceRegistry m_Registry;
};

TEST_F(BuiltinResourceRegistryTest, FillingGivesEveryRowTheManagersIDInTableOrder)
{
    EXPECT_TRUE(m_Registry.IsReady());
    EXPECT_EQ(m_Registry.GetFilePath(), kBuiltinResourcesFilePath);
    const auto& entries = m_Registry.GetEntries();
    ASSERT_EQ(entries.size(), 86u);
    ASSERT_EQ(BuiltinResourceRegistry::kRowCount, 86u);
    for (size_t i = 0; i < entries.size(); ++i)
    {
        SCOPED_TRACE(entries[i].name);
        ASSERT_NE(entries[i].type, nullptr);
        // Asking the manager again for the same path and local identifier has to give the ID the
        // row already holds, so this also shows that the manager's IDs are stable.
        EXPECT_EQ(entries[i].instanceID, BuiltinIDOf(entries[i].localIdentifier));
        if (i == 0)
            continue;
        // The order is strict, by name bytes and then by class ID, so no two rows share both. The
        // three "Arial.ttf" rows therefore stand as classes 21, 28, 128. The first row has no
        // predecessor and is skipped above.
        const int order = std::strcmp(entries[i - 1].name, entries[i].name);
        EXPECT_TRUE(order < 0 || (order == 0 && entries[i - 1].type->persistentTypeID < entries[i].type->persistentTypeID));
    }
    // Filling again replaces the rows instead of adding to them.
    m_Registry.RegisterAll();
    EXPECT_EQ(m_Registry.GetEntries().size(), 86u);
}

TEST_F(BuiltinResourceRegistryTest, LookupsFindExactlyTheRowOfTheNameAndClass)
{
    // Both zeros are markers of this table: class 0 passes a null type, and local identifier 0
    // expects the answer 0 without asking the manager for an ID.
    struct Row
    {
        const char* name;
        int32_t classID;  // 0: no class
        int64_t localIdentifier;  // 0: not found
    };
    const Row rows[] = {
        // One name, three objects by class.
        {"Arial.ttf", kBuiltinMaterialID, 10100},
        {"Arial.ttf", kBuiltinTexture2DID, 10103},
        {"Arial.ttf", kBuiltinFontID, 10102},
        // A class between, below and above the name's rows.
        {"Arial.ttf", kBuiltinMeshID, 0},
        {"Arial.ttf", kBuiltinShaderID, 0},
        {"Arial.ttf", kBuiltinSpriteID, 0},
        {"QueltSplash-cube.png", kBuiltinTexture2DID, 10403},
        {"QueltSplash-cube.png", kBuiltinSpriteID, 10404},
        // A base class, no class, another case: nothing.
        {"Soft.psd", kBuiltinTextureID, 0},
        {"Soft.psd", 0, 0},
        {"Soft.psd", kBuiltinTexture2DID, 10001},
        {"arial.ttf", kBuiltinFontID, 0},
        // Names keep their spelling.
        {"GameSkin/slidert humb hover.png", kBuiltinTexture2DID, 11012},
        {"GameSkin/slider thumb hover.png", kBuiltinTexture2DID, 0},
        {"Internal-ErrorShader.shader", kBuiltinShaderID, 17},
        {"internalskinning.compute", kBuiltinComputeShaderID, 17000},
        {"VR/QueltSplash-HolographicTrackingLoss.png", kBuiltinTexture2DID, 15000},
        {"", kBuiltinTexture2DID, 0},
        {"zzz", kBuiltinTexture2DID, 0},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(std::string(row.name) + " as class " + std::to_string(row.classID));
        const TypeRecord* type = row.classID != 0 ? BuiltinClass(row.classID) : nullptr;
        // Without this check an unregistered class would become a null type, and the rows that
        // expect nothing would pass for the wrong reason.
        ASSERT_TRUE(row.classID == 0 || type != nullptr);
        const int32_t expected = row.localIdentifier != 0 ? BuiltinIDOf(row.localIdentifier) : 0;
        EXPECT_EQ(m_Registry.FindInstanceID(type, core::string(row.name)), expected);
    }
    // A script's string may hold a zero byte: the name is compared whole, not up to that byte.
    EXPECT_EQ(m_Registry.FindInstanceID(BuiltinClass(kBuiltinMeshID), core::string("Cube.fbx\0.png", 13)), 0);
}

TEST_F(BuiltinResourceRegistryTest, ARequestThatFindsNoObjectReportsTheNameAndAnswersNull)
{
    struct Row
    {
        const char* name;
        int32_t classID;
    };
    // No row; a base class; a row whose file holds no object (no file was written).
    const Row rows[] = {{"Missing.png", kBuiltinTexture2DID}, {"Soft.psd", kBuiltinTextureID},
        {"Cube.fbx", kBuiltinMeshID}, {"100% wrong.png", kBuiltinTexture2DID}};
    // A fresh capture for each row keeps one row's message out of the next row's comparison. The
    // row with a percent sign shows that the name reaches the log unchanged and is not read as a
    // format.
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        LogCapture capture;
        EXPECT_EQ(m_Registry.GetResource(BuiltinClass(row.classID), core::string(row.name)), nullptr);
        EXPECT_EQ(capture.Messages(), std::vector<std::string>{BuiltinLoadError(row.name)});
    }
}

TEST_F(BuiltinResourceRegistryTest, BeforeFillingOnlyTheSpotCookieNameIsLookedFor)
{
    // A registry that was never filled, unlike the fixture's own. It stays silent about "Cube.fbx"
    // but reports "Soft.psd", so the log tells whether a lookup was tried, while the result is
    // null both times.
    BuiltinResourceRegistry early;
    EXPECT_FALSE(early.IsReady());
    {
        // The inner scope ends this capture before the next one starts, so the two requests are
        // judged separately.
        LogCapture capture;
        EXPECT_EQ(early.GetResource(BuiltinClass(kBuiltinMeshID), core::string("Cube.fbx")), nullptr);
        EXPECT_TRUE(capture.Empty());
    }
    LogCapture capture;
    EXPECT_EQ(early.GetResource(BuiltinClass(kBuiltinTexture2DID), core::string("Soft.psd")), nullptr);
    EXPECT_EQ(capture.Messages(), std::vector<std::string>{BuiltinLoadError("Soft.psd")});
}

TEST_F(BuiltinResourcesFileTest, ABuiltinObjectLoadsOnceUnderItsRowsIDAndGoesAtCleanUp)
{
    // "Soft.psd" is stored as an object of another class than its row's.
    WriteBuiltinFile({{10001, ResourcesTestAsset::GetClassTypeRecord()}, {10202, ResourcesTestMesh::GetClassTypeRecord()}});
    const TypeRecord* mesh = BuiltinClass(kBuiltinMeshID);
    const int32_t cubeID = GetBuiltinResourceRegistry().FindInstanceID(mesh, core::string("Cube.fbx"));
    ASSERT_NE(cubeID, 0);
    // Filling the table assigns an ID to the row without creating the object; the first request
    // below does the load.
    EXPECT_EQ(FindRegisteredObject(cubeID), nullptr) << "filling opens nothing";

    Object* cube = GetBuiltinResourceByPath(mesh, core::string("Cube.fbx"));
    ASSERT_NE(cube, nullptr);
    EXPECT_EQ(cube->GetInstanceID(), cubeID);
    EXPECT_EQ(GetBuiltinResourceByPath(mesh, core::string("Cube.fbx")), cube);
    EXPECT_EQ(GetBuiltinResourceRegistry().FindInstanceID(mesh, core::string("Cube.fbx")), cubeID);
    // Two requests have been made by now, yet one load is recorded: the second was answered with
    // the object already registered under the ID.
    EXPECT_EQ(ResourcesTestLoadOrder(), std::vector<int32_t>{cubeID});
    {
        LogCapture capture;
        // The row asks for class 28, but the file holds a ResourcesTestAsset under 10001. The
        // mismatch gives null and the same message as a missing object.
        EXPECT_EQ(GetBuiltinResourceByPath(BuiltinClass(kBuiltinTexture2DID), core::string("Soft.psd")), nullptr);
        EXPECT_EQ(capture.Messages(), std::vector<std::string>{BuiltinLoadError("Soft.psd")});
    }

    // Destroys the loaded cube and empties the table, but leaves the registry ready. That is why
    // the last request is reported, where a registry that was never filled stays silent about the
    // same name. The fixture's TearDown calls this again, so a repeated call has to work.
    DestroyBuiltinResources();

    EXPECT_EQ(FindRegisteredObject(cubeID), nullptr);
    EXPECT_TRUE(GetBuiltinResourceRegistry().GetEntries().empty());
    EXPECT_TRUE(GetBuiltinResourceRegistry().IsReady());
    LogCapture capture;
    EXPECT_EQ(GetBuiltinResourceByPath(mesh, core::string("Cube.fbx")), nullptr);
    EXPECT_EQ(capture.Messages(), std::vector<std::string>{BuiltinLoadError("Cube.fbx")});
}
}  // namespace

namespace
{
// A scripting layer of three managed classes: the mesh class, a class derived from it and an
// unrelated one, with wrappers that take the class the test chooses.
struct BuiltinScriptFake
{
    // The addresses of these tokens serve as identities; their values are never read, and the
    // pointers made from them must not be dereferenced as real scripting objects.
    static inline int s_MeshToken = 0;
    static inline int s_DerivedToken = 0;
    static inline int s_OtherToken = 0;
    static inline int s_WrapperToken = 0;
    // Static, so the value outlives a test: a test that gets as far as the wrapper check has to
    // set it first.
    static inline ScriptingClassPtr s_WrapperClass = nullptr;
    static inline std::vector<std::string> s_Raised;

    static ScriptingClassPtr Class(int& token) { return reinterpret_cast<ScriptingClassPtr>(&token); }
    // A managed type object is its class here.
    static ScriptingObjectPtr TypeOf(int& token) { return reinterpret_cast<ScriptingObjectPtr>(&token); }
    static ScriptingObjectPtr Wrapper() { return reinterpret_cast<ScriptingObjectPtr>(&s_WrapperToken); }

    static ScriptingClassPtr GetClassOfType(ScriptingObjectPtr type) { return reinterpret_cast<ScriptingClassPtr>(type); }
    // The derived class maps to the mesh class too, so a request for it still finds the "Cube.fbx"
    // row and it is left to the wrapper check to refuse it. The unrelated class has no engine
    // class.
    static const TypeRecord* GetNativeTypeOfClass(ScriptingClassPtr scriptClass)
    {
        if (scriptClass == Class(s_MeshToken) || scriptClass == Class(s_DerivedToken))
            return FindTypeByPersistentID(kBuiltinMeshID);
        return nullptr;
    }
    static ScriptingObjectPtr GetOrCreateWrapper(Object&) { return Wrapper(); }
    static ScriptingClassPtr GetObjectClass(ScriptingObjectPtr) { return s_WrapperClass; }
    // False for a class against itself, so an exact match is accepted only if the caller compares
    // the two classes as well.
    static bool IsSubclassOf(ScriptingClassPtr scriptClass, ScriptingClassPtr base)
    {
        return scriptClass == Class(s_DerivedToken) && base == Class(s_MeshToken);
    }
    // Records the message and returns normally, so the caller goes on after raising and has to
    // answer null by itself.
    static void RaiseArgument(const char* message) { s_Raised.push_back(message); }
};

class BuiltinResourceFromScriptTest : public BuiltinResourcesFileTest
{
protected:
    void SetUp() override
    {
        BuiltinResourcesFileTest::SetUp();
        m_Resources.getClassOfType = &BuiltinScriptFake::GetClassOfType;
        m_Resources.getNativeTypeOfClass = &BuiltinScriptFake::GetNativeTypeOfClass;
        m_Resources.getOrCreateWrapper = &BuiltinScriptFake::GetOrCreateWrapper;
        m_Scripts.getObjectClass = &BuiltinScriptFake::GetObjectClass;
        m_Scripts.isSubclassOf = &BuiltinScriptFake::IsSubclassOf;
        m_Scripts.raiseArgumentException = &BuiltinScriptFake::RaiseArgument;
        // The slot keeps this address, so TearDown has to put null back before the member is
        // destroyed with the fixture.
        SetResourceScriptingServices(&m_Resources);
        SetScriptComponentServices(&m_Scripts);
        BuiltinScriptFake::s_Raised.clear();
        WriteBuiltinFile({{10202, ResourcesTestMesh::GetClassTypeRecord()}});
    }

    void TearDown() override
    {
        SetScriptComponentServices(nullptr);
        SetResourceScriptingServices(nullptr);
        BuiltinResourcesFileTest::TearDown();
    }

    ResourceScriptingServices m_Resources;
    ScriptComponentServices m_Scripts;
};

TEST_F(BuiltinResourceFromScriptTest, AScriptGetsTheWrapperOnlyWhenItsClassMatchesTheRequest)
{
    struct Row
    {
        const char* name;
        int* requested;
        int* wrapperClass;
        bool found;
    };
    // In the third row the request is the derived class: it maps to class 43, the cube loads, and
    // its wrapper is of the mesh class. The mesh class neither equals nor derives from the
    // requested one, so the answer is null.
    const Row rows[] = {
        {"the wrapper is of the requested class", &BuiltinScriptFake::s_MeshToken, &BuiltinScriptFake::s_MeshToken, true},
        {"the wrapper derives from it", &BuiltinScriptFake::s_MeshToken, &BuiltinScriptFake::s_DerivedToken, true},
        {"the wrapper is of a base of a derived request", &BuiltinScriptFake::s_DerivedToken,
            &BuiltinScriptFake::s_MeshToken, false},
        {"the wrapper is of an unrelated class", &BuiltinScriptFake::s_MeshToken, &BuiltinScriptFake::s_OtherToken,
            false},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        BuiltinScriptFake::s_WrapperClass = BuiltinScriptFake::Class(*row.wrapperClass);
        LogCapture capture;

        ScriptingObjectPtr result =
            GetBuiltinResourceFromScript(BuiltinScriptFake::TypeOf(*row.requested), core::string("Cube.fbx"));

        EXPECT_EQ(result, row.found ? BuiltinScriptFake::Wrapper() : nullptr);
        // A refused wrapper is silent, unlike a missing object: the cube was found and loaded, and
        // just its managed class did not fit.
        EXPECT_TRUE(capture.Empty());
    }
}

TEST_F(BuiltinResourceFromScriptTest, AnEmptyPathRaisesAndAClassWithoutEngineClassFindsNothing)
{
    // The wrapper class equals the class of the second request, so the wrapper check would let it
    // through; the null there comes from the missing engine class.
    BuiltinScriptFake::s_WrapperClass = BuiltinScriptFake::Class(BuiltinScriptFake::s_OtherToken);
    EXPECT_EQ(GetBuiltinResourceFromScript(BuiltinScriptFake::TypeOf(BuiltinScriptFake::s_MeshToken), core::string()),
        nullptr);
    EXPECT_EQ(BuiltinScriptFake::s_Raised, std::vector<std::string>{"Invalid path"});

    // Starts after the empty-path request, so it covers the second request alone. With no engine
    // class there is no row to match, and the failure is logged under the requested name instead
    // of raised.
    LogCapture capture;
    EXPECT_EQ(GetBuiltinResourceFromScript(BuiltinScriptFake::TypeOf(BuiltinScriptFake::s_OtherToken),
                  core::string("Cube.fbx")),
        nullptr);
    EXPECT_EQ(capture.Messages(), std::vector<std::string>{BuiltinLoadError("Cube.fbx")});
}
}  // namespace
