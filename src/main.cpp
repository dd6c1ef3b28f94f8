// The `orebase` command: the game in a window, the automation driver, and
// tools for looking at a save.
#include "platform/engine.hpp"
#include "platform/store.hpp"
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
#include <unistd.h>

namespace {

// How long a closing game waits for online writes still on their way (a credit just earned).
constexpr std::chrono::milliseconds kSettleOnline{3000};

std::filesystem::path default_scenes_dir(const char* /*argv0*/) {
  // Installed next to the binary, else the source tree the binary was built from.
  std::error_code ec;
  const auto exe = std::filesystem::canonical("/proc/self/exe", ec);
  if (!ec) {
    for (auto dir : {exe.parent_path() / "scenes", exe.parent_path().parent_path() / "share/orebase/scenes"})
      if (std::filesystem::is_directory(dir, ec)) return dir;
  }
  return OREBASE_SOURCE_SCENES;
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
  std::filesystem::path data_dir_option;
  std::filesystem::path scenes_dir = default_scenes_dir(argv[0]);
  uint64_t seed = 1;
  app.add_option("--data-dir", data_dir_option, "Where the save lives (default: $XDG_DATA_HOME/orebase)")
      ->check(ob::non_empty_path());
  app.add_option("--scenes", scenes_dir, "Folder of scene files")->check(ob::existing_folder());
  app.add_option("--seed", seed, "Seed of the random source")->check(ob::whole_number(0, UINT64_MAX));
  std::string tree_url, check_url = OREBASE_CHECK_DATA_URL, network;
  bool allow_http = false, no_ad_fill = false;
  app.add_option("--tree-url", tree_url, "Base URL of the online tree (default: the embedded tree)");
  app.add_option("--check-url", check_url, "Endpoint for rubies exchange requests");
  app.add_option("--network", network, "Override the network state")->check(ob::one_of({"online", "offline"}));
  app.add_flag("--allow-insecure-http", allow_http, "Allow plain http for the online services (local testing)");
  app.add_flag("--no-ad-fill", no_ad_fill, "Advertisement loads fail");

  auto* drive = app.add_subcommand("drive", "Automation driver: JSON lines on stdin, one answer line each");
  std::string drive_scene;
  drive->add_option("--scene", drive_scene, "Scene to load before reading commands");

  auto* play = app.add_subcommand("play", "Play in a window (the default)");
  std::string play_scene = "Sign_In";
  std::string screenshot;
  int frames = 0;
  std::string drive_script;
  bool benchmark = false;
  play->add_option("--scene", play_scene, "First scene");
  play->add_option("--screenshot", screenshot, "Write a PNG after --frames frames and exit");
  play->add_option("--frames", frames, "Frames to render before the screenshot")
      ->check(ob::whole_number(1, std::numeric_limits<int>::max()));
  play->add_option("--drive", drive_script, "Driver commands to feed before rendering")->check(ob::existing_file());
  play->add_flag("--benchmark", benchmark, "Print frame-time figures at exit");

  auto* check = app.add_subcommand("check-scenes", "Load every scene and check its wiring");
  std::vector<std::string> check_names;
  check->add_option("scenes", check_names, "Scenes to check (default: every scene of the game)");

  auto* types = app.add_subcommand("types", "List every component type with its fields and operations (JSON)");

  auto* sim = app.add_subcommand("sim", "The autopilot plays a level headless and reports how it went");
  ob::SimOptions sim_options;
  sim->add_option("--level", sim_options.level, "Level to play")->check(ob::one_of({"1", "2"}));
  sim->add_flag("--ads", sim_options.ads, "Watch advertisements when they are offered");
  sim->add_flag("--trace", sim_options.trace, "Print the autopilot's decisions");
  sim->add_option("--report", sim_options.report_file, "Write the report as JSON");
  sim->add_option("--chart", sim_options.chart_file, "Write a chart of the run as SVG");
  sim->add_option("--max-minutes", sim_options.max_minutes, "Give up after this much game time")
      ->check(ob::positive_number());
  std::string sim_seeds;
  int sim_jobs = 1;
  sim->add_option("--seeds", sim_seeds, "Play every seed of a range (1-16) and print the distribution")
      ->check(ob::seed_range());
  sim->add_option("--jobs", sim_jobs, "Seeds played at once with --seeds")->check(ob::whole_number(1, 256));

  auto store_cli = ob::add_store_commands(app, &data_dir_option);

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    return ob::report_parse_error(app, e, std::cout, std::cerr);
  }
  if (sim->parsed()) {
    sim_options.seed = seed;
    sim_options.scenes_dir = scenes_dir;
    sim_options.data_dir = data_dir_option;  // empty: the run stays in memory
    sim_options.progress = isatty(STDERR_FILENO) != 0;
    if (!sim_seeds.empty()) {
      // One line per option that plays a single seed; the distribution is the output.
      for (const char* single : {"--report", "--chart", "--trace", "--seed", "--data-dir"}) {
        const CLI::Option* o = sim->get_option_no_throw(single);
        if (!o) o = app.get_option_no_throw(single);
        if (o && o->count() > 0) {
          std::cerr << "orebase: " << single << " plays one seed; leave it out with --seeds\n";
          return ob::kUsageExit;
        }
      }
      uint64_t first = 0, last = 0;
      ob::parse_seed_range(sim_seeds, first, last);
      return ob::sim_seeds_main(sim_options, first, last, sim_jobs, std::cout, std::cerr);
    }
    if (sim->get_option("--jobs")->count() > 0) {
      std::cerr << "orebase: --jobs goes with --seeds\n";
      return ob::kUsageExit;
    }
    return ob::sim_main(sim_options, std::cout, std::cerr);
  }
  if (store_cli->selected()) return store_cli->run(std::cout, std::cerr);
  if (types->parsed()) {
    nlohmann::json out = nlohmann::json::object();
    for (const auto& name : ob::TypeRegistry::instance().names()) {
      const ob::TypeInfo* t = ob::TypeRegistry::instance().find(name);
      nlohmann::json fields = nlohmann::json::array(), ops = nlohmann::json::array();
      for (const auto& f : t->fields) fields.push_back({{"name", f.name}, {"kind", f.kind}});
      for (const auto& [n, op] : t->ops) ops.push_back({{"name", n}, {"arity", op.arity}});
      out[name] = {{"fields", fields}, {"operations", ops}};
    }
    std::cout << out.dump(1) << "\n";
    return 0;
  }

