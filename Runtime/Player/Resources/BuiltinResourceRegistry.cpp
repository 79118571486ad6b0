#include "Runtime/Player/Resources/BuiltinResourceRegistry.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <new>

#include "Runtime/Core/Logging/ReportError.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Memory/Startup/RuntimeInitializeAndCleanup.h"
#include "Runtime/Memory/Text/FormatString.h"
#include "Runtime/Objects/Object/Object.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Scripting/ScriptComponentServices.h"
#include "Runtime/Objects/Types/TypeRegistry.h"
#include "Runtime/Player/Resources/ResourceScriptingServices.h"
#include "Runtime/Serialization/StoredObjects/StoredObjectManager.h"

namespace
{
struct BuiltinResourceTableRow
{
    int64_t localIdentifier;
    const char* name;
    int32_t classID;
};

// The objects of the resources file. A name that occurs more than once names objects of different
// classes; names keep their case and spaces, misspellings included.
const BuiltinResourceTableRow kBuiltinResourceRows[] = {
    {17, "Internal-ErrorShader.shader", 48}, // Shader
    {68, "Internal-Clear.shader", 48}, // Shader
    {69, "Internal-Colored.shader", 48}, // Shader
    {70, "Internal-GUITexture.shader", 48}, // Shader
    {71, "Internal-BlitCopy.shader", 48}, // Shader
    {72, "Internal-BlitCopyDepth.shader", 48}, // Shader
    {73, "Internal-BlitTexArraySlice.shader", 48}, // Shader
    {74, "Internal-DepthNormalsTexture.shader", 48}, // Shader
    {75, "Internal-ConvertTexture.shader", 48}, // Shader
    {76, "Internal-CubeBlend.shader", 48}, // Shader
    {77, "Internal-CubeBlur.shader", 48}, // Shader
    {78, "Internal-CubeCopy.shader", 48}, // Shader
    {79, "Internal-VRDistortion.shader", 48}, // Shader
    {86, "Internal-Flare.shader", 48}, // Shader
    {87, "Internal-GUIRoundedRect.shader", 48}, // Shader
    {10001, "Soft.psd", 28}, // Texture2D
    {10100, "Arial.ttf", 21}, // Material
    {10101, "Font.shader", 48}, // Shader
    {10102, "Arial.ttf", 128}, // Font
    {10103, "Arial.ttf", 28}, // Texture2D
    {10200, "Sphere.fbx", 43}, // Mesh
    {10202, "Cube.fbx", 43}, // Mesh
    {10203, "Cylinder.fbx", 43}, // Mesh
    {10204, "Plane.fbx", 43}, // Mesh
    {10205, "Capsule.fbx", 43}, // Mesh
    {10206, "New-Cylinder.fbx", 43}, // Mesh
    {10207, "New-Sphere.fbx", 43}, // Mesh
    {10208, "New-Capsule.fbx", 43}, // Mesh
    {10209, "New-Plane.fbx", 43}, // Mesh
    {10210, "Quad.fbx", 43}, // Mesh
    {10211, "icosphere.fbx", 43}, // Mesh
    {10212, "icosahedron.fbx", 43}, // Mesh
    {10213, "pyramid.fbx", 43}, // Mesh
    {10401, "EscToExit_back.png", 28}, // Texture2D
    {10402, "EscToExit_text.png", 28}, // Texture2D
    {10403, "QueltSplash-cube.png", 28}, // Texture2D
    {10404, "QueltSplash-cube.png", 213}, // Sprite
    {10411, "WarningSign.psd", 28}, // Texture2D
    {11000, "GameSkin/GameSkin.guiskin", 114}, // MonoBehaviour
    {11001, "GameSkin/box.png", 28}, // Texture2D
    {11002, "GameSkin/button active.png", 28}, // Texture2D
    {11003, "GameSkin/button hover.png", 28}, // Texture2D
    {11004, "GameSkin/button on hover.png", 28}, // Texture2D
    {11005, "GameSkin/button on.png", 28}, // Texture2D
    {11006, "GameSkin/button.png", 28}, // Texture2D
    {11007, "GameSkin/horizontal scrollbar thumb.png", 28}, // Texture2D
    {11008, "GameSkin/horizontal scrollbar.png", 28}, // Texture2D
    {11009, "GameSkin/horizontalslider.png", 28}, // Texture2D
    {11010, "GameSkin/slider thumb active.png", 28}, // Texture2D
    {11011, "GameSkin/slider thumb.png", 28}, // Texture2D
    {11012, "GameSkin/slidert humb hover.png", 28}, // Texture2D
    {11013, "GameSkin/toggle active.png", 28}, // Texture2D
    {11014, "GameSkin/toggle hover.png", 28}, // Texture2D
    {11015, "GameSkin/toggle on hover.png", 28}, // Texture2D
    {11016, "GameSkin/toggle on.png", 28}, // Texture2D
    {11017, "GameSkin/toggle on active.png", 28}, // Texture2D
    {11018, "GameSkin/toggle.png", 28}, // Texture2D
    {11019, "GameSkin/vertical scrollbar thumb.png", 28}, // Texture2D
    {11020, "GameSkin/vertical scrollbar.png", 28}, // Texture2D
    {11021, "GameSkin/verticalslider.png", 28}, // Texture2D
    {11022, "GameSkin/window on.png", 28}, // Texture2D
    {11023, "GameSkin/window.png", 28}, // Texture2D
    {11024, "GameSkin/textfield.png", 28}, // Texture2D
    {11025, "GameSkin/textfield on.png", 28}, // Texture2D
    {11026, "GameSkin/textfield hover.png", 28}, // Texture2D
    {11981, "VisualContainerAsset", 115}, // MonoScript
    {11982, "IMGUIContainerAsset", 115}, // MonoScript
    {11983, "ButtonAsset", 115}, // MonoScript
    {11984, "ImageAsset", 115}, // MonoScript
    {11985, "LabelAsset", 115}, // MonoScript
    {11986, "PanelAsset", 115}, // MonoScript
    {11987, "RepeatButtonAsset", 115}, // MonoScript
    {11988, "ScrollerAsset", 115}, // MonoScript
    {11989, "ScrollerButtonAsset", 115}, // MonoScript
    {11990, "ScrollViewAsset", 115}, // MonoScript
    {11991, "SliderAsset", 115}, // MonoScript
    {11992, "TextFieldAsset", 115}, // MonoScript
    {11993, "ToggleAsset", 115}, // MonoScript
    {11996, "VisualTreeAsset", 115}, // MonoScript
    {11997, "StyleSheet", 115}, // MonoScript
    {11998, "DeveloperConsole", 115}, // MonoScript
    {12001, "GUISkin", 115}, // MonoScript
    {13312, "Tile", 115}, // MonoScript
    {13313, "TileBase", 115}, // MonoScript
    {15000, "VR/QueltSplash-HolographicTrackingLoss.png", 28}, // Texture2D
    {17000, "internalskinning.compute", 72}, // ComputeShader
};

// The one name looked for before the table is filled: the render settings' default spot cookie
// may be asked for that early, and then finds the empty table and reports it.
constexpr const char* kBuiltinEarlyResourceName = "Soft.psd";

// Table order: names as unsigned bytes (strcmp), then no class before a class, then class IDs.
bool BuiltinEntryBefore(const BuiltinResourceEntry& left, const BuiltinResourceEntry& right)
{
    const int order = std::strcmp(left.name, right.name);
    if (order != 0)
        return order < 0;
    if (right.type == nullptr)
        return false;
    return left.type == nullptr || left.type->persistentTypeID < right.type->persistentTypeID;
}

BuiltinResourceRegistry* s_BuiltinResourceRegistry = nullptr;

void CreateBuiltinResourceRegistry(void*)
{
    if (s_BuiltinResourceRegistry != nullptr)
        return;
    void* block = AllocateMemory(sizeof(BuiltinResourceRegistry), alignof(BuiltinResourceRegistry), kMemResource,
        kAllocateOptionNone, __FILE__, __LINE__);
    s_BuiltinResourceRegistry = new (block) BuiltinResourceRegistry();
}

void DestroyBuiltinResourceRegistry(void*)
{
    if (s_BuiltinResourceRegistry == nullptr)
        return;
    s_BuiltinResourceRegistry->~BuiltinResourceRegistry();
    FreeMemory(s_BuiltinResourceRegistry, kMemResource);
    s_BuiltinResourceRegistry = nullptr;
}

RegisterRuntimeInitializeAndCleanup s_BuiltinResourceRegistryInit(&CreateBuiltinResourceRegistry, &DestroyBuiltinResourceRegistry, 0, nullptr);
}  // namespace

