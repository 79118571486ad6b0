#pragma once
// An effector for tests: it applies nothing and records what the framework calls, with the records
// it is given, and may keep every contact it begins disabled, as a one-way kind does.
#include <vector>

#include "Runtime/2D/Physics/Effectors/Effector2D.h"

class TestEffector2D : public Effector2D
{
    QUELT_DECLARE_OBJECT_CLASS(TestEffector2D, Effector2D)

public:
    TestEffector2D(MemLabelIdentifier label, ObjectCreationMode mode);

    void OnContactAdded(EffectorContact& record) override;
    void OnContactPreSolve(EffectorContact& record) override { preSolved.push_back(record); }
    void ApplyEffector(float) override { ++applied; }
    bool GetDesignedForTrigger() const override { return true; }
    bool GetDesignedForNonTrigger() const override { return true; }

    std::vector<EffectorContact> added;
    std::vector<EffectorContact> preSolved;
    int applied = 0;
    /// Sets the effector-disabled flag on each contact that begins.
    bool keepDisabled = false;
};
