// A skin's GUIStyle fields on the real runtime, and the JSON rows' access to a style's record: the script-field tables hold the style row while the
// module's class is supplied, a written skin stores each style as the style's own field list (a null
// style as the default one), and a read gives a fresh skin new styles holding the stored settings
// while a style already held keeps its identity.
#include <gtest/gtest.h>

#include <cstring>
#include <utility>
#include <vector>

#include "Runtime/IMGUI/Scripting/IMGUIBindings.h"
#include "Runtime/IMGUI/Scripting/IMGUIScriptingClasses.h"
#include "Runtime/IMGUI/Styles/GUIStyle.h"
#include "Runtime/IMGUI/Styles/GUIStyleFieldCommands.h"
#include "Runtime/IMGUI/Styles/GUIStyleJsonServices.h"
#include "Runtime/IMGUI/Styles/GUIStyleTransfer.h"
#include "Runtime/Json/BuiltinTypes/JsonBuiltinForms.h"
#include "Runtime/Json/ScriptFields/JsonGUIStyleServices.h"
#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/ManagedMethodCall.h"
#include "Runtime/Mono/ScriptSerialization/BuiltinTypeTransferTable.h"
#include "Runtime/Mono/ScriptSerialization/ScriptFieldTransfer.h"
#include "Runtime/Mono/ScriptSerialization/ScriptTransferContext.h"
#include "Runtime/Mono/ScriptingClassLookup.h"
#include "Runtime/Mono/ScriptingClasses.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Mono/Tests/TestManagedRuntime.h"
#include "Runtime/Serialization/Binary/BinaryStreamReadTransfer.h"
#include "Runtime/Serialization/Binary/BinaryStreamWriteTransfer.h"
#include "Runtime/Serialization/CacheIO/MemoryCacheReader.h"
#include "Runtime/Serialization/CacheIO/MemoryCacheWriter.h"
#include "Runtime/Serialization/Tests/TransferTestSupport.h"

namespace
{
ScriptingClassPtr SuppliedStyleClass()
{
    return GetIMGUIScriptingClasses().guiStyle;
}

class GUIStyleFieldTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(EnsureTestManagedRuntime());
        RegisterIMGUIScriptBindings();
        ClearIMGUIScriptingClasses();
        RegisterGUIStyleFieldCommands();
        SetBuiltinGUIStyleClassProvider(&SuppliedStyleClass);
        FillCommonScriptingClasses();
        ClearBuiltinTypeTransferTables();
        BuildBuiltinTypeTransferTables();
        m_Skin = FindScriptingClass(kIMGUIModuleAssemblyName, "QueltEngine", "GUISkin");
        m_Style = SuppliedStyleClass();
        ASSERT_NE(m_Skin, nullptr);
        ASSERT_NE(m_Style, nullptr);
    }
    void TearDown() override
    {
        SetBuiltinGUIStyleClassProvider(nullptr);
        ClearBuiltinTypeTransferTables();
        BuildBuiltinTypeTransferTables();
    }

    // A skin without its constructor run: every style field null, as a fresh read target.
    ScriptingObjectPtr NewSkin() { return NewScriptingObject(m_Skin); }
    ScriptingObjectPtr NewStyle()
    {
        ScriptingObjectPtr exception = nullptr;
        ScriptingObjectPtr style = NewScriptingObjectConstructed(m_Style, &exception);
        EXPECT_EQ(exception, nullptr);
        return style;
    }
    void* Slot(ScriptingObjectPtr skin, const char* name)
    {
        ScriptingFieldPtr field = GetScriptingClassFieldByName(m_Skin, name);
        EXPECT_NE(field, nullptr) << name;
        return field != nullptr ? reinterpret_cast<char*>(skin) + GetScriptingFieldOffset(field) : nullptr;
    }
    static GUIStyle* Native(ScriptingObjectPtr style)
    {
        return style != nullptr ? static_cast<GUIStyle*>(GetWrapperNativePointer(style)) : nullptr;
    }

    std::vector<uint8_t> Write(ScriptingObjectPtr skin)
    {
        dynamic_array<uint8_t> bytes(kMemTempAlloc);
        MemoryCacheWriter target(bytes);
        BinaryStreamWriteTransfer transfer;
        transfer.Init(0, -2, 0).Init(target);
        TransferScriptFields(transfer, skin, m_Skin, nullptr);
        transfer.GetCache().Finish();
        return std::vector<uint8_t>(bytes.begin(), bytes.end());
    }
    uint64_t Read(const std::vector<uint8_t>& stored, ScriptingObjectPtr skin)
    {
        dynamic_array<uint8_t> bytes(kMemTempAlloc);
        bytes.resize_uninitialized(stored.size());
        std::memcpy(bytes.data(), stored.data(), stored.size());
        MemoryCacheReader source(bytes);
        BinaryStreamReadTransfer transfer;
        BlockCacheReader& reader = transfer.Init(0, kMemDefault);
        reader.Init(source, 0, bytes.size());
        TransferScriptFields(transfer, skin, m_Skin, nullptr);
        return reader.End();
    }

    ScriptingClassPtr m_Skin = nullptr;
    ScriptingClassPtr m_Style = nullptr;
};

