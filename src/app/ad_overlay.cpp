/*
 * Works out the state of a simulated full-screen advertisement and draws it over the whole
 * display. ad_screen turns an ad's opening time, length and format into the time left, the bar's
 * progress and whether it may be closed, without drawing or changing the ad. draw_ad calls it anew
 * on each draw, so countdown, captions and button all follow from the same moment. A press of the
 * close button is only recorded in ad_close_pressed_; the ad itself is const here.
 */
#include "app/ad_overlay.hpp"

#include "platform/catalogue.hpp"

#include "app/icons.hpp"
#include "app/ui_draw.hpp"

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <string>

namespace ob {

AdScreen ad_screen(const ShownAd& ad, double now) {
  AdScreen s;
  s.rewarded = ad.format == AdFormat::rewarded;
  // A clock reading earlier than the opening counts as no time played, so progress can't go
  // negative.
  const double played = std::max(0.0, now - ad.opened_at);
  s.left_s = std::max(0.0, ad.length_s - played);
  // A 30 s ad opened at 100 and seen at 112 has 18 s left and progress 0.4. A length of zero skips
  // the division and counts as fully played.
  s.progress = ad.length_s > 0 ? static_cast<float>(std::min(1.0, played / ad.length_s)) : 1.f;
  // Stays true on every call after the end until reward_earned is set on the ad, so the reward is
  // due once only if the caller sets that flag.
  s.reward_due = s.rewarded && s.left_s <= 0 && !ad.reward_earned;
  // Skipping a rewarded ad is always allowed (it forfeits the reward).
  s.can_close = s.rewarded || s.left_s <= 0;
  return s;
}

namespace {

// The made-up products of the simulated advertising network.
struct Creative {
  const char* brand;
  const char* line;
  const char* icon;
  ImVec4 top, bottom;
};
const Creative kCreatives[] = {
    {"ROCKHOUND BOOTS", ui_text("Walk the whole crater on one charge."), "meteorite_icon", {0.45f, 0.2f, 0.1f, 1},
     {0.12f, 0.05f, 0.03f, 1}},
    {"STARLIGHT SODA", ui_text("The fizz of the asteroid belt."), "crystal_icon", {0.05f, 0.35f, 0.55f, 1},
     {0.02f, 0.06f, 0.18f, 1}},
    {"GOLDRUSH TOURS", ui_text("See every base in the belt. Book now!"), "gold_icon", {0.5f, 0.38f, 0.05f, 1},
     {0.15f, 0.08f, 0.02f, 1}},
};

ImU32 u32(ImVec4 c) { return ImGui::ColorConvertFloat4ToU32(c); }

}  // namespace

void UiDraw::draw_ad(const ShownAd& ad, double now) {
  const ImGuiIO& io = ImGui::GetIO();
  const AdScreen s = ad_screen(ad, now);
  // The smaller of the two ratios, so the layout sized in reference units fits on both axes.
  const float k = std::min(io.DisplaySize.x / UiCanvas::kReference.x, io.DisplaySize.y / UiCanvas::kReference.y);
  // Depends only on the opening time, so the same product stays up while the ad runs: opened at
  // 10.5 gives 73, and 73 mod 3 picks entry 1. The 3.0 must match the number of entries in
  // kCreatives.
  const Creative& c = kCreatives[static_cast<size_t>(std::fmod(std::floor(ad.opened_at * 7.0), 3.0))];

  ImGui::SetNextWindowPos(ImVec2(0, 0));
  ImGui::SetNextWindowSize(io.DisplaySize);
  // Asked for on every draw, which keeps the ad in front of the other windows.
  ImGui::SetNextWindowFocus();
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 0);
  constexpr ImGuiWindowFlags kFlags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
                                      ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoNav |
                                      ImGuiWindowFlags_NoBackground | ImGuiWindowFlags_NoScrollWithMouse;
  ImGui::Begin("##advertisement", nullptr, kFlags);
  // Begin has already used the three values, so they can be dropped before anything is drawn.
  ImGui::PopStyleVar(3);
  ImDrawList* dl = ImGui::GetWindowDrawList();
  const ImVec2 size = io.DisplaySize;
  // Corners run clockwise from the top left, which makes the blend vertical. It goes first because
  // later shapes paint over it.
  dl->AddRectFilledMultiColor(ImVec2(0, 0), size, u32(c.top), u32(c.top), u32(c.bottom), u32(c.bottom));

