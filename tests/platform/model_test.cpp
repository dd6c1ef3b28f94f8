// Models: reading .glb files into parts, the load errors a scene gets for a
// bad or missing model, and the rig's part motions that move named parts.
#include "platform/animation.hpp"
#include "platform/model.hpp"
#include "support/engine_fixture.hpp"

#include <filesystem>
#include <fstream>

namespace ob {
namespace {

namespace fs = std::filesystem;

class ModelTest : public test::EngineFixture {
 protected:
  void SetUp() override {
    // The process id keeps test programs that run at the same time out of each other's files.
    dir_ = fs::temp_directory_path() / ("ob_models_" + std::to_string(::getpid()));
    fs::create_directories(dir_);
  }
  // The model library is shared by the whole process, so a test that pointed it at dir_ must not
  // leave it there: the shipped folder is put back before dir_ is removed.
  void TearDown() override {
    ModelLibrary::shared().set_dir(fs::path(OREBASE_SOURCE_SCENES).parent_path() / "assets" / "models");
    fs::remove_all(dir_);
  }
  fs::path write(const std::string& name, const std::string& bytes) {
    const fs::path p = dir_ / name;
    // The stream is a temporary and closes at the end of the statement, so the bytes are written
    // out before a caller loads the path.
    std::ofstream(p, std::ios::binary) << bytes;
    return p;
  }
  // For scenes that must not load: a world that comes back is a failure, and the error text is
  // handed on for the caller to search.
  std::string load_error(const std::string& text) {
    auto r = load_scene_text(&engine(), text, "bad.json", "bad", 1);
    EXPECT_FALSE(r.world);
    return r.error;
  }
  fs::path dir_;
};

TEST_F(ModelTest, AShippedModelHasItsPartsItsSizeAndOutwardFaces) {
  std::string error;
  auto m = ModelLibrary::shared().get("astronaut", &error);
  ASSERT_TRUE(m) << error;
  for (const char* part : {"body", "helmet", "visor", "backpack", "arm_l", "arm_r", "leg_l", "leg_r"})
    EXPECT_GE(m->find_part(part), 0) << part;
  EXPECT_EQ(m->find_part("tail"), -1);
  // Feet on the origin, about 1.8 m tall, front towards +z (the visor leads).
  EXPECT_NEAR(m->lo.y, 0.f, 0.02f);
  EXPECT_NEAR(m->hi.y, 1.8f, 0.15f);
  // The rest pose: each part's own matrix goes in, globals() carries it through its parents, and
  // column 3 of the result is the part's place in the model.
  std::vector<glm::mat4> rest;
  for (auto& p : m->parts) rest.push_back(p.local());
  const auto g = m->globals(rest);
  const int visor = m->find_part("visor"), pack = m->find_part("backpack");
  const glm::vec3 visor_at = glm::vec3(g[static_cast<size_t>(visor)][3]);
  const glm::vec3 pack_at = glm::vec3(g[static_cast<size_t>(pack)][3]);
  EXPECT_GT(visor_at.z, pack_at.z);
  // Every triangle's winding agrees with its normal (the scene's rule for unit meshes).
  const ModelPart& body = m->parts[static_cast<size_t>(m->find_part("body"))];
  ASSERT_FALSE(body.indices.empty());
  // The cross product of two edges gives the side the winding faces, and its dot with the normal
  // must be above zero. Zero itself fails, so a triangle without area is caught as well.
  for (size_t t = 0; t + 2 < body.indices.size(); t += 3) {
    const auto& a = body.vertices[body.indices[t]];
    const auto& b = body.vertices[body.indices[t + 1]];
    const auto& c = body.vertices[body.indices[t + 2]];
    EXPECT_GT(glm::dot(glm::cross(b.position - a.position, c.position - a.position), a.normal), 0.f) << t;
  }
  // The glowing visor keeps its emission; a shop marker's ring takes the scene's colour.
  EXPECT_GT(m->parts[static_cast<size_t>(visor)].vertices.front().glow, 0.5f);
  auto marker = ModelLibrary::shared().get("shop_marker", &error);
  ASSERT_TRUE(marker) << error;
  EXPECT_GE(marker->parts[static_cast<size_t>(marker->find_part("ring_0"))].vertices.front().glow, 2.f);
}

TEST_F(ModelTest, BadFilesAreErrorsThatNameTheFile) {
  std::string shipped;
  {
    std::ifstream in(fs::path(OREBASE_SOURCE_SCENES).parent_path() / "assets/models/coin.glb", std::ios::binary);
    shipped.assign(std::istreambuf_iterator<char>(in), {});
  }
  ASSERT_GT(shipped.size(), 100u);
  // The cut file is half of a real one: its opening bytes are right, so the check has to go beyond
  // them. These cases share one message, while a file that is not there has its own, further down.
  const struct {
    const char* name;
    std::string bytes;
    const char* says;
  } cases[] = {
      {"empty.glb", "", "not a glTF binary model"},
      {"text.glb", "{\"asset\": {\"version\": \"2.0\"}}", "not a glTF binary model"},
      {"cut.glb", shipped.substr(0, shipped.size() / 2), "not a glTF binary model"},
      {"garbage.glb", std::string(4096, '\x7f'), "not a glTF binary model"},
  };
  for (const auto& c : cases) {
    std::string error;
    const fs::path p = write(c.name, c.bytes);
    EXPECT_FALSE(load_model_file(p, &error)) << c.name;
    EXPECT_NE(error.find(p.string()), std::string::npos) << error;
    EXPECT_NE(error.find(c.says), std::string::npos) << error;
  }
  std::string error;
  EXPECT_FALSE(load_model_file(dir_ / "absent.glb", &error));
  EXPECT_NE(error.find("no such model file"), std::string::npos) << error;
}

// A .glb whose nodes form one chain, each the only child of the one before; the last carries a
// one-triangle mesh. `loop_back` makes the last node name the first as its child; `extras`
// (JSON) become the last node's.
std::string chain_glb(int nodes, bool loop_back = false, const std::string& extras = "") {
  // Three positions (36 bytes), then three 16-bit indices padded to 8 bytes.
  std::string bin;
  // 36 + 8 bytes make the 44 of byteLength; the second view covers 6 of the last 8 and so leaves
  // the padding index out. Change the arrays and the lengths, offsets and counts in the JSON must
  // follow.
  const float positions[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
  bin.append(reinterpret_cast<const char*>(positions), sizeof positions);
  const uint16_t indices[4] = {0, 1, 2, 0};
  bin.append(reinterpret_cast<const char*>(indices), sizeof indices);
  std::string json = R"({"asset":{"version":"2.0"},"scene":0,"scenes":[{"nodes":[0]}],)"
                     R"("buffers":[{"byteLength":44}],"bufferViews":[{"buffer":0,"byteOffset":0,"byteLength":36},)"
                     R"({"buffer":0,"byteOffset":36,"byteLength":6}],"accessors":[)"
                     R"({"bufferView":0,"componentType":5126,"count":3,"type":"VEC3","min":[0,0,0],"max":[1,1,0]},)"
                     R"({"bufferView":1,"componentType":5123,"count":3,"type":"SCALAR"}],)"
                     R"("meshes":[{"primitives":[{"attributes":{"POSITION":0},"indices":1}]}],"nodes":[)";
  for (int i = 0; i < nodes; ++i) {
    json += i ? "," : "";
    // Each node lifts what hangs on it by 0.001, so the depth of the chain can be read off the
    // model's height.
    json += "{\"name\":\"n" + std::to_string(i) + "\",\"translation\":[0,0.001,0]";
    if (i + 1 < nodes) json += ",\"children\":[" + std::to_string(i + 1) + "]";
    // The last node has no next one, so its children entry is free for the way back to node 0.
    // With one node the first is also the last and carries the mesh.
    if (i + 1 == nodes) json += std::string(loop_back ? ",\"children\":[0]" : "") + ",\"mesh\":0";
    if (i + 1 == nodes && !extras.empty()) json += ",\"extras\":" + extras;
    json += "}";
  }
  // Chunks of a .glb are a multiple of four bytes long; the JSON is filled up with spaces before
  // its length is written.
  json += "]}";
  while (json.size() % 4) json += ' ';
  auto u32 = [](uint32_t v) { return std::string(reinterpret_cast<const char*>(&v), 4); };
  // 12 bytes of header, then 8 for the length and type of each of the two chunks.
  std::string glb = "glTF" + u32(2) + u32(static_cast<uint32_t>(12 + 8 + json.size() + 8 + bin.size()));
  glb += u32(static_cast<uint32_t>(json.size())) + "JSON" + json;
  // The length 4 keeps the closing zero of the chunk type, which a plain literal would lose.
  glb += u32(static_cast<uint32_t>(bin.size())) + std::string("BIN\0", 4) + bin;
  return glb;
}

TEST_F(ModelTest, ALongChainOfNodesLoadsAndAChainThatClosesIsRefused) {
  std::string error;
  // The chain is a single branch 20000 levels deep, so work that recurses by level would need a
  // frame of stack for each of them.
  const fs::path deep = write("deep.glb", chain_glb(20000));
  ASSERT_LT(fs::file_size(deep), 16u << 20);
  const auto m = load_model_file(deep, &error);
  ASSERT_TRUE(m) << error;
  ASSERT_EQ(m->parts.size(), 20000u);
  // Part i hangs on part i - 1 and the first on none (-1): parents come before their children.
  for (size_t i = 0; i < m->parts.size(); ++i) ASSERT_EQ(m->parts[i].parent, static_cast<int>(i) - 1) << i;
  EXPECT_EQ(m->parts.back().name, "n19999");
  // 20000 steps of 0.001 are 20, and the triangle adds 1: about 21.
  EXPECT_NEAR(m->hi.y, 20000 * 0.001f + 1, 0.05f) << "the chain's offsets add up (and the triangle on top)";

  const fs::path loop = write("loop.glb", chain_glb(50, true));
  EXPECT_FALSE(load_model_file(loop, &error));
  EXPECT_NE(error.find(loop.string()), std::string::npos) << error;
  EXPECT_NE(error.find("the node tree is broken"), std::string::npos) << error;
}

TEST_F(ModelTest, APartsRigIsReadFromItsNodeIntoTheModelsSpace) {
  // Axes come from the file's right-handed space: positions mirror in x,
  // turning axes the other two (as the node rotations do).
  const struct {
    // What each rig must become. A swing or spin axis (x, y, z) turns into (x, -y, -z) at length
    // 1: [0, 2, 0] gives (0, -1, 0). A bob's axis is a direction and mirrors in x: [1, 1, 0] gives
    // (-0.707, 0.707, 0). For the pulse, [1, 0, 0.5] gives (1, 0, 1): the components other than 0
    // become 1.
    const char* rig;
    PartRig::Role role;
    glm::vec3 axis;
    float amount, speed, phase;
  } good[] = {
      {R"({"role":"swing","axis":[1,0,0],"amount":-0.6})", PartRig::Role::Swing, {1, 0, 0}, -0.6f, 0, 0},
      {R"({"role":"spin","axis":[0,2,0],"speed":-40,"phase":1.5})", PartRig::Role::Spin, {0, -1, 0}, 0, -40, 1.5f},
      {R"({"role":"bob","axis":[1,1,0],"amount":0.12,"speed":3})", PartRig::Role::Bob,
       {-0.70710678f, 0.70710678f, 0}, 0.12f, 3, 0},
      {R"({"role":"pulse","axis":[1,0,0.5],"amount":0.18,"speed":6})", PartRig::Role::Pulse, {1, 0, 1}, 0.18f, 6, 0},
  };
  for (const auto& c : good) {
    SCOPED_TRACE(c.rig);
    std::string error;
    // The rig goes on the last of two nodes, so the first one shows that it does not spread to the
    // parent.
    const auto m = load_model_file(write("rig.glb", chain_glb(2, false, std::string(R"({"rig":)") + c.rig + "}")), &error);
    ASSERT_TRUE(m) << error;
    EXPECT_EQ(m->parts[0].rig.role, PartRig::Role::None);
    const PartRig& r = m->parts[1].rig;
    EXPECT_EQ(r.role, c.role);
    for (int a = 0; a < 3; ++a) EXPECT_NEAR(r.axis[a], c.axis[a], 1e-5f) << a;
    EXPECT_FLOAT_EQ(r.amount, c.amount);
    EXPECT_FLOAT_EQ(r.speed, c.speed);
    EXPECT_FLOAT_EQ(r.phase, c.phase);
  }
  // Other extras are left alone.
  std::string error;
  ASSERT_TRUE(load_model_file(write("other.glb", chain_glb(1, false, R"({"note":"made by hand"})")), &error)) << error;

  // An unknown field is refused rather than passed over, so a misspelt speed does not quietly
  // leave a part standing still. 1e30 is a number in JSON, yet too large to be taken, and gets the
  // same kind of message as a text in place of a number.
  const struct {
    const char* extras;
    const char* says;
  } bad[] = {
      {R"({"rig":"swing"})", "its rig is not an object"},
      {R"({"rig":{"axis":[1,0,0]}})", "its rig has no role"},
      {R"({"rig":{"role":"wobble","axis":[1,0,0]}})", "its rig's role \"wobble\" is not"},
      {R"({"rig":{"role":"spin","axis":[1,0,0],"sped":3}})", "unknown field \"sped\""},
      {R"({"rig":{"role":"spin"}})", "its rig's axis is not three numbers"},
      {R"({"rig":{"role":"spin","axis":[1,0]}})", "its rig's axis is not three numbers"},
      {R"({"rig":{"role":"spin","axis":[1,"y",0]}})", "its rig's axis is not three numbers"},
      {R"({"rig":{"role":"bob","axis":[0,0,0]}})", "its rig's axis has no length"},
      {R"({"rig":{"role":"spin","axis":[0,1,0],"speed":1e30}})", "its rig's speed is not a number"},
      {R"({"rig":{"role":"bob","axis":[0,1,0],"amount":"far"}})", "its rig's amount is not a number"},
  };
  for (const auto& c : bad) {
    SCOPED_TRACE(c.extras);
    const fs::path p = write("bad_rig.glb", chain_glb(1, false, c.extras));
    EXPECT_FALSE(load_model_file(p, &error));
    EXPECT_NE(error.find(p.string()), std::string::npos) << error;
    EXPECT_NE(error.find("node \"n0\""), std::string::npos) << error;
    EXPECT_NE(error.find(c.says), std::string::npos) << error;
  }
}

TEST_F(ModelTest, TheShippedModelsMarkWhatMovesByItself) {
  std::string error;
  const auto walker = ModelLibrary::shared().get("astronaut", &error);
  ASSERT_TRUE(walker) << error;
  // The limbs swing about the body's side axis, a left leg with the right arm.
  const auto swing = [&](const char* part) { return walker->parts[static_cast<size_t>(walker->find_part(part))].rig; };
  for (const char* limb : {"arm_l", "arm_r", "leg_l", "leg_r"}) {
    EXPECT_EQ(swing(limb).role, PartRig::Role::Swing) << limb;
    EXPECT_NEAR(std::abs(swing(limb).axis.x), 1.f, 1e-5f) << limb;
  }
  // The sign is the side of the stride: equal amounts move together, opposite ones against each
  // other.
  EXPECT_FLOAT_EQ(swing("leg_l").amount, swing("arm_r").amount);
  EXPECT_FLOAT_EQ(swing("leg_l").amount, -swing("leg_r").amount);
  EXPECT_EQ(swing("body").role, PartRig::Role::None);
  // A drone's rotors spin about the vertical; a shop marker's crate bobs up and down.
  const auto drone = ModelLibrary::shared().get("drone", &error);
  ASSERT_TRUE(drone) << error;
  int rotors = 0;
  for (const ModelPart& p : drone->parts)
    if (p.rig.role == PartRig::Role::Spin) {
      ++rotors;
      // Either way round will do for a rotor, so the sign of the axis is dropped; the bob below
      // must point up, so there it counts.
      EXPECT_NEAR(std::abs(p.rig.axis.y), 1.f, 1e-5f) << p.name;
      EXPECT_NE(p.rig.speed, 0.f) << p.name;
    }
  EXPECT_EQ(rotors, 4);
  const auto marker = ModelLibrary::shared().get("shop_marker", &error);
  ASSERT_TRUE(marker) << error;
  int bobbing = 0;
  for (const ModelPart& p : marker->parts)
    if (p.rig.role == PartRig::Role::Bob) {
      ++bobbing;
      EXPECT_NEAR(p.rig.axis.y, 1.f, 1e-5f);
    }
  EXPECT_EQ(bobbing, 1);
}

TEST_F(ModelTest, ASceneNamingABadModelFailsNamingFileObjectAndModel) {
  // Begins with the right four letters, so it fails on what follows them.
  write("broken.glb", "glTF but not really");
  ModelLibrary::shared().set_dir(dir_);
  const std::string broken = load_error(R"({"objects": [{"id": "rock", "visual": {"model": "broken"}}]})");
  EXPECT_NE(broken.find("bad.json"), std::string::npos) << broken;
  EXPECT_NE(broken.find("\"rock\""), std::string::npos) << broken;
  EXPECT_NE(broken.find("model \"broken\""), std::string::npos) << broken;
  EXPECT_NE(broken.find((dir_ / "broken.glb").string()), std::string::npos) << broken;
  const std::string missing = load_error(R"({"objects": [{"id": "ship", "visual": {"model": "nowhere"}}]})");
  EXPECT_NE(missing.find("\"ship\""), std::string::npos) << missing;
  EXPECT_NE(missing.find("no such model file"), std::string::npos) << missing;
  // A name is never a path out of the models folder.
  const std::string path = load_error(R"({"objects": [{"id": "x", "visual": {"model": "../scenes/Level_1"}}]})");
  // Refused for its form: the message differs from that of a file that is not found.
  EXPECT_NE(path.find("is not a model name"), std::string::npos) << path;
}

TEST_F(ModelTest, PartMotionsAreCheckedWhenRead) {
  // The drill has no model, so the motions are checked from the scene's text alone, and a wrong
  // one fails the load, not the first frame. Naming none of spin, swing and move gets the same
  // message as naming two.
  const struct {
    const char* parts;
    const char* says;
  } cases[] = {
      {R"([{"spin": [0, 1, 0]}])", "needs a text \"part\""},
      {R"([{"part": "bit"}])", "exactly one of spin, swing or move"},
      {R"([{"part": "bit", "spin": [0, 1, 0], "move": [0, 1, 0]}])", "exactly one of spin, swing or move"},
      {R"([{"part": "bit", "spin": [0, 1]}])", "three numbers"},
      {R"([{"part": "bit", "wobble": [0, 1, 0]}])", "unknown entry \"wobble\""},
  };
  for (const auto& c : cases) {
    const std::string text = std::string(R"({"objects": [{"id": "drill", "components": [{"type": "AnimationRig",
      "fields": {"default_state": "Work", "states": [{"name": "Work", "parts": )") + c.parts + "}]}}]}]}";
    const std::string error = load_error(text);
    EXPECT_NE(error.find(c.says), std::string::npos) << c.parts << " -> " << error;
  }
}

