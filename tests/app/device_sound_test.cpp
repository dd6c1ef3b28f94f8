// What the sound device plays in the window: SDL's disk driver writes the
// device's stream to a file while the game runs under Xvfb for a little over
// twenty seconds of the main menu and of the first level, and the stream is
// measured as the offline mix is: two channels, loudness, low band, true peak.
#include "game_run.hpp"
#include "support/shell_text.hpp"
#include "sound/loudness.hpp"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace ob::test {
namespace {

constexpr int kRate = 48000;
constexpr int kSeconds = 26;  // of play; the first seconds are the game starting

TEST(DeviceSound, TheWindowPlaysStereoAtTheMixedLoudness) {
  if (!have_xvfb()) GTEST_SKIP() << "no xvfb-run";
  for (const char* scene : {"Main Menu", "Level_1"}) {
    SCOPED_TRACE(scene);
    TempDir dir;
    const auto raw = dir / "device.raw", err = dir / "run.err";
    // The game plays until it is told to quit, as a player's Ctrl+C does.
    const std::string cmd = "env SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=" + shell_quote(raw.string()) +
                            " xvfb-run -a -s '-screen 0 1280x720x24' timeout -s INT " + std::to_string(kSeconds) +
                            " " + shell_quote(OREBASE_BINARY) + " --data-dir " + shell_quote((dir / "data").string()) +
                            " play --scene " + shell_quote(scene) + " --frames 1000000 >/dev/null 2>" + shell_quote(err.string()) +
                            " </dev/null";
    std::string log;
    for (int attempt = 0; attempt < 3; ++attempt) {
      (void)std::system(cmd.c_str());
      log = read_whole(err);
      if (log.find("xvfb-run: error") == std::string::npos && log.find("Xvfb failed") == std::string::npos) break;
    }
    // One line says what the device opened.
    EXPECT_NE(log.find("sound device: 48000 Hz, 2 channels, 32-bit float"), std::string::npos) << log;

    // The disk driver writes the stream as the device took it: float stereo.
    std::ifstream in(raw, std::ios::binary);
    Buffer stereo;
    for (float s; in.read(reinterpret_cast<char*>(&s), sizeof s);) stereo.push_back(s);
    const double seconds = static_cast<double>(stereo.size()) / 2 / kRate;
    ASSERT_GE(seconds, 22) << log;
    // Twenty seconds after the start (scene load, music fade-in).
    const Buffer heard(stereo.end() - 2 * 20 * kRate, stereo.end());
    const double lufs = integrated_lufs(heard, kRate);
    const double tp = true_peak_dbtp(heard);
    const double low = band_share(heard, kRate, 0, 150);
    std::printf("%-10s %6.1f LUFS  %5.1f dBTP  below 150 Hz %4.1f %%\n", scene, lufs, tp, 100 * low);
    EXPECT_NEAR(lufs, -16, 1);
    EXPECT_LE(tp, -1.0);
    EXPECT_LE(low, 0.30);
    EXPECT_GT(rms(channel(heard, 0)), 0);
    EXPECT_NE(channel(heard, 0), channel(heard, 1)) << "two channels, not one copied";
  }
}

}  // namespace
}  // namespace ob::test
