// The text module's internal calls as the runtime calls them (found by their registered names) on
// the fake runtime: the colour conversion, the character lookups that leave the record alone on a
// miss, the metrics truncated, the character table and the names, the text generator's record
// life, its population and the lists filled in place; and the compiled assembly declaring exactly
// the calls the registrars bind.
#include <gtest/gtest.h>

#include <cstdint>
#include <climits>
#include <cstring>
#include <limits>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "artifacts/generated/common/runtime/BindingConventions.h"
#include "artifacts/generated/common/runtime/BindingRegistration.h"
#include "artifacts/generated/common/runtime/Tests/FakeScriptingRuntime.h"
#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/GfxDevice/Caps/GraphicsCaps.h"
#include "Runtime/GfxDevice/TestSupport/Tests/GpuCapabilitiesPresets.h"
#include "Runtime/GfxDevice/TestSupport/Tests/InstalledTracingGfxDevice.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/ManagedAssemblyList.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Mono/Tests/DeclaredInternalCalls.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Rendering/Materials/Material.h"
#include "Runtime/Objects/Types/Tests/RegisteredClasses.h"
#include "Runtime/Rendering/Textures/Texture2D.h"
#include "Runtime/Text/Components/GUIText.h"
#include "Runtime/Text/Components/TextMesh.h"
#include "Runtime/Text/Fonts/Font.h"
#include "Runtime/Text/Fonts/FontImpl.h"
#include "Runtime/Text/Fonts/Tests/FontTestSupport.h"
#include "Runtime/Text/Fonts/Tests/TestBitmapFont.h"
#include "Runtime/Text/Generators/TextGenerator.h"
#include "Runtime/Text/Generators/TextMeshGenerator.h"
#include "Runtime/Text/Layout/UIVertex.h"
#include "Runtime/Text/Scripting/FontBindings.h"
#include "Runtime/Text/Scripting/ScriptColorConversion.h"
#include "Runtime/Text/Scripting/TextRenderingBindings.h"
#include "Runtime/Text/Scripting/TextRenderingScriptingClasses.h"

