// QueltAnimationCheck humanoid [--rig FILE]... [--muscles FILE] [--seed N] [--pose-only]
//
// A rig file holds one line per node, parents first: "NAME PARENT tx ty tz qx qy qz qw", the local
// T-pose; PARENT is an earlier node's name or "-" for the root; "#" starts a comment. Body and
// finger bones are known by their names in the humanoid tables, other nodes stay outside the
// humanoid (the humanoid's own skeleton folds them into the bones below them). Without --rig the built-in procedural rig and its variants are checked. Per rig it
// prints "roundtrip max muscle error=E, root error=R, ik max error=K": muscle poses (the one of
// --muscles, else 20 drawn from --seed) turned into a skeleton pose and measured back, and the
// hands and feet sent to goals near where they are; with two rigs or more, "cross max muscle
// error=C" between the first and each other. It exits 1 when an error passes its bound (muscles
// 2e-3, root 1e-4, goals 1e-3). With --pose-only it prints each node's global xform instead
// (name, t, q, s with nine significant digits), no humanoid needed.
#include "Tests/AnimationCheck/HumanoidCheck.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "Runtime/Animation/Blobs/ChainedBlobAllocator.h"
#include "Runtime/Animation/Humanoid/HumanBodyGeometry.h"
#include "Runtime/Animation/Humanoid/HumanPoseOperations.h"
#include "Runtime/Animation/Humanoid/Tests/HumanoidRig.h"
#include "Runtime/Animation/Math/XformMath.h"
#include "Runtime/Animation/Solvers/HumanPoseToSkeletonPose.h"
#include "Runtime/Animation/Solvers/HumanSolveIK.h"
#include "Runtime/Animation/Solvers/SkeletonPoseToHumanPose.h"

namespace
{
constexpr double kMuscleBound = 2e-3;
constexpr double kRootBound = 1e-4;
constexpr double kGoalBound = 1e-3;

bool ReadMuscles(const char* path, HumanPose& pose)
{
    std::ifstream file(path);
    if (!file)
    {
        std::fprintf(stderr, "humanoid: cannot read '%s'\n", path);
        return false;
    }
    HumanPoseClear(pose);
    std::vector<float> values;
    float v;
    while (file >> v)
        values.push_back(v);
    const size_t full = size_t(kHumanMuscleCount + 2 * kHandMuscleCount);
    if (!file.eof() || (values.size() != size_t(kHumanMuscleCount) && values.size() != full))
    {
        std::fprintf(stderr, "humanoid: %s: %d body muscle values, optionally followed by %d per hand\n", path,
            kHumanMuscleCount, kHandMuscleCount);
        return false;
    }
    for (int i = 0; i < kHumanMuscleCount; ++i)
        pose.m_DoFArray[i] = values[size_t(i)];
    for (int i = 0; values.size() == full && i < kHandMuscleCount; ++i)
    {
        pose.m_LeftHandPose.m_DoFArray[i] = values[size_t(kHumanMuscleCount + i)];
        pose.m_RightHandPose.m_DoFArray[i] = values[size_t(kHumanMuscleCount + kHandMuscleCount + i)];
    }
    return true;
}

void PrintPose(const NamedRig& rig)
{
    ChainedBlobAllocator blobs(kMemAnimation);
    const uint32_t count = uint32_t(rig.nodes.names.size());
    Skeleton* skeleton = CreateSkeleton(count, 0, blobs);
    SkeletonPose* local = CreateSkeletonPose(*skeleton, blobs);
    SkeletonPose* global = CreateSkeletonPose(*skeleton, blobs);
    for (uint32_t i = 0; i < count; ++i)
    {
        skeleton->m_Node.Get()[i].m_ParentId = rig.nodes.parents[i];
        local->m_X[i] = rig.nodes.locals[i];
    }
    SkeletonPoseComputeGlobal(*skeleton, *local, *global);
    for (uint32_t i = 0; i < count; ++i)
    {
        const Xform& x = global->m_X[i];
        std::printf("%s %.9g %.9g %.9g %.9g %.9g %.9g %.9g %.9g %.9g %.9g\n", rig.nodes.names[i].c_str(), double(x.t.x),
            double(x.t.y), double(x.t.z), double(x.q.x), double(x.q.y), double(x.q.z), double(x.q.w), double(x.s.x),
            double(x.s.y), double(x.s.z));
    }
}

// One set-up rig with the scratch poses the solvers use.
struct CheckedRig
{
    ChainedBlobAllocator blobs{kMemAnimation};
    HumanoidRig rig;
    SkeletonPose* poses[5] = {};