  // Measures the translated text, not the English, so every language is centred on the given
  // point.
  auto text = [&](float px, ImVec2 centre, ImU32 colour, const std::string& english) {
    const std::string t = tr(english);
    ImFont* f = font_for(px * k);
    const ImVec2 e = f->CalcTextSizeA(px * k, FLT_MAX, 0, t.c_str());
    dl->AddText(f, px * k, ImVec2(centre.x - e.x * 0.5f, centre.y - e.y * 0.5f), colour, t.c_str());
  };
  // The product, its name and its line.
  const float icon = 220 * k;
  draw_sprite_icon(dl, c.icon, ImVec2(size.x * 0.5f - icon * 0.5f, size.y * 0.2f),
                   ImVec2(size.x * 0.5f + icon * 0.5f, size.y * 0.2f + icon));
  text(64, ImVec2(size.x * 0.5f, size.y * 0.62f), IM_COL32(255, 255, 255, 255), c.brand);
  text(28, ImVec2(size.x * 0.5f, size.y * 0.72f), IM_COL32(235, 235, 240, 230), c.line);
  text(18, ImVec2(110 * k, 28 * k), IM_COL32(255, 255, 255, 200), ui_text("Advertisement"));

  // How far it has played, and what waiting brings.
  const ImVec2 bar_lo(size.x * 0.2f, size.y * 0.86f), bar_hi(size.x * 0.8f, size.y * 0.86f + 10 * k);
  dl->AddRectFilled(bar_lo, bar_hi, IM_COL32(255, 255, 255, 60), 5 * k);
  dl->AddRectFilled(bar_lo, ImVec2(bar_lo.x + (bar_hi.x - bar_lo.x) * s.progress, bar_hi.y),
                    IM_COL32(255, 220, 90, 255), 5 * k);
  // Rounded up, so the countdown shows 1 at 0.2 s left and never 0 while waiting.
  const int secs = static_cast<int>(std::ceil(s.left_s));
  std::string status;
  if (s.rewarded)
    status = s.left_s > 0 ? with_number(ui_text("Reward in # s"), secs) : ui_text("Reward earned!");
  else
    status = s.left_s > 0 ? with_number(ui_text("You can close this in # s"), secs) : ui_text("Thanks for watching");
  text(26, ImVec2(size.x * 0.5f, size.y * 0.93f), IM_COL32(255, 255, 255, 255), status);

  // The close button, top right.
  const std::string caption = tr(!s.can_close                 ? with_number(ui_text("Close in #"), secs)
                                 : s.rewarded && s.left_s > 0 ? std::string(ui_text("Close (no reward)"))
                                                              : std::string(ui_text("Close")));
  const ImVec2 bsize(220 * k, 48 * k);
  ImGui::SetCursorScreenPos(ImVec2(size.x - bsize.x - 20 * k, 20 * k));
  ImFont* f = font_for(22 * k);
  ImGui::PushFont(f);
  // Makes up the difference between the font's own size and the wanted one; it is set back to 1
  // below.
  ImGui::SetWindowFontScale(22 * k / f->FontSize);
  ImGui::PushStyleColor(ImGuiCol_Button, ImVec4(0, 0, 0, 0.55f));
  ImGui::PushStyleColor(ImGuiCol_ButtonHovered, ImVec4(0.2f, 0.2f, 0.2f, 0.8f));
  ImGui::PushStyleColor(ImGuiCol_ButtonActive, ImVec4(0.3f, 0.3f, 0.3f, 0.9f));
  ImGui::BeginDisabled(!s.can_close);
  if (ImGui::Button((caption + "##ad_close").c_str(), bsize)) ad_close_pressed_ = true;
  ImGui::EndDisabled();
  ImGui::PopStyleColor(3);
  ImGui::SetWindowFontScale(1);
  ImGui::PopFont();
  ImGui::End();
}

}  // namespace ob
