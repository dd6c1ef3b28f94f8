#pragma once
// The engine: process-wide state, the save store, the services and the scene
// that is running. One Engine per process (tests make their own).
#include "platform/catalogue.hpp"
#include "platform/main_thread.hpp"

#include <chrono>
#include "platform/scene.hpp"
#include "platform/visual.hpp"
#include "platform/reflect_json.hpp"
#include "platform/key_bindings_map.hpp"
#include "platform/time.hpp"

#include <filesystem>
#include <functional>
#include <glm/glm.hpp>
#include <memory>
#include <optional>
#include <string>
#include <typeindex>
#include <unordered_map>

namespace ob {

class SaveStore;
struct InputState;
class UiState;
class AudioSink;

class AdService;
class CloudTree;
class FormPoster;
class Reachability;

// A game-layer service that lives as long as the engine, across scenes (the credits still on
// their way to the online tree). The engine steps it after every frame and tells it when the
// process is about to end.
class EngineService {
 public:
  virtual ~EngineService() = default;
  virtual void update() {}
  virtual void before_exit() {}
};

struct EngineConfig {
  std::filesystem::path scenes_dir;  // where "<name>.json" scene files live
  std::filesystem::path models_dir;  // "<name>.glb" models; empty: ../assets/models beside the scenes
  std::filesystem::path lang_dir;    // "<code>.json" catalogues; empty: ../lang beside the scenes
  uint64_t seed = 1;
  bool headless = true;
  // Online services. Empty tree_url: the embedded tree under data_dir (in
  // memory when data_dir is empty too).
  std::filesystem::path data_dir;
  std::string tree_url;
  std::string tree_token;  // from OREBASE_TREE_TOKEN; never logged or stored
  std::string ca_file;     // from OREBASE_CA_FILE: authorities trusted by the tree and the exchange
  std::string check_url = OREBASE_CHECK_DATA_URL;
  bool allow_insecure_http = false;  // loopback tests only
  long online_timeout_ms = 10000;    // whole-request limit of tree and form requests
  std::optional<bool> network;       // override of the reachability query
  bool ads_fill = true;
  double ads_load_delay = 1.0;       // real seconds
  bool ads_keep_one_ready = false;   // advertisements load ahead of requests (the window's play)
};

class Engine {
 public:
  Engine(EngineConfig config, SaveStore& store);
  ~Engine();
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  ProcessState& process() { return process_; }
  SaveStore& store() { return store_; }
  MainThreadQueue& main_queue() { return queue_; }
  const EngineConfig& config() const { return config_; }
  UiState& ui() { return *ui_; }
  InputState& input() { return *input_; }
  // Screen size in pixels that cameras project to; the app keeps it in step
  // with the window, headless runs keep the 1280 x 720 view.
  glm::vec2 viewport() const { return viewport_; }
  void set_viewport(glm::vec2 size) { viewport_ = size; }
  AudioSink& audio() { return *audio_; }
  // The app's sound device; null puts back the silent sink.
  void set_audio_sink(std::unique_ptr<AudioSink> sink);
  // Writes the player's volumes to the settings file of the data directory
  // (read when the engine starts); nothing without a data directory.
  void save_settings();
  // The catalogue of the player's language (Settings, else the system's
  // locale); English, with every text as it is, where there is none.
  const Catalogue& catalogue();

  // Online services, created on first use.
  AdService& ads();
  CloudTree& tree();
  FormPoster& forms();
  // Before the process ends: lets tree requests still on their way (a credit just earned) finish
  // and runs their completions, for at most `limit` of real time. What has not finished by then
  // is dropped.
  // Then tells every engine service that the process ends.
  void settle_online(std::chrono::milliseconds limit);
  // The engine's one T (an EngineService built from Engine&), created on first use.
  template <class T>
  T& service() {
    std::unique_ptr<EngineService>& slot = services_[std::type_index(typeid(T))];
    if (!slot) slot = std::make_unique<T>(*this);
    return static_cast<T&>(*slot);
  }
  Reachability& reachability();
  const std::string& check_url() const { return config_.check_url; }
  // Real seconds since the engine started (fixed 1/60 steps headless).
  double real_time() const { return real_time_; }

  // The running scene, or null before the first load.
  World* world() { return world_.get(); }
  // Name of the active scene ("" before the first load).
  std::string active_scene() const { return world_ ? world_->scene_name() : std::string(); }

  // Loads a scene now, replacing the running one. On failure the running
  // scene stays and `error` says what was wrong.
  bool load_scene(const std::string& name, std::string* error = nullptr);
  // Loads a world from a file path (tools and tests).
  bool load_scene_file(const std::filesystem::path& file, std::string* error = nullptr);

  // Replaces the running scene with a world built elsewhere (tests, tools).
  void adopt(std::unique_ptr<World> w);

  // One frame: headless frames are 1/60 s; the app passes real time.
  void frame(float unscaled_dt = 1.0f / 60.0f);

  // Last error of a scene load requested by the game.
  const std::string& last_load_error() const { return last_load_error_; }

  // Called after a world is built and before its first frame (physics and
  // navigation attach their systems here).
  std::vector<std::function<void(World&)>> world_hooks;

  // Screen-sleep timeout: true once a level asked for the screen to stay on.
  bool screen_never_sleeps = false;

 private:

  EngineConfig config_;
  SaveStore& store_;
  ProcessState process_;
  MainThreadQueue queue_;
  std::unique_ptr<UiState> ui_;
  std::unique_ptr<InputState> input_;
  std::unique_ptr<AudioSink> audio_;
  std::unique_ptr<AdService> ads_;
  std::unique_ptr<CloudTree> tree_;
  std::unique_ptr<FormPoster> forms_;
  std::unique_ptr<Reachability> reachability_;
  std::unique_ptr<World> world_;
  // After the tree, so that services go first and their completions die with them.
  std::unordered_map<std::type_index, std::unique_ptr<EngineService>> services_;
  std::string last_load_error_;
  Catalogue catalogue_;
  double real_time_ = 0;
  glm::vec2 viewport_{1280, 720};
  uint64_t loads_ = 0;
};

}  // namespace ob
