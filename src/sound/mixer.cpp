#include "sound/mixer.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace ob::sound {

namespace {

constexpr size_t kBlock = 64;          // frames mixed with one set of gains (ramped)
constexpr float kEdgeFade = 0.004f;    // seconds: voice starts and stops
constexpr float kBedFade = 1.5f;       // seconds: music and ambience changes
constexpr float kRiseGap = 0.6f;       // seconds: banking chimes closer than this are one run
constexpr size_t kPlayedKept = 1024;
// A run of banking chimes climbs a pentatonic scale, then keeps moving around
// its top instead of holding one note.
constexpr int kRiseRun[] = {0, 2, 4, 7, 9, 12};
constexpr int kRiseMotif[] = {14, 12, 16, 14, 9, 12, 7, 9, 12, 16, 19, 16};
constexpr float kMinCents = 50;        // a lone take's consecutive plays differ at least this much

// Gain staging: the levels that put a scene at the loudness we mix for.
constexpr float kMusicLevel = 1.02f;
constexpr float kEffectsLevel = 1.7f;  // after the compressor
constexpr float kMakeup = 1.84f;
// The effects' leveller: over a few seconds it brings a sparse start and a
// busy base towards one level (within its range); quiet stretches hold it.
constexpr float kLevelTargetDb = -28;
constexpr float kLevelRangeDb = 18;
constexpr float kLevelTime = 2.5f;     // seconds
constexpr float kLevelGateDb = -55;
// The effects' bus compressor: mean-square level above the threshold is
// pressed down by the ratio.
constexpr float kCompThresholdDb = -16;
constexpr float kCompRatio = 3;
constexpr float kCompAttack = 0.008f;   // seconds
constexpr float kCompRelease = 0.25f;
// Busy effects press the music and the ambience down (up to kDuckMaxDb) so
// that they stay on top and a busy base is no louder than an idle one. The
// busyness is the effects' level over about a second, so nothing pumps.
constexpr float kDuckFromDb = -34;
constexpr float kDuckPerDb = 0.75f;
constexpr float kDuckMaxDb = 6;
constexpr float kDuckAttack = 0.3f;   // seconds
constexpr float kDuckRelease = 1.5f;
// Small speakers cannot play the lowest octave; it only eats headroom.
constexpr double kLowCutHz = 180;
constexpr float kLimiterRelease = 0.12f;  // seconds

float pan_left(float pan) { return std::cos((std::clamp(pan, -1.f, 1.f) + 1) * std::numbers::pi_v<float> / 4) * std::numbers::sqrt2_v<float>; }
float pan_right(float pan) { return std::sin((std::clamp(pan, -1.f, 1.f) + 1) * std::numbers::pi_v<float> / 4) * std::numbers::sqrt2_v<float>; }

// Linear interpolation between neighbouring samples; `position` may be
// negative for a note that starts later in the block.
float sample_at(const Buffer& s, double position, bool loop) {
  const size_t i = static_cast<size_t>(position);
  const float frac = static_cast<float>(position - static_cast<double>(i));
  const float a = s[i];
  size_t j = i + 1;
  if (j >= s.size()) {
    if (!loop) return a * (1 - frac);
    j = 0;
  }
  return a + (s[j] - a) * frac;
}

}  // namespace

