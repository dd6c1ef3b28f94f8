#pragma once
// Runs the orebase binary as a player would start it (under Xvfb for tests
// that need a display) and reads the screenshots it writes.
#include "support/temp_dir.hpp"

#include <glm/glm.hpp>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace ob::test {


struct GameRun {
  int exit_code = -1;
  std::string out, err;
};

bool have_xvfb();

// `xvfb-run` on a `screen` display, with its words around it: try `attempt` 0, 1, ... while
// xvfb_lost_race() says the run's errors show it did not get a display of its own.
std::string xvfb_run(glm::ivec2 screen, int attempt);
bool xvfb_lost_race(const std::string& err);

// `orebase --data-dir <dir>/data ARGS` with environment assignments
// ("NAME=value"); under `xvfb-run -a` on a `screen` (1280 x 720) display when
// `display` is set. Sound goes to SDL's silent driver unless `env` says otherwise.
GameRun run_game(const TempDir& dir, const std::vector<std::string>& args, const std::vector<std::string>& env = {},
                 bool display = true, glm::ivec2 screen = {1280, 720});

struct Png {
  int width = 0, height = 0;
  std::vector<uint8_t> rgb;
  glm::vec3 at(int x, int y) const;  // 0..255 per channel
  // Mean over the (2r+1)^2 pixels around (x, y), clipped to the picture.
  glm::vec3 mean(glm::vec2 p, int r = 2) const;
};

std::optional<Png> read_png(const std::filesystem::path& file);

// Pixels that differ between two pictures inside a region (x0, y0, x1, y1),
// and the box around them.
struct Diff {
  int count = 0;
  glm::ivec2 lo{1 << 20}, hi{-1};
};
Diff diff(const Png& a, const Png& b, glm::ivec4 region);

// Does this pixel look like a surface of `base` colour under the game's
// lighting (some brightness between shade and full sun, same hue)?
bool looks_like(glm::vec3 pixel, glm::vec3 base, std::string* why = nullptr);

}  // namespace ob::test
