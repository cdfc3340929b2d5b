// Does a ball ever pass through a wall or into a block? Volleys at random angles on a shipped
// level's board, at every speed-up of the game (time scale 1, 2 and 3 in turn, one per volley),
// checked after every frame: no ball's centre may lie inside a block's collider or beyond what
// the walls let a ball of its radius reach. The level starts again whenever a game ends.
//
//   tunnel-check VOLLEYS [--balls N] [--level N] [--jobs N] [--seed N] [--verbose]
//
// VOLLEYS are shared among JOBS processes (the machine's cores unless told), each with its own
// scene, store folder and seed; --verbose lists every violation. Prints the totals; exits 1 if
// any ball was where none can be (or a volley was refused or never ended), 2 on a failure.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include <box2d/box2d.h>

#include "bench/PlayField.h"
#include "tools/ForkedWork.h"
#include "gameplay/Ball.h"
#include "platform/physics/BoxCollider2D.h"
#include "platform/physics/CircleCollider2D.h"
#include "platform/physics/PolygonCollider2D.h"
#include "platform/physics/Rigidbody2D.h"

namespace {

constexpr int kScales = 3;
// Positions are floats: the launcher rests exactly where the bottom edge lets a ball's centre go.
constexpr float kRounding = 1e-4f;
// Box2D's continuous collision stops a ball at 3 linear slops (give or take a quarter) inside
// the sum of the radii, and a polygon carries a skin of 2 slops: a ball's surface may end up to
// 1.25 slops past a wall's face, by design. Only a centre beyond that is a ball through a wall.
constexpr float kContactTolerance = 1.25f * b2_linearSlop;  // meters: Box2D's units
// A volley that has not ended after this many frames is taken for a hang.
constexpr long kMaxVolleyFrames = 60L * 60 * 10;

struct Totals {
  long volleys = 0, frames = 0, ballFrames = 0, games = 0, won = 0, refused = 0, hung = 0;
  long side = 0, top = 0, bottom = 0, block = 0;
  // Violations of balls that were inside a wall or block in their first two frames in flight
  // (a ball's colliders go live only at the end of its first), those frames included.
  long fromLaunch = 0;
  long withinTolerance = 0;  // surfaces past a face by no more than Box2D allows
  double deepest = 0;        // the furthest of those, in the field's units
  double tolerance = 0;      // Box2D's contact tolerance, in the field's units
  int level = 0;
  long framesAt[kScales] = {}, violationsAt[kScales] = {};
  long Violations() const { return side + top + bottom + block; }
  void Add(const Totals& o) {
    volleys += o.volleys, frames += o.frames, ballFrames += o.ballFrames, games += o.games, won += o.won;
    refused += o.refused, hung += o.hung;
    side += o.side, top += o.top, bottom += o.bottom, block += o.block;
    fromLaunch += o.fromLaunch, withinTolerance += o.withinTolerance, deepest = std::max(deepest, o.deepest);
    tolerance = o.tolerance, level = o.level;
    for (int i = 0; i < kScales; ++i) framesAt[i] += o.framesAt[i], violationsAt[i] += o.violationsAt[i];
  }
};

struct Options {
  long volleys = 0;
  int balls = 10, level = 0, jobs = 0;
  uint32_t seed = 1;
  bool verbose = false;
};

// How far the walls let a ball's centre go, in the local units of GameArea: the faces of the
// walls' boxes turned towards the middle of the field.
struct Limits {
  float left = 0, right = 0, top = 0, bottom = 0;
  float tolerance = 0;  // Box2D's, in the field's units