namespace
{
using Obj = ScriptingObjectPtr;
using Str = ScriptingStringPtr;
using Arr = ScriptingArrayPtr;

// Filled once and shared by all tests of the process, since the bound functions don't change
// between tests.
std::map<std::string, const void*> s_Bound;
// A multiset, because the map above overwrites a name bound twice, while here its count becomes 2
// and the declaration test can see it.
std::multiset<std::string> s_BoundNames;

// The sink is passed as a plain function pointer and can't carry state, which is why both
// containers live at namespace scope.
void CollectBinding(const char* fullName, const void* function)
{
    s_Bound[fullName] = function;
    s_BoundNames.insert(fullName);
}

void CollectAllBindings()
{
    // Registering a second time would raise the count of each name to 2 and break the check that
    // no name is bound twice.
    if (!s_Bound.empty())
        return;
    // While this scope lives, the registrars' calls arrive at CollectBinding. It must therefore be
    // set up before the registration below.
    InternalCallSinkScope scope(&CollectBinding);
    RegisterTextRenderingBindings();
}

// Builds the full name, so "Font" and "HasCharacter" look up "QueltEngine.Font::HasCharacter", and
// casts the stored pointer to Signature. The cast checks nothing: a test must spell out exactly
// the parameters and return type of the binding, or the call has undefined behaviour.
template<class Signature>
Signature* Bound(const char* managedClass, const char* member)
{
    CollectAllBindings();
    const auto found = s_Bound.find(std::string("QueltEngine.") + managedClass + "::" + member);
    // EXPECT rather than ASSERT, because a gtest ASSERT can't be used in a function that returns a
    // value. A missing name is recorded as a failure and null is returned, so a test that keeps
    // the pointer can assert on it before calling.
    EXPECT_NE(found, s_Bound.end()) << managedClass << "::" << member;
    return found != s_Bound.end() ? reinterpret_cast<Signature*>(const_cast<void*>(found->second)) : nullptr;
}

// The Populate call's argument list, as the managed declaration passes it.
using PopulateFunction = bool(Obj, Str, Obj, const ColorRGBAf*, int32_t, int32_t, float, float, float, float, float, float, uint8_t,
    uint8_t, int32_t, int32_t, int32_t, int32_t, uint8_t, int32_t, uint8_t, uint8_t, int32_t*);

// Gives each test a tracing graphics device, a fake scripting runtime and a list of the native
// objects it made. The helpers call the bindings by name, as scripts would. Fonts, meshes and
// materials are released through the list, while a text generator's record belongs to its wrapper
// and ends with Dispose.
class TextRenderingBindingsTest : public FontEngineTest
{
protected:
    // The order matters: classes are registered before a test creates objects by type, and the
    // fake runtime has to exist before its image can be looked up and given the text module's
    // name.
    void SetUp() override
    {
        FontEngineTest::SetUp();
        EnsureAllClassesRegistered();
        m_Device = std::make_unique<InstalledTracingGfxDevice>();
        GpuCapabilities caps;
        MakeGpuCapabilitiesPreset(GpuCapabilitiesPreset::kLlvmpipeLike, caps);
        m_Device->SetCaps(caps);
        m_Fake = std::make_unique<FakeScriptingRuntime>();
        // The text module's classes live in the fake's one engine image, under the module's name too.
        RegisterManagedAssemblyImage(kTextRenderingModuleAssemblyName, FindManagedAssemblyImage(kCoreModuleAssemblyName));
        m_Fake->EngineClass("TextGenerator");
        // Class lookups kept from an earlier test would refer to a fake runtime that is gone, so
        // they are dropped here as well as on release.
        ClearTextRenderingModuleClasses();
    }
    // Takes things down against the order of SetUp: first the class lookups and the shared mesh
    // generators, then the test's objects, then the fake runtime, and the device last, so that
    // objects are destroyed while the runtime and the device still exist.
    void ReleaseTestObjects() override
    {
        ClearTextRenderingModuleClasses();
        // Flushed while the fonts that the generators were made for are still alive.
        TextMeshGenerator::Flush();
        // Later objects (text meshes) use earlier ones (fonts): they go first.
        for (auto object = m_Objects.rbegin(); object != m_Objects.rend(); ++object)
            DestroyObjectInstance(*object);
        m_Objects.clear();
        m_Fake.reset();
        m_Device.reset();
    }
    // The tests count on what this font holds: 26 records for 'a' to 'z' at size 16, with an
    // advance of 10 for 'a', and no capital letters.
    Font* MakeBitmapFont()
    {
        Font* font = static_cast<Font*>(CreateObjectOfType(Font::GetClassTypeRecord()));
        // Listed right after creation, so the font is released even if a later assertion ends the
        // test early.
        m_Objects.push_back(font);
        FillTestBitmapFont(*font);
        return font;
    }
    // A dynamic font embedding DejaVuSans.ttf at 16, with a texture of its own.
    Font* MakeDynamicFont()
    {
        Font* font = static_cast<Font*>(CreateObjectOfType(Font::GetClassTypeRecord()));
        Texture2D* texture = static_cast<Texture2D*>(CreateObjectOfType(Texture2D::GetClassTypeRecord()));
        m_Objects.push_back(font);
        m_Objects.push_back(texture);
        font->SetFontSize(16);
        // The texture is referred to by instance ID, so it has to be an object in its own right,
        // and it is listed for release after the font.
        font->SetTexture(texture->GetInstanceID());
        FontImpl& impl = font->GetImpl();
        impl.m_ConvertCase = kFontConvertCaseDynamic;
        for (uint8_t byte : ReadFixtureFont("DejaVuSans.ttf"))
            impl.m_FontData.push_back(char(byte));
        impl.m_FontNames.push_back(core::string("Embedded"));
        // Comes last because it works from the loaded fields; the case mode, the font bytes and
        // the name must already be in place.
        font->ApplyLoadedState(3);
        return font;
    }
    // The wrapper starts without a native pointer, and Init attaches the record. The test has to
    // call Dispose itself, since the record is not in m_Objects.
    Obj NewGenerator()
    {
        Obj generator = m_Fake->NewWrapper(m_Fake->EngineClass("TextGenerator"), nullptr);
        Bound<void(Obj)>("TextGenerator", "Init")(generator);
        return generator;
    }
    void Dispose(Obj generator) { Bound<void(Obj)>("TextGenerator", "Dispose_cpp")(generator); }
    // Holds all settings but text, font and colour fixed, so that tests can rely on them; the 200
    // is the width later expected of the extents. The result code is written through error, apart
    // from the returned bool.
    bool Populate(Obj generator, const char* text, Obj font, const ColorRGBAf& color, int32_t* error)
    {
        return Bound<PopulateFunction>("TextGenerator", "INTERNAL_CALL_Populate_Internal_cpp")(generator, m_Fake->NewString(text),
            font, &color, 0, 0, 1.0f, 1.0f, 200.0f, 100.0f, 0.5f, 0.5f, 1, 0, 10, 40, 0, 0, 0, 0, 0, 0, error);
    }