TEST_F(ModelTest, RigsMovePartsWhileWorkingAndHoldThemWhenStopped) {
  load_text(R"({"objects": [
    {"id": "drill", "visual": {"model": "driller"}, "components": [{"type": "AnimationRig", "fields": {
      "default_state": "Work", "states": [{"name": "Work", "length": 1, "parts": [
        {"part": "bit", "spin": [0, 90, 0]}]}]}}]},
    {"id": "gate", "components": [{"type": "AnimationRig", "fields": {
      "default_state": "Closed", "states": [{"name": "Closed"}, {"name": "Open", "length": 2, "loop": false,
        "parts": [{"part": "door", "move": [0, -3, 0]}]}]}}]}
  ]})");
  auto& rig = comp<AnimationRig>("drill");
  auto angle = [&] {
    const auto poses = rig.part_poses();
    EXPECT_EQ(poses.size(), 1u);
    return poses.empty() ? 0.f : glm::degrees(glm::angle(glm::quat(poses[0].turn)));
  };
  // 90 degrees a second at 60 frames a second is 1.5 a frame, so a tolerance of 1 does not let a
  // frame be lost or counted twice.
  frames(30);  // half a second: 45 degrees
  EXPECT_NEAR(angle(), 45.f, 1.f);
  // 30 + 60 frames are 1.5 s, so 135 degrees. Starting over with the 1 s lap would give 45.
  frames(60);  // past a lap of the state, the spin goes on (it does not restart with the lap)
  EXPECT_NEAR(angle(), 135.f, 1.f);
  rig.speed = 0;  // starved: the bit stops where it is
  frames(60);
  EXPECT_NEAR(angle(), 135.f, 1.f);

  auto& gate = comp<AnimationRig>("gate");
  EXPECT_TRUE(gate.part_poses().empty());
  gate.play("Open");
  // 1 s of the 2 s length: half of -3. After 30 frames more it is three quarters, -2.25.
  frames(60);
  ASSERT_EQ(gate.part_poses().size(), 1u);
  EXPECT_NEAR(gate.part_poses()[0].offset.y, -1.5f, 0.05f);
  frames(30);  // a move that does not loop goes once, evenly
  ASSERT_EQ(gate.current_state(), "Open");
  EXPECT_NEAR(gate.part_poses()[0].offset.y, -2.25f, 0.05f);
}

}  // namespace
}  // namespace ob
