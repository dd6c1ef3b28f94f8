/*
 * Turns a seed into a repeatable piece of music and into an endless ambience, both delivered as
 * scores of few rendered sounds and many timed notes. plan_music settles key, tempo, chords,
 * loudness per bar and melody without rendering anything; compose_music then walks that plan, has
 * the kit render the pitches it needs and writes the notes. compose_ambience works alone: a noise
 * bed that loops, plus pings left to fall at random. The random streams are drawn in program
 * order, so adding, dropping or moving one draw changes what follows it on that stream.
 */
#include "sound/music.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <numbers>
#include <tuple>

namespace ob::sound {

namespace {

float midi_hz(float m) { return 440.f * std::pow(2.f, (m - 69.f) / 12.f); }
// Amplitude, not power: 20 dB is a factor of ten and -6 dB about a half.
float from_db(float db) { return std::pow(10.f, db / 20.f); }

constexpr std::array<int, 7> kMajor = {0, 2, 4, 5, 7, 9, 11};
constexpr std::array<int, 7> kMinor = {0, 2, 3, 5, 7, 8, 10};

// Rounds the octave down for negative degrees too, so the table index stays within 0..6. In major,
// degree 9 is octave 1, index 2, so 4 + 12 = 16 semitones; degree -1 is octave -1, index 6, so 11
// - 12 = -1.
int degree_semitones(const MusicPlan& p, int degree) {
  const auto& scale = p.minor ? kMinor : kMajor;
  const int octave = degree >= 0 ? degree / 7 : -((-degree + 6) / 7);
  return scale[static_cast<size_t>(degree - octave * 7)] + 12 * octave;
}

// Calm progressions of four chords, two bars each.
const std::vector<std::array<int, 4>>& progressions() {
  // Chord roots as scale degrees counted from 0, the home chord. plan_music picks two different
  // rows, so the table needs at least two.
  static const std::vector<std::array<int, 4>> k = {{0, 5, 3, 4}, {0, 4, 5, 3}, {5, 3, 0, 4},
                                                    {0, 2, 3, 4}, {0, 3, 5, 4}, {3, 0, 4, 5}};
  return k;
}

// A melody for `bars` bars from `first_bar`: a gentle walk over the scale two
// octaves above the bass, leaning on chord tones at the start of each bar,
// with rests to breathe. `motif` bars at the start follow the theme's own
// dice, so each return of a theme is recognisable and then goes its own way.
void walk_melody(MusicPlan& p, Stream& dice, Stream theme, int first_bar, int bars, int motif_bars, float gain) {
  // The theme stream comes in by value: drawing from it here leaves the caller's seed untouched,
  // and a later call with the same seed repeats the motif.
  int degree = 7 + 2 * theme.below(2);
  for (int bar = 0; bar < bars; ++bar) {
    Stream& d = bar < motif_bars ? theme : dice;
    const int chord = p.chords[static_cast<size_t>(first_bar + bar)];
    float beat = 0;
    while (beat < 4) {
      const float left = 4 - beat;
      // Half a beat 40% of the time, one or two beats 30% each, cut to what is left of the bar.
      // All lengths are multiples of 0.5, which floats hold exactly, so the beat lands on 4 with
      // no remainder.
      const float len = std::min(left, d.chance(0.4f) ? 0.5f : (d.chance(0.5f) ? 1.f : 2.f));
      if (beat == 0) {
        // Moves to the chord tone nearest the current degree, tried in two octaves; a tie keeps
        // the first found. With chord 4 and degree 7 the candidates are 11, 18, 13, 20, 15 and 22,
        // so the melody goes to 11.
        const int tones[3] = {chord, chord + 2, chord + 4};
        int best = degree, dist = 99;
        for (int t : tones)
          for (int oct = 7; oct <= 14; oct += 7)
            if (std::abs(t + oct - degree) < dist) dist = std::abs(t + oct - degree), best = t + oct;
        degree = std::clamp(best, 5, 16);
      } else {
        // The steps sum to zero, so the walk has no drift up or down; single steps are twice as
        // likely as a leap of two or a repeat.
        static const int kSteps[] = {-2, -1, -1, 0, 1, 1, 2};
        degree = std::clamp(degree + kSteps[d.below(7)], 5, 16);
      }
      // The first note of a bar is never a rest. The degree has already moved by now, so the walk
      // goes on silently through a rest.
      const bool rest = beat > 0 && d.chance(0.25f);
      if (!rest)
        p.melody.push_back({static_cast<float>((first_bar + bar) * 4) + beat, len,
                            p.root_midi + 24 + degree_semitones(p, degree), gain});
      beat += len;
    }
  }
}

// The instruments, each note rendered once per pitch.
class Kit {
 public:
  // Keeps a reference to the score and appends to its sounds, so the score must outlive the kit.
  // Pads are rendered at half rate from 32000 up: their filter tops out at 2200 Hz, far below the
  // 8000 Hz that 16000 samples a second can carry.
  Kit(Score& score, int rate) : score_(score), rate_(rate), soft_rate_(rate >= 32000 ? rate / 2 : rate) {}

