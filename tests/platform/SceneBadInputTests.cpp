// Scene and template files can be changed by a modder: whatever they hold, a load either builds
// what they describe or is refused with an error naming the problem, and a refused load leaves
// the scene, the physics world and the memory as they were.
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include <SDL.h>
#include <stdlib.h>

#include "platform/physics/Physics2D.h"
#include "platform/render/Renderer.h"
#include "platform/scene/ComponentRegistry.h"
#include "platform/scene/FieldReader.h"
#include "platform/scene/Resources.h"
#include "platform/scene/Scene.h"
#include "platform/scene/SceneLoader.h"
#include "platform/services/KeyValueStore.h"
#include "progress/Settings.h"
#include "tests/platform/ServicesTempFolder.h"
#include "tests/support/HeadlessEngine.h"
#include "tests/support/SceneContract.h"
#include "tests/support/TempContentRoot.h"

using namespace engine;
using Json = nlohmann::ordered_json;

namespace {
// Counts its live copies, so that objects a refused load leaks show; holds references to other
// objects as the game's components do, which is how parents and children come to hold each other.
class Holder : public Behaviour<Holder> {
 public:
  // The tests compare this count before and after a load. It is static, so it covers the holders
  // inside templates as well as those in the scene.
  static inline int alive = 0;
  GameObjectPtr other;
  std::vector<GameObjectPtr> others;
  Holder() { ++alive; }
  // Copies must count themselves too. The destructor takes one off for each object, copied or not,
  // so an uncounted copy would push the total down and could hide a leak.
  Holder(const Holder& o) : Behaviour(o) { ++alive; }
  ~Holder() override { --alive; }
  // `other` takes one reference and `others` a list of them, so the cases can make a reference
  // fail on its own or halfway through a list.
  void ReadFields(FieldReader& f) override {
    f.ReadObject("other", other);
    f.ReadObjects("others", others);
  }
};
REGISTER_COMPONENT(Holder);

// Expects `n` to be zero or more, because it sizes the reservation. Zero gives an empty text.
std::string Repeat(const std::string& s, int n) {
  std::string out;
  out.reserve(s.size() * n);
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

// A chain of `depth` objects, each the only child of the one before; `innermost` is the last one.
Json Chain(int depth, const Json& innermost = Json::object()) {
  // The chain is built from the inside out. With a depth of 3, the first pass wraps `innermost` in
  // Level2 and the second wraps that in Level1, so the names count down from the root. A depth of
  // 1 returns `innermost` unwrapped.
  Json object = innermost;
  for (int i = 1; i < depth; ++i) object = Json{{"name", "Level" + std::to_string(depth - i)}, {"children", {object}}};
  return object;
}

// What a refused load could change in the scene and the physics world. Roots compare as pointers
// and in order, so an equal-looking object built anew still counts as a difference, and the two
// physics settings must match exactly.
struct Snapshot {
  std::vector<GameObjectPtr> roots;
  int bodies;
  Vector2 gravity;
  float metersPerUnit;
  bool operator==(const Snapshot&) const = default;
};

class SceneBadInputTest : public HeadlessEngineTest {
 protected:
  // The count is static and outlives a fixture, so each test starts it from zero.
  SceneBadInputTest() { Holder::alive = 0; }

  Snapshot Take() {
    return {engine.GetScene().Roots(), engine.Physics().BodyCount(), engine.Physics().gravity(),
            engine.Physics().metersPerUnit()};
  }

  // The error of a load that must be refused; a load that succeeds fails the test.
  std::string Refusal(const Json& document) {
    // Catches `std::runtime_error` alone, because that is the type a refusal has. A type error
    // thrown by the JSON library is not one, so it passes through here and fails the test instead
    // of counting as a refusal.
    try {
      SceneLoader::LoadScene(engine.GetScene(), document, "bad.json");
    } catch (const std::runtime_error& e) {
      return e.what();
    }
    // The document is cut to 300 characters, since some tests build very large ones. The empty
    // text returned afterwards makes the caller's check for a message fail as well.
    ADD_FAILURE() << "loaded: " << document.dump().substr(0, 300);
    return {};
  }
  // Without this overload a C string would turn into a JSON string value and never be parsed.
  // Parsing happens before the other overload's try block, so a typing mistake in a case shows as
  // a parse error and not as a refusal.
  std::string Refusal(const char* text) { return Refusal(Json::parse(text)); }

  // Goes through the loader that takes a path, so limits on reading and parsing a file are tested
  // as well as those on its contents.
  std::string RefusalOfFile(const std::string& relative) {
    try {
      SceneLoader::LoadScene(engine.GetScene(), content / relative);
    } catch (const std::runtime_error& e) {
      return e.what();
    }
    ADD_FAILURE() << "loaded: " << relative;
    return {};
  }

  // Removes what a load that should have been refused built anyway.
  void DestroyAllBut(const Snapshot& before) {
    // Walks a copy of the root list, because destroying a root changes the scene's own list during
    // the loop.
    for (const auto& root : std::vector<GameObjectPtr>(engine.GetScene().Roots()))
      if (std::find(before.roots.begin(), before.roots.end(), root) == before.roots.end())
        engine.GetScene().DestroyImmediate(root);
  }

  engine_test::TempContentRoot content;
};

// On success `text` is evaluated once. When the check fails it is evaluated again for the message,
// so a `Refusal` call passed directly here runs its load a second time.
#define EXPECT_MENTIONS(text, fragment) EXPECT_NE(std::string(text).find(fragment), std::string::npos) << (text)
}  // namespace

TEST_F(SceneBadInputTest, DeeplyNestedJsonIsRefusedBeforeItExhaustsTheStack) {
  const int deep = 20000;
  // Each repeat opens an object and an array, so the text nests 40000 levels deep around the empty
  // object in its middle. It is valid JSON, which leaves its depth as the only reason to refuse
  // it.
  const std::string children = Repeat(R"({"children": [)", deep) + "{}" + Repeat("]}", deep);
  content.Write("Scenes/DeepChildren.json", R"({"objects": [)" + children + "]}");
  // Here the depth sits inside a component's field, as 100000 nested arrays, and the object tree
  // itself is flat. A limit that only counted children would miss it.
  content.Write("Scenes/DeepField.json", R"({"objects": [{"name": "X", "components": [{"type": "Holder", "other": )" +
                                             Repeat("[", 5 * deep) + Repeat("]", 5 * deep) + "}]}]}");
  content.Write("Scenes/Panel.json", children);
  // This file is shallow itself, and so is the one that uses the template below. The depth comes
  // from the file each of them names, which must be checked as it is read.
  content.Write("Scenes/IncludesDeep.json", R"({"objects": [{"name": "Root", "children": [{"include": "Scenes/Panel"}]}]})");
  content.Write("Prefabs/Deep.json", children);
  content.Write("Scenes/UsesDeep.json", R"({"objects": [{"template": "Prefabs/Deep"}]})");
  const Snapshot before = Take();

  for (const char* file : {"Scenes/DeepChildren.json", "Scenes/DeepField.json", "Scenes/IncludesDeep.json"}) {
    const std::string error = RefusalOfFile(file);
    EXPECT_MENTIONS(error, file);
    EXPECT_MENTIONS(error, "at most 64 levels deep");
  }
  // The error has to name the included file as well as the scene that was asked for, or a modder
  // would look for the fault in the wrong file.
  EXPECT_MENTIONS(RefusalOfFile("Scenes/IncludesDeep.json"), "Scenes/Panel");

  // A template that fails to load gives null and a logged error, while a scene throws. That is why
  // the reason is looked for in the log here and in the exception text two lines further on.
  EXPECT_EQ(Resources::LoadTemplate("Prefabs/Deep"), nullptr);
  EXPECT_TRUE(Log::Contains("\"Prefabs/Deep\" is broken", Log::Level::Error));
  EXPECT_TRUE(Log::Contains("at most 64 levels deep", Log::Level::Error));
  EXPECT_MENTIONS(RefusalOfFile("Scenes/UsesDeep.json"), "template \"Prefabs/Deep\" could not be loaded");
  EXPECT_EQ(Take(), before);
  EXPECT_EQ(Holder::alive, 0);
}

TEST_F(SceneBadInputTest, FilesLargerThanTheLimitAreRefusedUnread) {
  // 5 << 20 is 5242880 spaces, more than the 4194304 bytes of 4 MB. Spaces after a document are
  // valid JSON, so these files would load if their size were not checked, and nothing but the size
  // can be the reason for the refusal.
  const std::string padding(5 << 20, ' ');
  content.Write("Scenes/Huge.json", R"({"objects": [{"name": "X"}]})" + padding);
  content.Write("Scenes/HugePanel.json", R"({"name": "Panel"})" + padding);
  content.Write("Scenes/IncludesHuge.json", R"({"objects": [{"include": "Scenes/HugePanel"}]})");
  content.Write("Prefabs/Huge.json", R"({"name": "T"})" + padding);
  const Snapshot before = Take();

  // A scene, an included file and a template are each tried, because each is a file of its own
  // that has to meet the limit.
  EXPECT_MENTIONS(RefusalOfFile("Scenes/Huge.json"), "is larger than 4 MB");
  EXPECT_MENTIONS(RefusalOfFile("Scenes/IncludesHuge.json"), "included file \"Scenes/HugePanel\" is larger than 4 MB");
  EXPECT_EQ(Resources::LoadTemplate("Prefabs/Huge"), nullptr);
  EXPECT_TRUE(Log::Contains("is larger than 4 MB", Log::Level::Error));
  EXPECT_EQ(Take(), before);
}

TEST_F(SceneBadInputTest, ObjectTreesNestedBeyondTheLimitAreRefused) {
  // The holder sits at the very bottom of the tree, so it is built only when the load gets all the
  // way down, and the count then shows whether it was freed again.
  const Json innermost = {{"name", "Inner"}, {"components", {{{"type", "Holder"}}}}};
  content.Write("Scenes/Tall.json", Chain(20, innermost).dump());
  content.Write("Prefabs/Tall.json", Chain(20, innermost).dump());
  ASSERT_NE(Resources::LoadTemplate("Prefabs/Tall"), nullptr) << "a template may be 20 deep on its own";
  // Taken after the template is loaded, so any holder the loaded template keeps belongs to the
  // starting count. What differs later comes from the load under test.
  const int prototypes = Holder::alive;
  const Snapshot before = Take();

  // A tree may be deep through its own children, through included files and through templates:
  // what counts is how deep the objects end up.
  const Json tooDeep[] = {
      {{"objects", {Chain(33, innermost)}}},
      {{"objects", {Chain(14, {{"include", "Scenes/Tall"}})}}},
      {{"objects", {Chain(14, {{"name", "Copy"}, {"template", "Prefabs/Tall"}})}}},
  };
  // Each document ends up 33 objects deep. The first is a plain chain of 33. In the other two, 13
  // levels stand above the included file or the template, whose root takes the place of the 14th,
  // and 13 + 20 = 33.
  for (const auto& document : tooDeep) {
    EXPECT_MENTIONS(Refusal(document), "at most 32 deep");
    EXPECT_EQ(Take(), before);
    EXPECT_EQ(Holder::alive, prototypes);
  }

  // One level fewer than above: 12 objects over the 20 of the included file make exactly 32. This
  // pins the limit from its other side, with one new root and one new holder.
  SceneLoader::LoadScene(engine.GetScene(), Json{{"objects", {Chain(13, {{"include", "Scenes/Tall"}})}}}, "deep.json");
  ASSERT_EQ(engine.GetScene().Roots().size(), before.roots.size() + 1);
  EXPECT_EQ(Holder::alive, prototypes + 1) << "32 objects deep is within the limit";
}

TEST_F(SceneBadInputTest, LongChainsOfTemplatesBuiltFromTemplatesAreRefused) {
  // Each template is built while the one it is built from is loaded: a long chain of files would
  // exhaust the stack.
  for (int i = 0; i < 20; ++i)
    content.Write("Prefabs/T" + std::to_string(i) + ".json",
                  i == 19 ? std::string(R"({"name": "End"})")
                          : R"({"name": "T)" + std::to_string(i) + R"(", "template": "Prefabs/T)" + std::to_string(i + 1) + "\"}");
  // T0 to T19 make a chain of 20 templates, past the limit of 16.
  EXPECT_EQ(Resources::LoadTemplate("Prefabs/T0"), nullptr);
  EXPECT_TRUE(Log::Contains("is built from templates more than 16 deep", Log::Level::Error));
  // T4 to T19 are 16 templates, exactly the limit. T4 was already being built when the load of T0
  // was refused, so this also needs that failure not to be held against the templates in the
  // middle of the chain.
  GameObjectPtr sixteen = Resources::LoadTemplate("Prefabs/T4");
  ASSERT_NE(sixteen, nullptr) << "a chain of 16 is within the limit";
  // The name in the template's own file wins over the one it gets from the template it is built
  // from.
  EXPECT_EQ(sixteen->name, "T4");
}

