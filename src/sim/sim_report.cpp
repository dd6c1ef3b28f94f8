/*
 * Renders a finished run as JSON, as a text summary and as an SVG chart. The three SimReport
 * methods only read the report and can be called in any order. They share the small formatting
 * helpers here, and clock_text also serves the progress bar and the seeds summary. Amounts are
 * arrays of four whose index has the same meaning in deposits, prices and the chart.
 */
#include "sim/sim_report.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <sstream>

namespace ob {

namespace {

// The order is the index into deposits and price, and the names are also JSON keys. The chart's
// series list repeats this order by hand, so change both together.
const char* const kKinds[4] = {"barrel", "crystal", "meteorite", "gold"};

nlohmann::json amounts_json(const std::array<int, 4>& a) {
  nlohmann::json j = nlohmann::json::object();
  for (int k = 0; k < 4; ++k) j[kKinds[k]] = a[k];
  return j;
}

// Builds on the deposits object, so the four kinds lie on the same level as time, energy and
// money.
nlohmann::json sample_json(const SimSample& s) {
  nlohmann::json j = amounts_json(s.deposits);
  j["time"] = s.time;
  j["energy"] = s.energy;
  j["money"] = s.money;
  return j;
}

std::string fixed(double v, int digits) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*f", digits, v);
  return buf;
}

// A round step for an axis: 1, 2 or 5 times a power of ten, about `target` ticks.
double nice_step(double range, int target) {
  // Without this, log10 would be given zero or a negative number. Otherwise, a range of 430 with
  // target 6 gives a raw step of 71.7 and a magnitude of 10; 10, 20 and 50 are too small, so the
  // step is 100.
  if (range <= 0) return 1;
  const double raw = range / target;
  const double mag = std::pow(10.0, std::floor(std::log10(raw)));
  for (double m : {1.0, 2.0, 5.0, 10.0})
    if (raw <= m * mag) return m * mag;
  // Reached only if rounding in log10 and pow leaves `raw` just above the last candidate.
  return 10 * mag;
}

// Works character by character, so the "&" of a replacement is not escaped again. Quotes stay as
// they are, which suits text between tags but not attribute values.
std::string escape(const std::string& s) {
  std::string out;
  for (char c : s) {
    if (c == '<') out += "&lt;";
    else if (c == '>') out += "&gt;";
    else if (c == '&') out += "&amp;";
    else out += c;
  }
  return out;
}

}  // namespace

// Rounds before splitting, so 59.6 gives "1:00" and not "0:60". Negative times show as "0:00", and
// minutes do not roll over into hours: 5400 gives "90:00".
std::string clock_text(double seconds) {
  const long s = std::lround(std::max(0.0, seconds));
  char buf[32];
  std::snprintf(buf, sizeof buf, "%ld:%02ld", s / 60, s % 60);
  return buf;
}

nlohmann::json SimReport::to_json() const {
  nlohmann::json j;
  j["scene"] = scene;
  j["level"] = level + 1;  // as `--level` and the scene name count
  j["seed"] = seed;
  j["ads"] = ads;
  j["passed"] = passed;
  // Null when the level was not passed, so that a reader cannot take the field's leftover value
  // for a time.
  j["passed_at"] = passed ? nlohmann::json(passed_at) : nlohmann::json(nullptr);
  j["duration"] = duration;
  nlohmann::json p = nlohmann::json::array();
  for (const auto& e : purchases)
    p.push_back({{"time", e.time}, {"element", e.element}, {"index", e.index}, {"price", amounts_json(e.price)},
                 {"free", e.free}});
  j["purchases"] = p;
  nlohmann::json s = nlohmann::json::array();
  for (const auto& e : shipments) s.push_back({{"time", e.time}, {"line", e.line}, {"shipped", e.shipped}});
  j["shipments"] = s;
  j["thefts"] = thefts;
  j["kills"] = kills;
  j["ads_watched"] = ads_watched;
  j["notes"] = notes;
  // Has the same shape as one entry of "samples", so a reader can treat both alike.
  j["final"] = sample_json(final_state);
  nlohmann::json samples_json = nlohmann::json::array();
  for (const auto& e : samples) samples_json.push_back(sample_json(e));
  j["samples"] = samples_json;
  return j;
}

