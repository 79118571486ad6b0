#pragma once
// The engine objects a binding test makes for itself, destroyed together, the last made first.
// The fixture destroys them in its TearDown, before it takes down what they depend on.
#include <gtest/gtest.h>

#include <vector>

#include "Runtime/Objects/Object/ObjectRegistry.h"

class MadeTestObjects
{
public:
    /// A new object of the class (not reset), destroyed by DestroyAll.
    template<class Class>
    Class* Make()
    {
        Object* object = CreateObjectOfType(Class::GetClassTypeRecord());
        EXPECT_NE(object, nullptr);
        if (object != nullptr)
            m_Objects.push_back(object);
        return static_cast<Class*>(object);
    }
    void DestroyAll()
    {
        for (auto it = m_Objects.rbegin(); it != m_Objects.rend(); ++it)
            DestroyObjectInstance(*it);
        m_Objects.clear();
    }

private:
    std::vector<Object*> m_Objects;
};