    bool Build(const NamedRig& named)
    {
        std::string error;
        // The avatar builder's humanoid skeleton: nodes outside the humanoid are folded away.
        if (!rig.Build(HumanoidNodesOnly(named.nodes), blobs, error))
        {
            std::fprintf(stderr, "humanoid: %s: %s\n", named.name.c_str(), error.c_str());
            return false;
        }
        for (SkeletonPose*& pose : poses)
            pose = CreateSkeletonPose(*rig.skeleton, blobs);
        return true;
    }

    HumanPose Measure(const HumanPose& pose, HumanPose& work)
    {
        HumanPose back;
        HumanPoseClear(back);
        HumanPoseToSkeletonPose(rig.human, pose, nullptr, IdentityXform(), work, *poses[0], *poses[1]);
        SkeletonPoseToHumanPose(rig.human, *poses[0], back, *poses[1], *poses[2], *poses[3], *poses[4], nullptr);
        return back;
    }

    // Each limb's end sent a few centimetres away, kept within 0.9 of the limb's reach; the
    // largest miss.
    double SolveGoals(const HumanPose& pose, std::mt19937& engine)
    {
        std::uniform_real_distribution<float> offset(-0.1f, 0.1f);
        HumanPose work;
        HumanPoseToSkeletonPose(rig.human, pose, nullptr, IdentityXform(), work, *poses[0], *poses[1]);
        // The retarget leaves its global pose from before the hips were placed.
        SkeletonPoseComputeGlobal(*rig.skeleton, *poses[0], *poses[1]);
        const SkeletonPose& global = *poses[1];
        BlobFloat3 targets[4];
        int32_t ends[4];
        const auto length = [](const BlobFloat3& v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); };
        for (int g = 0; g < 4; ++g)
        {
            int32_t bones[3];
            HumanGoalChain(g, bones);
            const BlobFloat3& top = global.m_X[rig.human.m_HumanBoneIndex[bones[0]]].t;
            const BlobFloat3& middle = global.m_X[rig.human.m_HumanBoneIndex[bones[1]]].t;
            ends[g] = rig.human.m_HumanBoneIndex[bones[2]];
            const BlobFloat3& end = global.m_X[ends[g]].t;
            const float reach = length(Float3Sub(middle, top)) + length(Float3Sub(end, middle));
            BlobFloat3 to = Float3Sub(end, top);
            to = BlobFloat3{to.x + offset(engine), to.y + offset(engine), to.z + offset(engine), 0.0f};
            const float distance = std::min(length(to), 0.9f * reach);
            targets[g] = Float3Add(top, Float3Scale(to, distance / length(to)));
            work.m_GoalArray[g].m_X.t = targets[g];
            work.m_GoalArray[g].m_WeightT = 1.0f;
            work.m_GoalArray[g].m_WeightR = 0.0f;
        }
        HumanSolveIK(rig.human, work, *poses[0], *poses[1], *poses[2]);
        SkeletonPoseComputeGlobal(*rig.skeleton, *poses[0], *poses[1]);
        double worst = 0.0;
        for (int g = 0; g < 4; ++g)
        {
            const BlobFloat3 d = Float3Sub(poses[1]->m_X[ends[g]].t, targets[g]);
            worst = std::max(worst, std::sqrt(double(d.x) * d.x + double(d.y) * d.y + double(d.z) * d.z));
        }
        return worst;
    }
};

double MuscleDifference(const Human& human, const HumanPose& a, const HumanPose& b)
{
    double worst = 0.0;
    for (int m = 0; m < kHumanMuscleCount; ++m)
        if (human.m_HumanBoneIndex[HumanBoneFromMuscle(m)] >= 0)
            worst = std::max(worst, double(std::fabs(a.m_DoFArray[m] - b.m_DoFArray[m])));
    for (int m = 0; m < kHandMuscleCount; ++m)
    {
        if (human.m_HasLeftHand)
            worst = std::max(worst, double(std::fabs(a.m_LeftHandPose.m_DoFArray[m] - b.m_LeftHandPose.m_DoFArray[m])));
        if (human.m_HasRightHand)
            worst = std::max(worst, double(std::fabs(a.m_RightHandPose.m_DoFArray[m] - b.m_RightHandPose.m_DoFArray[m])));
    }
    return worst;
}

