#include "app/shadow_cache.hpp"

#include <glm/gtc/matrix_transform.hpp>

#include <algorithm>
#include <cmath>

namespace ob {

namespace {

// Texels around a caster's square: the four-tap filter reads one beyond,
// and the slope bias pushes a little further.
constexpr int kMargin = 2;

bool overlap(const TexelRect& a, const TexelRect& b) {
  return a.x0 < b.x1 && b.x0 < a.x1 && a.y0 < b.y1 && b.y0 < a.y1;
}

TexelRect join(const TexelRect& a, const TexelRect& b) {
  return {std::min(a.x0, b.x0), std::min(a.y0, b.y0), std::max(a.x1, b.x1), std::max(a.y1, b.y1)};
}

}  // namespace

glm::mat4 ShadowWindow::view_proj() const {
  return glm::orthoLH_NO(lo.x, hi.x, lo.y, hi.y, depth.x, depth.y) * light_view;
}

void StillShadowCache::reset() {
  valid_ = false;
  first_ = true;
  next_on_ = false;
  next_bands_ = 0;
  entries_.clear();
  movers_.clear();
}

TexelRect StillShadowCache::texels(const ShadowWindow& w, glm::vec4 sphere) const {
  const glm::vec2 l = glm::vec2(w.light_view * glm::vec4(glm::vec3(sphere), 1.f));
  const glm::vec2 extent = glm::max(w.hi - w.lo, glm::vec2(1e-6f));
  const glm::vec2 a = (l - sphere.w - w.lo) / extent * static_cast<float>(size_);
  const glm::vec2 b = (l + sphere.w - w.lo) / extent * static_cast<float>(size_);
  // Far outside, the texel numbers would overflow an int: clamp in floats first.
  auto texel = [&](float v, bool up) {
    const float t = up ? std::ceil(v) + kMargin : std::floor(v) - kMargin;
    return static_cast<int>(std::clamp(t, 0.f, static_cast<float>(size_)));
  };
  return {texel(a.x, false), texel(a.y, false), texel(b.x, true), texel(b.y, true)};
}

bool StillShadowCache::holds(const ShadowWindow& w, glm::vec2 lo, glm::vec2 hi) const {
  // A sliver at the view's far edge may go without its shadow for the few
  // frames a new map takes; more than that is drawn at once.
  const glm::vec2 slack = (w.hi - w.lo) * 0.1f;
  return lo.x >= w.lo.x - slack.x && lo.y >= w.lo.y - slack.y && hi.x <= w.hi.x + slack.x && hi.y <= w.hi.y + slack.y;
}

void StillShadowCache::whole(const ShadowWindow& w, TexelRect rect, const std::vector<ShadowCaster>& casters,
                             const std::vector<int>& still, std::vector<MapDraws::Region>& out) const {
  MapDraws::Region r;
  r.rect = rect;
  for (int i : still)
    if (overlap(texels(w, casters[static_cast<size_t>(i)].sphere), rect)) r.casters.push_back(i);
  out.push_back(std::move(r));
}

bool StillShadowCache::regions(const ShadowWindow& w, const std::vector<glm::vec4>& dirty, int rows_drawn,
                               const std::vector<ShadowCaster>& casters, const std::vector<int>& still,
                               std::vector<MapDraws::Region>& out) const {
  std::vector<TexelRect> rects;
  for (const glm::vec4& s : dirty) {
    TexelRect r = texels(w, s);
    r.y1 = std::min(r.y1, rows_drawn);  // rows still to be drawn get everything anyway
    if (r.empty()) continue;
    // Overlapping squares become one, so that nothing is drawn twice.
    for (bool merged = true; merged;) {
      merged = false;
      for (auto it = rects.begin(); it != rects.end(); ++it)
        if (overlap(*it, r)) {
          r = join(r, *it);
          rects.erase(it);
          merged = true;
          break;
        }
    }
    rects.push_back(r);
  }
  long area = 0;
  for (const TexelRect& r : rects) area += r.area();
  if (2 * area > static_cast<long>(size_) * size_) return false;
  for (const TexelRect& r : rects) whole(w, r, casters, still, out);
  return true;
}

ShadowPlan StillShadowCache::plan(const ShadowWindow& fitted, glm::vec2 view_lo, glm::vec2 view_hi,
                                  const std::vector<ShadowCaster>& casters) {
  ShadowPlan p;
  std::vector<int> still, added;
  std::vector<glm::vec4> dirty;  // where shadows must go
  std::unordered_map<uint64_t, Entry> seen;
  seen.reserve(casters.size());
  for (size_t n = 0; n < casters.size(); ++n) {
    const ShadowCaster& c = casters[n];
    const int i = static_cast<int>(n);
    if (c.kind == ShadowCaster::Kind::Scenery) {
      still.push_back(i);
      continue;
    }
    if (c.kind == ShadowCaster::Kind::Effect || movers_.count(c.key)) {
      p.moving.push_back(i);
      continue;
    }
    Entry e;
    e.model = c.model;
    e.pose = c.pose;
    e.sphere = c.sphere;
    if (auto found = entries_.find(c.key); found != entries_.end()) {
      if (found->second.model != c.model || found->second.pose != c.pose) {
        // One that has moved stays out for good: robots that start and stop
        // never touch the map again.
        movers_.insert(c.key);
        if (found->second.cached) dirty.push_back(found->second.sphere);
        p.moving.push_back(i);
        continue;
      }
      e.frames = found->second.frames + 1;
      e.cached = found->second.cached;
    } else if (first_) {
      e.frames = kStillFrames;  // what a world starts with goes in with it
    }
    if (e.frames >= kStillFrames) {
      still.push_back(i);
      if (!e.cached) added.push_back(i);
      e.cached = true;
    } else {
      p.moving.push_back(i);
    }
    seen[c.key] = e;
  }
  // A cached thing that is gone (hidden, destroyed, see-through) leaves its
  // shadow behind until its square is redrawn.
  for (const auto& [key, e] : entries_)
    if (e.cached && !seen.count(key) && !movers_.count(key)) dirty.push_back(e.sphere);
  entries_ = std::move(seen);

  const TexelRect all{0, 0, size_, size_};
  const bool sun_moved = valid_ && (fitted.light_view != window_.light_view || fitted.depth != window_.depth);
  first_ = false;
  if (!valid_ || sun_moved) {
    valid_ = true;
    window_ = fitted;
    next_on_ = false;
    p.still.window = window_;
    whole(window_, all, casters, still, p.still.regions);
    p.whole = "new";
    return p;
  }

  auto in_window = [&](const ShadowWindow& w) {
    std::vector<int> out;
    for (int i : added)
      if (!texels(w, casters[static_cast<size_t>(i)].sphere).empty()) out.push_back(i);
    return out;
  };
  p.still.window = window_;
  if (regions(window_, dirty, size_, casters, still, p.still.regions)) {
    p.still.added = in_window(window_);
  } else {
    p.still.regions.clear();
    whole(window_, all, casters, still, p.still.regions);
    p.whole = "most";
  }

  // The view has moved on: the next map is drawn a band a frame.
  if (!next_on_ && !(fitted == window_)) {
    next_on_ = true;
    next_ = fitted;
    next_bands_ = 0;
  }
  if (!next_on_) return p;
  const bool urgent = !holds(window_, view_lo, view_hi);
  if (urgent && !holds(next_, view_lo, view_hi)) {
    next_ = fitted;
    next_bands_ = 0;
  }
  auto row = [&](int band) { return static_cast<int>(static_cast<long>(band) * size_ / bands_); };
  p.next_on = true;
  p.next.window = next_;
  if (!regions(next_, dirty, row(next_bands_), casters, still, p.next.regions)) {
    p.next.regions.clear();
    next_bands_ = 0;  // most of it changed: those bands are drawn again
  }
  const int upto = urgent ? bands_ : next_bands_ + 1;
  for (; next_bands_ < upto; ++next_bands_, ++p.bands)
    whole(next_, {0, row(next_bands_), size_, row(next_bands_ + 1)}, casters, still, p.next.regions);
  p.next.added = in_window(next_);
  if (next_bands_ == bands_) {
    p.swap = true;
    window_ = next_;
    next_on_ = false;
  }
  return p;
}

}  // namespace ob