  // A scene that does not exist is a mistake on the command line, found before any window opens.
  const bool playing = !drive->parsed() && !check->parsed();
  const std::string& first_scene = playing ? play_scene : drive_scene;
  if (playing || !first_scene.empty()) {
    if (const std::string missing = ob::missing_scene_message(scenes_dir, first_scene); !missing.empty()) {
      std::cerr << "orebase: " << missing << "\n";
      return ob::kUsageExit;
    }
  }

  std::string error;
  const auto data_dir = ob::resolve_data_dir(data_dir_option, &error);
  if (data_dir.empty() || !error.empty()) {
    std::cerr << "orebase: " << error << "\n";
    return 1;
  }
  // One copy of the game per data directory: a second one would write over the first's values.
  const auto lock = ob::DataDirLock::acquire(data_dir, &error);
  if (!lock) {
    std::cerr << "orebase: " << error << "\n";
    return 1;
  }
  auto store = ob::SqliteStore::open(ob::store_path(data_dir), &error);
  if (!store) {
    std::cerr << "orebase: cannot open the save: " << error << "\n";
    return 1;
  }
  ob::EngineConfig config;
  config.scenes_dir = scenes_dir;
  config.seed = seed;
  config.headless = !play->parsed() && drive->parsed();
  config.data_dir = data_dir;
  config.tree_url = tree_url;
  config.tree_token = ob::take_secret_env("OREBASE_TREE_TOKEN");
  if (const char* ca_file = std::getenv("OREBASE_CA_FILE")) config.ca_file = ca_file;
  config.check_url = check_url;
  config.allow_insecure_http = allow_http;
  if (!network.empty()) config.network = network == "online";
  config.ads_fill = !no_ad_fill;
  // In the window a player's first press on an advertising button finds one ready.
  config.ads_keep_one_ready = playing;
  ob::Engine engine(config, *store);

  if (check->parsed()) {
    const auto problems = ob::check_scenes(engine, check_names.empty() ? ob::game_scenes() : check_names);
    for (const auto& p : problems) std::cout << p.text() << "\n";
    if (problems.empty())
      std::cout << "every scene passes\n";
    else
      std::cout << problems.size() << (problems.size() == 1 ? " problem\n" : " problems\n");
    return problems.empty() ? 0 : 1;
  }

  // Credits the last run could not send go out now, whichever scene comes first.
  ob::CreditQueue::of(engine);

  if (drive->parsed()) {
    ob::Driver driver(engine);
    if (!drive_scene.empty() && !engine.load_scene(drive_scene, &error)) {
      std::cerr << "orebase: " << error << "\n";
      return 1;
    }
    const int code = driver.run(std::cin, std::cout);
    engine.settle_online(kSettleOnline);
    return code;
  }

#ifdef OREBASE_HAS_APP
  // Advertisements start loading now, ahead of the first level's first press.
  engine.ads();
  ob::AppOptions options;
  options.scene = play_scene;
  if (!screenshot.empty()) options.screenshot = screenshot;
  options.frames = frames;
  if (!drive_script.empty()) options.drive_script = drive_script;
  options.benchmark = benchmark;
  const int code = ob::run_app(engine, options);
  engine.settle_online(kSettleOnline);
  return code;
#else
  // Without the desktop front end the game runs as the driver on its first scene.
  ob::Driver driver(engine);
  if (!engine.load_scene(play_scene, &error)) {
    std::cerr << "orebase: " << error << "\n";
    return 1;
  }
  std::cerr << "orebase: built without the desktop front end; reading driver commands on stdin\n";
  const int code = driver.run(std::cin, std::cout);
  engine.settle_online(kSettleOnline);
  return code;
#endif
}
