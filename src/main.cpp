// The `orebase` command: the game in a window, the automation driver, and
// tools for looking at a save.
#include "platform/engine_setup.hpp"
#include "platform/stores.hpp"
#include "platform/scene_loader.hpp"
#include "platform/secret_env.hpp"
#include "services/credit_queue.hpp"
#include "sim/cli_checks.hpp"
#include "sim/driver.hpp"
#include "sim/scene_check.hpp"
#include "sim/sim_command.hpp"
#include "sim/store_cli.hpp"

#ifdef OREBASE_HAS_APP
#include "app/app.hpp"
#endif

#include "version.hpp"

#include <CLI/CLI.hpp>
#include <spdlog/sinks/stdout_color_sinks.h>
#include <spdlog/spdlog.h>

#include <cstdlib>
#include <iostream>
#include <limits>
#include <memory>
#include <optional>
#include <unistd.h>

namespace {

// How long a closing game waits for online writes still on their way (a credit just earned).
constexpr std::chrono::milliseconds kSettleOnline{3000};

std::filesystem::path default_scenes_dir(const char* /*argv0*/) {
  // Installed next to the binary, else the source tree the binary was built from.
  std::error_code ec;
  // /proc/self/exe is Linux's link to the running binary, so the result does not depend on the
  // working directory. The error code keeps a failure from throwing and leads to the fallback at
  // the end.
  const auto exe = std::filesystem::canonical("/proc/self/exe", ec);
  if (!ec) {
    // For /usr/bin/orebase this tries /usr/bin/scenes, then /usr/share/orebase/scenes, and takes
    // the first that is a folder.
    for (auto dir : {exe.parent_path() / "scenes", exe.parent_path().parent_path() / "share/orebase/scenes"})
      if (std::filesystem::is_directory(dir, ec)) return dir;
  }
  return OREBASE_SOURCE_SCENES;
}

// The options every command takes, before or after its name.
struct CommonOptions {
  std::filesystem::path data_dir;
  std::filesystem::path scenes_dir;
  uint64_t seed = 1;
  std::string tree_url;
  std::string check_url = OREBASE_CHECK_DATA_URL;
  std::string network;
  bool allow_http = false;
  bool no_ad_fill = false;
};

struct PlayOptions {
  std::string scene = "Sign_In";
  std::string screenshot;
  int frames = 0;
  std::string drive_script;
  bool benchmark = false;
  std::string frame_log;
  int view_percent = 0;
};

struct SimCommand {
  ob::SimOptions options;
  std::string seeds;
  int jobs = 1;
};

// Every command and its options, as the command line gave them.
struct CommandLine {
  CommonOptions common;
  CLI::App* drive = nullptr;
  std::string drive_scene;
  CLI::App* play = nullptr;
  PlayOptions play_options;
  CLI::App* check = nullptr;
  std::vector<std::string> check_names;
  CLI::App* types = nullptr;
  CLI::App* sim = nullptr;
  SimCommand sim_command;
};

void add_common_options(CLI::App& app, CommonOptions& o) {
  app.add_option("--data-dir", o.data_dir, "Where the save lives (default: $XDG_DATA_HOME/orebase)")
      ->check(ob::non_empty_path());
  app.add_option("--scenes", o.scenes_dir, "Folder of scene files")->check(ob::existing_folder());
  app.add_option("--seed", o.seed, "Seed of the random source")->check(ob::whole_number(0, UINT64_MAX));
  app.add_option("--tree-url", o.tree_url, "Base URL of the online tree (default: the embedded tree)");
  app.add_option("--check-url", o.check_url, "Endpoint for rubies exchange requests");
  app.add_option("--network", o.network, "Override the network state")->check(ob::one_of({"online", "offline"}));
  app.add_flag("--allow-insecure-http", o.allow_http, "Allow plain http for the online services (local testing)");
  app.add_flag("--no-ad-fill", o.no_ad_fill, "Advertisement loads fail");
}

void add_commands(CLI::App& app, CommandLine& c) {
  c.drive = app.add_subcommand("drive", "Automation driver: JSON lines on stdin, one answer line each");
  c.drive->add_option("--scene", c.drive_scene, "Scene to load before reading commands");

  c.play = app.add_subcommand("play", "Play in a window (the default)");
  PlayOptions& p = c.play_options;
  c.play->add_option("--scene", p.scene, "First scene");
  c.play->add_option("--screenshot", p.screenshot, "Write a PNG after --frames frames and exit");
  c.play->add_option("--frames", p.frames, "Frames to render before the screenshot")
      ->check(ob::whole_number(1, std::numeric_limits<int>::max()));
  c.play->add_option("--drive", p.drive_script, "Driver commands to feed before rendering")->check(ob::existing_file());
  c.play->add_flag("--benchmark", p.benchmark, "Print frame-time figures at exit");
  c.play->add_option("--frame-log", p.frame_log, "Write each frame's times and render figures as CSV")
      ->check(ob::non_empty_path());
  c.play->add_option("--view-scale", p.view_percent,
                     "Hold the 3D view at this percentage of the window's resolution (pictures too)")
      ->check(ob::whole_number(25, 100));

  c.check = app.add_subcommand("check-scenes", "Load every scene and check its wiring");
  c.check->add_option("scenes", c.check_names, "Scenes to check (default: every scene of the game)");

  c.types = app.add_subcommand("types", "List every component type with its fields and operations (JSON)");

  c.sim = app.add_subcommand("sim", "The autopilot plays a level headless and reports how it went");
  ob::SimOptions& so = c.sim_command.options;
  c.sim->add_option("--level", so.level, "Level to play")->check(ob::one_of({"1", "2"}));
  c.sim->add_flag("--ads", so.ads, "Watch advertisements when they are offered");
  c.sim->add_flag("--trace", so.trace, "Print the autopilot's decisions");
  c.sim->add_option("--report", so.report_file, "Write the report as JSON");
  c.sim->add_option("--chart", so.chart_file, "Write a chart of the run as SVG");
  c.sim->add_option("--max-minutes", so.max_minutes, "Give up after this much game time")->check(ob::positive_number());
  c.sim->add_option("--seeds", c.sim_command.seeds, "Play every seed of a range (1-16) and print the distribution")
      ->check(ob::seed_range());
  c.sim->add_option("--jobs", c.sim_command.jobs, "Seeds played at once with --seeds")->check(ob::whole_number(1, 256));
}

// `orebase sim`: one seed with its report, or a range of seeds and their distribution.
int run_sim(CLI::App& app, const CommandLine& c) {
  ob::SimOptions options = c.sim_command.options;
  options.seed = c.common.seed;
  options.scenes_dir = c.common.scenes_dir;
  options.data_dir = c.common.data_dir;  // empty: the run stays in memory
  options.progress = isatty(STDERR_FILENO) != 0;
  if (!c.sim_command.seeds.empty()) {
    // One line per option that plays a single seed; the distribution is the output.
    for (const char* single : {"--report", "--chart", "--trace", "--seed", "--data-dir"}) {
      const CLI::Option* o = c.sim->get_option_no_throw(single);
      if (!o) o = app.get_option_no_throw(single);
      if (o && o->count() > 0) {
        std::cerr << "orebase: " << single << " plays one seed; leave it out with --seeds\n";
        return ob::kUsageExit;
      }
    }
    uint64_t first = 0, last = 0;
    ob::parse_seed_range(c.sim_command.seeds, first, last);
    return ob::sim_seeds_main(options, first, last, c.sim_command.jobs, std::cout, std::cerr);
  }
  if (c.sim->get_option("--jobs")->count() > 0) {
    std::cerr << "orebase: --jobs goes with --seeds\n";
    return ob::kUsageExit;
  }
  return ob::sim_main(options, std::cout, std::cerr);
}

// `orebase types`: every component type with its fields and operations, for the scene tools.
int run_types() {
  nlohmann::json out = nlohmann::json::object();
  for (const auto& name : ob::TypeRegistry::instance().names()) {
    const ob::TypeInfo* t = ob::TypeRegistry::instance().find(name);
    nlohmann::json fields = nlohmann::json::array(), ops = nlohmann::json::array();
    for (const auto& f : t->fields) fields.push_back({{"name", f.name}, {"kind", f.kind}});
    std::vector<const ob::OpInfo*> by_name;
    for (const auto& op : t->ops) by_name.push_back(&op);
    std::sort(by_name.begin(), by_name.end(), [](auto* a, auto* b) { return a->name < b->name; });
    for (const ob::OpInfo* op : by_name) ops.push_back({{"name", op->name}, {"arity", op->arity}});
    out[name] = {{"fields", fields}, {"operations", ops}};
  }
  std::cout << out.dump(1) << "\n";
  return 0;
}

// `orebase check-scenes`: every problem on a line of its own, then how many.
int run_check(ob::Engine& engine, const std::vector<std::string>& names) {
  const auto problems = ob::check_scenes(engine, names.empty() ? ob::game_scenes() : names);
  for (const auto& p : problems) std::cout << p.text() << "\n";
  if (problems.empty())
    std::cout << "every scene passes\n";
  else
    std::cout << problems.size() << (problems.size() == 1 ? " problem\n" : " problems\n");
  return problems.empty() ? 0 : 1;
}

// The driver on standard input and output, from `first_scene` when one is given.
int run_driver(ob::Engine& engine, const std::string& first_scene) {
  ob::Driver driver(engine);
  std::string error;
  if (!first_scene.empty() && !engine.load_scene(first_scene, &error)) {
    std::cerr << "orebase: " << error << "\n";
    return 1;
  }
  const int code = driver.run(std::cin, std::cout);
  engine.settle_online(kSettleOnline.count());
  return code;
}

// `orebase play`: the game in a window (without the front end, the driver on its first scene).
int run_play(ob::Engine& engine, const PlayOptions& p) {
#ifdef OREBASE_HAS_APP
  // Advertisements start loading now, ahead of the first level's first press.
  engine.ads();
  ob::AppOptions options;
  options.scene = p.scene;
  if (!p.screenshot.empty()) options.screenshot = p.screenshot;
  options.frames = p.frames;
  if (!p.drive_script.empty()) options.drive_script = p.drive_script;
  options.benchmark = p.benchmark;
  if (!p.frame_log.empty()) options.frame_log = p.frame_log;
  if (p.view_percent > 0) options.view_scale = static_cast<float>(p.view_percent) / 100.f;
  const int code = ob::run_app(engine, options);
  engine.settle_online(kSettleOnline.count());
  return code;
#else
  std::cerr << "orebase: built without the desktop front end; reading driver commands on stdin\n";
  return run_driver(engine, p.scene);
#endif
}

// The save of the data directory, held by this process alone; null with the reason printed.
struct OpenSave {
  std::filesystem::path data_dir;
  std::unique_ptr<ob::DataDirLock> lock;
  std::unique_ptr<ob::SqliteStore> store;
};
std::optional<OpenSave> open_save(const std::filesystem::path& data_dir_option) {
  OpenSave save;
  std::string error;
  save.data_dir = ob::resolve_data_dir(data_dir_option, &error);
  if (save.data_dir.empty() || !error.empty()) {
    std::cerr << "orebase: " << error << "\n";
    return std::nullopt;
  }
  // One copy of the game per data directory: a second one would write over the first's values.
  save.lock = ob::DataDirLock::acquire(save.data_dir, &error);
  if (!save.lock) {
    std::cerr << "orebase: " << error << "\n";
    return std::nullopt;
  }
  save.store = ob::SqliteStore::open(ob::store_path(save.data_dir), &error);
  if (!save.store) {
    std::cerr << "orebase: cannot open the save: " << error << "\n";
    return std::nullopt;
  }
  return save;
}

ob::EngineConfig engine_config(const CommonOptions& o, const std::filesystem::path& data_dir, bool headless,
                               bool playing) {
  ob::EngineConfig config;
  config.scenes_dir = o.scenes_dir;
  config.seed = o.seed;
  config.headless = headless;
  config.data_dir = data_dir;
  config.tree_url = o.tree_url;
  config.tree_token = ob::take_secret_env("OREBASE_TREE_TOKEN");
  if (const char* ca_file = std::getenv("OREBASE_CA_FILE")) config.ca_file = ca_file;
  config.check_url = o.check_url;
  config.allow_insecure_http = o.allow_http;
  if (!o.network.empty()) config.network = o.network == "online";
  config.ads_fill = !o.no_ad_fill;
  // In the window a player's first press on an advertising button finds one ready.
  config.ads_keep_one_ready = playing;
  return config;
}

// The commands that run the game on the save: play, drive and check-scenes.
int run_game(const CommandLine& c) {
  // A scene that does not exist is a mistake on the command line, found before any window opens.
  const bool playing = !c.drive->parsed() && !c.check->parsed();
  const std::string& first_scene = playing ? c.play_options.scene : c.drive_scene;
  if (playing || !first_scene.empty()) {
    if (const std::string missing = ob::missing_scene_message(c.common.scenes_dir, first_scene); !missing.empty()) {
      std::cerr << "orebase: " << missing << "\n";
      return ob::kUsageExit;
    }
  }
  auto save = open_save(c.common.data_dir);
  if (!save) return 1;
  const bool headless = !c.play->parsed() && c.drive->parsed();
#if defined(__EMSCRIPTEN__) && defined(OREBASE_HAS_APP)
  if (playing) {
    // In the page the game plays on in the browser's frames after this call has been unwound:
    // the save and the engine stay for as long as the page.
    auto* kept = new OpenSave(std::move(*save));
    auto* engine = new ob::Engine(engine_config(c.common, kept->data_dir, headless, playing), *kept->store);
    ob::CreditQueue::of(*engine);
    return run_play(*engine, c.play_options);
  }
#endif
  ob::Engine engine(engine_config(c.common, save->data_dir, headless, playing), *save->store);

  if (c.check->parsed()) return run_check(engine, c.check_names);
  // Credits the last run could not send go out now, whichever scene comes first.
  ob::CreditQueue::of(engine);
  if (c.drive->parsed()) return run_driver(engine, c.drive_scene);
  return run_play(engine, c.play_options);
}

}  // namespace

int main(int argc, char** argv) {
  // Logs go to standard error: standard output carries driver answers and dumps.
  spdlog::set_default_logger(spdlog::stderr_color_mt("orebase"));

  CLI::App app{"Orebase: a space-base mining game", "orebase"};
  app.require_subcommand(0, 1);
  // The common options may come before or after the subcommand (`orebase play --data-dir X`);
  // subcommands made below inherit this.
  app.fallthrough();
  app.footer("The options above work before or after the command (orebase play --data-dir DIR).\n"
             "`orebase COMMAND --help` lists a command's own options.");
  app.set_version_flag("--version", std::string("orebase ") + OREBASE_VERSION_TEXT, "Print the version and exit");
  CommandLine c;
  c.common.scenes_dir = default_scenes_dir(argv[0]);
  add_common_options(app, c.common);
  add_commands(app, c);
  auto store_cli = ob::add_store_commands(app, &c.common.data_dir);

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    return ob::report_parse_error(app, e, std::cout, std::cerr);
  }
  if (c.sim->parsed()) return run_sim(app, c);
  if (store_cli->selected()) return store_cli->run(std::cout, std::cerr);
  if (c.types->parsed()) return run_types();
  return run_game(c);
}