  // Two triangles 16 cents apart beat slowly against each other. The bar length is not part of the
  // cache key, so one kit serves one tempo.
  uint32_t pad(int midi, float bar_s) {
    return get('p', midi, [&] {
      Buffer b;
      for (float detune : {-0.08f, 0.08f}) {
        Layer l;
        l.wave = Wave::Triangle;
        const float f = midi_hz(static_cast<float>(midi) + detune);
        l.pitch = {f, f, 0};
        // The first, second and fourth values add up to one bar: 0.7 + 0.8 + 2.5 = 4 s at 60 beats
        // a minute. The floor of 0.2 matters for bars shorter than 1.7 s.
        l.env = {0.7f, 0.8f, 0.75f, std::max(0.2f, bar_s - 1.5f), 1.4f};
        l.gain = 0.5f;
        l.filter = Layer::Filter::Lowpass;
        l.cutoff = {1400, 2200, bar_s};
        render_layer(l, soft_rate_, b);
      }
      return std::make_pair(std::move(b), soft_rate_);
    });
  }
  // Three harmonics, the upper ones dying sooner (0.9, 0.45, 0.3); the strong second keeps the
  // note audible where the fundamental is lost.
  uint32_t bass(int midi) {
    return get('b', midi, [&] {
      Buffer b;
      const float f = midi_hz(static_cast<float>(midi));
      for (int h = 1; h <= 3; ++h) {
        Layer l;
        l.wave = Wave::Sine;
        l.pitch = {f * static_cast<float>(h), f * static_cast<float>(h), 0};
        l.env = {0.006f, 0.9f / static_cast<float>(h), 0.2f, 0.3f, 0.3f};
        l.gain = h == 1 ? 0.5f : (h == 2 ? 0.4f : 0.15f);
        render_layer(l, rate_, b);
      }
      return std::make_pair(std::move(b), rate_);
    });
  }
  // The upper partials are off the whole-number ratios and die away faster, which gives a struck,
  // metallic onset and a nearly pure ring.
  uint32_t bell(int midi) {
    return get('m', midi, [&] {
      Buffer b;
      const float f = midi_hz(static_cast<float>(midi));
      struct Partial {
        float ratio, gain, decay;
      };
      for (const Partial& q : {Partial{1, 0.5f, 1.3f}, Partial{2, 0.18f, 0.6f}, Partial{3.01f, 0.08f, 0.25f},
                               Partial{4.2f, 0.04f, 0.12f}}) {
        Layer l;
        l.wave = Wave::Sine;
        l.pitch = {f * q.ratio, f * q.ratio, 0};
        l.env = {0.004f, q.decay, 0, 0, 0.05f};
        l.gain = q.gain;
        l.vibrato_hz = 4.5f;
        l.vibrato_depth = 0.05f;
        render_layer(l, rate_, b);
      }
      fade_edges(b, rate_, 0.002f);
      return std::make_pair(std::move(b), rate_);
    });
  }
  // The filter closes from 8000 to 1000 Hz within a quarter second, so the bright saw turns dull
  // like a plucked string.
  uint32_t pluck(int midi) {
    return get('a', midi, [&] {
      Buffer b;
      Layer l;
      l.wave = Wave::Saw;
      const float f = midi_hz(static_cast<float>(midi));
      l.pitch = {f, f, 0};
      l.env = {0.002f, 0.35f, 0, 0, 0.05f};
      l.gain = 0.4f;
      l.filter = Layer::Filter::Lowpass;
      l.cutoff = {8000, 1000, 0.25f};
      render_layer(l, rate_, b);
      return std::make_pair(std::move(b), rate_);
    });
  }
  // Kinds 0 and 1 are short closed hats for on-beats and off-beats, differing in seed and cutoff;
  // kind 2 is the longer open one.
  uint32_t hat(int kind) {
    return get('h', kind, [&] {
      Buffer b;
      Layer l;
      l.wave = Wave::Noise;
      l.seed = 71u + static_cast<uint32_t>(kind) * 13u;
      l.filter = Layer::Filter::Highpass;
      l.cutoff = {7000.f + 800.f * static_cast<float>(kind % 2), 7000, 0};
      l.env = {0.001f, kind < 2 ? 0.045f : 0.16f, 0, 0, 0.01f};
      l.gain = 0.3f;
      render_layer(l, rate_, b);
      return std::make_pair(std::move(b), rate_);
    });
  }
  // Rising air over `seconds` into a section.
  uint32_t swell(int bars_key, float seconds) {
    // The length is not part of the key, so a different length needs a different key.
    // compose_music starts the swell two beats before a theme and passes two beats, so the rise
    // peaks on the theme's first beat.
    return get('s', bars_key, [&] {
      Buffer b;
      Layer l;
      l.wave = Wave::Noise;
      l.seed = 97;
      l.filter = Layer::Filter::Bandpass;
      l.cutoff = {500, 6000, seconds};
      l.q = 1.2f;
      l.env = {seconds, 0.3f, 0, 0, 0.2f};
      l.gain = 0.35f;
      render_layer(l, rate_, b);
      fade_edges(b, rate_, 0.01f);
      return std::make_pair(std::move(b), rate_);
    });
  }

