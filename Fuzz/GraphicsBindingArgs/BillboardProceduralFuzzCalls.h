/*
 * Builds one shared set of live objects, then appends a table of calls that hand bindings
 * arguments drawn from fuzz input. PrepareBillboardProceduralFuzzObjects has to run before any
 * call in the table, since it installs the services and fills the static Objects that Material and
 * the pixel call dereference without a null test. AddBillboardProceduralFuzzCalls only registers
 * entries; each entry later gets the binding's address and the input, draws a receiver and
 * arguments, and calls through As. The shared objects are not reset here between calls, so a
 * setter's effect stays visible to later ones.
 */
#pragma once
// The fuzzer's billboard and procedural material bindings, the array- and list-taking ones first:
// arrays of fuzzed length or null, lists whose count may claim more than their backing array
// holds, lists to fill of any capacity, property blocks and cameras that are null, empty or live;
// procedural inputs by fuzzed names and values on a live material that a fuzzed byte freezes or
// thaws before each call, and the pixels of a texture of fuzzed size with fewer stored pixels.
// The billboard assets' services are a stand-in over vectors, installed for the whole run.
#include <cstdint>
#include <cstring>
#include <map>
#include <vector>

#include "Fuzz/GraphicsBindingArgs/CameraFuzzCalls.h"
#include "Fuzz/GraphicsBindingArgs/GraphicsFuzzInput.h"
#include "Fuzz/GraphicsBindingArgs/RendererFuzzCalls.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Procedural/Inputs/SubstanceInput.h"
#include "Runtime/Procedural/Material/ProceduralMaterial.h"
#include "Runtime/Procedural/Texture/ProceduralTexture.h"
#include "Runtime/Rendering/Meshes/Mesh.h"
#include "Runtime/Rendering/Renderers/BillboardAssetServices.h"
#include "Runtime/Rendering/Renderers/BillboardRenderer.h"