TEST_F(SceneBadInputTest, LoadsThatWouldBuildTooManyObjectsAreRefused) {
  // Templates and includes multiply: a short file of copies of copies can stand for millions
  // of objects.
  Json row = {{"name", "Row"}, {"children", Json::array()}};
  // With its 150 cells a row is 151 objects. The Rows file adds one object around a row, which
  // makes 152.
  for (int i = 0; i < 150; ++i) row["children"].push_back({{"name", "Cell"}, {"components", {{{"type", "Holder"}}}}});
  content.Write("Prefabs/Row.json", row.dump());
  content.Write("Scenes/Rows.json", Json{{"name", "Rows"}, {"children", Json::array({{{"template", "Prefabs/Row"}}})}}.dump());
  Json copies = {{"name", "Board"}, {"children", Json::array()}};
  // 150 includes of 152 objects, and the board itself, come to 22801 objects, over the limit of
  // 20000, although no single file describes more than 151. Only a count kept across includes and
  // templates can notice.
  for (int i = 0; i < 150; ++i) copies["children"].push_back({{"include", "Scenes/Rows"}});
  // Loaded before the counts are taken, so that the template's own cells are not mistaken for a
  // leak.
  ASSERT_NE(Resources::LoadTemplate("Prefabs/Row"), nullptr);
  const int prototypes = Holder::alive;
  const Snapshot before = Take();

  EXPECT_MENTIONS(Refusal(Json{{"objects", {copies}}}), "at most 20000 objects");
  EXPECT_EQ(Take(), before);
  EXPECT_EQ(Holder::alive, prototypes);
}

