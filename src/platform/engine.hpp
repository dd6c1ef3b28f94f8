#pragma once
// The engine: process-wide state, the save store, the services and the scene
// that is running. One Engine per process (tests make their own).
//
// Components include this header, so it is light: what only the front ends and tests need (the
// configuration, the main-thread queue, the catalogue) is named here and defined in
// engine_setup.hpp.
#include "platform/scene.hpp"
#include "platform/time.hpp"

#include <string>
#include <utility>
#include <vector>

namespace ob {

struct EngineConfig;  // engine_setup.hpp
class MainThreadQueue;
class Catalogue;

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

class Engine {
 public:
  Engine(EngineConfig config, SaveStore& store);
  ~Engine();
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  ProcessState& process() { return process_; }
  SaveStore& store() { return store_; }
  MainThreadQueue& main_queue() { return *queue_; }
  const EngineConfig& config() const { return *config_; }
  UiState& ui() { return *ui_; }
  InputState& input() { return *input_; }
  // Screen size in pixels that cameras project to; the app keeps it in step
  // with the window, headless runs keep the 1280 x 720 view.
  glm::vec2 viewport() const;
  void set_viewport(glm::vec2 size);
  AudioSink& audio() { return *audio_; }
  // The app's sound device (a std::unique_ptr); null puts back the silent sink.
  template <class OwnedSink>
  void set_audio_sink(OwnedSink sink) {
    replace_audio_sink(sink.release());
  }
  void set_audio_sink(decltype(nullptr)) { replace_audio_sink(nullptr); }
  // Writes the player's volumes to the settings file of the data directory
  // (read when the engine starts); nothing without a data directory.
  void save_settings();
  // The catalogue of the player's language (Settings, else the system's
  // locale); English, with every text as it is, where there is none.
  const Catalogue& catalogue();

  // Online services, created on first use.
  AdService& ads();
  CloudTree& tree();
  // Puts a tree made elsewhere (tests: one that runs its work on the calling thread, as the
  // page without threads does) in place of the one the configuration names; given as a
  // std::unique_ptr, before the first use of tree().
  template <class OwnedTree>
  void use_tree(OwnedTree t) {
    replace_tree(t.release());
  }
  FormPoster& forms();
  // Before the process ends: lets tree requests still on their way (a credit just earned) finish
  // and runs their completions, for at most `limit` of real time. What has not finished by then
  // is dropped.
  // Then tells every engine service that the process ends.
  void settle_online(long long limit_ms);
  // The engine's one T (an EngineService built from Engine&), created on first use.
  template <class T>
  T& service() {
    if (EngineService* s = find_service(&service_key<T>)) return static_cast<T&>(*s);
    return static_cast<T&>(add_service(&service_key<T>, new T(*this)));
  }
  Reachability& reachability();
  const std::string& check_url() const;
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
  bool load_scene_file(const std::string& file, std::string* error = nullptr);

  // Replaces the running scene with a world built elsewhere (tests, tools), given as a
  // std::unique_ptr.
  template <class OwnedWorld>
  void adopt(OwnedWorld w) {
    adopt_world(w.release());
  }

  // One frame: headless frames are 1/60 s; the app passes real time.
  void frame(float unscaled_dt = 1.0f / 60.0f);

  // Last error of a scene load requested by the game.
  const std::string& last_load_error() const { return last_load_error_; }

  // Called after a world is built and before its first frame (physics and
  // navigation attach their systems here).
  std::vector<Callback<void(World&)>> world_hooks;

  // Screen-sleep timeout: true once a level asked for the screen to stay on.
  bool screen_never_sleeps = false;

 private:

  void replace_audio_sink(AudioSink* sink);
  void replace_tree(CloudTree* tree);
  void adopt_world(World* w);
  // One address per service type: the key of its one instance.
  template <class T>
  static inline const char service_key = 0;
  EngineService* find_service(const void* key) const;
  EngineService& add_service(const void* key, EngineService* made);

  Owned<EngineConfig> config_;
  SaveStore& store_;
  ProcessState process_;
  Owned<MainThreadQueue> queue_;
  Owned<UiState> ui_;
  Owned<InputState> input_;
  Owned<AudioSink> audio_;
  Owned<AdService> ads_;
  Owned<CloudTree> tree_;
  Owned<FormPoster> forms_;
  Owned<Reachability> reachability_;
  Owned<World> world_;
  // After the tree, so that services go first and their completions die with them. In the
  // order they were made.
  std::vector<std::pair<const void*, Owned<EngineService>>> services_;
  std::string last_load_error_;
  Owned<Catalogue> catalogue_;
  double real_time_ = 0;
  float viewport_width_ = 1280, viewport_height_ = 720;
  uint64_t loads_ = 0;
};

}  // namespace ob
