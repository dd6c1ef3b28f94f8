// What the sound device plays in the window: SDL's disk driver writes the
// device's stream to a file while the game runs under Xvfb, in the main menu
// and in the first level at once, and the stream is measured as the offline
// mix is: two channels, loudness, low band, true peak.
//
// The measured stretch is counted in the stream itself, not on the wall
// clock: it starts when the first sound reached the device and each game is
// stopped once its device has taken enough after that. A slow or busy
// machine then only takes longer; a silent, mono or wrongly levelled device
// still fails.
#include "game_run.hpp"
#include "support/shell_text.hpp"
#include "sound/loudness.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <thread>

namespace ob::test {
namespace {

constexpr int kRate = 48000;
// After the first sound: the music's fade-in and the first effects settle,
// then twenty seconds are measured.
constexpr double kSettleSeconds = 3, kMeasuredSeconds = 20;
// A stream this long with no sound in it is a silent device.
constexpr double kSilentSeconds = 40;
// Only a guard against a game that hangs (inside the test's own limit); a
// healthy run ends long before, even on two busy cores.
constexpr auto kGiveUp = std::chrono::minutes(3);

// One game in a window, its device's stream read as it grows.
class DeviceRun {
 public:
  explicit DeviceRun(const std::string& scene) : scene_(scene) {
    // The game plays until it is told to quit, as a player's Ctrl+C does:
    // when the test leaves the stop file, or when its own guard runs out.
    const std::string game = shell_quote(OREBASE_BINARY) + " --data-dir " + shell_quote((dir_ / "data").string()) +
                             " play --scene " + shell_quote(scene) + " --frames 1000000";
    const std::string script = "timeout -s INT 240 " + game + " & pid=$!; while [ ! -e " + shell_quote(stop_.string()) +
                               " ] && kill -0 $pid 2>/dev/null; do sleep 0.1; done; kill -INT $pid 2>/dev/null; wait $pid";
    runner_ = std::thread([this, script] {
      for (int attempt = 0; attempt < 3; ++attempt) {
        const std::string cmd = "env SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=" + shell_quote(raw_.string()) +
                                xvfb_run({1280, 720}, attempt) + "bash -c " + shell_quote(script) +
                                " >/dev/null 2>" + shell_quote(err_.string()) + " </dev/null";
        (void)std::system(cmd.c_str());
        if (!xvfb_lost_race(read_whole(err_))) break;
        std::error_code ignored;
        std::filesystem::remove(raw_, ignored);
      }
      ended_ = true;
    });
  }
  ~DeviceRun() {
    stop();
    runner_.join();
  }

  const std::string& scene() const { return scene_; }
  bool ended() const { return ended_; }
  void stop() { std::ofstream(stop_) << "stop\n"; }
  const Buffer& stereo() const { return stereo_; }
  std::string log() const { return read_whole(err_); }
  double seconds() const { return static_cast<double>(stereo_.size()) / 2 / kRate; }
  // The first sample frame with something audible in it, -1 before there is one.
  long first_sound() const { return first_sound_; }

  // Reads what the device has taken since the last look; true once the stream
  // holds the measured stretch, or is plainly silent.
  bool enough() {
    read_more();
    if (first_sound_ < 0) return seconds() >= kSilentSeconds;
    return seconds() - static_cast<double>(first_sound_) / kRate >= kSettleSeconds + kMeasuredSeconds;
  }
  void read_more() {
    std::ifstream in(raw_, std::ios::binary);
    in.seekg(static_cast<std::streamoff>(stereo_.size() * sizeof(float)));
    for (float s; in.read(reinterpret_cast<char*>(&s), sizeof s);) {
      if (first_sound_ < 0 && std::abs(s) > 1e-3f) first_sound_ = static_cast<long>(stereo_.size() / 2);
      stereo_.push_back(s);
    }
  }

 private:
  std::string scene_;
  TempDir dir_;
  std::filesystem::path raw_ = dir_ / "device.raw", err_ = dir_ / "run.err", stop_ = dir_ / "stop";
  std::thread runner_;
  std::atomic<bool> ended_{false};
  Buffer stereo_;
  long first_sound_ = -1;
};

// What one device took, measured over the stretch after its first sound.
void check_stream(const DeviceRun& r) {
  const std::string log = r.log();
  // One line says what the device opened.
  EXPECT_NE(log.find("sound device: 48000 Hz, 2 channels, 32-bit float"), std::string::npos) << log;

  // The disk driver writes the stream as the device took it: float stereo.
  ASSERT_GE(r.first_sound(), 0) << "the device took " << r.seconds() << " s of silence\n" << log;
  const size_t from = 2 * (static_cast<size_t>(r.first_sound()) + static_cast<size_t>(kSettleSeconds * kRate));
  const size_t length = 2 * static_cast<size_t>(kMeasuredSeconds * kRate);
  ASSERT_GE(r.stereo().size(), from + length) << "the device took " << r.seconds() << " s, the first sound at "
                                              << static_cast<double>(r.first_sound()) / kRate << " s\n" << log;
  const Buffer heard(r.stereo().begin() + static_cast<long>(from), r.stereo().begin() + static_cast<long>(from + length));
  const double lufs = integrated_lufs(heard, kRate);
  const double tp = true_peak_dbtp(heard);
  const double low = band_share(heard, kRate, 0, 150);
  std::printf("%-10s %6.1f LUFS  %5.1f dBTP  below 150 Hz %4.1f %%  (first sound at %.1f s of %.1f s)\n",
              r.scene().c_str(), lufs, tp, 100 * low, static_cast<double>(r.first_sound()) / kRate, r.seconds());
  EXPECT_NEAR(lufs, -16, 1);
  EXPECT_LE(tp, -1.0);
  EXPECT_LE(low, 0.30);
  EXPECT_GT(rms(channel(heard, 0)), 0);
  EXPECT_NE(channel(heard, 0), channel(heard, 1)) << "two channels, not one copied";
}

TEST(DeviceSound, TheWindowPlaysStereoAtTheMixedLoudness) {
  if (!have_xvfb()) GTEST_SKIP() << "no xvfb-run";
  // Both games at once: each waits on its device far more than it works.
  std::vector<std::unique_ptr<DeviceRun>> runs;
  for (const char* scene : {"Main Menu", "Level_1"}) runs.push_back(std::make_unique<DeviceRun>(scene));
  const auto give_up = std::chrono::steady_clock::now() + kGiveUp;
  for (bool waiting = true; waiting && std::chrono::steady_clock::now() < give_up;) {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    waiting = false;
    for (auto& r : runs) {
      if (r->ended()) continue;
      if (r->enough()) r->stop();
      else waiting = true;
    }
  }
  for (auto& r : runs) r->stop();
  for (auto& r : runs) {
    while (!r->ended()) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    r->read_more();
  }

  for (auto& r : runs) {
    SCOPED_TRACE(r->scene());
    check_stream(*r);
  }
}

}  // namespace
}  // namespace ob::test
