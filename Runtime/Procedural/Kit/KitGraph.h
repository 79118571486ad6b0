#pragma once
// A procedural graph in memory: inputs, nodes in evaluation order and outputs, as a package holds
// it ("QPK1") and as the linker emits it ("QLB1"). The byte forms are described in README.md; the
// reader takes untrusted bytes and refuses anything that does not fit. Any thread.
#include <cstddef>
#include <cstdint>
#include <type_traits>  // the input records relocate by bytes

#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Memory/Containers/String.h"

enum KitValueType : uint8_t
{
    kKitValueFloat = 0,
    kKitValueFloat2 = 1,
    kKitValueFloat3 = 2,
    kKitValueFloat4 = 3,
    kKitValueInt = 4,
    /// An image the caller hands over at each start (KitSetInput with a SubstanceTexture).
    kKitValueImage = 5,
    kKitValueInt2 = 8,
    kKitValueInt3 = 9,
    kKitValueInt4 = 10,
};

/// How a tool shows an integer or float input; the kit computes with the value type alone.
enum KitInputWidget : uint8_t
{
    kKitWidgetPlain = 0,
    kKitWidgetBool = 1,
    kKitWidgetEnum = 2,
    kKitWidgetColour = 3,
};

enum KitNodeKind : uint8_t
{
    kKitNodeConstant = 0,
    kKitNodeLinearGradient = 1,
    kKitNodeRadialGradient = 2,
    kKitNodeValueNoise = 3,
    kKitNodeBlend = 4,
    kKitNodeLevels = 5,
    kKitNodeNormalFromHeight = 6,
    kKitNodeImage = 7,
    kKitNodeKindCount = 8,
};

enum KitOutputUsage : uint8_t
{
    kKitUsageDiffuse = 0,
    kKitUsageNormal = 1,
    kKitUsageHeight = 2,
    kKitUsageMask = 3,
    kKitUsageSpecular = 4,
    kKitUsageEmissive = 5,
};

constexpr uint32_t kKitFormatVersion = 1;
constexpr size_t kKitMaxLinks = 3;
constexpr size_t kKitMaxParameters = 8;
constexpr size_t kKitMaxNameLength = 255;
/// Inputs, nodes and outputs of one graph together, packages and linked binaries alike.
constexpr size_t kKitMaxRecords = 4096;
/// Flag of a linked input whose value the linker fixed.
constexpr uint8_t kKitInputConstant = 1;

/// Four components, read as floats or as int32 by the input's type.
union KitValue
{
    float f[4];
    int32_t i[4];
};

struct KitInput
{
    uint32_t uid = 0;
    uint8_t type = kKitValueFloat;
    uint8_t widget = kKitWidgetPlain;
    uint8_t flags = 0;
    core::string name{kMemSubstance};
    KitValue defaultValue{};
    KitValue minimum{};
    KitValue maximum{};
};

template<>
struct IsByteRelocatable<KitInput> : std::true_type
{
};

/// A node parameter: a constant, or one component of an input when `inputUid` is not 0.
struct KitParameter
{
    float value = 0.0f;
    uint32_t inputUid = 0;
    uint8_t component = 0;
};

struct KitNode
{
    uint32_t uid = 0;
    uint8_t kind = kKitNodeConstant;
    uint8_t linkCount = 0;
    uint8_t parameterCount = 0;
    uint32_t links[kKitMaxLinks] = {};
    KitParameter parameters[kKitMaxParameters];
};

/// A package output names its node; a linked output takes each channel from a node's channel.
struct KitOutput
{
    uint32_t uid = 0;
    uint8_t usage = kKitUsageDiffuse;
    uint32_t nodeUid = 0;
    // Linked form only.
    uint8_t pixelFormat = 0;
    uint8_t mipmaps = 0;
    uint8_t useLevels = 0;
    uint32_t channelNode[4] = {};
    uint32_t channelSource[4] = {};
    float levelMin[4] = {};
    float levelMax[4] = {};
};

struct KitGraph
{
    dynamic_array<KitInput> inputs{kMemSubstance};
    dynamic_array<KitNode> nodes{kMemSubstance};
    dynamic_array<KitOutput> outputs{kMemSubstance};
};

enum class KitGraphForm
{
    kPackage,
    kLinked,
};

/// The parameter and link counts a node kind takes (README.md); false for an unknown kind.
bool GetKitNodeShape(uint8_t kind, uint8_t& linkCount, uint8_t& parameterCount, uint8_t& minimumLinks);
/// The components of a value type, 0 for an image and for a type the kit does not know.
uint32_t GetKitValueComponents(uint8_t type);
bool IsKitValueType(uint8_t type);
/// The pixel formats an image node may ask for: 0 RGBA, 8 RGB, 12 grey, each + 16 for 16 bits a
/// channel.
bool IsKitImageFormat(uint32_t format);
/// Bytes of one texel of an image-node format; 0 for another code.
uint32_t GetKitImageFormatBytes(uint32_t format);
bool IsKitIntegerType(uint8_t type);

/// Reads a graph of the given form. On refusal returns false and names the first fault in `error`
/// (a static text); `graph` is then unspecified.
bool ReadKitGraph(const void* data, size_t size, KitGraphForm form, KitGraph& graph, const char*& error);
/// Writes a graph in the given form; false only when memory ran out.
bool WriteKitGraph(const KitGraph& graph, KitGraphForm form, dynamic_array<uint8_t>& bytes);