    std::unique_ptr<InstalledTracingGfxDevice> m_Device;
    std::unique_ptr<FakeScriptingRuntime> m_Fake;
    // Kept in order of creation, which release walks backwards. A test must therefore create an
    // object before the ones that use it.
    std::vector<Object*> m_Objects;
};
} // namespace

// Compares the two sets of names in both directions: an extern without a binding would fail only
// when a script first calls it, and a binding without an extern could never be called.
TEST(TextRenderingAssemblyDeclarations, EveryExternIsBoundEveryBoundNameDeclaredAndNoNameTwice)
{
    CollectAllBindings();
    std::string failure;
    const std::multiset<std::string> declared = DeclaredInternalCalls(kTextRenderingModuleAssemblyName, &failure);
    // Stops here if the assembly couldn't be read, because the checks that follow would then
    // report about a set that isn't complete.
    ASSERT_TRUE(failure.empty()) << failure;
    for (const std::string& name : declared)
    {
        EXPECT_EQ(s_BoundNames.count(name), 1u) << "declared but not bound once: " << name;
        EXPECT_EQ(declared.count(name), 1u) << "declared by more than one extern: " << name;
    }
    for (const std::string& name : s_BoundNames)
        EXPECT_EQ(declared.count(name), 1u) << "bound but not declared: " << name;
    // GUIText's 24, TextMesh's 24, Font's 16 and TextGenerator's 14.
    EXPECT_EQ(s_BoundNames.size(), 78u);
}

TEST(ScriptColorConversion, ChannelsAreClampedScaledAndRoundedHalfUp)
{
    const ColorRGBA32 packed = ScriptColorToRGBA32(ColorRGBAf(2.0f, -1.0f, 0.5f, 1.0f));
    // Traced by channel: 2.0 is clamped to 1 and gives 255.5, cut to 255; -1 gives 0; 0.5 gives
    // 127.5 + 0.5 = 128, which shows the half rounding up.
    EXPECT_EQ(packed, ColorRGBA32(255, 0, 128, 255));
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // NaN fails the comparison with 0 and becomes 0; 0.2 gives 51 + 0.5, cut to 51; 1/255 gives
    // 1.5, cut to 1.
    EXPECT_EQ(ScriptColorToRGBA32(ColorRGBAf(nan, 0.2f, 1.0f / 255.0f, 0.0f)), ColorRGBA32(0, 51, 1, 0));
    const ColorRGBAf back = RGBA32ToScriptColor(ColorRGBA32(255, 0, 51, 128));
    EXPECT_FLOAT_EQ(back.r, 1.0f);
    EXPECT_FLOAT_EQ(back.g, 0.0f);
    EXPECT_FLOAT_EQ(back.b, 0.2f);
    EXPECT_FLOAT_EQ(back.a, 128.0f / 255.0f);
}