Mixer::Mixer(int rate, uint64_t seed) : rate_(rate), dice_(seed) {
  // Low cut: second-order Butterworth high-pass.
  const double w = 2 * std::numbers::pi * kLowCutHz / rate_;
  const double cw = std::cos(w), alpha = std::sin(w) / (2 * std::numbers::sqrt2 / 2);
  const double a0 = 1 + alpha;
  cut_b0_ = (1 + cw) / 2 / a0;
  cut_b1_ = -(1 + cw) / a0;
  cut_b2_ = (1 + cw) / 2 / a0;
  cut_a1_ = -2 * cw / a0;
  cut_a2_ = (1 - alpha) / a0;
  // The limiter's interpolators: windowed sinc at the three points between two
  // samples, from the 16 samples around them.
  for (int p = 0; p < 3; ++p) {
    const double frac = (p + 1) / 4.0;
    double sum = 0;
    for (int k = 0; k < kTaps; ++k) {
      const double x = (k - (kTaps / 2 - 1)) - frac;  // taps at -7 .. 8 around the point
      const double sinc = std::sin(std::numbers::pi * x) / (std::numbers::pi * x);
      const double win = 0.5 + 0.5 * std::cos(std::numbers::pi * x / (kTaps / 2 + 1));
      phase_[p][k] = static_cast<float>(sinc * win);
      sum += sinc * win;
    }
    float reach = 0;
    for (int k = 0; k < kTaps; ++k) {
      phase_[p][k] = static_cast<float>(phase_[p][k] / sum);
      reach += std::abs(phase_[p][k]);
    }
    reach_ = std::max(reach_, reach);
  }
  release_ = 1.f - std::exp(-1.f / (kLimiterRelease * static_cast<float>(rate_)));
  held_.fill(1);
  env_.fill(1);
  held_sum_ = kLook;
}

void Mixer::play(ClipRef clip, const std::string& name, float volume, float pan, bool loop, uint64_t voice) {
  if (!clip || clip->takes.empty() || clip->samples().empty()) return;
  Recent& r = recent_[name];
  const uint64_t since = clock_ - r.at;
  if (!loop && r.seen && since < static_cast<uint64_t>(kSameSound * static_cast<float>(rate_))) return;
  const int takes = static_cast<int>(clip->takes.size());
  int take = 0;
  if (takes > 1) {
    // Never the same take twice in a row.
    take = dice_.below(takes - 1);
    if (r.take >= 0 && take >= r.take) ++take;
  }
  float cents = 0;
  if (clip->rises) {
    const bool run = r.seen && since < static_cast<uint64_t>(kRiseGap * static_cast<float>(rate_));
    r.step = run ? r.step + 1 : 0;
    constexpr int kRun = static_cast<int>(std::size(kRiseRun)), kMotif = static_cast<int>(std::size(kRiseMotif));
    const int semitones = r.step < kRun ? kRiseRun[r.step] : kRiseMotif[(r.step - kRun) % kMotif];
    cents = 100.f * static_cast<float>(semitones) + dice_.between(-clip->spread_cents, clip->spread_cents);
  } else if (clip->spread_cents > 0) {
    cents = dice_.between(-clip->spread_cents, clip->spread_cents);
    // A sound with one take is told apart by its pitch.
    for (int tries = 0; takes == 1 && r.seen && std::abs(cents - r.cents) < kMinCents && tries < 8; ++tries)
      cents = dice_.between(-clip->spread_cents, clip->spread_cents);
  }
  const float db = clip->spread_db > 0 ? dice_.between(-clip->spread_db, clip->spread_db) : 0.f;
  r.seen = true;
  r.at = clock_;
  r.take = take;
  r.cents = cents;

  if (voice != 0) stop(voice);
  if (voices_.size() >= kMaxVoices) {
    // Make room: the oldest one-shot goes first, a loop only if there is none.
    auto it = std::find_if(voices_.begin(), voices_.end(), [](const Voice& v) { return !v.loop; });
    if (it == voices_.end()) it = voices_.begin();
    voices_.erase(it);
  }
  Voice v;
  v.clip = std::move(clip);
  v.take = &v.clip->takes[static_cast<size_t>(take)];
  v.name = name;
  v.id = voice;
  v.step = std::pow(2.0, cents / 1200.0) * v.clip->rate / rate_;
  v.vary = std::pow(10.f, db / 20);
  v.volume = v.target = std::max(0.f, volume) * v.vary;
  v.pan = v.pan_target = std::clamp(pan, -1.f, 1.f);
  v.fade_step = 1.f / (kEdgeFade * static_cast<float>(rate_));
  v.loop = loop;
  // Its share among the voices of its clip is set before it sounds.
  size_t alike = 1;
  for (const Voice& o : voices_) alike += o.clip == v.clip && !o.ending;
  v.share = 1.f / std::sqrt(static_cast<float>(alike));
  voices_.push_back(std::move(v));
  played_.push_back({clock_, name, take, cents, db, pan});
  if (played_.size() > kPlayedKept) played_.pop_front();
}