std::string SimReport::summary() const {
  std::ostringstream out;
  // The scene name is how the player numbers levels; the ledger's zero-based number stays out.
  out << scene << " (seed " << seed << (ads ? ", with ads" : ", no ads") << "): ";
  if (passed)
    out << "passed after " << clock_text(passed_at) << " of game time\n";
  else
    out << "not passed after " << clock_text(duration) << " of game time\n";
  out << "purchases (" << purchases.size() << "):\n";
  for (const auto& p : purchases) {
    out << "  " << clock_text(p.time) << "  " << p.element << " (#" << p.index << ")";
    if (p.free) {
      out << "  free, by advertisement";
    } else {
      // The first amount follows two spaces and later ones a comma; kinds that cost nothing are
      // left out. A price of 3, 0, 0, 2 prints "3 barrel, 2 gold".
      const char* sep = "  ";
      for (int k = 0; k < 4; ++k)
        if (p.price[k]) {
          out << sep << p.price[k] << " " << kKinds[k];
          sep = ", ";
        }
    }
    out << "\n";
  }
  out << "shipments: " << shipments.size() << " presses";
  // back() needs a shipment to exist, and it is the last in time only if the list is in time
  // order.
  if (!shipments.empty()) out << ", the last at " << clock_text(shipments.back().time);
  out << "\nthefts: " << thefts << ", kills: " << kills;
  if (ads) out << ", advertisements watched: " << ads_watched;
  out << "\nfinal deposits: ";
  for (int k = 0; k < 4; ++k) out << kKinds[k] << " " << final_state.deposits[k] << ", ";
  out << "energy " << final_state.energy << ", money " << final_state.money << "\n";
  for (const auto& n : notes) out << "note: " << n << "\n";
  return out.str();
}