// The style record as a lone field, for the expected bytes.
struct LoneStyle
{
    GUIStyle m_Field;
    static const char* GetTypeString() { return "LoneStyle"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Field, "m_Field");
    }
};
} // namespace

TEST_F(GUIStyleFieldTest, TheStyleRowIsInTheTablesWhileTheClassIsSupplied)
{
    const BuiltinTypeTransferTable* table = GetBuiltinTypeTransferTable(kTransferKindBinaryWrite);
    ASSERT_NE(table, nullptr);
    ASSERT_EQ(table->entries.size(), size_t(kRowGUIStyle));
    EXPECT_EQ(table->entries.back().managedClass, m_Style);
    EXPECT_NE(table->entries.back().transferField, nullptr);
    SetBuiltinGUIStyleClassProvider(nullptr);
    ClearBuiltinTypeTransferTables();
    BuildBuiltinTypeTransferTables();
    EXPECT_EQ(GetBuiltinTypeTransferTable(kTransferKindBinaryWrite)->entries.size(), size_t(kRowDouble));
}

TEST_F(GUIStyleFieldTest, ASkinsStylesAreStoredAsTheirFieldListsAndReadBackIntoNewOrHeldStyles)
{
    ScriptingObjectPtr skin = NewSkin();
    ScriptingObjectPtr button = NewStyle();
    ASSERT_NE(Native(button), nullptr);
    GUIStyle& stored = *Native(button);
    stored.m_Name = "button";
    stored.m_Border = RectOffset {6, 6, 4, 4};
    stored.m_FontSize = 13;
    stored.m_Alignment = 4;
    stored.m_States[kGUIStyleHover].textColor = ColorRGBAf(1.0f, 0.5f, 0.25f, 1.0f);
    StoreScriptReference(Slot(skin, "m_button"), button);
    const std::vector<uint8_t> bytes = Write(skin);

    // The font reference, then six styles: the null ones as the default style.
    LoneStyle plain;
    LoneStyle styled;
    styled.m_Field = stored;
    const std::vector<uint8_t> plainBytes = WriteStoredBytes<BinaryStreamWriteTransfer>(plain);
    const std::vector<uint8_t> styledBytes = WriteStoredBytes<BinaryStreamWriteTransfer>(styled);
    constexpr size_t kReference = 12;
    ASSERT_EQ(bytes.size(), kReference + 5 * plainBytes.size() + styledBytes.size());
    EXPECT_TRUE(std::equal(plainBytes.begin(), plainBytes.end(), bytes.begin() + kReference)) << "m_box";
    EXPECT_TRUE(std::equal(styledBytes.begin(), styledBytes.end(), bytes.begin() + std::ptrdiff_t(kReference + plainBytes.size())))
        << "m_button";

    {
        SCOPED_TRACE("a fresh skin");
        ScriptingObjectPtr copy = NewSkin();
        EXPECT_EQ(Read(bytes, copy), bytes.size());
        const GUIStyle* read = Native(LoadScriptReference(Slot(copy, "m_button")));
        ASSERT_NE(read, nullptr);
        EXPECT_EQ(read->m_Name, "button");
        EXPECT_EQ(read->m_Border.left, 6);
        EXPECT_EQ(read->m_FontSize, 13);
        EXPECT_EQ(read->m_Alignment, 4);
        EXPECT_EQ(read->m_States[kGUIStyleHover].textColor.g, 0.5f);
        // A style stored as the default one still becomes an object.
        ASSERT_NE(Native(LoadScriptReference(Slot(copy, "m_window"))), nullptr);
        EXPECT_EQ(Native(LoadScriptReference(Slot(copy, "m_window")))->m_StretchWidth, 1);
        EXPECT_EQ(Write(copy), bytes);
    }
    {
        SCOPED_TRACE("a skin that holds its style");
        ScriptingObjectPtr copy = NewSkin();
        ScriptingObjectPtr held = NewStyle();
        StoreScriptReference(Slot(copy, "m_button"), held);
        Read(bytes, copy);
        EXPECT_EQ(LoadScriptReference(Slot(copy, "m_button")), held);
        EXPECT_EQ(Native(held)->m_FontSize, 13);
    }
    {
        SCOPED_TRACE("stored bytes cut short leave the fields as they were");
        ScriptingObjectPtr copy = NewSkin();
        Read(std::vector<uint8_t>(bytes.begin(), bytes.begin() + std::ptrdiff_t(kReference + plainBytes.size() + 20)), copy);
        EXPECT_EQ(LoadScriptReference(Slot(copy, "m_button")), nullptr);
    }
}