const size_t BuiltinResourceRegistry::kRowCount = std::size(kBuiltinResourceRows);

BuiltinResourceRegistry::BuiltinResourceRegistry() = default;

void BuiltinResourceRegistry::RegisterAll()
{
    m_Entries.clear();
    m_FilePath = kBuiltinResourcesFilePath;
    m_Ready = true;
    m_Entries.reserve(std::size(kBuiltinResourceRows));
    for (const BuiltinResourceTableRow& row : kBuiltinResourceRows)
        RegisterResource(row.localIdentifier, row.name, FindTypeByPersistentID(row.classID));
    std::sort(m_Entries.begin(), m_Entries.end(), &BuiltinEntryBefore);
}

int32_t BuiltinResourceRegistry::RegisterResource(int64_t localIdentifier, const char* name, const TypeRecord* type)
{
    StoredObjectManager* manager = GetStoredObjectManager();
    const int32_t instanceID = manager != nullptr ? manager->GetInstanceIDForPathAndLocalID(m_FilePath, localIdentifier) : 0;
    m_Entries.push_back(BuiltinResourceEntry{name, type, localIdentifier, instanceID});
    return instanceID;
}

int32_t BuiltinResourceRegistry::FindInstanceID(const TypeRecord* type, const core::string& name) const
{
    // The rows are zero-terminated texts; a name holding a zero byte would match the row of its
    // first part only, and no row's name holds one.
    if (std::strlen(name.c_str()) != name.size())
        return 0;
    const BuiltinResourceEntry key{name.c_str(), type, 0, 0};
    // Without a class only names order the search; the result is refused below either way.
    auto found = type != nullptr
        ? std::lower_bound(m_Entries.begin(), m_Entries.end(), key, &BuiltinEntryBefore)
        : std::lower_bound(m_Entries.begin(), m_Entries.end(), key,
              [](const BuiltinResourceEntry& left, const BuiltinResourceEntry& right) {
                  return std::strcmp(left.name, right.name) < 0;
              });
    if (found == m_Entries.end() || std::strcmp(found->name, key.name) != 0)
        return 0;
    // The search stopped at the first row whose class ID is not below the request's, so this
    // accepts the row of exactly the requested class.
    if (type == nullptr || found->type == nullptr || type->persistentTypeID < found->type->persistentTypeID)
        return 0;
    return found->instanceID;
}