// The font is dynamic, so a character exists only once it has been requested, and only for the
// size and style of that request. The test moves from a miss, through a request in another style,
// to a hit.
TEST_F(TextRenderingBindingsTest, AMissingCharacterLeavesTheRecordUntouchedAndARequestedOneIsFilled)
{
    Font* font = MakeDynamicFont();
    Obj wrapper = m_Fake->WrapperOf(*font);
    auto* getInfo = Bound<bool(Obj, uint16_t, ScriptCharacterInfo*, int32_t, int32_t)>("Font", "GetCharacterInfo");
    auto* request = Bound<void(Obj, Str, int32_t, int32_t)>("Font", "RequestCharactersInTexture");
    ASSERT_TRUE(getInfo != nullptr && request != nullptr);

    ScriptCharacterInfo info;
    // A pattern other than zero makes even a write of zeros visible. The record's padding is a
    // named member, so the comparison of all 52 bytes below has no unset bytes in it.
    std::memset(&info, 0x5A, sizeof(info));
    ScriptCharacterInfo untouched = info;
    EXPECT_FALSE(getInfo(wrapper, 'A', &info, 0, 0));
    EXPECT_EQ(std::memcmp(&info, &untouched, sizeof(info)), 0) << "the record of a missing character is not written";

    request(wrapper, m_Fake->NewString("A"), 0, 1);
    // The style is part of the lookup: the request with style 1 doesn't satisfy a query with style
    // 0.
    EXPECT_FALSE(getInfo(wrapper, 'A', &info, 0, 0)) << "requested in bold only";
    ASSERT_TRUE(getInfo(wrapper, 'A', &info, 0, 1));
    EXPECT_EQ(info.index, 'A');
    // The size comes back as it was requested, 0, and not as the font's own size of 16.
    EXPECT_EQ(info.size, 0);
    EXPECT_EQ(info.style, 1);
    // Compared with the font's own answer instead of a fixed number; the next check rules out that
    // both are merely 0.
    EXPECT_FLOAT_EQ(info.advance, font->GetImpl().GetCharacterAdvance('A', 0, 1, nullptr, 1.0f));
    EXPECT_GT(info.advance, 0.0f);
    EXPECT_GT(info.vert.width, 0.0f);
    EXPECT_GT(info.uv.width, 0.0f);

    // A null or an empty string requests nothing.
    request(wrapper, nullptr, 0, 0);
    // These calls pass if they return without raising; nothing is looked up afterwards.
    request(wrapper, m_Fake->NewString(""), 0, 0);
    // A null wrapper raises with an empty message, unlike a disposed text generator, whose message
    // is "GetRef".
    EXPECT_EQ(CatchManagedText([&] { getInfo(nullptr, 'A', &info, 0, 0); }), "System.NullReferenceException: ");
}

// Covers the two ways numbers leave the font: metrics cut down to integers, and the character
// table copied out to a managed array and back in the 52-byte script layout.
TEST_F(TextRenderingBindingsTest, MetricsAreWholeNumbersAndTheTableRoundTripsInTheScriptLayout)
{
    Font* font = MakeBitmapFont();
    font->GetImpl().m_Ascent = 11.8f;
    font->SetLineSpacing(20.9f);
    Obj wrapper = m_Fake->WrapperOf(*font);
    // 11.8 becomes 11 and, below, 20.9 becomes 20: the fraction is dropped, where rounding would
    // give 12 and 21.
    EXPECT_EQ(Bound<int32_t(Obj)>("Font", "get_ascent")(wrapper), 11);
    EXPECT_EQ(Bound<int32_t(Obj)>("Font", "get_lineHeight")(wrapper), 20);
    EXPECT_EQ(Bound<int32_t(Obj)>("Font", "get_fontSize")(wrapper), 16);
    EXPECT_FALSE(Bound<bool(Obj)>("Font", "get_dynamic")(wrapper));
    EXPECT_TRUE(Bound<bool(Obj, uint16_t)>("Font", "HasCharacter")(wrapper, 'q'));
    EXPECT_FALSE(Bound<bool(Obj, uint16_t)>("Font", "HasCharacter")(wrapper, 'Q'));
    // A stored metric past the int range is held at its end instead of overflowing the conversion.
    font->GetImpl().m_Ascent = 1e30f;
    // Converting 1e30 to int32_t directly is undefined behaviour in C++, so the getter has to
    // limit the value first.
    EXPECT_EQ(Bound<int32_t(Obj)>("Font", "get_ascent")(wrapper), INT32_MAX);

    auto* getTable = Bound<Arr(Obj)>("Font", "get_characterInfo");
    auto* setTable = Bound<void(Obj, Arr)>("Font", "set_characterInfo");
    Arr table = getTable(wrapper);
    ASSERT_EQ(GetScriptingArrayLength(table), 26);
    // The elements lie one after another, so a pointer to the first one, taken with the record
    // size, can be indexed like a native array.
    const auto* records = static_cast<ScriptCharacterInfo*>(GetScriptingArrayElementPtr(table, 0, sizeof(ScriptCharacterInfo)));
    EXPECT_EQ(records[0].index, 'a');
    EXPECT_FLOAT_EQ(records[0].advance, 10.0f);
    EXPECT_FLOAT_EQ(records[0].vert.height, -20.0f);
    EXPECT_EQ(records[0].size, 16);

    // Two records: the second for 'Z' with its own advance; the lookup is rebuilt from them.
    Arr replacement = m_Fake->NewArray(m_Fake->EngineClass("CharacterInfo"), sizeof(ScriptCharacterInfo), 2);
    auto* written = static_cast<ScriptCharacterInfo*>(GetScriptingArrayElementPtr(replacement, 0, sizeof(ScriptCharacterInfo)));
    written[0] = records[0];
    written[1] = records[1];
    // The second record was 'b'. Renaming it to 'Z' lets the checks below tell a rebuilt lookup
    // from a stale one: 'Z' must be found and 'b' must not.
    written[1].index = 'Z';
    written[1].advance = 7.0f;
    written[1].flipped = 1;
    setTable(wrapper, replacement);
    const FontImpl& impl = font->GetImpl();
    ASSERT_EQ(impl.m_CharacterRects.size(), 2u);
    // The script's flag is a byte, 1 here, and arrives as a bool in the native record.
    EXPECT_TRUE(impl.m_CharacterRects[1].flipped);
    EXPECT_FLOAT_EQ(impl.GetCharacterAdvanceUnscaled('Z', 0, 0), 7.0f);
    // An unknown character has an advance of 0, where the old table would still give one for 'b'.
    EXPECT_FLOAT_EQ(impl.GetCharacterAdvanceUnscaled('b', 0, 0), 0.0f) << "the old table is gone";
    // A null array empties the table and the lookup instead of raising.
    setTable(wrapper, nullptr);
    EXPECT_TRUE(impl.m_CharacterRects.empty());
    EXPECT_TRUE(impl.GetCharacterLookup().empty());
}