void Mixer::place(uint64_t voice, float volume, float pan) {
  for (Voice& v : voices_)
    if (v.id == voice && v.id != 0 && !v.ending) {
      v.target = std::max(0.f, volume) * v.vary;  // the play's own gain variation stays
      v.pan_target = std::clamp(pan, -1.f, 1.f);
    }
}

void Mixer::set_volume(uint64_t voice, float volume) {
  for (Voice& v : voices_)
    if (v.id == voice && v.id != 0 && !v.ending) v.target = std::max(0.f, volume) * v.vary;
}

void Mixer::stop(uint64_t voice) {
  if (voice == 0) return;
  for (Voice& v : voices_)
    if (v.id == voice && !v.ending) {
      v.ending = true;
      // With id 0, later set_volume and stop calls no longer reach the fading sound.
      v.id = 0;  // a new sound of this voice is a new voice
      v.fade_step = -1.f / (kEdgeFade * static_cast<float>(rate_));
    }
}

void Mixer::stop_loops() {
  for (Voice& v : voices_)
    if (v.loop && !v.ending) {
      v.ending = true;
      v.id = 0;
      v.fade_step = -1.f / (kEdgeFade * static_cast<float>(rate_));
    }
}

void Mixer::start_score(Bus bus, ScoreRef score) {
  const float step = 1.f / (kBedFade * static_cast<float>(rate_));
  for (Player& p : players_)
    if (p.bus == bus && !p.ending) {
      if (score && p.score == score) return;  // already playing
      p.ending = true;
      p.fade_step = -step;
    }
  if (!score || (score->notes.empty() && score->scatter.sounds.empty())) return;
  Player p;
  p.score = std::move(score);
  p.bus = bus;
  p.dice = Stream(p.score->seed);
  const auto& sc = p.score->scatter;
  p.next_scatter = static_cast<double>(p.dice.between(sc.gap_min, sc.gap_max)) * rate_;
  p.fade_step = step;
  players_.push_back(std::move(p));
}

void Mixer::set_music(ScoreRef music) { start_score(Bus::Music, std::move(music)); }
void Mixer::set_ambience(ScoreRef ambience) { start_score(Bus::Ambience, std::move(ambience)); }

size_t Mixer::music_voice_count() const {
  size_t n = 0;
  for (const Player& p : players_) n += p.notes.size();
  return n;
}

void Mixer::set_volumes(float listener, float music, float effects) {
  listener_ = std::clamp(listener, 0.f, 1.f);
  music_ = std::clamp(music, 0.f, 1.f);
  effects_ = std::clamp(effects, 0.f, 1.f);
}

void Mixer::mix(float* out, size_t frames) {
  while (frames > 0) {
    const size_t n = std::min(frames, kBlock);
    mix_block(out, n);
    out += 2 * n;
    frames -= n;
  }
}

