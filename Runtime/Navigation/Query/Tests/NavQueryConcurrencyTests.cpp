// Queries from job workers at once, one query object per job, over one store: with 0, 1, 3 and
// 7 workers every answer equals the one the main thread got.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Core/Jobs/JobScheduling.h"
#include "Runtime/Navigation/Query/Tests/NavQueryWorld.h"

namespace
{
// Eight jobs of 24 cases make 192 cases, and the case list and the answers are both sized from
// these two constants.
constexpr int kConcurrentJobs = 8;
constexpr int kCasesPerJob = 24;

struct QueryCase
{
    NavRef start, end;
    Vector3f a, b;
};

// Holds what one case produced. Equality uses == on the floats too, with no tolerance, so a worker
// has to reproduce the main thread's results exactly.
struct QueryAnswer
{
    std::vector<NavRef> corridor;
    std::vector<Vector3f> corners;
    float rayT = 0.0f;
    NavRef rayNext = 0;
    Vector3f slid;
    float wallDistance = 0.0f;
    std::vector<NavRef> local;

    bool operator==(const QueryAnswer& o) const
    {
        return corridor == o.corridor && corners == o.corners && rayT == o.rayT && rayNext == o.rayNext &&
               slid == o.slid && wallDistance == o.wallDistance && local == o.local;
    }
};

// Runs each kind of query in turn on one query object, so state left by one case would show up in
// the next. The corridor found first feeds the corner search.
QueryAnswer AnswerCase(NavQuery& query, const QueryCase& c)
{
    const NavAreaFilter filter;
    QueryAnswer answer;
    NavStatus status = query.BeginPathSearch(c.start, c.end, c.a, c.b, filter);
    while ((status & kNavRunning) != 0)
        status = query.StepPathSearch(16);
    int count = 0;
    query.SealPathSearch(&count);
    NavRef path[64];
    query.TakeCorridor(path, &count, 64);
    answer.corridor.assign(path, path + count);
    Vector3f corners[64];
    int cornerCount = 0;
    query.CornerPath(c.a, c.b, path, count, corners, nullptr, nullptr, &cornerCount, 64);
    answer.corners.assign(corners, corners + cornerCount);
    RayWalkResult hit{};
    query.WalkRay(c.start, c.a, c.b, filter, hit, nullptr, nullptr, 0);
    answer.rayT = hit.t;
    answer.rayNext = hit.nextRef;
    NavRef visited[16];
    // This call reuses count for the visited polygons, which are not recorded. The corridor was
    // copied out above, and the last call sets count again before it is read.
    query.SlideAlongSurface(c.start, c.a, c.b, filter, answer.slid, visited, &count, 16);
    Vector3f point, normal;
    query.NearestWall(c.start, c.a, filter, answer.wallDistance, point, normal, nullptr);
    NavRef local[16];
    query.CollectLocalPolys(c.start, c.a, 2.0f, filter, local, nullptr, &count, 16);
    answer.local.assign(local, local + count);
    return answer;
}

// Shared by all jobs of one round. Each job uses its own query object and its own range of
// answers, and merely reads the cases.
struct ConcurrentQueries
{
    std::vector<NavQuery*> queries;
    const std::vector<QueryCase>* cases;
    std::vector<QueryAnswer> answers;
};

void RunQueryJob(void* userData, uint32_t job)
{
    ConcurrentQueries& work = *static_cast<ConcurrentQueries*>(userData);
    for (int k = 0; k < kCasesPerJob; ++k)
    {
        // Job 2, for example, handles cases 48 to 71, so no two jobs write the same answer.
        const size_t index = size_t(job) * kCasesPerJob + size_t(k);
        work.answers[index] = AnswerCase(*work.queries[job], (*work.cases)[index]);
    }
}
} // namespace

class NavQueryConcurrency : public NavQueryWorldTest
{
};

TEST_F(NavQueryConcurrency, QueriesFromWorkerJobsAnswerAsOnTheMainThread)
{
    const int32_t surface = Surface();
    std::vector<NavTestGrid> grids;
    std::vector<NavRef> tiles;
    for (int y = 0; y < 2; ++y)
    {
        for (int x = 0; x < 3; ++x)
        {
            NavTestGrid grid;
            grid.tileX = x;
            grid.tileY = y;
            // Gives the tiles different gaps: tile (0, 0) loses quads 0 and 6, tile (2, 1) loses
            // 13 and 15, and tile (1, 1) gets 8 twice.
            grid.holes = {(x * 5 + y * 3) % 16, (x * 7 + y * 11 + 6) % 16};
            grids.push_back(grid);
            tiles.push_back(Attach(MakeGridTile(grid), surface));
        }
    }
    std::mt19937 random(77);
    auto pick = [&](NavRef& ref, Vector3f& point) {
        for (;;)
        {
            const size_t t = random() % grids.size();
            const int x = int(random() % 4), z = int(random() % 4);
            // A negative index marks a quad that is a hole, so another one is drawn.
            if (GridPolygonIndex(grids[t], x, z) < 0)
                continue;
            ref = Quad(tiles[t], grids[t], x, z);
            point = QuadCentre(grids[t], x, z) + Vector3f(float(random() % 7) * 0.1f - 0.3f, 0, 0.2f);
            return;
        }
    };
    std::vector<QueryCase> cases(size_t(kConcurrentJobs * kCasesPerJob));
    for (QueryCase& c : cases)
    {
        pick(c.start, c.a);
        pick(c.end, c.b);
    }
    NavQuery& mainQuery = NewQuery(512);
    std::vector<QueryAnswer> expected;
    for (const QueryCase& c : cases)
        expected.push_back(AnswerCase(mainQuery, c));

    for (const int32_t workers : {0, 1, 3, 7})
    {
        SCOPED_TRACE(workers);
        if (workers > 0)
            CreateJobQueue("Navigation Test Jobs", "Navigation Worker", workers);
        ConcurrentQueries work;
        for (int j = 0; j < kConcurrentJobs; ++j)
            work.queries.push_back(&NewQuery(512));
        work.cases = &cases;
        // Sized before scheduling, since the jobs write by index and the vector must not grow
        // under them.
        work.answers.resize(cases.size());
        JobFence fence;
        ScheduleJobForEach(fence, &RunQueryJob, &work, kConcurrentJobs);
        // The jobs hold a pointer to the local work, so they must finish before its answers are
        // read and before it goes out of scope.
        SyncFence(fence);
        for (size_t i = 0; i < cases.size(); ++i)
            EXPECT_TRUE(work.answers[i] == expected[i]) << "case " << i;
        if (workers > 0)
            DestroyJobQueue();
    }
}
