/*
 * Builds one shell command line for the game, runs it to its end, and hands back the exit code
 * with the text of both output streams. With a display, the command is wrapped in xvfb-run and
 * repeated when the error text shows a lost display. The picture helpers work apart from that: a
 * PNG is decoded to packed RGB bytes, then sampled, matched to a colour or compared with another
 * picture.
 */
#include "game_run.hpp"

#include "support/shell_text.hpp"

#include <stb_image.h>

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace ob::test {

bool have_xvfb() { return std::system("command -v xvfb-run >/dev/null 2>&1") == 0; }

// `xvfb-run -a` takes the first display number free of a lock file from where it starts, so
// parallel tests starting at one number can pick the same display: the loser's server does not
// start, or its game meets the winner's server and cookie ("Authorization required"). Each process
// starts its search somewhere else, and each attempt further on.
std::string xvfb_run(glm::ivec2 screen, int attempt) {
  // The start lies in 1000..30999. Process 100 begins at 4700 on attempt 0 and at 12619 on attempt
  // 1.
  const int first = 1000 + static_cast<int>((::getpid() * 37 + attempt * 7919) % 30000);
  return " xvfb-run -a -n " + std::to_string(first) + " -s '-screen 0 " + std::to_string(screen.x) + "x" +
         std::to_string(screen.y) + "x24' ";
}

bool xvfb_lost_race(const std::string& err) {
  return err.find("xvfb-run: error") != std::string::npos || err.find("Xvfb failed") != std::string::npos ||
         err.find("Authorization required") != std::string::npos;
}

GameRun run_game(const TempDir& dir, const std::vector<std::string>& args, const std::vector<std::string>& env,
                 bool display, glm::ivec2 screen) {
  std::string env_words = "env SDL_AUDIODRIVER=dummy";
  // These follow the dummy driver because env lets a later assignment of the same name win.
  for (const auto& e : env) env_words += " " + shell_quote(e);
  std::string game = " " + shell_quote(OREBASE_BINARY) + " --data-dir " + shell_quote((dir / "data").string());
  for (const auto& a : args) game += " " + shell_quote(a);
  const auto out = dir / "run.out", err = dir / "run.err";
  // The redirections end the whole command, so xvfb-run's own errors land in run.err too, where
  // xvfb_lost_race looks for them.
  game += " >" + shell_quote(out.string()) + " 2>" + shell_quote(err.string()) + " </dev/null";
  GameRun r;
  for (int attempt = 0; attempt < 4; ++attempt) {
    const std::string cmd = env_words + (display ? xvfb_run(screen, attempt) : std::string()) + game;
    const int status = std::system(cmd.c_str());
    r.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.out = read_whole(out);
    r.err = read_whole(err);
    // A game that fails for its own reasons is reported at once; only a lost display is tried
    // again, with a longer pause each time.
    if (!(display && r.exit_code != 0 && xvfb_lost_race(r.err))) break;
    ::usleep(200000 * (attempt + 1));
  }
  return r;
}

glm::vec3 Png::at(int x, int y) const {
  // Does no range check: x and y must lie inside the picture.
  const size_t i = (static_cast<size_t>(y) * width + x) * 3;
  return {rgb[i], rgb[i + 1], rgb[i + 2]};
}

glm::vec3 Png::mean(glm::vec2 p, int r) const {
  glm::vec3 sum(0);
  int n = 0;
  const int cx = static_cast<int>(std::lround(p.x)), cy = static_cast<int>(std::lround(p.y));
  for (int y = cy - r; y <= cy + r; ++y)
    for (int x = cx - r; x <= cx + r; ++x)
      if (x >= 0 && y >= 0 && x < width && y < height) {
        sum += at(x, y);
        ++n;
      }
  // A window wholly outside the picture gives black instead of dividing by zero.
  return n ? sum / static_cast<float>(n) : glm::vec3(0);
}

std::optional<Png> read_png(const std::filesystem::path& file) {
  int w = 0, h = 0, channels = 0;
  unsigned char* data = stbi_load(file.string().c_str(), &w, &h, &channels, 3);
  if (!data) return std::nullopt;
  Png png{w, h, std::vector<uint8_t>(data, data + static_cast<size_t>(w) * h * 3)};
  stbi_image_free(data);
  return png;
}

bool looks_like(glm::vec3 pixel, glm::vec3 base, std::string* why) {
  const glm::vec3 b = base * 255.f;
  // Best brightness factor k for pixel ~ k * base, then what is left over.
  const float k = glm::dot(pixel, b) / std::max(glm::dot(b, b), 1e-6f);
  // The floor of 20 keeps small noise in near-black pixels from counting as a hue change. For base
  // (1, 0, 0), pixel (128, 0, 0) gives k 0.5 and residual 0 and passes; (128, 64, 0) leaves 64 /
  // 143 = 0.45 and fails.
  const float residual = glm::length(pixel - k * b) / std::max(glm::length(pixel), 20.f);
  const bool ok = k > 0.25f && k < 1.3f && residual < 0.15f;
  if (!ok && why) {
    std::ostringstream ss;
    ss << "pixel (" << pixel.x << ", " << pixel.y << ", " << pixel.z << ") vs base (" << base.x << ", " << base.y
       << ", " << base.z << "): brightness " << k << ", off-hue " << residual;
    *why = ss.str();
  }
  return ok;
}

Diff diff(const Png& a, const Png& b, glm::ivec4 region) {
  Diff d;
  for (int y = std::max(region.y, 0); y < std::min(region.w, a.height); ++y)
    for (int x = std::max(region.x, 0); x < std::min(region.z, a.width); ++x) {
      const glm::vec3 delta = glm::abs(a.at(x, y) - b.at(x, y));
      // One channel differing by more than 40 is enough. With no such pixel, lo and hi keep their
      // inverted start values, so check count first.
      if (std::max({delta.x, delta.y, delta.z}) <= 40) continue;
      ++d.count;
      d.lo = glm::min(d.lo, glm::ivec2(x, y));
      d.hi = glm::max(d.hi, glm::ivec2(x, y));
    }
  return d;
}

}  // namespace ob::test
