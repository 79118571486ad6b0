#pragma once
// Test support for grids and tilemaps: the object model with the update managers and a time
// manager, GameObjects with Transforms in a hierarchy, and a recording component that notes
// every grid and tilemap message its GameObject receives (it stands in for the tilemap's renderer
// and collider). A fixture subclass may register more handlers before the message table is built.
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Runtime/2D/Grid/Vector3Int.h"
#include "Runtime/Objects/BaseLevels/Component.h"

class GameObject;
class Grid;
class MessageHandlerTable;
class Object;
class TimeManager;
struct TypeRecord;

/// The message names as the journal spells them.
inline constexpr char kHeardGridDimensionsChanged[] = "OnGridDimensionsChanged";
inline constexpr char kHeardTilemapChanged[] = "OnTilemapChanged";
inline constexpr char kHeardTilePreChange[] = "kOnTilemapTilePreChange";
inline constexpr char kHeardTileChanged[] = "kOnTilemapTileChanged";

/// One message a recorder heard: the receiver's GameObject name, the message, its value (the
/// change value or the tile mask, 0 for none) and the cell of a tile message.
struct HeardMessage
{
    std::string receiver;
    std::string message;
    int64_t value = 0;
    Vector3Int cell;

    bool operator==(const HeardMessage& other) const = default;
};
std::ostream& operator<<(std::ostream& stream, const HeardMessage& message);

/// Records "OnGridDimensionsChanged", "OnTilemapChanged", "kOnTilemapTilePreChange" and
/// "kOnTilemapTileChanged" into the shared journal.
class TilemapMessageRecorder : public Component
{
    QUELT_DECLARE_OBJECT_CLASS(TilemapMessageRecorder, Component)
public:
    TilemapMessageRecorder(MemLabelIdentifier label, ObjectCreationMode mode) : Component(label, mode) {}

    /// Every message heard since the journal was last cleared, in order.
    static std::vector<HeardMessage>& Journal();
    /// The journal's entries of one message.
    static std::vector<HeardMessage> Heard(const char* message);
};

class GridTest : public testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;
    /// Handlers the subclass needs, registered before the table is built.
    virtual void RegisterHandlers(MessageHandlerTable& table) { (void)table; }
    /// Runs after the objects are destroyed and before the table is cleared.
    virtual void TearDownClasses() {}

    /// An active GameObject with a Transform under `parent` (none: a root).
    GameObject* MakeNode(const char* name, GameObject* parent = nullptr);
    /// An inactive GameObject with a Transform, activated by the caller.
    GameObject* MakeInactiveNode(const char* name, GameObject* parent = nullptr);
    /// A reset, enabled component of `type` appended to the GameObject, with its loaded state applied.
    Component* AddComponent(GameObject& gameObject, const TypeRecord* type, bool enabled = true);
    template <class Class>
    Class* Add(GameObject& gameObject, bool enabled = true)
    {
        return static_cast<Class*>(AddComponent(gameObject, Class::GetClassTypeRecord(), enabled));
    }
    /// A reset object of `type` outside any GameObject, destroyed when the test ends.
    Object* MakeObject(const TypeRecord* type);
    /// Destroys one object the test made, now.
    void DestroyNow(Object* object);

    TimeManager* m_Time = nullptr;
    std::vector<Object*> m_Objects;
};