TEST_F(SceneBadInputTest, RefusedScenesLeaveNothingBehind) {
  // `json` is the scene to load and `error` a part of the message that must refuse it.
  struct Case {
    const char* json;
    const char* error;
  };
  const Case cases[] = {
      // The first reference closes a loop (the object holds itself), the second fails.
      {R"({"objects": [{"name": "A", "components": [
          {"type": "Holder", "other": {"ref": "A"}}, {"type": "Holder", "other": {"ref": "Nowhere"}}]}]})",
       "names \"Nowhere\", which does not exist"},
      // A child holds its parent; a list of references fails at its second entry.
      {R"({"objects": [
          {"name": "A", "children": [{"name": "B", "components": [{"type": "Holder", "other": {"ref": "A"}}]}]},
          {"name": "C", "components": [{"type": "Holder", "others": [{"ref": "A/B"}, {"ref": "A/Missing"}]}]}]})",
       "names \"A/Missing\""},
      // A later root fails after earlier ones, with bodies of their own, were built.
      {R"({"objects": [
          {"name": "Wall", "components": [{"type": "BoxCollider2D"}, {"type": "Holder", "other": {"ref": "Wall"}}]},
          {"name": "Broken", "components": [{"type": "Nope"}]}]})",
       "unknown component type \"Nope\""},
      // The physics settings come first in the file, the error later.
      {R"({"physics": {"metersPerUnit": 2, "gravity": [0, -9.8]},
           "objects": [{"name": "X", "components": [{"type": "Holder", "other": {"ref": "Y"}}]}]})",
       "names \"Y\""},
  };
  const Snapshot before = Take();
  for (const auto& c : cases) {
    // The text goes through the parsing overload, which loads it under the name "bad.json". That
    // is the name the error is searched for below.
    const std::string error = Refusal(c.json);
    EXPECT_MENTIONS(error, c.error);
    EXPECT_MENTIONS(error, "bad.json");
    EXPECT_EQ(Take(), before) << c.json;
    // Objects that hold each other are not freed by dropping the scene's own pointers, since each
    // keeps the next one alive. Reaching zero here means the loader took those references apart
    // before it let go.
    EXPECT_EQ(Holder::alive, 0) << "a refused load leaks what it built: " << c.json;
  }
  // Lets the engine run on after the refusals, so that anything left waiting for the next frame
  // would show in the second comparison.
  Frames(2);
  EXPECT_EQ(Take(), before);
}