TEST_F(TextRenderingBindingsTest, NamesAreSetOnDynamicFontsOnlyAndTheMaterialIsTheDefaultOne)
{
    Font* dynamicFont = MakeDynamicFont();
    Obj dynamicWrapper = m_Fake->WrapperOf(*dynamicFont);
    auto* getNames = Bound<Arr(Obj)>("Font", "get_fontNames");
    auto* setNames = Bound<void(Obj, Arr)>("Font", "set_fontNames");
    // The array holds references to strings, hence the pointer-sized elements.
    Arr names = m_Fake->NewArray(m_Fake->Class("System", "String"), sizeof(void*), 2);
    SetScriptingArrayElementString(names, 0, m_Fake->NewString("DejaVu Serif"));
    SetScriptingArrayElementString(names, 1, m_Fake->NewString("DejaVu Sans"));
    setNames(dynamicWrapper, names);
    Arr read = getNames(dynamicWrapper);
    // Two names and not three: the setter replaces the "Embedded" entry the font was made with and
    // doesn't append to it.
    ASSERT_EQ(GetScriptingArrayLength(read), 2);
    EXPECT_EQ(m_Fake->StringText(GetScriptingArrayElementString(read, 1)), "DejaVu Sans");
    EXPECT_TRUE(Bound<bool(Obj)>("Font", "get_dynamic")(dynamicWrapper));

    Font* bitmapFont = MakeBitmapFont();
    Obj bitmapWrapper = m_Fake->WrapperOf(*bitmapFont);
    // Has to exist before the refused call, as it captures what is logged during its lifetime.
    LogCapture capture;
    setNames(bitmapWrapper, names);
    EXPECT_TRUE(capture.Contains("Font.names can only be set for dynamic fonts."));
    // The refusal is more than a message: the font's names stay as they were, empty.
    EXPECT_TRUE(bitmapFont->GetImpl().m_FontNames.empty());
    // Takes the error provoked above off the fake runtime's list.
    m_Fake->TakeLoggedErrors();

    // This font was given no material and no default one is available here, so the wrapper is null
    // and no exception is raised.
    EXPECT_EQ(Bound<Obj(Obj)>("Font", "get_material")(bitmapWrapper), nullptr) << "no default material";
}

