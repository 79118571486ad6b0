/*
 * Checks where bindings fall in a clip's flat run of columns: the first column of the last binding
 * and the total over the table. Each row fills a fresh table, compares both numbers and then
 * clears it, so no row sees another's bindings.
 */
#include <vector>

#include <gtest/gtest.h>

#include "Runtime/Animation/Clips/AnimationClipBindingConstant.h"

TEST(AnimationClipBindingConstant, BindingsCoverColumnsByTheirKind)
{
    EXPECT_EQ(GenericBinding{}.typeID, -1) << "a default binding names no class";
    struct Case
    {
        const char* name;
        std::vector<GenericBinding> bindings;
        uint64_t lastFirstColumn;  // where the last binding starts
        uint64_t columns;
    };
    // The fourth value is the type ID, 4 for Transform. The second is the attribute, which picks
    // the width: 4 columns for a rotation, 3 for position, scale and Euler, 1 for the others.
    const GenericBinding rotation{10, 2, 0, 4, 0, 0};
    const GenericBinding position{10, 1, 0, 4, 0, 0};
    const GenericBinding scale{10, 3, 0, 4, 0, 0};
    const GenericBinding euler{10, 4, 0, 4, 0, 0};
    const GenericBinding otherTransform{10, 9, 0, 4, 0, 0};
    const GenericBinding property{11, 0x12345678u, 0, 23, 0, 0};
    // Attribute 2 of a class other than Transform is an ordinary property.
    const GenericBinding notTransform{11, 2, 0, 5, 0, 0};
    const Case cases[] = {
        {"a rotation first puts a float property at column 4", {rotation, property}, 4, 5},
        {"a position first puts it at column 3", {position, property}, 3, 4},
        {"scale and Euler bindings cover 3", {scale, euler, property}, 6, 7},
        {"another Transform attribute covers 1", {otherTransform, property}, 1, 2},
        {"only Transform attributes count as vectors", {notTransform, property}, 1, 2},
        {"an empty table", {}, 0, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        AnimationClipBindingConstant table;
        for (const GenericBinding& binding : c.bindings)
            table.genericBindings.push_back(binding);
        table.pptrCurveMapping.push_back(5);
        // The empty row asks for index 0, since size() - 1 would wrap around there; the answer
        // must be 0.
        EXPECT_EQ(table.GetFirstColumn(c.bindings.empty() ? 0 : c.bindings.size() - 1), c.lastFirstColumn);
        EXPECT_EQ(table.CountColumns(), c.columns);
        table.Clear();
        EXPECT_TRUE(table.genericBindings.empty());
        EXPECT_TRUE(table.pptrCurveMapping.empty());
    }
}