  Limits(engine::GameObject& area, float metersPerUnit) {
    tolerance = kContactTolerance / (metersPerUnit * std::abs(area.LossyScale().x));
    const float a = Face(area, "Left", false), b = Face(area, "Right", false);
    left = std::min(a, b);
    right = std::max(a, b);
    top = Face(area, "Top", true);
    bottom = Face(area, "Bottom", true);
  }
  static float Face(engine::GameObject& area, const char* name, bool vertical) {
    engine::GameObject* wall = area.FindChild(name);
    auto* box = wall ? wall->GetComponent<engine::BoxCollider2D>() : nullptr;
    if (!box) throw std::runtime_error(std::string("the field has no wall ") + name);
    const float centre = vertical ? wall->localPosition.y + box->offset.y * wall->localScale.y
                                  : wall->localPosition.x + box->offset.x * wall->localScale.x;
    const float half = std::abs(vertical ? box->size.y * wall->localScale.y : box->size.x * wall->localScale.x) / 2;
    return centre < 0 ? centre + half : centre - half;
  }
};

float RadiusOf(const engine::GameObject& ball) {
  for (const auto& c : ball.Components())
    if (auto* circle = dynamic_cast<engine::CircleCollider2D*>(c.get()); circle && !circle->isTrigger)
      return circle->radius * std::max(std::abs(ball.localScale.x), std::abs(ball.localScale.y));
  return 0;
}

// Strictly inside the block's collider, the point given in the block's own units.
bool InsideCollider(const engine::GameObject& block, engine::Vector3 p) {
  if (auto* box = block.GetComponent<engine::BoxCollider2D>())
    return std::abs(p.x - box->offset.x) < box->size.x / 2 && std::abs(p.y - box->offset.y) < box->size.y / 2;
  if (auto* polygon = block.GetComponent<engine::PolygonCollider2D>()) {
    const auto& pts = polygon->points;
    if (pts.size() < 3) return false;
    int left = 0, right = 0;
    for (size_t i = 0; i < pts.size(); ++i) {
      const engine::Vector2 a = pts[i] + polygon->offset, b = pts[(i + 1) % pts.size()] + polygon->offset;
      const float turn = (b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x);
      left += turn > 0;
      right += turn < 0;
    }
    return left == static_cast<int>(pts.size()) || right == static_cast<int>(pts.size());
  }
  return false;
}

// Each ball of a volley: the frame after which it was first seen, standing on the launcher, and
// whether it was where no ball can be in its first two frames in flight.
struct Seen {
  long frame = 0;
  bool badLaunch = false;
};

// Where every ball of the volley stands after a frame.
void Check(const play::PlayField& field, const Game& game, const Limits& limits, int scale, bool verbose, long volley,
           long frame, std::unordered_map<int, Seen>& seen, Totals& t) {
  for (const auto& ball : TouchScript::balls) {
    if (!engine::Exists(ball) || !ball->activeInHierarchy()) continue;
    ++t.ballFrames;
    // Its first frame in flight: the one after it was placed on the launcher.
    Seen& history = seen.try_emplace(ball->GetInstanceID(), Seen{frame}).first->second;
    const long inFlight = frame - history.frame;
    const bool launched = inFlight == 1 || inFlight == 2;
    const float r = RadiusOf(*ball);
    const engine::Vector3 p = ball->localPosition;
    long found = 0;
    const char* what = "";
    // How far past the wall the centre is: above 0 the ball's surface is inside the wall.
    const float past =
        std::max({limits.left + r - p.x, p.x - (limits.right - r), p.y - (limits.top - r), limits.bottom + r - p.y});
    if (past > limits.tolerance + kRounding) {
      if (p.x < limits.left + r || p.x > limits.right - r)
        ++t.side, what = "beyond a side wall";
      else if (p.y > limits.top - r)
        ++t.top, what = "above the top";
      else
        ++t.bottom, what = "below the bottom";
      ++found;
    } else if (past > kRounding) {
      ++t.withinTolerance;
      t.deepest = std::max(t.deepest, static_cast<double>(past));
    }
    if (game.Blocks()) {
      const engine::Vector3 world = field.area->TransformPoint(p);
      for (const auto& block : game.Blocks()->Values()) {
        if (!engine::Exists(block) || !block->activeInHierarchy()) continue;
        if (InsideCollider(*block, block->InverseTransformPoint(world))) {
          ++t.block, ++found, what = "inside a block";
          break;
        }
      }
    }
    t.violationsAt[scale - 1] += found;
    if (found && launched) history.badLaunch = true;
    if (history.badLaunch) t.fromLaunch += found;
    if (found && verbose) {
      const auto* body = ball->GetComponent<engine::Rigidbody2D>();
      const engine::Vector2 v = body ? body->velocity() : engine::Vector2{};
      const Ball* b = ball->GetComponent<Ball>();
      std::fprintf(
          stderr, "volley %ld (time scale %d) frame %ld: ball %d %s at (%.4f, %.4f), velocity (%.3f, %.3f)%s%s\n",
          volley, scale, frame, ball->GetInstanceID(), what, p.x, p.y, v.x, v.y, b && b->readyToDel ? ", landed" : "",
          launched            ? (inFlight == 1 ? ", its first frame in flight" : ", its second frame in flight")
          : history.badLaunch ? ", since its launch"
                              : "");
    }
  }
}

// One process's share: volleys first, first + step, first + 2 step … below the total.
Totals Run(const Options& o, long first, long step, uint32_t seed) {
  Totals t;
  play::PlayField field(seed);
  const auto levels = play::ShippedLevels();
  const play::ShippedLevel* level = o.level ? play::LevelNumber(levels, o.level) : play::DensestLevel(levels);
  if (!level) throw std::runtime_error("no such shipped level");
  const Limits limits(*field.area, field.engine.Physics().metersPerUnit());
  t.level = level->level;
  t.tolerance = limits.tolerance;
  std::shared_ptr<Game> game;
  for (long v = first; v < o.volleys;) {
    if (!game || !field.controller->Playing()) {
      if (game) t.won += game->Finished();
      Settings::GetProgress().balls = o.balls;
      game = field.StartLevel(*level);
      ++t.games;
    }
    const int scale = 1 + static_cast<int>(v % kScales);
    // The game speeds a long volley up itself; this volley keeps its own speed-up throughout.
    engine::Time::SetTimeScale(static_cast<float>(scale));
    const play::PlayField::AimRange range = field.Aimable();
    field.Aim(engine::Random::Range(range.low, range.high));
    long frames = 2;
    std::unordered_map<int, Seen> seen;
    for (;;) {
      engine::Time::SetTimeScale(static_cast<float>(scale));
      field.Frame();
      ++frames;
      Check(field, *game, limits, scale, o.verbose, v, frames, seen, t);
      if (!field.controller->VolleyInPlay()) break;
      if (frames == kMaxVolleyFrames) {
        ++t.hung;
        game.reset();  // start the level afresh
        break;
      }
    }
    t.frames += frames;
    t.framesAt[scale - 1] += frames;
    // A board moved onto the bottom edge at the end of the last turn ends the game only in the
    // frames after it: a release then fires nothing, and the volley is played in the next game.
    if (frames == 3 && game && !field.controller->Playing()) continue;
    if (frames == 3) ++t.refused;
    ++t.volleys;
    v += step;
  }
  if (game) t.won += game->Finished() && !field.controller->Playing();
  return t;
}

int Usage() {
  std::fprintf(stderr, "usage: tunnel-check VOLLEYS [--balls N] [--level N] [--jobs N] [--seed N] [--verbose]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    auto value = [&]() -> long { return i + 1 < argc ? std::strtol(argv[++i], nullptr, 10) : -1; };
    if (a == "--balls")
      o.balls = static_cast<int>(value());
    else if (a == "--level")
      o.level = static_cast<int>(value());
    else if (a == "--jobs")
      o.jobs = static_cast<int>(value());
    else if (a == "--verbose")
      o.verbose = true;
    else if (a == "--seed")
      o.seed = static_cast<uint32_t>(value());
    else if (!a.empty() && a[0] != '-' && o.volleys == 0)
      o.volleys = std::strtol(a.c_str(), nullptr, 10);
    else
      return Usage();
  }
  if (o.volleys <= 0 || o.balls <= 0 || o.level < 0 || o.jobs < 0) return Usage();
  if (o.jobs == 0) o.jobs = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  o.jobs = static_cast<int>(std::min<long>(o.jobs, o.volleys));

  const auto start = std::chrono::steady_clock::now();
  struct Job {
    pid_t pid;
    int fd;
  };
  std::vector<Job> jobs;
  for (int j = 0; j < o.jobs; ++j) {
    int pipeFds[2];
    if (pipe(pipeFds) != 0) return std::perror("pipe"), 2;
    const pid_t pid = fork();
    if (pid < 0) return std::perror("fork"), 2;
    if (pid == 0) {
      close(pipeFds[0]);
      int code = 0;
      try {
        const Totals t = Run(o, j, o.jobs, o.seed + static_cast<uint32_t>(j));
        if (write(pipeFds[1], &t, sizeof t) != static_cast<ssize_t>(sizeof t)) code = 2;
      } catch (const std::exception& e) {
        std::fprintf(stderr, "tunnel-check: %s\n", e.what());
        code = 2;
      }
      close(pipeFds[1]);
      std::fflush(nullptr);
      _exit(code);
    }
    close(pipeFds[1]);
    jobs.push_back({pid, pipeFds[0]});
  }
  Totals total;
  bool failed = false;
  for (const Job& job : jobs) {
    Totals t;
    const bool read = forked::ReadAll(job.fd, &t, sizeof t);
    close(job.fd);
    int status = 0;
    waitpid(job.pid, &status, 0);
    if (!read || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      failed = true;
      continue;
    }
    total.Add(t);
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

  std::printf("level %d: volleys %ld of %d balls, %ld games (%ld won), %d processes, %.1f s\n", total.level,
              total.volleys, o.balls, total.games, total.won, o.jobs, seconds);
  std::printf("frames %ld (time scale 1: %ld, 2: %ld, 3: %ld), ball positions checked %ld\n", total.frames,
              total.framesAt[0], total.framesAt[1], total.framesAt[2], total.ballFrames);
  std::printf("violations %ld: beyond a side wall %ld, above the top %ld, below the bottom %ld, inside a block %ld\n",
              total.Violations(), total.side, total.top, total.bottom, total.block);
  std::printf(
      "violations by time scale: 1: %ld, 2: %ld, 3: %ld; of balls there in their first two frames in flight: %ld\n",
      total.violationsAt[0], total.violationsAt[1], total.violationsAt[2], total.fromLaunch);
  std::printf("balls touching a wall within Box2D's contact tolerance (%.5f cells): %ld, the deepest %.5f cells\n",
              total.tolerance, total.withinTolerance, total.deepest);
  if (total.refused || total.hung)
    std::printf("volleys refused at the release %ld, volleys that never ended %ld\n", total.refused, total.hung);
  if (failed) {
    std::fprintf(stderr, "tunnel-check: a process failed\n");
    return 2;
  }
  return total.Violations() > 0 || total.refused > 0 || total.hung > 0 ? 1 : 0;
}