// Follows one wrapper through its states: a fresh record answers with zeros and empty arrays,
// Dispose clears the native pointer, and from then on reading raises.
TEST_F(TextRenderingBindingsTest, AGeneratorsRecordLivesFromInitToDisposeAndLaterCallsRaiseGetRef)
{
    Obj generator = NewGenerator();
    ASSERT_NE(GetWrapperNativePointer(generator), nullptr);
    auto* vertexCount = Bound<int32_t(Obj)>("TextGenerator", "get_vertexCount");
    auto* verticesArray = Bound<Arr(Obj)>("TextGenerator", "GetVerticesArray");
    auto* verticesInternal = Bound<void(Obj, Obj)>("TextGenerator", "GetVerticesInternal");
    EXPECT_EQ(vertexCount(generator), 0) << "before any population";
    EXPECT_EQ(GetScriptingArrayLength(verticesArray(generator)), 0);
    // The list starts with 3 elements, so a size of 0 after the call proves that it was emptied
    // and not just left alone.
    Obj list = m_Fake->NewList(m_Fake->EngineClass("UIVertex"), sizeof(UIVertex), 4, 3);
    const int32_t version = m_Fake->ListVersion(list);
    verticesInternal(generator, list);
    EXPECT_EQ(m_Fake->ListSize(list), 0) << "the empty vertices array of a fresh record";
    // A managed list's enumerators compare this version to notice changes, so filling the list
    // natively has to raise it, and here by exactly one.
    EXPECT_EQ(m_Fake->ListVersion(list), version + 1);
    EXPECT_EQ(Bound<int32_t(Obj)>("TextGenerator", "get_fontSizeUsedForBestFit")(generator), 0);

    Dispose(generator);
    EXPECT_EQ(GetWrapperNativePointer(generator), nullptr);
    // Disposing again, or disposing null, must do nothing; a second release of the same record
    // would free it twice.
    Dispose(generator);
    Dispose(nullptr);
    // The wrapper is still there but its record is gone; the message "GetRef" sets this case apart
    // from a null wrapper.
    EXPECT_EQ(CatchManagedText([&] { vertexCount(generator); }), "System.NullReferenceException: GetRef");
    // The list is refused before the generator is looked at.
    EXPECT_EQ(CatchManagedText([&] { verticesInternal(generator, nullptr); }),
        "System.ArgumentException: The results list cannot be null");
    // With a valid list the same call gets as far as the missing record.
    EXPECT_EQ(CatchManagedText([&] { verticesInternal(generator, list); }), "System.NullReferenceException: GetRef");
}

// Populates a generator once and then compares what the calls return with the native record
// itself, so the expected values follow the layout and are not written out here.
TEST_F(TextRenderingBindingsTest, PopulationPacksTheColourAndFillsTheListsInPlace)
{
    Font* font = MakeBitmapFont();
    Obj fontWrapper = m_Fake->WrapperOf(*font);
    Obj generator = NewGenerator();
    // Starts at -1 so that the 0 checked below must have been written by the call.
    int32_t error = -1;
    ASSERT_TRUE(Populate(generator, "ab\ncd", fontWrapper, ColorRGBAf(2.0f, -1.0f, 0.5f, 1.0f), &error));
    EXPECT_EQ(error, 0);

    // The wrapper's native pointer is the record, so this reference holds only until Dispose at
    // the end of the test.
    const TextGenerator& record = *static_cast<TextGenerator*>(GetWrapperNativePointer(generator));
    ASSERT_FALSE(record.vertices.empty());
    // The colour is packed on the way in, with the same result as in the conversion test: 0.5
    // becomes 128.
    EXPECT_EQ(record.vertices[0].color, ColorRGBA32(255, 0, 128, 255));
    EXPECT_EQ(Bound<int32_t(Obj)>("TextGenerator", "get_vertexCount")(generator), record.vertexCount);
    EXPECT_EQ(Bound<int32_t(Obj)>("TextGenerator", "get_lineCount")(generator), 2);
    EXPECT_EQ(Bound<int32_t(Obj)>("TextGenerator", "get_characterCount")(generator), int32_t(record.characters.size()));
    Rectf extents;
    Bound<void(Obj, Rectf*)>("TextGenerator", "INTERNAL_get_rectExtents")(generator, &extents);
    EXPECT_EQ(extents.x, 0.0f);
    EXPECT_EQ(extents.y, 0.0f);
    EXPECT_FLOAT_EQ(extents.width, record.extentsWidth);
    EXPECT_FLOAT_EQ(extents.height, record.extentsHeight);
    // The width passed by the Populate helper, with a small tolerance for float arithmetic.
    EXPECT_NEAR(extents.width, 200.0f, 0.001f);

    // A longer item array is kept and only its first elements are written; a shorter one is
    // replaced by one of exactly the line count.
    auto* linesInternal = Bound<void(Obj, Obj)>("TextGenerator", "GetLinesInternal");
    // Room for 5 items with a size of 0, against the 2 lines of "ab\ncd": the item array is long
    // enough, so it must remain the same object while the size becomes 2.
    Obj longList = m_Fake->NewList(m_Fake->EngineClass("UILineInfo"), sizeof(UILineInfo), 5, 0);
    Arr longItems = m_Fake->ListItems(longList);
    linesInternal(generator, longList);
    EXPECT_EQ(m_Fake->ListItems(longList), longItems);
    EXPECT_EQ(m_Fake->ListSize(longList), 2);
    const auto* lines = static_cast<UILineInfo*>(GetScriptingArrayElementPtr(longItems, 0, sizeof(UILineInfo)));
    // The second element is compared, since a wrong element size would not show in the first.
    EXPECT_EQ(lines[1].startCharIdx, record.lines[1].startCharIdx);
    EXPECT_EQ(lines[1].height, record.lines[1].height);
    // Room for a single item is too little for 2 lines, so this list receives a new array of
    // length 2.
    Obj shortList = m_Fake->NewList(m_Fake->EngineClass("UILineInfo"), sizeof(UILineInfo), 1, 1);
    linesInternal(generator, shortList);
    EXPECT_EQ(GetScriptingArrayLength(m_Fake->ListItems(shortList)), 2);
    EXPECT_EQ(m_Fake->ListSize(shortList), 2);

    Arr characters = Bound<Arr(Obj)>("TextGenerator", "GetCharactersArray")(generator);
    ASSERT_EQ(GetScriptingArrayLength(characters), int32_t(record.characters.size()));
    const auto* cursor = static_cast<UICharInfo*>(GetScriptingArrayElementPtr(characters, 1, sizeof(UICharInfo)));
    EXPECT_EQ(cursor->cursorPos.x, record.characters[1].cursorPos.x);

    // A null font raises without a message, before the record is consulted.
    EXPECT_EQ(CatchManagedText([&] { Populate(generator, "ab", nullptr, ColorRGBAf(1, 1, 1, 1), &error); }),
        "System.NullReferenceException: ");
    // The failed call above left the record alive, and ReleaseTestObjects doesn't know it, so it
    // is disposed here.
    Dispose(generator);
}