namespace BillboardProceduralFuzzCalls
{
// Function must spell out the binding's exact parameter and return types. The address arrives
// untyped, so the compiler can't catch a mismatch, and a call through the wrong type is undefined
// behaviour.
template<class Function>
Function* As(const void* function)
{
    return RendererFuzzFunction<Function>(function);
}

// Backing state for the asset services. The services ignore which object they are given, so there
// is one billboard however many assets are passed in.
struct Billboard
{
    // Width, height and bottom, in that order; the getters and setters in Services index it by
    // position.
    float floats[3] = {};
    std::vector<Vector4f> images;
    std::vector<Vector2f> vertices;
    std::vector<uint16_t> indices;
    // An object ID rather than a pointer, as are the IDs that getMaterial and setMaterial
    // exchange; it starts at 0.
    int32_t material = 0;
};

/// The live objects of these calls, made once.
struct Objects
{
    // Actually a Mesh, although the calls present it under the class BillboardAsset.
    Object* asset = nullptr;
    Billboard billboard;
    Object* renderer = nullptr;
    // ID of the asset last set on a renderer. It is kept once, not per renderer, because
    // setRendererBillboard ignores its renderer argument.
    int32_t rendererAsset = 0;
    ProceduralMaterial* material = nullptr;
    ProceduralTexture* texture = nullptr;
    ScriptingObjectPtr materialWrapper = nullptr;
    ScriptingObjectPtr textureWrapper = nullptr;
};

// The static is built on first use, and because the function is inline every translation unit sees
// the same instance. The service lambdas capture nothing and reach their state through here.
inline Objects& Get()
{
    static Objects s_Objects;
    return s_Objects;
}

// The pointer aims straight into the vector, so it holds only until the next setter reassigns that
// vector. For an empty vector count is 0 and the pointer may be null, so callers must go by count.
template<class T>
const T* Elements(const std::vector<T>& values, int32_t& count)
{
    count = int32_t(values.size());
    return values.data();
}

// The table is a static because its address is handed to SetBillboardAssetServices and must stay
// valid for as long as the services are in use.
inline const BillboardAssetServices& Services()
{
    static const BillboardAssetServices s_Services = [] {
        BillboardAssetServices services;
        // No asset can be created through this table: every request gets null.
        services.create = [](MemLabelIdentifier) -> Object* { return nullptr; };
        services.getWidth = [](const Object&) { return Get().billboard.floats[0]; };
        services.getHeight = [](const Object&) { return Get().billboard.floats[1]; };
        services.getBottom = [](const Object&) { return Get().billboard.floats[2]; };
        services.setWidth = [](Object&, float value) { Get().billboard.floats[0] = value; };
        services.setHeight = [](Object&, float value) { Get().billboard.floats[1] = value; };
        services.setBottom = [](Object&, float value) { Get().billboard.floats[2] = value; };
        services.getImageTexCoords = [](const Object&, int32_t& count) { return Elements(Get().billboard.images, count); };
        services.getVertices = [](const Object&, int32_t& count) { return Elements(Get().billboard.vertices, count); };
        services.getIndices = [](const Object&, int32_t& count) { return Elements(Get().billboard.indices, count); };
        // assign copies the elements, so the caller's memory may go away afterwards. It needs n to
        // be zero or more and v to hold n elements; n of 0 empties the vector. The two setters
        // below follow the same rule.
        services.setImageTexCoords = [](Object&, const Vector4f* v, int32_t n) { Get().billboard.images.assign(v, v + n); };
        services.setVertices = [](Object&, const Vector2f* v, int32_t n) { Get().billboard.vertices.assign(v, v + n); };
        services.setIndices = [](Object&, const uint16_t* v, int32_t n) { Get().billboard.indices.assign(v, v + n); };
        services.getMaterial = [](const Object&) { return Get().billboard.material; };
        services.setMaterial = [](Object&, int32_t id) { Get().billboard.material = id; };
        // Leaves the sheet as it was, so a MakeMaterialProperties call exercises the argument
        // handling around this service, not the values written.
        services.makeMaterialProperties = [](const Object&, ShaderParameterSheet&, const Camera&) {};
        services.getRendererBillboard = [](const BillboardRenderer&) { return Get().rendererAsset; };
        services.setRendererBillboard = [](BillboardRenderer&, int32_t id) { Get().rendererAsset = id; };
        return services;
    }();
    return s_Services;
}

inline ScriptingObjectPtr Asset(GraphicsFuzzInput& in)
{
    return in.Receiver(in.runtime.EngineClass("BillboardAsset"), Get().asset);
}

// Unlike the asset, the object here is of the real component type, looked up on the holder
// GameObject.
inline ScriptingObjectPtr Renderer(GraphicsFuzzInput& in)
{
    return in.Receiver(in.runtime.EngineClass("BillboardRenderer"), Get().renderer);
}

/// Null (one in eight) or a List<T> of up to 64 fuzzed elements whose count is fuzzed too (up to
/// 80, so that it may claim more than the backing array holds; it sits after the items reference).
inline ScriptingObjectPtr List(GraphicsFuzzInput& in, ScriptingClassPtr element, int32_t elementSize)
{
    // The low three bits decide, so bytes 0, 8, 16 and so on up to 248 give null: 32 of 256.
    if ((in.reader.Byte() & 7) == 0)
        return nullptr;
    const int32_t capacity = int32_t(in.reader.Below(kGraphicsFuzzMaxArrayLength + 1));
    ScriptingObjectPtr list = in.runtime.NewList(element, elementSize, capacity, capacity);
    // With capacity 0 there is no element 0 whose address could be taken, so the fill is skipped.
    if (capacity > 0)
        in.reader.Fill(GetScriptingArrayElementPtr(in.runtime.ListItems(list), 0, elementSize),
            size_t(capacity) * size_t(elementSize));
    // Drawn independently of capacity, so it can fall on either side of it. With capacity 3 and
    // size 80 the list claims 77 elements that its array doesn't have.
    const int32_t size = int32_t(in.reader.Below(81));
    // The offset is tied to the runtime's list layout. If a field before the count is added or
    // resized, this write lands on something else and must change with it.
    std::memcpy(reinterpret_cast<char*>(list) + 24, &size, sizeof(size));
    return list;
}

/// The live material (frozen or not, as the input says), a wrapper without one, or null.
inline ScriptingObjectPtr Material(GraphicsFuzzInput& in)
{
    Objects& objects = Get();
    // The flag is changed before the receiver is chosen, so it flips on the shared material even
    // when null or an empty wrapper is returned. Only the frozen bit is touched; the other flags
    // keep their values.
    uint32_t& flags = objects.material->GetData().m_Flags;
    if (in.Bool())
        flags |= kProceduralFrozen;
    else
        flags &= ~uint32_t(kProceduralFrozen);
    // The remainder picks the case: byte 6 gives null, 7 the empty wrapper and 8 the live
    // material, so each comes up about a third of the time.
    switch (in.reader.Byte() % 3)
    {
    case 0:
        return nullptr;
    case 1:
        return in.runtime.NewWrapper(in.runtime.EngineClass("ProceduralMaterial"), nullptr);
    default:
        return objects.materialWrapper;
    }
}

/// One of the live material's input names (or a fuzzed string).
inline ScriptingStringPtr InputName(GraphicsFuzzInput& in)
{
    // Must hold the same names as the inputs built in PrepareBillboardProceduralFuzzObjects; a
    // name missing there would no longer reach a live input.
    static const char* const kNames[] = {"value", "switch", "tint", "offset", "choice", "text", "image"};
    const uint8_t pick = in.reader.Byte();
    // 224 of the 256 byte values choose a known name, exactly 32 for each of the seven. Byte 200,
    // for example, gives 200 % 7 = 4, "choice"; 224 and above give a fuzzed string.
    if (pick < 7 * 32)
        return in.runtime.NewString(kNames[pick % 7]);
    return in.String();
}

// Self is the function that draws the receiver, fixed at compile time. It runs in its own
// statement because C++ leaves the evaluation order of arguments open; drawing both inside the
// call could make the same input bytes mean different things under different compilers.
template<class Array, ScriptingObjectPtr (*Self)(GraphicsFuzzInput&)>
void ArraySetter(const void* f, GraphicsFuzzInput& in, ScriptingClassPtr element, int32_t size)
{
    ScriptingObjectPtr self = Self(in);
    As<void(ScriptingObjectPtr, ScriptingArrayPtr)>(f)(self, in.Array(element, size));
}

// Serves setters that read a list and getters that fill one, as both take a receiver and a list.
// sizeof(T) becomes the element stride, so T and the element class must describe the same type.
template<class T>
void ListCall(const void* f, GraphicsFuzzInput& in, ScriptingClassPtr element)
{
    ScriptingObjectPtr self = Asset(in);
    As<void(ScriptingObjectPtr, ScriptingObjectPtr)>(f)(self, List(in, element, sizeof(T)));
}
} // namespace BillboardProceduralFuzzCalls

