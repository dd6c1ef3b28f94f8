#pragma once
// The engine as the front ends, tools and tests set it up: its configuration and everything that
// engine.hpp only names (the main-thread queue, the catalogue, what objects look like, JSON).
#include "platform/catalogue.hpp"
#include "platform/engine.hpp"
#include "platform/key_bindings_map.hpp"
#include "platform/main_thread.hpp"
#include "platform/reflect_json.hpp"
#include "platform/visual.hpp"

#include <glm/glm.hpp>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace ob {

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

}  // namespace ob