 private:
  // Renders on the first request for a kind and key, and afterwards returns the stored index.
  // Notes hold indices rather than pointers, so they stay valid while the sounds vector grows.
  template <class F>
  uint32_t get(char kind, int key, F make) {
    const auto k = std::make_pair(kind, key);
    auto it = index_.find(k);
    if (it != index_.end()) return it->second;
    auto [samples, rate] = make();
    Clip c;
    c.takes.push_back(std::move(samples));
    c.rate = rate;
    score_.sounds.push_back(std::move(c));
    const auto i = static_cast<uint32_t>(score_.sounds.size() - 1);
    index_.emplace(k, i);
    return i;
  }
  Score& score_;
  int rate_, soft_rate_;
  std::map<std::pair<char, int>, uint32_t> index_;
};

}  // namespace

// FNV-1a over the bytes, so a name gives the same seed on every platform, which std::hash does not
// promise. Unsigned bytes avoid sign extension; a hash of 0 becomes 1, so the result is never
// zero.
uint32_t scene_seed(std::string_view scene) {
  uint32_t h = 2166136261u;
  for (unsigned char c : scene) {
    h ^= c;
    h *= 16777619u;
  }
  return h ? h : 1;
}

// Lays out 64 bars: an intro of 4, three passes of two 8-bar themes with a 4-bar break between
// passes, and a close of 4. Chords and bar_db must grow together, since both are indexed by bar.
MusicPlan plan_music(uint32_t seed) {
  Stream dice(seed * 2654435761ull + 12345u);
  MusicPlan p;
  p.minor = dice.chance(0.35f);
  p.root_midi = 41 + dice.below(8);  // F2 .. C3
  p.bpm = 60.f + 4.f * static_cast<float>(dice.below(4));
  const auto& progs = progressions();
  const int a = dice.below(static_cast<int>(progs.size()));
  // The offset runs from 1 to size - 1, so theme B never shares theme A's row: with six rows, a =
  // 4 and a draw of 3 give (4 + 1 + 3) % 6 = 2.
  const int b = (a + 1 + dice.below(static_cast<int>(progs.size()) - 1)) % static_cast<int>(progs.size());
  // Kept as seeds, not streams, so that each pass can restart its theme from the same point.
  const uint64_t theme_a = dice.next(), theme_b = dice.next();

  // Takes the bar count reached so far as the section's start, so open a section before adding its
  // chords.
  auto section = [&](const char* name, int bars) {
    p.sections.push_back({name, p.bars(), bars});
  };
  auto theme_bars = [&](int prog, float swell_db, float base_db) {
    for (int i = 0; i < 8; ++i) {
      p.chords.push_back(progs[static_cast<size_t>(prog)][static_cast<size_t>(i / 2)]);
      // A swell over the eight bars: up to the middle and back, a little
      // different each time.
      const float u = static_cast<float>(i) / 7.f;
      // With a base of -3 and a swell of 3, the bars go from -3 dB to about -0.1 dB in the middle
      // and back, before the random part.
      p.bar_db.push_back(base_db + swell_db * std::sin(u * std::numbers::pi_v<float>) + dice.between(-0.7f, 0.7f));
    }
  };
  // intro: the first chords of theme A, rising out of quiet.
  section("intro", 4);
  // Covers the first two chords of the row, two bars each, from -0.5 to 1 dB.
  for (int i = 0; i < 4; ++i) {
    p.chords.push_back(progs[static_cast<size_t>(a)][static_cast<size_t>(i / 2)]);
    p.bar_db.push_back(-0.5f + 0.5f * static_cast<float>(i));
  }
  const int passes = 3;
  for (int pass = 0; pass < passes; ++pass) {
    section("theme A", 8);
    theme_bars(a, 3.f, -3.f + static_cast<float>(pass));
    // Must follow theme_bars, because the walk reads the chords of these bars.
    walk_melody(p, dice, Stream(theme_a), p.sections.back().first_bar, 8, 2, 1.f);
    section("theme B", 8);
    theme_bars(b, 3.5f, -2.5f + static_cast<float>(pass) * 0.7f);
    walk_melody(p, dice, Stream(theme_b), p.sections.back().first_bar, 8, 2, 1.f);
    if (pass + 1 < passes) {
      // The break: quiet bars, the home chord and its neighbours, a few bells.
      section("break", 4);
      for (int i = 0; i < 4; ++i) {
        p.chords.push_back(i % 2 == 0 ? 0 : (dice.chance(0.5f) ? 5 : 3));
        p.bar_db.push_back(-8.f + dice.between(-1.f, 1.f));
      }
    }
  }
  section("close", 4);
  // Two bars on degree 4 resolve to two on the home chord while the level drops from -2 to -9.5
  // dB.
  for (int i = 0; i < 4; ++i) {
    p.chords.push_back(i < 2 ? 4 : 0);
    p.bar_db.push_back(-2.f - 2.5f * static_cast<float>(i));
  }
  // Sparse bells over the breaks and the close.
  for (const auto& s : p.sections)
    if (s.name == "break" || s.name == "close")
      for (int bar = s.first_bar; bar < s.first_bar + s.bars; bar += 2) {
        const int chord = p.chords[static_cast<size_t>(bar)];
        // A chord tone on one of the first three beats, an octave higher than the theme melody's
        // base. Braced arguments are evaluated left to right, so the two draws keep their order.
        p.melody.push_back({static_cast<float>(bar * 4) + static_cast<float>(dice.below(3)), 2.f,
                            p.root_midi + 36 + degree_semitones(p, chord + 2 * dice.below(3)), 0.6f});
      }
  // The bells were appended after all the themes. No two notes share a beat, so the unstable sort
  // still has one possible result.
  std::sort(p.melody.begin(), p.melody.end(), [](const auto& x, const auto& y) { return x.beat < y.beat; });
  return p;
}

// Needs a plan with a chord and a level for each bar, a non-zero tempo and at least two sections.
// Its dice are separate from the plan's, so changes to the playing leave the tune alone.
Score compose_music(const MusicPlan& p, uint32_t seed, int rate) {
  Score score;
  score.seed = seed;
  Kit kit(score, rate);
  Stream dice(seed ^ 0x5bd1e995u);
  const float beat_s = 60.f / p.bpm;
  const float bar_s = 4 * beat_s;
  score.length = p.seconds();
  // The clamp keeps an early first beat from falling before the start of the piece.
  auto note = [&](double at, uint32_t sound, float gain, float pan) {
    // Played by hand: a few milliseconds early or late, a little louder or softer.
    at = std::max(0.0, at + dice.between(-0.006f, 0.006f));
    score.notes.push_back({at, sound, gain * from_db(dice.between(-1.f, 1.f)), pan});
  };
  auto in = [&](int bar, const char* name) {
    for (const auto& s : p.sections)
      if (s.name == name && bar >= s.first_bar && bar < s.first_bar + s.bars) return true;
    return false;
  };
  for (int bar = 0; bar < p.bars(); ++bar) {
    const double t0 = static_cast<double>(bar) * bar_s;
    const float level = from_db(p.bar_db[static_cast<size_t>(bar)]);
    const int d = p.chords[static_cast<size_t>(bar)];
    const bool quiet = in(bar, "break") || in(bar, "intro");
    const bool breaks = in(bar, "break");
    // Pads: the chord's tones spread across the stereo field.
    const int voicing[4] = {d, d + 2, d + 4, d + 6};
    const float pans[4] = {-0.45f, 0.3f, -0.15f, 0.5f};
    for (int v = 0; v < 4; ++v)
      note(t0, kit.pad(p.root_midi + 12 + degree_semitones(p, voicing[v]), bar_s), (v == 3 ? 0.1f : 0.16f) * level,
           pans[v]);
    // Bass: the root on beats one and three (once in quiet bars), an octave up
    // where small speakers still play it.
    const int root = p.root_midi + 12 + degree_semitones(p, d % 7);
    // Only break bars drop the second hit; the intro keeps both.
    for (int hit = 0; hit < (breaks ? 1 : 2); ++hit) note(t0 + hit * 2 * beat_s, kit.bass(root), 0.32f * level, 0);
    if (!quiet) {
      // Hats: soft eighths, an open one on the last off-beat now and then.
      for (int e = 0; e < 8; ++e) {
        if (dice.chance(0.2f)) continue;
        // The draw happens only on the last eighth, and only if that hat was not skipped.
        const bool open = e == 7 && dice.chance(0.4f);
        note(t0 + e * 0.5 * beat_s, kit.hat(open ? 2 : e % 2), (e % 2 ? 0.13f : 0.2f) * level, 0.35f);
      }
      // Plucked arpeggios from the second time through a theme on.
      if (bar >= p.sections[1].first_bar + 8 || dice.chance(0.25f)) {
        const int pattern[8] = {0, 2, 4, 7, 4, 2, 4, 7};
        for (int e = 0; e < 8; ++e)
          note(t0 + e * 0.5 * beat_s, kit.pluck(p.root_midi + 24 + degree_semitones(p, d + pattern[e])),
               0.07f * level, e % 2 ? 0.55f : -0.55f);
      }
    }
    // A swell of air into each theme.
    for (const auto& s : p.sections)
      if (s.first_bar == bar + 1 && (s.name == "theme A" || s.name == "theme B"))
        note(t0 + 2 * beat_s, kit.swell(2, 2 * beat_s), 0.12f, 0);
  }
  // The melody, with its echo thrown from side to side.
  for (const auto& m : p.melody) {
    // The note and its echoes all take the level of the bar where the note starts, even if an echo
    // sounds in the next one.
    const int bar = static_cast<int>(m.beat / 4);
    const float level = from_db(p.bar_db[static_cast<size_t>(std::min(bar, p.bars() - 1))]);
    const double at = m.beat * beat_s;
    const uint32_t bell = kit.bell(m.midi);
    // One rendered bell serves three notes, falling from 0.3 to 0.1 to 0.04 at 0.75 beat
    // intervals.
    note(at, bell, 0.3f * m.gain * level, 0.1f);
    note(at + 0.75 * beat_s, bell, 0.1f * m.gain * level, -0.6f);
    note(at + 1.5 * beat_s, bell, 0.04f * m.gain * level, 0.6f);
  }
  // Notes that ring past the end start over with the piece.
  for (auto& n : score.notes) n.at = std::fmod(n.at, score.length);
  // Players start notes in list order, so this must come after the wrap above. Early first beats
  // clamped to exactly 0 do tie, and a stable sort keeps their order fixed.
  std::stable_sort(score.notes.begin(), score.notes.end(), [](const auto& x, const auto& y) { return x.at < y.at; });
  return score;
}

Score compose_ambience(uint32_t seed, int rate) {
  Stream dice(seed ^ 0x9e3779b9u);
  Score score;
  score.seed = seed * 0x100000001b3ull + 7;
  constexpr float kBed = 32;  // seconds of the rumble and wind loop
  const float tail = 2;
  // Renders 34 s for a 32 s loop; the extra two seconds are the tail handed to make_loop.
  const size_t n = static_cast<size_t>((kBed + tail) * static_cast<float>(rate));
  Buffer bed(n, 0.f);
  // The rumble (above what small speakers drop), a drifting wind and a thin
  // hiss of static.
  const float rumble_hz = 180.f + 20.f * static_cast<float>(dice.below(6));
  const float wind_lo = 400.f + 80.f * static_cast<float>(dice.below(5));
  const float wind_hi = wind_lo * (2.5f + 0.5f * static_cast<float>(dice.below(3)));
  // Whole cycles in the loop, so the seam does not show.
  const float drift = std::round(kBed / (6.f + 2.f * static_cast<float>(dice.below(4)))) / kBed;
  // 32 / 11 rounds to 3 cycles per loop, 0.09375 Hz, so the sine is at the same phase at 32 s as
  // at 0.
  const float breathe_hz = std::round(kBed / 11.f) / kBed;
  // The OR keeps the noise seeds non-zero even when the shift leaves nothing: seed 4 gives 5, 1
  // and 3.
  Noise a(seed | 1), b((seed >> 3) | 1), c((seed >> 5) | 3);
  Biquad rumble(Biquad::Type::Bandpass, rate), wind(Biquad::Type::Bandpass, rate), hiss(Biquad::Type::Highpass, rate);
  rumble.set(rumble_hz, 0.9f);
  hiss.set(6500, 0.7f);
  const float tau = 2 * std::numbers::pi_v<float>;
  for (size_t i = 0; i < n; ++i) {
    const float t = static_cast<float>(i) / static_cast<float>(rate);
    const float breathe = 0.75f + 0.25f * std::sin(tau * breathe_hz * t);
    bed[i] += rumble.process(a.white()) * 0.8f * breathe;
    // One slow wave moves both the wind's pitch and its loudness, so it grows louder as it
    // brightens.
    const float u = 0.5f + 0.5f * std::sin(tau * drift * t);
    // Retuning every 32 samples spares a pow per sample. The sweep is even in pitch: from 400 to
    // 1000 Hz, halfway is 632. Sample 0 sets the filter before its first use.
    if (i % 32 == 0) wind.set(wind_lo * std::pow(wind_hi / wind_lo, u), 1.5f);
    bed[i] += wind.process(b.white()) * 0.22f * (0.6f + 0.4f * u);
    bed[i] += hiss.process(c.white()) * 0.012f;
  }
  make_loop(bed, rate, tail);
  // Comes after make_loop so that the level is set on the finished loop.
  normalize(bed, 0.3f);
  Clip loop;
  loop.takes.push_back(std::move(bed));
  loop.rate = rate;
  score.sounds.push_back(std::move(loop));
  // Sound 0 is the bed, so it must be added before the pings. Its one note restarts whenever the
  // 32 s length comes round.
  score.notes.push_back({0, 0, 0.8f, 0});
  score.length = kBed;

  // Far-off pings: a few pitches of a pentatonic set, each with its echo.
  static const int kSet[] = {0, 2, 4, 7, 9, 12, 14, 16};
  const float base = 600.f * std::pow(2.f, static_cast<float>(dice.below(5)) / 12.f);
  for (int k = 0; k < 6; ++k) {
    Buffer ping;
    Layer l;
    l.wave = Wave::Sine;
    // The bound 8 is the size of kSet. Two pings may draw the same pitch.
    const float f = base * std::pow(2.f, static_cast<float>(kSet[dice.below(8)]) / 12.f);
    // Sinks by 0.5%, about 9 cents, over 1.5 s.
    l.pitch = {f, f * 0.995f, 1.5f};
    l.env = {0.01f, 1.6f, 0, 0, 0.1f};
    l.gain = 0.5f;
    render_layer(l, rate, ping);
    Layer o = l;
    o.pitch = {f * 2.76f, f * 2.75f, 1.5f};
    o.env = {0.005f, 0.4f, 0, 0, 0.05f};
    o.gain = 0.12f;
    render_layer(o, rate, ping);
    // The silence is added before the echo runs, so that the repeats have room to die away; the
    // edge fade then acts on the full length.
    ping.resize(ping.size() + static_cast<size_t>(2.5f * static_cast<float>(rate)), 0.f);
    echo(ping, rate, 0.45f, 0.5f, 0.6f);
    fade_edges(ping, rate, 0.01f);
    Clip clip;
    clip.takes.push_back(std::move(ping));
    clip.rate = rate;
    score.sounds.push_back(std::move(clip));
    // Lists only the pings, indices 1 to 6, so the bed is never scattered.
    score.scatter.sounds.push_back(static_cast<uint32_t>(score.sounds.size() - 1));
  }
  // The pings get no fixed notes. Their gaps are drawn during playback, so they do not repeat with
  // the 32 s bed.
  score.scatter.gap_min = 2.5f;
  score.scatter.gap_max = 9.f;
  score.scatter.gain = 0.12f;
  score.scatter.spread_db = 4;
  score.scatter.pan = 0.75f;
  return score;
}

}  // namespace ob::sound