void Mixer::run_players(size_t frames, float* music, float* ambience) {
  const double end = static_cast<double>(frames);
  for (Player& p : players_) {
    const Score& sc = *p.score;
    // Times below are frames from the start of this block.
    auto start = [&](uint32_t sound, float gain, float pan, double at) {
      if (sound >= sc.sounds.size() || sc.sounds[sound].takes.empty()) return;
      const Clip& c = sc.sounds[sound];
      NoteVoice v;
      v.samples = &c.samples();
      v.step = static_cast<double>(c.rate) / rate_;
      v.position = -std::max(0.0, at) * v.step;  // counts up to its start
      v.gain_l = gain * sc.level * pan_left(pan);
      v.gain_r = gain * sc.level * pan_right(pan);
      p.notes.push_back(v);
    };
    const double length = sc.length * rate_;
    double base = -p.clock;  // where the current pass of the piece began
    if (length > 0 && !sc.notes.empty()) {
      for (;;) {
        while (p.next < sc.notes.size() && base + sc.notes[p.next].at * rate_ < end) {
          const Score::Note& n = sc.notes[p.next++];
          start(n.sound, n.gain, n.pan, base + n.at * rate_);
        }
        if (base + length > end) break;
        base += length;  // the piece starts over inside this block
        p.next = 0;
      }
    }
    const auto& scat = sc.scatter;
    while (!scat.sounds.empty() && p.next_scatter - p.clock < end) {
      const uint32_t sound = scat.sounds[static_cast<size_t>(p.dice.below(static_cast<int>(scat.sounds.size())))];
      const float gain = scat.gain * std::pow(10.f, p.dice.between(-scat.spread_db, scat.spread_db) / 20);
      start(sound, gain, p.dice.between(-scat.pan, scat.pan), p.next_scatter - p.clock);
      p.next_scatter += std::max(0.05, static_cast<double>(p.dice.between(scat.gap_min, scat.gap_max))) * rate_;
    }
    // The clock counts from the current pass's start.
    const double wrapped = base + p.clock;
    p.clock = end - base;
    p.next_scatter -= wrapped;

    float* bus = p.bus == Bus::Music ? music : ambience;
    const float f0 = p.fade;
    p.fade = std::clamp(p.fade + p.fade_step * static_cast<float>(frames), 0.f, 1.f);
    const float df = (p.fade - f0) / static_cast<float>(frames);
    for (NoteVoice& v : p.notes) {
      const Buffer& s = *v.samples;
      const double size = static_cast<double>(s.size());
      for (size_t i = 0; i < frames && v.position < size; ++i, v.position += v.step) {
        if (v.position < 0) continue;
        const float x = sample_at(s, v.position, false) * (f0 + df * static_cast<float>(i + 1));
        bus[2 * i] += x * v.gain_l;
        bus[2 * i + 1] += x * v.gain_r;
      }
    }
    std::erase_if(p.notes, [](const NoteVoice& v) { return v.position >= static_cast<double>(v.samples->size()); });
  }
  std::erase_if(players_, [](const Player& p) { return p.ending && p.fade <= 0; });
}

void Mixer::mix_block(float* out, size_t frames) {
  float effects[2 * kBlock] = {}, music[2 * kBlock] = {}, ambience[2 * kBlock] = {};
  const float span = static_cast<float>(frames);
  for (Voice& v : voices_) {
    if (v.fade <= 0 && v.ending) continue;
    // Many voices of one clip (five drones, four generators) sound like a
    // few: their shares keep the sum's power near one voice's.
    size_t alike = 0;
    for (const Voice& o : voices_) alike += o.clip == v.clip && !o.ending;
    const float share = 1.f / std::sqrt(static_cast<float>(std::max<size_t>(1, alike)));
    const float glide = 1.f - std::exp(-span / (0.05f * static_cast<float>(rate_)));
    v.share += (share - v.share) * glide;
    v.volume += (v.target - v.volume) * std::min(1.f, glide * 5);
    if (std::abs(v.target - v.volume) < 1e-4f) v.volume = v.target;
    v.pan += (v.pan_target - v.pan) * glide;
    const float fade0 = v.fade;
    v.fade = std::clamp(v.fade + v.fade_step * span, 0.f, 1.f);
    const float g = v.volume * v.share;
    const float l1 = g * v.fade * pan_left(v.pan), r1 = g * v.fade * pan_right(v.pan);
    if (fade0 == 0) v.gain_l = v.gain_r = 0;
    const float dl = (l1 - v.gain_l) / span, dr = (r1 - v.gain_r) / span;
    float gl = v.gain_l, gr = v.gain_r;
    const Buffer& s = *v.take;
    const double len = static_cast<double>(s.size());
    for (size_t i = 0; i < frames; ++i) {
      if (v.position >= len) {
        if (!v.loop) {
          v.ending = true;
          v.fade = 0;
          break;
        }
        v.position = std::fmod(v.position, len);
      }
      gl += dl;
      gr += dr;
      const float x = sample_at(s, v.position, v.loop);
      effects[2 * i] += x * gl;
      effects[2 * i + 1] += x * gr;
      v.position += v.step;
    }
    v.gain_l = l1;
    v.gain_r = r1;
  }
  std::erase_if(voices_, [](const Voice& v) { return v.ending && v.fade <= 0; });
  run_players(frames, music, ambience);
  master(effects, music, ambience, out, frames);
  clock_ += frames;
}