std::vector<NamedRig> BuiltInRigs()
{
    struct Variant
    {
        const char* name;
        ProceduralHumanoidOptions options;
    };
    std::vector<Variant> variants(7);
    variants[0].name = "procedural";
    variants[1].name = "procedural without Chest";
    variants[1].options.chest = false;
    variants[2].name = "procedural without UpperChest";
    variants[2].options.upperChest = false;
    variants[3].name = "procedural without Neck";
    variants[3].options.neck = false;
    variants[4].name = "procedural without shoulders";
    variants[4].options.shoulders = false;
    variants[5].name = "procedural without Chest and UpperChest";
    variants[5].options.chest = variants[5].options.upperChest = false;
    variants[6].name = "procedural with extra nodes";
    variants[6].options.extraNodes = true;
    std::vector<NamedRig> rigs;
    for (const Variant& v : variants)
        rigs.push_back(NamedRig{v.name, ProceduralRigNodes(v.options)});
    return rigs;
}
} // namespace

bool ReadRig(const char* path, NamedRig& rig, const char* program)
{
    std::ifstream file(path);
    if (!file)
    {
        std::fprintf(stderr, "%s: cannot read '%s'\n", program, path);
        return false;
    }
    rig.name = path;
    std::map<std::string, int32_t> known;
    std::string line;
    int number = 0;
    while (std::getline(file, line))
    {
        ++number;
        const size_t hash = line.find('#');
        if (hash != std::string::npos)
            line.resize(hash);
        if (line.find_first_not_of(" \t\r") == std::string::npos)
            continue;
        std::istringstream fields(line);
        std::string name, parent;
        Xform x;
        std::string rest;
        if (!(fields >> name >> parent >> x.t.x >> x.t.y >> x.t.z >> x.q.x >> x.q.y >> x.q.z >> x.q.w) || (fields >> rest))
        {
            std::fprintf(stderr, "%s: %s line %d: a node is NAME PARENT and seven numbers\n", program, path, number);
            return false;
        }
        const float length = std::sqrt(x.q.x * x.q.x + x.q.y * x.q.y + x.q.z * x.q.z + x.q.w * x.q.w);
        if (!(length > 1e-6f) || !std::isfinite(length) || !std::isfinite(x.t.x + x.t.y + x.t.z))
        {
            std::fprintf(stderr, "%s: %s line %d: the transform of '%s' is not one\n", program, path, number, name.c_str());
            return false;
        }
        x.q = BlobFloat4{x.q.x / length, x.q.y / length, x.q.z / length, x.q.w / length};
        if (known.count(name) != 0)
        {
            std::fprintf(stderr, "%s: %s line %d: a second node '%s'\n", program, path, number, name.c_str());
            return false;
        }
        int32_t parentNode = -1;
        if (parent != "-")
        {
            const auto found = known.find(parent);
            if (found == known.end())
            {
                std::fprintf(stderr, "%s: %s line %d: no earlier node '%s'\n", program, path, number, parent.c_str());
                return false;
            }
            parentNode = found->second;
        }
        if ((parentNode < 0) != rig.nodes.names.empty())
        {
            std::fprintf(stderr, "%s: %s line %d: only the first node is the root\n", program, path, number);
            return false;
        }
        known[name] = int32_t(rig.nodes.names.size());
        rig.nodes.names.push_back(name);
        rig.nodes.parents.push_back(parentNode);
        rig.nodes.locals.push_back(x);
    }
    if (rig.nodes.names.empty())
    {
        std::fprintf(stderr, "%s: %s: no node\n", program, path);
        return false;
    }
    return true;
}