TEST_F(SceneBadInputTest, RefusedTemplatesLeaveNothingBehindAndNameTheProblem) {
  struct Case {
    const char* json;
    const char* error;
  };
  const Case cases[] = {
      {R"({"name": 5, "components": [{"type": "Holder"}]})", "\"name\" must be a text"},
      {R"({"components": [{"type": "Holder"}], "children": [{"name": "C", "template": 7}]})",
       "\"template\" must be a resource path"},
      {R"({"components": [{"type": "Holder"}], "children": [3]})", "an object description must be a JSON object"},
      {R"({"name": "T", "components": [{"type": "Holder", "other": {"ref": "T"}}]})", "templates cannot refer"},
      {R"({"name": "T", "children": [{"name": "C", "components": [{"type": "Holder"}], "scale": [1, "big"]}]})",
       "T/C: field \"scale\""},
  };
  for (const auto& c : cases) {
    try {
      // The second argument is the name the template is known by, and it must turn up in the
      // error. The template is built straight from JSON, without a file and without
      // `LoadTemplate`, so the exception arrives here and is not turned into a log entry.
      SceneLoader::BuildTemplate(Json::parse(c.json), "Prefabs/Bad");
      ADD_FAILURE() << "built: " << c.json;
    } catch (const std::runtime_error& e) {
      EXPECT_MENTIONS(e.what(), c.error);
      EXPECT_MENTIONS(e.what(), "Prefabs/Bad");
    } catch (const std::exception& e) {
      ADD_FAILURE() << "not a refusal with a reason: " << e.what();
    }
    // Most cases put a holder on an object before or beside the broken part, so a half-built
    // template that was not freed leaves the count above zero.
    EXPECT_EQ(Holder::alive, 0) << c.json;
  }
}