void Mixer::master(const float* effects, const float* music, const float* ambience, float* out, size_t frames) {
  const float span = static_cast<float>(frames);
  // Volumes glide over about 10 ms and land exactly, so that a muted mixer is
  // exactly silent.
  const float glide = 1.f - std::exp(-span / (0.01f * static_cast<float>(rate_)));
  auto approach = [glide](float& g, float target) {
    const float from = g;
    g += (target - g) * glide;
    if (std::abs(target - g) < 1e-4f) g = target;  // -80 dB: inaudible
    return from;
  };
  const float l0 = approach(g_listener_, listener_), m0 = approach(g_music_, music_), e0 = approach(g_effects_, effects_);

  // The leveller and the compressor read the effects' mean square over the block.
  double ms = 0;
  for (size_t i = 0; i < 2 * frames; ++i) ms += static_cast<double>(effects[i]) * effects[i];
  ms /= static_cast<double>(2 * frames);
  const float v0 = level_gain_;
  if (10 * std::log10(std::max(ms, 1e-12)) > kLevelGateDb) {
    level_env_ += (static_cast<float>(ms) - level_env_) * (1.f - std::exp(-span / (kLevelTime * static_cast<float>(rate_))));
    const float want = std::clamp(kLevelTargetDb - 10 * std::log10(std::max(level_env_, 1e-12f)), -kLevelRangeDb, kLevelRangeDb);
    level_gain_ = std::pow(10.f, want / 20);
  }
  const float v1 = level_gain_;
  ms *= static_cast<double>(v1) * v1;
  const float coef = 1.f - std::exp(-span / ((ms > comp_env_ ? kCompAttack : kCompRelease) * static_cast<float>(rate_)));
  comp_env_ += (static_cast<float>(ms) - comp_env_) * coef;
  const float level_db = 10 * std::log10(std::max(comp_env_, 1e-12f));
  const float over = level_db - kCompThresholdDb;
  const float c1 = over > 0 ? std::pow(10.f, -over * (1 - 1 / kCompRatio) / 20) : 1.f;
  const float c0 = comp_gain_;
  comp_gain_ = c1;
  const float busy = static_cast<float>(ms) > busy_env_ ? kDuckAttack : kDuckRelease;
  busy_env_ += (static_cast<float>(ms) - busy_env_) * (1.f - std::exp(-span / (busy * static_cast<float>(rate_))));
  const float busy_db = 10 * std::log10(std::max(busy_env_, 1e-12f));
  const float d1 = std::pow(10.f, -std::clamp((busy_db - kDuckFromDb) * kDuckPerDb, 0.f, kDuckMaxDb) / 20);
  const float d0 = duck_gain_;
  duck_gain_ = d1;

  for (size_t i = 0; i < frames; ++i) {
    const float u = static_cast<float>(i + 1) / span;
    const float ge = e0 + (g_effects_ - e0) * u, gm = m0 + (g_music_ - m0) * u, gl = l0 + (g_listener_ - l0) * u;
    const float gc = (c0 + (c1 - c0) * u) * (v0 + (v1 - v0) * u), gd = d0 + (d1 - d0) * u;
    float x[2];
    for (int ch = 0; ch < 2; ++ch) {
      const size_t k = 2 * i + static_cast<size_t>(ch);
      const float e = effects[k] * gc * ge * kEffectsLevel, m = music[k] * gm * gd * kMusicLevel, a = ambience[k] * ge * gd;
      levels_.effects += static_cast<double>(e) * e;
      levels_.music += static_cast<double>(m) * m;
      levels_.ambience += static_cast<double>(a) * a;
      Cut& c = cut_[static_cast<size_t>(ch)];
      const double in = static_cast<double>(e + m + a) * kMakeup;
      double y = cut_b0_ * in + cut_b1_ * c.x1 + cut_b2_ * c.x2 - cut_a1_ * c.y1 - cut_a2_ * c.y2;
      if (std::abs(y) < 1e-20) y = 0;
      c.x2 = c.x1, c.x1 = in, c.y2 = c.y1, c.y1 = y;
      x[ch] = static_cast<float>(y);
    }
    float l = 0, r = 0;
    limit(x[0], x[1], &l, &r);
    // The listener volume comes last: muted is exactly silent, at once.
    l *= gl;
    r *= gl;
    out[2 * i] = l;
    out[2 * i + 1] = r;
    levels_.out += static_cast<double>(l) * l + static_cast<double>(r) * r;
    levels_.peak = std::max({levels_.peak, std::abs(l), std::abs(r)});
  }
  levels_.frames += frames;
}

