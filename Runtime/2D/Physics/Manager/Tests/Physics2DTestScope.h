#pragma once
// Test support for 2D physics, usable outside a test framework (fuzz targets and benchmarks build
// it too): the object model with the behaviour managers, the time manager and the 2D physics
// settings in their global slots, and the 2D physics module brought up as the player brings it up
// (the manager created and published, the settings' class initialisation making the world and
// filling the player-loop entries). Destruction takes it all down again, the world's solver
// objects before the components that hold them; objects the engine destroyed during the test
// (a broken joint, a destroyed GameObject) are not destroyed again. One scope at a time; a process may make any
// number in turn.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

class Component;
class GameObject;
class MessageHandlerTable;
class Object;
class Physics2DManager;
class Physics2DSettings;
class TimeManager;
struct TypeRecord;

class Physics2DTestScope
{
public:
    /// `registerHandlers` adds a caller's message handlers before the table is built.
    explicit Physics2DTestScope(const std::function<void(MessageHandlerTable&)>& registerHandlers = {});
    ~Physics2DTestScope();
    Physics2DTestScope(const Physics2DTestScope&) = delete;
    Physics2DTestScope& operator=(const Physics2DTestScope&) = delete;

    Physics2DManager& Manager() const { return *m_Manager; }
    Physics2DSettings& Settings() const { return *m_Settings; }
    TimeManager& Time() const { return *m_Time; }

    /// An active GameObject with a Transform under `parent` (none: a root).
    GameObject* MakeNode(const char* name, GameObject* parent = nullptr);
    /// The same, left inactive.
    GameObject* MakeInactiveNode(const char* name, GameObject* parent = nullptr);
    /// A reset component of `type` (enabled as asked when it has the flag) appended to the
    /// GameObject, which applies its loaded state.
    Component* AddComponent(GameObject& gameObject, const TypeRecord* type, bool enabled = true);
    template<class Class>
    Class* Add(GameObject& gameObject, bool enabled = true)
    {
        return static_cast<Class*>(AddComponent(gameObject, Class::GetClassTypeRecord(), enabled));
    }
    /// A reset object of `type` outside any GameObject, destroyed with the scope.
    Object* MakeObject(const TypeRecord* type);
    /// Destroys an object the scope made through the object model (DestroyObject), now.
    void DestroyNow(Object* object);
    /// The fixed step the time manager gives (0.02 s unless changed).
    float FixedStep() const;
    /// `count` simulations of one fixed step each (the clocks stay where they are); false when
    /// one refused.
    bool Step(int32_t count = 1);

private:
    /// The objects made, with the IDs they were made with: at the end only those still registered
    /// under their ID are destroyed, so an object the engine destroyed meanwhile is left alone.
    std::vector<Object*> m_Objects;
    std::vector<int32_t> m_ObjectIDs;
    TimeManager* m_Time = nullptr;
    Physics2DSettings* m_Settings = nullptr;
    Physics2DManager* m_Manager = nullptr;
};

/// The bytes the temporary allocator holds now: a test compares it before and after, since the
/// live-byte counters of the memory manager leave the temporary labels out.
size_t Physics2DTempAllocatedBytes();