// Two kinds of number are tried. 1e39 is past the largest float, about 3.4e38, and would become
// infinite. 2e6 or 9e37 fit a float but lie beyond the bound of their field. 4294967296 is 2 to
// the power of 32, which would turn into 0 if it were cut down to 32 bits.
TEST_F(SceneBadInputTest, NumbersBeyondTheEnginesRangeAreRefused) {
  struct Case {
    const char* json;
    const char* error;
  };
  // Each object has a body, so a number that got through would reach Box2D, whose assertions
  // stop the program.
  const Case cases[] = {
      {R"({"objects": [{"name": "Far", "position": [1e39, 0], "components": [{"type": "BoxCollider2D"}]}]})",
       "Far: field \"position\" must be"},
      {R"({"objects": [{"name": "Far", "position": [0, 2e6, 0], "components": [{"type": "BoxCollider2D"}]}]})",
       "Far: field \"position\" must be"},
      {R"({"objects": [{"name": "Spun", "rotation": 1e39, "components": [{"type": "BoxCollider2D"}]}]})",
       "Spun: field \"rotation\" must be"},
      {R"({"objects": [{"name": "Big", "scale": [1, 1e300], "components": [{"type": "BoxCollider2D"}]}]})",
       "Big: field \"scale\" must be"},
      {R"({"objects": [{"name": "P", "children": [{"name": "C", "position": [-1e39, 0],
                        "components": [{"type": "CircleCollider2D"}]}]}]})",
       "P/C: field \"position\" must be"},
      {R"({"objects": [{"name": "B", "components": [{"type": "BoxCollider2D", "offset": [1e39, 0]}]}]})",
       "B: field \"offset\" must be"},
      {R"({"objects": [{"name": "B", "components": [{"type": "BoxCollider2D", "size": [1e39, 1]}]}]})",
       "B: field \"size\" must be"},
      {R"({"objects": [{"name": "C", "components": [{"type": "CircleCollider2D", "radius": 1e39}]}]})",
       "C: field \"radius\" must be"},
      {R"({"objects": [{"name": "C", "components": [{"type": "CircleCollider2D", "radius": 5e6}]}]})",
       "C: field \"radius\" must be"},
      {R"({"objects": [{"name": "T", "components": [{"type": "PolygonCollider2D", "points": [[0, 0], [9e37, 0], [0, 1]]}]}]})",
       "T: field \"points\" must be"},
      {R"({"objects": [{"name": "R", "components": [{"type": "Rigidbody2D", "mass": 1e39}, {"type": "CircleCollider2D"}]}]})",
       "R: field \"mass\" must be"},
      {R"({"objects": [{"name": "R", "components": [{"type": "Rigidbody2D", "gravityScale": 1e30}, {"type": "CircleCollider2D"}]}]})",
       "R: field \"gravityScale\" must be"},
      {R"({"objects": [{"name": "S", "components": [{"type": "SpriteRenderer", "color": [1e39, 0, 0]}]}]})",
       "S: field \"color\" must be"},
      {R"({"objects": [{"name": "L", "components": [{"type": "LineRenderer", "positions": [[0, 0], [1e39, 0]]}]}]})",
       "L: field \"positions\" must be"},
      {R"({"objects": [{"name": "S", "components": [{"type": "SpriteRenderer", "sortingOrder": 4294967296}]}]})",
       "S: field \"sortingOrder\" must be a whole number"},
      {R"({"physics": {"metersPerUnit": 1e30}, "objects": [{"components": [{"type": "CircleCollider2D"}]}]})",
       "\"metersPerUnit\" must be"},
      {R"({"physics": {"metersPerUnit": 1e-30}, "objects": [{"components": [{"type": "CircleCollider2D"}]}]})",
       "\"metersPerUnit\" must be"},
      {R"({"physics": {"gravity": [0, -1e30]}, "objects": [{"components": [{"type": "Rigidbody2D"}]}]})",
       "\"gravity\" must be"},
  };
  const Snapshot before = Take();
  for (const auto& c : cases) {
    EXPECT_MENTIONS(Refusal(c.json), c.error);
    // Checked after each case because the last three have bad physics settings, and a refused one
    // must not have reached the world.
    EXPECT_EQ(Take(), before) << c.json;
  }

  // JSON text cannot spell NaN, but a document built in code can hold one.
  Json nan = Json::parse(R"({"objects": [{"name": "N", "components": [{"type": "CircleCollider2D"}]}]})");
  // Comparisons with NaN are false, so a check that asks whether a number is too small or too
  // large lets it through. Only a check that asks whether the number lies within the range refuses
  // it.
  nan["objects"][0]["scale"] = {std::numeric_limits<double>::quiet_NaN(), 1};
  EXPECT_MENTIONS(Refusal(nan), "N: field \"scale\" must be");
  EXPECT_EQ(Take(), before);
  // Steps the physics once more, so that a bad body left behind by one of the loads would meet
  // Box2D's assertions here.
  Frames(2);
}

