#pragma once
// Test support for the component rules and the add operations: a GameObject fixture whose message
// table records "OnDidAddComponent" (receiver, added component) into the shared journal, and that
// destroys every component an add made on the test's GameObjects when the test ends.
#include <initializer_list>
#include <string>
#include <vector>

#include "Runtime/Objects/ComponentRules/Tests/StandInComponents.h"
#include "Runtime/Objects/GameObject/Tests/GameObjectTestSupport.h"

class ComponentRulesTest : public GameObjectTest
{
protected:
    void SetUp() override;
    void TearDown() override;

    /// The class record of a name; fails the test when there is none.
    static const TypeRecord& Type(const char* name);
    /// A GameObject carrying components of the named classes (stand-ins where nothing else builds
    /// them), appended in order; no rule is checked.
    GameObject* MakeWith(const char* name, std::initializer_list<const char*> classNames);
    /// The class names of the GameObject's components, in list order.
    static std::vector<std::string> ComponentClassNames(const GameObject& gameObject);
    /// The journal's entries whose `what` is `what`.
    static std::vector<JournalEntry> JournalOf(const char* what);

    StandInComponentScope m_StandIns;
};