// Draws in a space of 900 by 500 with y growing downwards. The margins leave a plot of 660 by 390,
// and the wide right one holds the legend. SVG paints in document order, so the grid comes first
// and the curves go over the purchase and pass lines.
std::string SimReport::svg_chart() const {
  constexpr double W = 900, H = 500, left = 70, right = 170, top = 50, bottom = 60;
  const double pw = W - left - right, ph = H - top - bottom;
  // A run without a duration gets 60 seconds, which keeps the time axis from having zero length.
  // Samples later than the duration stretch it.
  double t_max = duration > 0 ? duration : 60;
  for (const auto& s : samples) t_max = std::max(t_max, s.time);
  // Starting at 10 keeps the scale above zero for a run that never had anything, since y divides
  // by it.
  double v_max = 10;
  for (const auto& s : samples) {
    for (int v : s.deposits) v_max = std::max<double>(v_max, v);
    v_max = std::max<double>(v_max, s.energy);
    v_max = std::max<double>(v_max, s.money);
  }
  const double v_step = nice_step(v_max, 6);
  // Rounds the top up to a whole step so that the highest grid line is the edge of the plot: 430
  // with a step of 100 becomes 500.
  v_max = std::ceil(v_max / v_step) * v_step;
  const double t_minutes = t_max / 60;
  const double t_step = nice_step(t_minutes, 8);
  // Same rounding in minutes: 90 minutes gives a step of 20 and an axis end of 100.
  const double t_end = std::max(t_step, std::ceil(t_minutes / t_step) * t_step);
  // Takes seconds although the axis is in minutes, so tick positions below are multiplied by 60
  // first.
  auto x = [&](double seconds) { return left + pw * (seconds / 60) / t_end; };
  // Flipped because of the downward y: zero lands at 440, the bottom of the plot, and v_max at 50,
  // its top.
  auto y = [&](double v) { return top + ph * (1 - v / v_max); };

  struct Series {
    const char* name;
    const char* colour;
    std::function<int(const SimSample&)> value;
  };
  // One list drives both the curves and the legend, so colours and names cannot drift apart.
  const std::vector<Series> series = {
      {"barrels", "#4d4d4d", [](const SimSample& s) { return s.deposits[0]; }},
      {"crystal", "#2aa7e0", [](const SimSample& s) { return s.deposits[1]; }},
      {"meteorite", "#a0522d", [](const SimSample& s) { return s.deposits[2]; }},
      {"gold", "#e0b000", [](const SimSample& s) { return s.deposits[3]; }},
      {"energy", "#2eb82e", [](const SimSample& s) { return s.energy; }},
      {"money", "#b03ab0", [](const SimSample& s) { return s.money; }},
  };

  std::ostringstream o;
  o << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << W << "\" height=\"" << H << "\" viewBox=\"0 0 " << W
    << " " << H << "\" font-family=\"sans-serif\" font-size=\"12\">\n";
  o << "<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n";
  o << "<text x=\"" << left << "\" y=\"28\" font-size=\"16\">" << escape(scene) << ": deposits, energy and money ("
    << (passed ? "passed at " + clock_text(passed_at) : std::string("not passed")) << ", seed " << seed << ")</text>\n";
  // Grid and axes.
  for (double v = 0; v <= v_max + 1e-9; v += v_step) {
    o << "<line x1=\"" << left << "\" y1=\"" << fixed(y(v), 1) << "\" x2=\"" << left + pw << "\" y2=\"" << fixed(y(v), 1)
      << "\" stroke=\"#e6e6e6\"/>\n";
    o << "<text x=\"" << left - 8 << "\" y=\"" << fixed(y(v) + 4, 1) << "\" text-anchor=\"end\">" << fixed(v, 0)
      << "</text>\n";
  }
  // The small slack keeps the last tick when repeated adding of a step such as 0.2 lands slightly
  // past the end.
  for (double m = 0; m <= t_end + 1e-9; m += t_step) {
    o << "<line x1=\"" << fixed(x(m * 60), 1) << "\" y1=\"" << top + ph << "\" x2=\"" << fixed(x(m * 60), 1)
      << "\" y2=\"" << top + ph + 5 << "\" stroke=\"black\"/>\n";
    // Steps below a minute need a decimal: a one-minute run has a step of 0.2, and whole numbers
    // would repeat 0 and 1 along the axis.
    o << "<text x=\"" << fixed(x(m * 60), 1) << "\" y=\"" << top + ph + 20 << "\" text-anchor=\"middle\">"
      << fixed(m, t_step < 1 ? 1 : 0) << "</text>\n";
  }
  o << "<line x1=\"" << left << "\" y1=\"" << top << "\" x2=\"" << left << "\" y2=\"" << top + ph
    << "\" stroke=\"black\"/>\n";
  o << "<line x1=\"" << left << "\" y1=\"" << top + ph << "\" x2=\"" << left + pw << "\" y2=\"" << top + ph
    << "\" stroke=\"black\"/>\n";
  o << "<text x=\"" << left + pw / 2 << "\" y=\"" << H - 15 << "\" text-anchor=\"middle\">game time (minutes)</text>\n";
  o << "<text transform=\"translate(18," << top + ph / 2 << ") rotate(-90)\" text-anchor=\"middle\">amount</text>\n";
  // Purchases as ticks on the time axis.
  for (const auto& p : purchases)
    o << "<line x1=\"" << fixed(x(p.time), 1) << "\" y1=\"" << top << "\" x2=\"" << fixed(x(p.time), 1) << "\" y2=\""
      << top + ph << "\" stroke=\"#f0c0c0\" stroke-dasharray=\"3,3\"><title>" << escape(p.element) << " at "
      << clock_text(p.time) << "</title></line>\n";
  if (passed)
    o << "<line x1=\"" << fixed(x(passed_at), 1) << "\" y1=\"" << top << "\" x2=\"" << fixed(x(passed_at), 1)
      << "\" y2=\"" << top + ph << "\" stroke=\"#c00000\"/>\n";
  // The series.
  for (const auto& s : series) {
    // Points are joined in the order of the samples, so these must be in time order. Without
    // samples the list is empty and nothing is drawn.
    o << "<polyline fill=\"none\" stroke=\"" << s.colour << "\" stroke-width=\"1.6\" points=\"";
    for (const auto& p : samples) o << fixed(x(p.time), 1) << "," << fixed(y(s.value(p)), 1) << " ";
    o << "\"/>\n";
  }
  // Legend.
  double ly = top + 10;
  // Rows are 22 apart from y = 60, so the six series end at 170, and the purchase and pass rows
  // follow at 192 and 214.
  for (const auto& s : series) {
    o << "<line x1=\"" << left + pw + 20 << "\" y1=\"" << ly << "\" x2=\"" << left + pw + 45 << "\" y2=\"" << ly
      << "\" stroke=\"" << s.colour << "\" stroke-width=\"3\"/>\n";
    o << "<text x=\"" << left + pw + 52 << "\" y=\"" << ly + 4 << "\">" << s.name << "</text>\n";
    ly += 22;
  }
  // This row and the next are written even when the run had no purchase or pass.
  o << "<line x1=\"" << left + pw + 20 << "\" y1=\"" << ly << "\" x2=\"" << left + pw + 45 << "\" y2=\"" << ly
    << "\" stroke=\"#f0c0c0\" stroke-dasharray=\"3,3\"/>\n";
  o << "<text x=\"" << left + pw + 52 << "\" y=\"" << ly + 4 << "\">purchase</text>\n";
  ly += 22;
  o << "<line x1=\"" << left + pw + 20 << "\" y1=\"" << ly << "\" x2=\"" << left + pw + 45 << "\" y2=\"" << ly
    << "\" stroke=\"#c00000\"/>\n";
  o << "<text x=\"" << left + pw + 52 << "\" y=\"" << ly + 4 << "\">level passed</text>\n";
  o << "</svg>\n";
  return o.str();
}

}  // namespace ob