TEST_F(SceneBadInputTest, ShapesThatBox2DCannotTakeAreLeftOutWithAnError) {
  // Every number is within its own bound, but together they make a shape that Box2D's
  // assertions refuse: the collider is left out and says why, the rest of the scene runs.
  struct Case {
    const char* json;
    const char* object;
  };
  const Case cases[] = {
      // Scales that are fine one by one multiply past what a float holds.
      {R"({"objects": [{"name": "A", "scale": [1e6, 1e6], "children": [{"name": "B", "scale": [1e6, 1e6],
          "children": [{"name": "C", "scale": [1e6, 1e6], "children": [{"name": "D", "scale": [1e6, 1e6],
          "components": [{"type": "Rigidbody2D"}, {"type": "CircleCollider2D"}]}]}]}]}]})",
       "A/B/C/D"},
      // A small moving shape far from its object's centre: its turning inertia is lost to rounding.
      {R"({"objects": [{"name": "Far", "components": [
          {"type": "Rigidbody2D"}, {"type": "CircleCollider2D", "radius": 0.01, "offset": [1000, 0]}]}]})",
       "Far"},
      {R"({"objects": [{"name": "FarBox", "components": [
          {"type": "Rigidbody2D"}, {"type": "BoxCollider2D", "size": [0.01, 0.01], "offset": [0, 5000]}]}]})",
       "FarBox"},
      {R"({"objects": [{"name": "FarPolygon", "components": [{"type": "Rigidbody2D"},
          {"type": "PolygonCollider2D", "points": [[1000, 0], [1000.05, 0], [1000, 0.05]]}]}]})",
       "FarPolygon"},
  };
  // In the first case the scales multiply to 1e24 at D. A float still holds that, but not its
  // square, 1e48, which an area needs. In the second, the offset squared is 1000000 and the radius
  // squared 0.0001. A float keeps about seven digits, so adding the two gives 1000000 again and
  // the circle's own share is gone.
  for (const auto& c : cases) {
    // Emptied for each case, so the error found below was logged by this scene and not by the one
    // before.
    Log::Clear();
    const Snapshot before = Take();
    // This load has to succeed. An exception would leave the test, because a collider that is left
    // out is no reason to refuse the scene.
    SceneLoader::LoadScene(engine.GetScene(), Json::parse(c.json), "odd.json");
    Frames(2);
    EXPECT_TRUE(Log::Contains(std::string(c.object) + ": the collider needs", Log::Level::Error)) << c.json;
    // The scene was really loaded, so it has to be cleared away by hand. The comparison after it
    // shows that the bodies went with the objects.
    DestroyAllBut(before);
    EXPECT_EQ(Take(), before);
  }
}