// Unlike GUIText, whose fields are written directly, a text mesh is changed through its setters,
// because a change has to rebuild the mesh; the rebuild count makes that visible.
TEST_F(TextRenderingBindingsTest, TextMeshSettersGoThroughTheComponentAndTheColourConverts)
{
    Font* font = MakeBitmapFont();
    TextMesh* mesh = static_cast<TextMesh*>(CreateObjectOfType(TextMesh::GetClassTypeRecord()));
    m_Objects.push_back(mesh);
    mesh->Reset();
    mesh->SetFont(font->GetInstanceID());
    Obj wrapper = m_Fake->WrapperOf(*mesh);
    // Read after the font has been set, so that only rebuilds caused from here on count.
    const int32_t rebuilds = mesh->GetRebuildCount();
    Bound<void(Obj, Str)>("TextMesh", "set_text")(wrapper, m_Fake->NewString("hello"));
    EXPECT_EQ(mesh->GetText(), core::string("hello"));
    EXPECT_EQ(m_Fake->StringText(Bound<Str(Obj)>("TextMesh", "get_text")(wrapper)), "hello");
    // Asks for more rebuilds, not for an exact number, so the component is free in how often it
    // rebuilds.
    EXPECT_GT(mesh->GetRebuildCount(), rebuilds);
    Bound<void(Obj, int32_t)>("TextMesh", "set_anchor")(wrapper, 4);
    EXPECT_EQ(mesh->GetAnchor(), 4);
    // The value 2 checks that a byte other than 1 also counts as true.
    Bound<void(Obj, uint8_t)>("TextMesh", "set_richText")(wrapper, 2);
    EXPECT_TRUE(mesh->GetRichText());

    const ColorRGBAf color(2.0f, -1.0f, 0.5f, 1.0f);
    Bound<void(Obj, const ColorRGBAf*)>("TextMesh", "INTERNAL_set_color")(wrapper, &color);
    EXPECT_EQ(mesh->GetColor(), ColorRGBA32(255, 0, 128, 255));
    ColorRGBAf read;
    Bound<void(Obj, ColorRGBAf*)>("TextMesh", "INTERNAL_get_color")(wrapper, &read);
    // The 0.5 that was set comes back as 128/255, about 0.502, because the component keeps 8 bits
    // per channel.
    EXPECT_FLOAT_EQ(read.b, 128.0f / 255.0f);

    EXPECT_EQ(CatchManagedText([&] { Bound<float(Obj)>("TextMesh", "get_offsetZ")(nullptr); }), "System.NullReferenceException: ");
    m_Fake->TakeLoggedErrors();
}