inline void PrepareBillboardProceduralFuzzObjects(FakeScriptingRuntime& runtime)
{
    namespace F = BillboardProceduralFuzzCalls;
    F::Objects& objects = F::Get();
    SetBillboardAssetServices(&F::Services());
    // Any registered object type would satisfy the services, which take a plain Object and never
    // look inside it.
    objects.asset = CreateObjectOfType(Mesh::GetClassTypeRecord());
    runtime.WrapperOf(*objects.asset);
    GameObject& holder = CreateGameObject("Fuzz Billboard", {"Transform", "BillboardRenderer"});
    // The lookup relies on "BillboardRenderer" being in the component list above.
    objects.renderer = FindComponentOfType(holder, *BillboardRenderer::GetClassTypeRecord());

    // A material that is never linked: no package, so it is broken and queues nothing; its inputs
    // still take every value the setters accept.
    ProceduralMaterial* material = static_cast<ProceduralMaterial*>(CreateObjectOfType(ProceduralMaterial::GetClassTypeRecord()));
    material->SetName("Fuzz");
    // These three arrays run in parallel: index 2 makes "tint" with type 6 and internal type 3. An
    // added input needs an entry in each, a new loop bound, and its name in InputName's list and
    // count.
    const int32_t types[] = {1, 0, 6, 3, kSubstanceInputTypeEnum, kSubstanceInputTypeString, kSubstanceInputTypeTexture};
    const int32_t internalTypes[] = {0, 4, 3, 2, 4, 7, kSubstanceInternalImage};
    const char* const names[] = {"value", "switch", "tint", "offset", "choice", "text", "image"};
    for (int i = 0; i < 7; ++i)
    {
        // Declared inside the loop so that the enum values given to "choice" don't carry over to
        // "text" and "image".
        SubstanceInput input;
        input.name.assign(names[i]);
        input.type = types[i];
        input.internalType = internalTypes[i];
        // Only "choice" gets items, with values 0 and 1, so a fuzzed enum value will mostly match
        // neither.
        if (types[i] == kSubstanceInputTypeEnum)
        {
            input.enumValues.push_back(SubstanceEnumItem{0, core::string("a", kMemSubstance)});
            input.enumValues.push_back(SubstanceEnumItem{1, core::string("b", kMemSubstance)});
        }
        material->GetData().m_Inputs.push_back(input);
    }
    // One entry for the one texture-typed input, "image".
    material->GetData().m_TextureInputs.push_back(0);
    ProceduralTexture* texture = static_cast<ProceduralTexture*>(CreateObjectOfType(ProceduralTexture::GetClassTypeRecord()));
    texture->SetName("diffuse");
    texture->SetOutputFormat(1);
    // Material and texture refer to each other by instance ID: the material lists the texture
    // here, and the next statement names the material as its owner. Both directions have to be
    // kept in step.
    material->GetTextureIDs().push_back(texture->GetInstanceID());
    texture->SetOwnerMaterial(material->GetInstanceID());
    material->SetReadable(true);
    objects.material = material;
    objects.texture = texture;
    objects.materialWrapper = runtime.WrapperOf(*material);
    objects.textureWrapper = runtime.WrapperOf(*texture);
}
// Values returned by the bindings are dropped; the calls are made for what happens while they run.
// Where a receiver and further arguments are drawn, the receiver goes into a local first so that
// its input bytes come before theirs.
inline void AddBillboardProceduralFuzzCalls(std::vector<GraphicsFuzzCall>& calls)
{
    namespace F = BillboardProceduralFuzzCalls;
    using Object = ScriptingObjectPtr;
    using Name = ScriptingStringPtr;
    const GraphicsFuzzCall added[] = {
        {"QueltEngine.BillboardAsset::SetImageTexCoords",
            [](const void* f, GraphicsFuzzInput& in) {
                F::ArraySetter<Vector4f, F::Asset>(f, in, in.runtime.EngineClass("Vector4"), sizeof(Vector4f));
            }},
        {"QueltEngine.BillboardAsset::SetVertices",
            [](const void* f, GraphicsFuzzInput& in) {
                F::ArraySetter<Vector2f, F::Asset>(f, in, in.runtime.EngineClass("Vector2"), sizeof(Vector2f));
            }},
        {"QueltEngine.BillboardAsset::SetIndices",
            [](const void* f, GraphicsFuzzInput& in) {
                // UInt16 belongs to the System namespace, so it is looked up with Class instead of
                // EngineClass as the vector types are.
                F::ArraySetter<uint16_t, F::Asset>(f, in, in.runtime.Class("System", "UInt16"), sizeof(uint16_t));
            }},
        {"QueltEngine.BillboardAsset::SetImageTexCoordsInternalList",
            [](const void* f, GraphicsFuzzInput& in) { F::ListCall<Vector4f>(f, in, in.runtime.EngineClass("Vector4")); }},
        {"QueltEngine.BillboardAsset::SetVerticesInternalList",
            [](const void* f, GraphicsFuzzInput& in) { F::ListCall<Vector2f>(f, in, in.runtime.EngineClass("Vector2")); }},
        {"QueltEngine.BillboardAsset::SetIndicesInternalList",
            [](const void* f, GraphicsFuzzInput& in) { F::ListCall<uint16_t>(f, in, in.runtime.Class("System", "UInt16")); }},
        {"QueltEngine.BillboardAsset::GetImageTexCoordsInternal",
            [](const void* f, GraphicsFuzzInput& in) { F::ListCall<Vector4f>(f, in, in.runtime.EngineClass("Vector4")); }},
        {"QueltEngine.BillboardAsset::GetVerticesInternal",
            [](const void* f, GraphicsFuzzInput& in) { F::ListCall<Vector2f>(f, in, in.runtime.EngineClass("Vector2")); }},
        {"QueltEngine.BillboardAsset::GetIndicesInternal",
            [](const void* f, GraphicsFuzzInput& in) { F::ListCall<uint16_t>(f, in, in.runtime.Class("System", "UInt16")); }},
        {"QueltEngine.BillboardAsset::GetImageTexCoords", &RendererFuzzGetter<ScriptingArrayPtr, F::Asset>},
        {"QueltEngine.BillboardAsset::GetVertices", &RendererFuzzGetter<ScriptingArrayPtr, F::Asset>},
        {"QueltEngine.BillboardAsset::GetIndices", &RendererFuzzGetter<ScriptingArrayPtr, F::Asset>},
        {"QueltEngine.BillboardAsset::set_width",
            [](const void* f, GraphicsFuzzInput& in) {
                Object self = F::Asset(in);
                F::As<void(Object, float)>(f)(self, in.Float());
            }},
        {"QueltEngine.BillboardAsset::get_indexCount", &RendererFuzzValueGetter<int32_t, F::Asset>},
        {"QueltEngine.BillboardAsset::MakeMaterialProperties",
            [](const void* f, GraphicsFuzzInput& in) {
                Object self = F::Asset(in);
                // The block gets its own statement for the same reason as the receiver, which
                // leaves the camera as the only draw inside the argument list.
                Object block = RendererFuzzBlock(in);
                F::As<void(Object, Object, Object)>(f)(self, block, CameraFuzzReceiver(in));
            }},
        {"QueltEngine.BillboardRenderer::set_billboard",
            [](const void* f, GraphicsFuzzInput& in) {
                Object self = F::Renderer(in);
                F::As<void(Object, Object)>(f)(self, F::Asset(in));
            }},
        {"QueltEngine.BillboardRenderer::get_billboard", &RendererFuzzGetter<Object, F::Renderer>},
        {"QueltEngine.ProceduralMaterial::SetProceduralFloat",
            [](const void* f, GraphicsFuzzInput& in) {
                Object self = F::Material(in);
                Name name = F::InputName(in);
                F::As<void(Object, Name, float)>(f)(self, name, in.Float());
            }},
        {"QueltEngine.ProceduralMaterial::INTERNAL_CALL_SetProceduralVector",
            [](const void* f, GraphicsFuzzInput& in) {
                Object self = F::Material(in);
                Name name = F::InputName(in);
                // A braced list is evaluated left to right, unlike function arguments, so the four
                // floats are taken from the input in a fixed order.
                Vector4f value{in.Float(), in.Float(), in.Float(), in.Float()};
                F::As<void(Object, Name, const Vector4f*)>(f)(self, name, &value);
            }},
        {"QueltEngine.ProceduralMaterial::INTERNAL_CALL_GetProceduralColor",
            [](const void* f, GraphicsFuzzInput& in) {
                Object self = F::Material(in);
                ColorRGBAf value;
                F::As<void(Object, Name, ColorRGBAf*)>(f)(self, F::InputName(in), &value);
            }},
        {"QueltEngine.ProceduralMaterial::SetProceduralEnum",
            [](const void* f, GraphicsFuzzInput& in) {
                Object self = F::Material(in);
                Name name = F::InputName(in);
                F::As<void(Object, Name, int32_t)>(f)(self, name, in.Int());
            }},
        {"QueltEngine.ProceduralMaterial::GetProceduralEnum",
            [](const void* f, GraphicsFuzzInput& in) {
                Object self = F::Material(in);
                F::As<int32_t(Object, Name)>(f)(self, F::InputName(in));
            }},
        {"QueltEngine.ProceduralMaterial::SetProceduralString",
            [](const void* f, GraphicsFuzzInput& in) {
                Object self = F::Material(in);
                Name name = F::InputName(in);
                F::As<void(Object, Name, Name)>(f)(self, name, in.String());
            }},
        {"QueltEngine.ProceduralMaterial::GetProceduralString",
            [](const void* f, GraphicsFuzzInput& in) {
                Object self = F::Material(in);
                F::As<Name(Object, Name)>(f)(self, F::InputName(in));
            }},
        {"QueltEngine.ProceduralMaterial::SetProceduralBoolean",
            [](const void* f, GraphicsFuzzInput& in) {
                Object self = F::Material(in);
                Name name = F::InputName(in);
                // The flag is passed as a whole byte, so the binding also sees values other than 0
                // and 1.
                F::As<void(Object, Name, uint8_t)>(f)(self, name, in.reader.Byte());
            }},
        {"QueltEngine.ProceduralMaterial::SetProceduralTexture",
            [](const void* f, GraphicsFuzzInput& in) {
                Object self = F::Material(in);
                Name name = F::InputName(in);
                // The value offered as a texture comes from Asset, so it is of class
                // BillboardAsset and its live object is a Mesh: an object of the wrong type for
                // this parameter.
                F::As<void(Object, Name, Object)>(f)(self, name, F::Asset(in));
            }},
        {"QueltEngine.ProceduralMaterial::GetProceduralTexture",
            [](const void* f, GraphicsFuzzInput& in) {
                Object self = F::Material(in);
                F::As<Object(Object, Name)>(f)(self, F::InputName(in));
            }},
        {"QueltEngine.ProceduralMaterial::set_preset",
            [](const void* f, GraphicsFuzzInput& in) {
                Object self = F::Material(in);
                // A free string rather than an input name, since a preset is text to be parsed and
                // not a lookup key.
                F::As<void(Object, Name)>(f)(self, in.String());
            }},
        {"QueltEngine.ProceduralMaterial::get_preset",
            [](const void* f, GraphicsFuzzInput& in) { F::As<Name(Object)>(f)(F::Material(in)); }},
        {"QueltEngine.ProceduralMaterial::set_cacheSize",
            [](const void* f, GraphicsFuzzInput& in) {
                Object self = F::Material(in);
                F::As<void(Object, int32_t)>(f)(self, in.Int());
            }},
        {"QueltEngine.ProceduralMaterial::ClearCache",
            [](const void* f, GraphicsFuzzInput& in) { F::As<void(Object)>(f)(F::Material(in)); }},
        {"QueltEngine.ProceduralMaterial::GetProceduralPropertyDescriptions",
            [](const void* f, GraphicsFuzzInput& in) { F::As<ScriptingArrayPtr(Object)>(f)(F::Material(in)); }},
        {"QueltEngine.ProceduralMaterial::GetGeneratedTextures",
            [](const void* f, GraphicsFuzzInput& in) { F::As<ScriptingArrayPtr(Object)>(f)(F::Material(in)); }},
        {"QueltEngine.ProceduralTexture::GetPixels32",
            [](const void* f, GraphicsFuzzInput& in) {
                // Five kept pixels against baked parameters of any size: the copy must stay inside both.
                ProceduralTextureParameters baked;
                // Below(9) yields 0 to 8, so each side runs from -1 to 7 and covers negative and
                // zero sizes. At 2 by 2 the four pixels fit in the five stored; at 3 by 2 the
                // parameters already claim six, and at 7 by 7 they claim 49.
                baked.width = int32_t(in.reader.Below(9)) - 1;
                baked.height = int32_t(in.reader.Below(9)) - 1;
                baked.mipLevels = 1;
                baked.textureFormat = 4;
                const uint8_t bytes[20] = {};
                // Sets the shared texture whatever receiver is drawn next, so these sizes remain
                // on it until the next call of this entry.
                F::Get().texture->SetBakedData(bytes, sizeof(bytes), baked);
                // No live object is offered here; the live texture comes in only through the Bool
                // below, which replaces this receiver.
                Object self = in.Receiver(in.runtime.EngineClass("ProceduralTexture"), nullptr);
                if (in.Bool())
                    self = F::Get().textureWrapper;
                F::As<ScriptingArrayPtr(Object, int32_t, int32_t, int32_t, int32_t)>(f)(self, in.Int(), in.Int(), in.Int(), in.Int());
            }},
    };
    // Copies the entries to the end, leaving those already in the list in place. The local array
    // can then go, as its lambdas capture nothing.
    calls.insert(calls.end(), std::begin(added), std::end(added));
}