// The first case checks the whole sentence with its range, the others just the name of the field.
// The layer 4294967296 would become 0 in 32 bits, and so pass for an ordinary layer if it were
// shortened before the check.
TEST_F(SceneBadInputTest, ComponentFieldsOutsideTheirRangeAreRefused) {
  struct Case {
    const char* component;
    const char* error;
  };
  // Counts that size a loop or an allocation, sizes that are divided by, factors that multiply
  // speeds: each has a range that the shipped content keeps to.
  const Case cases[] = {
      {R"({"type": "ParticleSystem", "count": 100000000})", "field \"count\" must be a whole number from 0 to 1000"},
      {R"({"type": "ParticleSystem", "count": -1})", "field \"count\""},
      {R"({"type": "ParticleSystem", "lifetime": 100000})", "field \"lifetime\""},
      {R"({"type": "LineRenderer", "positionCount": 100000000})", "field \"positionCount\""},
      {R"({"type": "LineRenderer", "positionCount": -2})", "field \"positionCount\""},
      {R"({"type": "InputField", "characterLimit": -1})", "field \"characterLimit\""},
      {R"({"type": "InputField", "characterLimit": 100000000})", "field \"characterLimit\""},
      {R"({"type": "InputField", "fontSize": 100000})", "field \"fontSize\""},
      {R"({"type": "Canvas", "referenceResolution": [0, 1920]})", "field \"referenceResolution\""},
      {R"({"type": "Canvas", "referenceResolution": [1080, 1e6]})", "field \"referenceResolution\""},
      {R"({"type": "Text", "fontSize": 100000})", "field \"fontSize\""},
      {R"({"type": "Text", "fontSize": -4})", "field \"fontSize\""},
      {R"({"type": "TextMesh", "characterSize": 100000})", "field \"characterSize\""},
      {R"({"type": "Camera", "orthographicSize": 0})", "field \"orthographicSize\""},
      {R"({"type": "AudioSource", "volume": 50})", "field \"volume\""},
      {R"({"type": "ScrollRect", "decelerationRate": 3})", "field \"decelerationRate\""},
      {R"({"type": "Rigidbody2D", "linearDrag": 1e6})", "field \"linearDrag\""},
      {R"({"type": "CircleCollider2D", "bounciness": 50})", "field \"bounciness\""},
      {R"({"type": "BoxCollider2D", "friction": 1e6})", "field \"friction\""},
      {R"({"type": "BoxCollider2D", "contactLayers": [0, 4294967296]})", "field \"contactLayers\""},
      {R"({"type": "BoxCollider2D", "layer": 4294967296})", "field \"layer\""},
      {R"({"type": "TouchScript", "speed": 1000000})", "field \"speed\""},
      {R"({"type": "TouchScript", "classicScale": 1e6})", "field \"classicScale\""},
      {R"({"type": "TouchScript", "surviveScale": 0.0001})", "field \"surviveScale\""},
  };
  const Snapshot before = Take();
  for (const auto& c : cases) {
    // Each component is put on an object named X, because the error must begin with the path of
    // the object it belongs to.
    Json document = {{"objects", {{{"name", "X"}, {"components", {Json::parse(c.component)}}}}}};
    EXPECT_MENTIONS(Refusal(document), std::string("X: ") + c.error);
    // Does nothing after a refusal. If a case loads by mistake, its object is removed so that it
    // cannot disturb the cases that follow.
    DestroyAllBut(before);
  }

  Json line = Json::parse(R"({"type": "LineRenderer"})");
  line["positions"] = Json::array();
  // Every point is an ordinary one, from (0, 0) to (4999, 0), so what must be refused is the
  // length of the list.
  for (int i = 0; i < 5000; ++i) line["positions"].push_back({i, 0});
  EXPECT_MENTIONS(Refusal(Json{{"objects", {{{"name", "X"}, {"components", {line}}}}}}), "X: field \"positions\"");
  DestroyAllBut(before);
}

namespace {
// The shipped content, and the player's record in a store of its own: the menu saves it. Loaded
// scenes are drawn off screen, as the fuzz target draws them.
class SceneContractTest : public HeadlessEngineTest {
 protected:
  SceneContractTest() {
    // The dummy drivers let SDL run without a window or a sound device, so the tests also work on
    // a machine that has neither. The 1 replaces a value already set in the environment.
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    Settings::UseStore(std::make_shared<KeyValueStore>(folder / "device.sqlite"));
    // Built in order of need: the software renderer draws into the surface, and the engine's
    // `Renderer` draws through the software renderer. The destructor undoes the same steps
    // backwards.
    surface = SDL_CreateRGBSurfaceWithFormat(0, 180, 320, 32, SDL_PIXELFORMAT_RGBA32);
    sdl = SDL_CreateSoftwareRenderer(surface);
    renderer = std::make_unique<Renderer>(sdl);
    // Hands the contract check a way to draw, so that the scenes it loads go through the renderer
    // as well as the loader.
    contract.DrawWith([this](Scene& scene) { renderer->Draw(scene); });
  }
  ~SceneContractTest() override {
    renderer.reset();
    SDL_DestroyRenderer(sdl);
    SDL_FreeSurface(surface);
    // Makes the settings let go of the store while its folder still exists. The members, `folder`
    // among them, are destroyed only after this body has run.
    Settings::UseStore(nullptr);
  }

  // `broken` is empty when the input kept the contract, and otherwise says what went wrong.
  // Whether the input was loaded or refused is not checked here, since both can be right. The log
  // is cleared first, so it holds no messages from an earlier input.
  void ExpectContract(engine_test::SceneContract::Mode mode, std::string_view text, const std::string& what) {
    Log::Clear();
    const auto outcome = contract.Check(mode, text);
    EXPECT_EQ(outcome.broken, "") << what;
  }

