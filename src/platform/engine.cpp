/*
 * Holds the process-wide state, creates the online services on first use and runs one scene at a
 * time. A frame moves the real-time clock, steps the advertisements and the services, then the
 * world, and then closes the frame for input and sound. A scene load asked for through the world
 * comes last, once the world's own frame has returned, because the load destroys that world. The
 * online services share the main-thread queue for their completions, and settle_online drains it
 * before the process ends.
 */
#include "platform/engine.hpp"

#include "platform/engine_setup.hpp"

#include <thread>

#include "platform/ads.hpp"
#include "platform/reachable.hpp"
#include "platform/audio.hpp"
#include "platform/device.hpp"
#include "platform/http_form.hpp"
#include "platform/online_tree.hpp"
#include "platform/input.hpp"
#include "platform/model.hpp"
#include "platform/nav_system.hpp"
#include "platform/physics_scene.hpp"
#include "platform/scene_loader.hpp"
#include "platform/settings_file.hpp"
#include "platform/stores.hpp"
#include "platform/ui.hpp"

#include <spdlog/spdlog.h>

#include <algorithm>

namespace ob {

Engine::Engine(EngineConfig config, SaveStore& store)
    : config_(new EngineConfig(std::move(config))),
      store_(store),
      queue_(new MainThreadQueue()),
      ui_(std::make_unique<UiState>()),
      input_(std::make_unique<InputState>()),
      audio_(std::make_unique<AudioSink>()),
      catalogue_(new Catalogue()) {
  // Models sit beside the scenes in the source tree and in an install.
  if (config_->models_dir.empty() && !config_->scenes_dir.empty())
    config_->models_dir = config_->scenes_dir.parent_path() / "assets" / "models";
  if (!config_->models_dir.empty()) ModelLibrary::shared().set_dir(config_->models_dir);
  if (config_->lang_dir.empty() && !config_->scenes_dir.empty())
    config_->lang_dir = config_->scenes_dir.parent_path() / "lang";
  if (!config_->data_dir.empty()) {
    std::string warning;
    const PlayerSettings s = load_player_settings(config_->data_dir / "settings.json", &warning);
    // A warning does not stop the start: whatever settings came back are still applied.
    if (!warning.empty()) spdlog::warn("{}", warning);
    process_.music_volume = s.music_volume;
    process_.effects_volume = s.effects_volume;
    process_.ui_scale = s.ui_scale;
    process_.language = s.language;
    process_.captions = s.captions;
    process_.key_bindings() = s.keys;
    process_.full_resolution = s.full_resolution;
  }
}

void Engine::save_settings() {
  if (config_->data_dir.empty()) return;
  std::string error;
  // The braces fill PlayerSettings by position, so they must follow the order of its declaration;
  // full_resolution is set by name below.
  PlayerSettings s{process_.music_volume, process_.effects_volume, process_.ui_scale, process_.language,
                   process_.captions, process_.key_bindings()};
  s.full_resolution = process_.full_resolution;
  if (!save_player_settings(config_->data_dir / "settings.json", s, &error))
    spdlog::warn("settings not saved: {}", error);
}

const Catalogue& Engine::catalogue() {
  // The language is worked out anew on each call, so a change in the settings shows at the next
  // call. A system answer such as "en_GB" has five characters and falls back to "en" below.
  std::string want = process_.language.empty() ? system_language() : process_.language;
  // A code names a file: letters only (a scene's list of languages is outside input).
  if (want.size() < 2 || want.size() > 3 || !std::all_of(want.begin(), want.end(), [](char ch) { return ch >= 'a' && ch <= 'z'; }))
    want = "en";
  if (want == catalogue_->language()) return *catalogue_;
  Catalogue c;
  std::string error;
  // English needs no catalogue; another language without one is shown in English.
  if (want != "en" && !config_->lang_dir.empty() && !c.load(config_->lang_dir / (want + ".json"), &error))
    spdlog::info("language {}: {}; the texts stay in English", want, error);
  else if (!error.empty())
    spdlog::warn("{}", error);
  // The wanted code is recorded even when its file failed to load, so the next call returns at the
  // comparison above instead of trying the file again. The new catalogue is moved into the
  // existing object, which keeps references handed out earlier valid, though their texts change.
  c.set_language(want);
  *catalogue_ = std::move(c);
  return *catalogue_;
}

Engine::~Engine() {
  // Scenes first: their routines may wait on the services.
  world_.reset();
  ads_.reset();
  // The services hear of the end before the tree stops: a tree request may be waiting on one
  // (a credit's attempt waits for its mark in the save) and must be let go first.
  for (auto& [type, service] : services_) service->before_exit();
  // The tree and the poster were given a reference to the queue, which is declared before them and
  // so outlives both.
  tree_.reset();
  forms_.reset();
}

Ad load_ad(Engine& engine, const std::string& unit, AdCallbacks callbacks) {
  return engine.ads().load(unit, std::move(callbacks));
}

AdService& Engine::ads() {
  if (!ads_) {
    AdSettings settings;
    settings.fill = config_->ads_fill;
    settings.load_delay_s = config_->ads_load_delay;
    settings.keep_one_ready = config_->ads_keep_one_ready;
    // The service's clock is the engine's real time, which moves only in frame(): by default a
    // load delay of 1 second takes about 60 headless frames.
    ads_ = std::make_unique<AdService>(*queue_, AdUnits{OREBASE_REWARDED_AD_UNIT, OREBASE_INTERSTITIAL_AD_UNIT},
                                       settings, [this] { return real_time_; });
  }
  return *ads_;
}

CloudTree& Engine::tree() {
  if (!tree_) {
    if (!config_->tree_url.empty()) {
      RestTreeSettings s;
      s.base_url = config_->tree_url;
      s.token = config_->tree_token;
      s.allow_insecure_http = config_->allow_insecure_http;
      s.timeout_ms = config_->online_timeout_ms;
      s.ca_file = config_->ca_file;
      tree_ = std::make_unique<RestTree>(*queue_, s);
    } else {
      // ":memory:" is SQLite's name for a database without a file, so without a data directory the
      // tree is gone when the engine ends.
      const std::string file = config_->data_dir.empty() ? ":memory:" : (config_->data_dir / "tree.db").string();
      tree_ = std::make_unique<EmbeddedTree>(*queue_, file);
    }
  }
  return *tree_;
}

void Engine::replace_tree(CloudTree* tree) { tree_.reset(tree); }

void Engine::settle_online(long long limit_ms) {
  const std::chrono::milliseconds limit(limit_ms);
  // The destructor of this local tells the services on each way out: no tree, a quiet tree, or the
  // time limit reached. It runs after the draining, so completions have had their turn by then.
  struct TellServices {
    Engine& engine;
    ~TellServices() {
      for (auto& [type, service] : engine.services_) service->before_exit();
    }
  } tell{*this};
  if (!tree_) return;
  const auto until = std::chrono::steady_clock::now() + limit;
  // A completion may start another request (a credit read before its write), so drain until
  // the tree is quiet and nothing is left to run.
  while (std::chrono::steady_clock::now() < until) {
    // The tree is asked before the drain and again after it. The first answer shows that no
    // request was still working when the drain began, and the second catches a request started by
    // a completion that the drain ran. Reading it only afterwards could miss a completion posted
    // in between. With a limit of 0 the loop is not entered.
    const bool quiet = !tree_->busy();
    queue_->drain();
    if (quiet && queue_->empty() && !tree_->busy()) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

FormPoster& Engine::forms() {
  if (!forms_) {
    FormPosterSettings s;
    s.allow_insecure_http = config_->allow_insecure_http;
    s.timeout_ms = config_->online_timeout_ms;
    s.ca_file = config_->ca_file;
    forms_ = std::make_unique<FormPoster>(*queue_, s);
  }
  return *forms_;
}

bool network_reachable(Engine& engine) { return engine.reachability().reachable(); }

Reachability& Engine::reachability() {
  if (!reachability_) {
    // The configured override is copied once, at first use; later changes go through set_override
    // on the object returned here.
    reachability_ = std::make_unique<Reachability>();
    reachability_->set_override(config_->network);
  }
  return *reachability_;
}

glm::vec2 Engine::viewport() const { return {viewport_width_, viewport_height_}; }

void Engine::set_viewport(glm::vec2 size) {
  viewport_width_ = size.x;
  viewport_height_ = size.y;
}

const std::string& Engine::check_url() const { return config_->check_url; }

EngineService* Engine::find_service(const void* key) const {
  for (const auto& [k, service] : services_)
    if (k == key) return service.get();
  return nullptr;
}

EngineService& Engine::add_service(const void* key, EngineService* made) {
  // The vector owns the service through a pointer, so the returned reference stays good when the
  // vector grows.
  services_.emplace_back(key, Owned<EngineService>(made));
  return *made;
}

void Engine::replace_audio_sink(AudioSink* sink) {
  audio_.reset(sink ? sink : new AudioSink());
  // A sink put in while a scene runs has missed the start of both the run and the scene, so it
  // gets the seed and the scene's name here.
  audio_->seed(config_->seed);
  if (world_) audio_->scene_changed(world_->scene_name());
}

void Engine::adopt_world(World* w) {
  // The old scene ends before the new one wakes up.
  world_.reset();
  world_.reset(w);
  audio_->scene_changed(world_->scene_name());
  // Systems, hooks and the input step are attached before begin(), so that they are in place when
  // the scene starts.
  world_->add_system(std::make_unique<NavSystem>(*world_));
  world_->add_system(std::make_unique<PhysicsSystem>());
  for (auto& hook : world_hooks) hook(*world_);
  world_->input_step = [this](World&) { input_->begin_frame(); };
  world_->begin();
}

bool Engine::load_scene(const std::string& name, std::string* error) {
  if (!valid_scene_name(name)) {
    if (error) *error = "\"" + name + "\" is not a scene name";
    return false;
  }
  // A misspelt name gets the names that exist, not a file path.
  if (std::string missing = missing_scene_message(config_->scenes_dir, name); !missing.empty()) {
    if (error) *error = std::move(missing);
    return false;
  }
  return load_scene_file((config_->scenes_dir / (name + ".json")).string(), error);
}

bool Engine::load_scene_file(const std::string& path, std::string* error) {
  const std::filesystem::path file(path);
  const std::string name = file.stem().string();
  // Each load gets its own seed so that a reload does not replay the same
  // random choices, while the whole run stays reproducible from one seed.
  auto r = load_scene_path(this, file, name, config_->seed + 7919 * loads_);
  // A failure returns before adopt, which is what keeps the running scene in place.
  if (!r.world) {
    if (error) *error = r.error;
    return false;
  }
  ++loads_;
  adopt(std::move(r.world));
  return true;
}

void Engine::frame(float unscaled_dt) {
  // The clock moves first, so the advertisements see this frame's time in their update.
  real_time_ += unscaled_dt;
  if (ads_) ads_->update();
  for (auto& [type, service] : services_) service->update();
  if (!world_) {
    // Without a scene nothing further down is stepped, so the queue is drained here to let online
    // completions run before the first load.
    queue_->drain();
    return;
  }
  world_->frame(unscaled_dt);
  input_->end_frame();
  audio_->end_frame(process_, unscaled_dt);
  if (auto next = world_->requested_load()) {
    const std::string name = *next;
    // Cleared before the attempt, so that a name that fails to load is not tried again on every
    // following frame; the old scene runs on and the error is kept.
    world_->clear_requested_load();
    std::string error;
    if (!load_scene(name, &error)) {
      last_load_error_ = error;
      spdlog::error("scene load failed: {}", error);
    } else {
      last_load_error_.clear();
    }
  }
}

}  // namespace ob