// Stores plain fields and reads them back, then follows the material getter from the font's shared
// material to the element's own instance and on to clearing it.
TEST_F(TextRenderingBindingsTest, GUITextFieldsAreStoredAsTheyComeAndItsMaterialIsItsOwnInstance)
{
    Font* font = MakeBitmapFont();
    Material* material = Material::CreateWithoutShader();
    material->SetName("Text");
    m_Objects.push_back(material);
    // The material is set on the font and not on the element, so the getter has to find it by way
    // of the font.
    font->SetMaterial(material->GetInstanceID());
    GUIText* gui = static_cast<GUIText*>(CreateObjectOfType(GUIText::GetClassTypeRecord()));
    m_Objects.push_back(gui);
    gui->Reset();
    Obj wrapper = m_Fake->WrapperOf(*gui);

    Bound<void(Obj, Str)>("GUIText", "set_text")(wrapper, m_Fake->NewString("Score: 42"));
    EXPECT_EQ(gui->m_Text, core::string("Score: 42"));
    EXPECT_EQ(m_Fake->StringText(Bound<Str(Obj)>("GUIText", "get_text")(wrapper)), "Score: 42");
    const Vector2f offset(3.5f, -2.0f);
    Bound<void(Obj, const Vector2f*)>("GUIText", "INTERNAL_CALL_Internal_SetPixelOffset")(wrapper, &offset);
    Vector2f read;
    Bound<void(Obj, Vector2f*)>("GUIText", "Internal_GetPixelOffset")(wrapper, &read);
    EXPECT_EQ(read.x, 3.5f);
    EXPECT_EQ(read.y, -2.0f);
    Bound<void(Obj, int32_t)>("GUIText", "set_anchor")(wrapper, 7);
    EXPECT_EQ(Bound<int32_t(Obj)>("GUIText", "get_anchor")(wrapper), 7);
    const ColorRGBAf color(2.0f, -1.0f, 0.5f, 1.0f);
    Bound<void(Obj, const ColorRGBAf*)>("GUIText", "INTERNAL_set_color")(wrapper, &color);
    EXPECT_EQ(gui->m_Color, ColorRGBA32(255, 0, 128, 255));

    Bound<void(Obj, Obj)>("GUIText", "set_font")(wrapper, m_Fake->WrapperOf(*font));
    EXPECT_EQ(gui->GetFontInstanceID(), font->GetInstanceID());
    // The font's material is copied once for the element and kept as its own.
    auto* getMaterial = Bound<Obj(Obj)>("GUIText", "get_material");
    Obj first = getMaterial(wrapper);
    Material* instance = NativeOrNull<Material>(first);
    // Asserted, not expected, because the pointer is dereferenced below.
    ASSERT_NE(instance, nullptr);
    EXPECT_NE(instance, material);
    // The test destroys the instance itself. Listed after the element, it is released before it,
    // as the list is walked backwards.
    m_Objects.push_back(instance);
    EXPECT_STREQ(instance->GetName(), "Text (Instance)");
    EXPECT_EQ(gui->GetMaterialInstanceID(), instance->GetInstanceID());
    // On the second read the element already holds its own instance, so the clone call hands it
    // back and nothing is stored.
    EXPECT_EQ(NativeOrNull<Material>(getMaterial(wrapper)), instance) << "the instance is not copied again";
    Bound<void(Obj, Obj)>("GUIText", "set_material")(wrapper, nullptr);
    // Instance ID 0 stands for no material; the earlier instance still exists and is released with
    // the test's objects.
    EXPECT_EQ(gui->GetMaterialInstanceID(), 0);
    m_Fake->TakeLoggedErrors();

    EXPECT_EQ(CatchManagedText([&] { Bound<int32_t(Obj)>("GUIText", "get_fontSize")(nullptr); }), "System.NullReferenceException: ");
}