// One frame in, the frame kLook + kTaps / 2 earlier out. The true peak of the
// newest complete stretch sets the gain that frame needs; the need is held
// over the look-ahead and averaged over it, so the gain has glided down by
// the time the peak is played and never lets a peak through.
float Mixer::limit(float l, float r, float* out_l, float* out_r) {
  constexpr unsigned kMask = kHistory - 1;
  const uint32_t n = frame_++;
  ring_[2 * (n & kMask)] = l;
  ring_[2 * (n & kMask) + 1] = r;
  // The stretch between frames j and j + 1, with its taps j - 7 .. j + 8.
  const uint32_t j = n - kTaps / 2;
  float peak = std::max(std::abs(ring_[2 * (j & kMask)]), std::abs(ring_[2 * (j & kMask) + 1]));
  // Points between samples reach at most `reach_` times the stretch's own
  // peak; a stretch well under the ceiling needs no interpolation.
  float around = 0;
  for (int k = 0; k < kTaps; ++k) {
    const unsigned at = 2 * ((j - (kTaps / 2 - 1) + static_cast<uint32_t>(k)) & kMask);
    around = std::max({around, std::abs(ring_[at]), std::abs(ring_[at + 1])});
  }
  for (int ch = 0; ch < 2 && around * reach_ > kCeiling; ++ch)
    for (int p = 0; p < 3; ++p) {
      float s = 0;
      for (int k = 0; k < kTaps; ++k) s += phase_[p][k] * ring_[2 * ((j - (kTaps / 2 - 1) + static_cast<uint32_t>(k)) & kMask) + static_cast<unsigned>(ch)];
      peak = std::max(peak, std::abs(s));
    }
  const float need = peak > kCeiling ? kCeiling / peak : 1.f;
  release_env_ = std::min(need, release_env_ + (1 - release_env_) * release_);
  env_[j & kMask] = release_env_;
  // The lowest env over the last kLook + 1 frames (a queue of candidates).
  while (lows_tail_ != lows_head_ && env_[lows_[(lows_tail_ - 1) & kMask] & kMask] >= release_env_) --lows_tail_;
  lows_[lows_tail_++ & kMask] = j;
  while (j - lows_[lows_head_ & kMask] > kLook) ++lows_head_;
  const float held = env_[lows_[lows_head_ & kMask] & kMask];
  // The average of the held values of frames j - kLook + 1 .. j.
  held_sum_ += held - held_[(j - kLook) & kMask];
  held_[j & kMask] = held;
  if ((j & 0xffffu) == 0) {
    // Now and then from scratch, so that rounding never builds up.
    held_sum_ = 0;
    for (uint32_t k = 0; k < kLook; ++k) held_sum_ += held_[(j - k) & kMask];
  }
  float gain = static_cast<float>(held_sum_ / kLook);
  const uint32_t o = j - kLook;
  gain = std::min(gain, 1.f);
  *out_l = std::clamp(ring_[2 * (o & kMask)] * gain, -kCeiling, kCeiling);
  *out_r = std::clamp(ring_[2 * (o & kMask) + 1] * gain, -kCeiling, kCeiling);
  return gain;
}

Levels Mixer::take_levels() {
  Levels l = levels_;
  levels_ = {};
  return l;
}

}  // namespace ob::sound