  engine_test::TempFolder folder;
  engine_test::SceneContract contract{engine};
  SDL_Surface* surface = nullptr;
  SDL_Renderer* sdl = nullptr;
  std::unique_ptr<Renderer> renderer;
};

// Opened as binary so the bytes arrive unchanged, which matters because the first one selects the
// mode. A file that cannot be opened gives an empty text, and the caller's assertion reports it.
std::string ReadAll(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}
}  // namespace

// The fuzz target's seeds: the shipped scene, its panels and templates, and small edge cases.
// Their first byte is the target's mode: even for a scene, odd for a template.
TEST_F(SceneContractTest, FuzzSeedsKeepTheLoadContract) {
  // The seeds lie beside the content folder, not in it, hence the step up to its parent.
  const auto seeds = std::filesystem::path(CONTENT_DIR).parent_path() / "tests/fuzz/seeds/scene_fuzz";
  int replayed = 0;
  for (const auto& entry : std::filesystem::directory_iterator(seeds)) {
    const std::string input = ReadAll(entry.path());
    ASSERT_FALSE(input.empty()) << entry.path();
    // A seed starting with the character 0, which is byte 48, is loaded as a scene, and one
    // starting with 1, byte 49, as a template.
    const auto mode = static_cast<unsigned char>(input[0]) % 2 == 0 ? engine_test::SceneContract::Mode::Scene
                                                                     : engine_test::SceneContract::Mode::Template;
    // The mode byte is cut off before loading. A seed of just that byte passes on an empty text,
    // which has to keep the contract like any other.
    ExpectContract(mode, std::string_view(input).substr(1), entry.path().filename().string());
    ++replayed;
  }
  // An empty folder would otherwise let the test pass without having checked anything.
  EXPECT_GT(replayed, 0) << "no seeds in " << seeds;
}

// What the fuzz target found breaking the contract, cut down to the part that broke it.
TEST_F(SceneContractTest, InputsFoundByFuzzingKeepTheLoadContract) {
  using Mode = engine_test::SceneContract::Mode;
  // `found` tells what the input once did wrong and becomes the message if it does so again.
  struct Case {
    Mode mode;
    const char* text;
    const char* found;
  };
  const Case cases[] = {
      {Mode::Template, R"({"name": 2147483647.0, "children": {"children": [[]]}})",
       "a name that is a number failed with a JSON type error, not a refusal"},
      {Mode::Template, R"({"name": "B", "children": [{"template": 12}]})", "so did a template path that is a number"},
      {Mode::Template,
       R"({"name": "T", "scale": [0.51, -1e+39, 1], "components": [{"type": "BoxCollider2D", "size": [0.9, 0.9]}]})",
       "a scale past a float's range reached Box2D's body assertions"},
      {Mode::Template,
       R"({"name": "Hexagon", "components": [{"type": "PolygonCollider2D", "points": [[-0.423, 0], [-0.2115, -0.3663],
           [0.2115, -1e+39], [-0.001, 0], [0.2115, 0.3663], [-0.2115, -0.3663]]}]})",
       "a polygon point past a float's range made Box2D's outline degenerate"},
      {Mode::Template,
       R"({"name": "Hexagon", "components": [{"type": "PolygonCollider2D", "points": [[-0.423, 0],
           [1e+39, 2147483648.0], [0.2115, -0.3663], [-0.001, 0], [0.2115, 0.3662], [-0.2115, -0.3663]]}]})",
       "and Box2D's centroid without an area"},
      {Mode::Scene, R"({"physics": {"metersPerUnit": 4.875, "gravity": [0, -9.8]}, "objects": [{"template": "Prefabs/Bloc;"}]})",
       "a scene refused for a mistyped template had already set the physics"},
      {Mode::Scene,
       R"({"objects": [{"include": "Scenes/PlayField"}, {"include": "Scenes/Menu"},
           {"name": "IntegrationObject", "components": [{"type": "AdsScript"}]},
           {"name": "Broken", "components": [{"type": "Button", "onClick": [{"ref": "Nowhere", "message": "Go"}]}]}]})",
       "the shipped scene with one broken button leaked whole: its buttons hold the objects they call"},
      {Mode::Scene,
       R"({"objects": [{"name": "Main Camera", "tag": "MainCamera", "components": [{"type": "Camera", "orthographicSize": 1}]},
           {"name": "Huge", "scale": [631, 1001, -0.001], "components": [{"type": "SpriteRenderer", "sprite": "Figures/red_cube"}]}]})",
       "a sprite scaled hundreds of screens wide and flipped made the software renderer ask for gigabytes"},
  };
  // The cases run one after another in the same engine, so each also has to cope with whatever the
  // earlier ones left there.
  for (const auto& c : cases) ExpectContract(c.mode, c.text, c.found);
}