int HumanoidCheck(int argc, char** argv)
{
    std::vector<NamedRig> rigs;
    const char* musclesPath = nullptr;
    uint32_t seed = 1;
    bool poseOnly = false;
    for (int i = 2; i < argc; ++i)
    {
        const bool hasValue = i + 1 < argc;
        if (std::strcmp(argv[i], "--rig") == 0 && hasValue)
        {
            rigs.emplace_back();
            if (!ReadRig(argv[++i], rigs.back(), "humanoid"))
                return 1;
        }
        else if (std::strcmp(argv[i], "--muscles") == 0 && hasValue)
            musclesPath = argv[++i];
        else if (std::strcmp(argv[i], "--seed") == 0 && hasValue)
            seed = uint32_t(std::strtoul(argv[++i], nullptr, 10));
        else if (std::strcmp(argv[i], "--pose-only") == 0)
            poseOnly = true;
        else
        {
            std::fprintf(stderr, "humanoid: unknown argument '%s'\n", argv[i]);
            return 2;
        }
    }
    if (rigs.empty())
        rigs = BuiltInRigs();
    if (poseOnly)
    {
        for (const NamedRig& rig : rigs)
            PrintPose(rig);
        return 0;
    }

    std::vector<HumanPose> muscles;
    if (musclesPath != nullptr)
    {
        muscles.emplace_back();
        if (!ReadMuscles(musclesPath, muscles.back()))
            return 1;
    }
    else
    {
        std::mt19937 engine(seed);
        std::uniform_real_distribution<float> value(-0.9f, 0.9f);
        for (int k = 0; k < 20; ++k)
        {
            HumanPose pose;
            HumanPoseClear(pose);
            for (int i = 0; i < kHumanMuscleCount; ++i)
                pose.m_DoFArray[i] = value(engine);
            for (int i = 0; i < kHandMuscleCount; ++i)
            {
                pose.m_LeftHandPose.m_DoFArray[i] = value(engine);
                pose.m_RightHandPose.m_DoFArray[i] = value(engine);
            }
            muscles.push_back(pose);
        }
    }

    int status = 0;
    std::vector<std::vector<HumanPose>> measured(rigs.size());
    std::vector<const Human*> humans(rigs.size());
    std::vector<CheckedRig> checked(rigs.size());
    std::mt19937 goalEngine(seed + 1);
    for (size_t r = 0; r < rigs.size(); ++r)
    {
        CheckedRig& rig = checked[r];
        if (!rig.Build(rigs[r]))
            return 1;
        const Human& human = rig.rig.human;
        humans[r] = &human;
        double muscle = 0.0, root = 0.0, ik = 0.0;
        for (const HumanPose& source : muscles)
        {
            HumanPose pose = source;
            // An absent bone's muscles are carried by others: those are what comes back.
            HumanPoseFoldMissingBones(human, pose);
            HumanPose work;
            const HumanPose back = rig.Measure(pose, work);
            measured[r].push_back(back);
            muscle = std::max(muscle, MuscleDifference(human, pose, back));
            const BlobFloat3 d = Float3Sub(back.m_RootX.t, pose.m_RootX.t);
            root = std::max({root, double(std::fabs(d.x)), double(std::fabs(d.y)), double(std::fabs(d.z)),
                1.0 - std::fabs(double(QuaternionDot(back.m_RootX.q, pose.m_RootX.q)))});
            ik = std::max(ik, rig.SolveGoals(pose, goalEngine));
        }
        std::printf("%s: roundtrip max muscle error=%.9g, root error=%.9g, ik max error=%.9g\n", rigs[r].name.c_str(), muscle,
            root, ik);
        if (muscle > kMuscleBound || root > kRootBound || ik > kGoalBound)
        {
            std::fprintf(stderr, "humanoid: %s: an error passes its bound\n", rigs[r].name.c_str());
            status = 1;
        }
    }
    for (size_t r = 1; r < rigs.size(); ++r)
    {
        double cross = 0.0;
        for (size_t k = 0; k < muscles.size(); ++k)
        {
            // Only muscles both rigs carry can agree.
            HumanPose a = measured[0][k], b = measured[r][k];
            HumanPoseFoldMissingBones(*humans[r], a);
            HumanPoseFoldMissingBones(*humans[0], b);
            cross = std::max(cross, std::max(MuscleDifference(*humans[0], a, b), MuscleDifference(*humans[r], a, b)));
        }
        std::printf("%s / %s: cross max muscle error=%.9g\n", rigs[0].name.c_str(), rigs[r].name.c_str(), cross);
        if (cross > kMuscleBound)
        {
            std::fprintf(stderr, "humanoid: %s / %s: the muscles differ\n", rigs[0].name.c_str(), rigs[r].name.c_str());
            status = 1;
        }
    }
    for (CheckedRig& rig : checked)
        rig.rig.Destroy();
    return status;
}
