// The checks that a registrar binds exactly the names a test lists (the test's own list, written
// independently of the family's table), and in the listed order.
#include <gtest/gtest.h>

#include <map>

#include "artifacts/generated/common/runtime/Tests/RegisteredBindingLookup.h"

// Tallies both lists by name and gathers every difference before answering, so one failure message
// shows them all.
testing::AssertionResult RegistersExactlyOnce(void (*registrar)(), const std::vector<std::string>& names)
{
    std::map<std::string, int> expected;
    for (const std::string& name : names)
        ++expected[name];
    std::map<std::string, int> registered;
    std::string problems;
    for (const CapturedRegistration& registration : CaptureRegistrations(registrar))
    {
        // A null function still counts as a registration, so its name is not reported again as
        // missing.
        ++registered[registration.name];
        if (registration.function == nullptr)
            problems += "\n  registered without a function: " + registration.name;
    }
    for (const auto& [name, count] : expected)
    {
        // A name listed twice fails even when it is also registered twice: that gives both this
        // line and "registered 2 times".
        if (count > 1)
            problems += "\n  listed twice by the test: " + name;
        auto found = registered.find(name);
        if (found == registered.end())
            problems += "\n  not registered: " + name;
        else if (found->second > 1)
            problems += "\n  registered " + std::to_string(found->second) + " times: " + name;
    }
    for (const auto& [name, count] : registered)
        if (expected.find(name) == expected.end())
            problems += "\n  registered but not expected: " + name;
    if (problems.empty())
        return testing::AssertionSuccess();
    return testing::AssertionFailure() << "the registrar's names differ:" << problems;
}

testing::AssertionResult RegistersExactlyOnceInOrder(void (*registrar)(), const std::string& className,
    const std::vector<std::string>& members)
{
    std::vector<std::string> names;
    for (const std::string& member : members)
        names.push_back(className + "::" + member);
    testing::AssertionResult once = RegistersExactlyOnce(registrar, names);
    if (!once)
        return once;
    // The check above proved that there are as many registrations as names, so registered[i] below
    // stays in range. This runs the registrar a second time, so it must register the same bindings
    // on each run.
    const std::vector<CapturedRegistration> registered = CaptureRegistrations(registrar);
    // Members x, y registered as y, x stop at i = 0, reporting y where x was due.
    for (size_t i = 0; i < names.size(); ++i)
        if (registered[i].name != names[i])
            return testing::AssertionFailure() << "registration " << i << " is " << registered[i].name << ", not " << names[i];
    return testing::AssertionSuccess();
}
