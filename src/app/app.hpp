#pragma once
// The desktop front end: a window, the renderer, UI drawing, sound and input.
#include "platform/engine_setup.hpp"

#include <filesystem>
#include <optional>
#include <string>

namespace ob {

struct AppOptions {
  std::string scene = "Sign_In";         // first scene
  std::optional<std::filesystem::path> screenshot;  // write a PNG after `frames` frames and exit
  int frames = 0;                        // 0: run until the window closes
  std::optional<std::filesystem::path> drive_script;  // driver commands fed before rendering
  bool benchmark = false;                // print frame-time figures at exit
  // One CSV line a frame: where its time went (phases, passes) and what the
  // renderer did, to tell the slow frames apart.
  std::optional<std::filesystem::path> frame_log;
  // The 3D view held at this share of the window's resolution, whatever the
  // setting and the frame times (pictures of the stretched view, measurements).
  std::optional<float> view_scale;
  int width = 1280, height = 720;
  bool fullscreen = false;
};

// Runs the game in a window; returns the process exit code.
int run_app(Engine& engine, const AppOptions& options);

}  // namespace ob