// The JSON rows reach a managed style's record through the module's services: every stored setting
// goes out, and a replaced record takes them all but keeps its clip offset.
TEST_F(GUIStyleFieldTest, TheJsonServicesCopyTheRecordOutAndReplaceIt)
{
    InstallGUIStyleJsonServices();
    const JsonGUIStyleServices& services = GetJsonGUIStyleServices();
    ASSERT_NE(services.copyStyle, nullptr);
    ScriptingObjectPtr style = NewStyle();
    GUIStyle& native = *Native(style);
    native.m_Name = "window";
    native.m_States[kGUIStyleOnActive].background = 77;
    native.m_Padding = RectOffset {1, 2, 3, 4};
    native.m_Font = 55;
    native.m_WordWrap = 1;
    native.m_StretchWidth = 0;
    native.m_ContentOffset = Vector2f(2.0f, 3.0f);
    native.m_ClipOffset = Vector2f(9.0f, 9.0f);
    JsonGUIStyle out;
    ASSERT_TRUE(services.copyStyle(style, out));
    EXPECT_EQ(out.name, "window");
    EXPECT_EQ(out.states[kGUIStyleOnActive].background.instanceID, 77);
    EXPECT_EQ(out.padding.bottom, 4);
    EXPECT_EQ(out.font.instanceID, 55);
    EXPECT_TRUE(out.wordWrap);
    EXPECT_FALSE(out.stretchWidth);
    EXPECT_EQ(out.contentOffset.y, 3.0f);

    out.name = "box";
    out.fixedHeight = 21.0f;
    out.richText = false;
    ASSERT_TRUE(services.replaceStyle(style, out));
    EXPECT_EQ(native.m_Name, "box");
    EXPECT_EQ(native.m_FixedHeight, 21.0f);
    EXPECT_EQ(native.m_RichText, 0);
    EXPECT_EQ(native.m_States[kGUIStyleOnActive].background, 77);
    EXPECT_EQ(native.m_ClipOffset.x, 9.0f);
    // An object without a record is refused both ways.
    EXPECT_FALSE(services.copyStyle(nullptr, out));
    EXPECT_FALSE(services.replaceStyle(nullptr, out));
    RemoveGUIStyleJsonServices();
    EXPECT_EQ(GetJsonGUIStyleServices().copyStyle, nullptr);
}

// A state a script takes from a style (style.normal, .hover, ...) reaches the style's own record:
// the engine reads its record as the object's first field, which the state's style reference must
// not take. A background set through it is the style's, and reads back.
TEST_F(GUIStyleFieldTest, AStateTakenFromAStyleIsTheStylesOwnRecord)
{
    ScriptingObjectPtr style = NewStyle();
    GUIStyle& native = *Native(style);
    native.m_States[kGUIStyleHover].background = 4321;
    native.m_States[kGUIStyleHover].textColor = ColorRGBAf(0.25f, 0.5f, 0.75f, 1.0f);
    for (const auto& [getter, index] : {std::pair<const char*, int32_t>{"get_normal", kGUIStyleNormal}, {"get_hover", kGUIStyleHover},
             {"get_active", kGUIStyleActive}, {"get_focused", kGUIStyleFocused}})
    {
        SCOPED_TRACE(getter);
        ManagedMethodCall call;
        call.InitForObjectMethodName(style, getter);
        ScriptingObjectPtr exception = nullptr;
        ScriptingObjectPtr state = call.Invoke(&exception);
        ASSERT_EQ(exception, nullptr);
        ASSERT_NE(state, nullptr);
        EXPECT_EQ(GetWrapperNativePointer(state), static_cast<void*>(&native.m_States[index]));
    }
}