Object* BuiltinResourceRegistry::GetResource(const TypeRecord* type, const core::string& name) const
{
    if (!m_Ready && name != kBuiltinEarlyResourceName)
        return nullptr;
    const int32_t instanceID = FindInstanceID(type, name);
    if (instanceID != 0)
    {
        Object* object = FindRegisteredObject(instanceID);
        if (object == nullptr)
            object = LoadObjectForInstanceID(instanceID);
        if (object != nullptr && type != nullptr && object->IsDerivedFrom(*type))
            return object;
    }
    ReportError(FormatString("The resource %s could not be loaded from the resource file!", name.c_str()).c_str());
    return nullptr;
}

void BuiltinResourceRegistry::DestroyLoadedResources()
{
    for (const BuiltinResourceEntry& entry : m_Entries)
    {
        if (Object* object = FindRegisteredObject(entry.instanceID))
            DestroyObjectInstance(object);
    }
    m_Entries.clear();
}

BuiltinResourceRegistry& GetBuiltinResourceRegistry()
{
    CreateBuiltinResourceRegistry(nullptr);
    return *s_BuiltinResourceRegistry;
}

void InitializeBuiltinResources()
{
    GetBuiltinResourceRegistry().RegisterAll();
}

Object* GetBuiltinResourceByPath(const TypeRecord* type, const core::string& name)
{
    return GetBuiltinResourceRegistry().GetResource(type, name);
}

ScriptingObjectPtr GetBuiltinResourceFromScript(ScriptingObjectPtr type, const core::string& path)
{
    if (path.empty())
    {
        RaiseArgumentException("Invalid path");
        return nullptr;
    }
    const ResourceScriptingServices& scripting = GetResourceScriptingServices();
    ScriptingClassPtr requested = scripting.getClassOfType != nullptr ? scripting.getClassOfType(type) : nullptr;
    const TypeRecord* nativeType =
        requested != nullptr && scripting.getNativeTypeOfClass != nullptr ? scripting.getNativeTypeOfClass(requested) : nullptr;
    Object* object = GetBuiltinResourceByPath(nativeType, path);
    if (object == nullptr || scripting.getOrCreateWrapper == nullptr)
        return nullptr;
    ScriptingObjectPtr wrapper = scripting.getOrCreateWrapper(*object);
    // Interfaces are not considered: only the class chain of the wrapper decides.
    if (wrapper == nullptr || !IsScriptingSubclassOf(GetScriptingObjectClass(wrapper), requested))
        return nullptr;
    return wrapper;
}

void DestroyBuiltinResources()
{
    GetBuiltinResourceRegistry().DestroyLoadedResources();
}
