/*
 * Turns ImGui's draw lists into GL calls. For each list, the vertices are uploaded unchanged, the
 * triangles are classified one by one and their indices rebuilt as runs of one kind, and each run
 * is then drawn with its own clip box, program and blending. Painting order is kept throughout,
 * since later triangles cover earlier ones. init() has to succeed before draw(), and release()
 * needs the context that init() used.
 */
#include "app/ui_render.hpp"

#include "app/shaders.hpp"

#define GL_GLEXT_PROTOTYPES 1
#include <GL/glcorearb.h>
#include <imgui.h>

#include <chrono>
#include <cmath>
#include <cstddef>

namespace ob {

namespace {

const char* const kUiVertex = R"(
layout(location = 0) in vec2 a_position;
layout(location = 1) in vec2 a_uv;
layout(location = 2) in vec4 a_color;
uniform mat4 u_projection;
out vec2 v_uv;
out vec4 v_color;
void main() {
  v_uv = a_uv;
  v_color = a_color;
  gl_Position = u_projection * vec4(a_position, 0.0, 1.0);
}
)";

const char* const kUiSolidFragment = R"(
in vec2 v_uv;
in vec4 v_color;
out vec4 frag_color;
void main() { frag_color = v_color; }
)";

const char* const kUiTexturedFragment = R"(
in vec2 v_uv;
in vec4 v_color;
uniform sampler2D u_texture;
out vec4 frag_color;
void main() { frag_color = v_color * texture(u_texture, v_uv); }
)";

// Textured wins over the alpha test: a triangle that samples the texture is blended even when its
// vertex colours are opaque, because the texture brings an alpha of its own.
enum class Kind { Opaque, Blended, Textured };

}  // namespace

bool UiRenderer::init(std::string* error) {
  solid_program_ = shaders::link(kUiVertex, kUiSolidFragment, error);
  if (!solid_program_) return false;
  textured_program_ = shaders::link(kUiVertex, kUiTexturedFragment, error);
  if (!textured_program_) return false;
  solid_proj_ = glGetUniformLocation(solid_program_, "u_projection");
  textured_proj_ = glGetUniformLocation(textured_program_, "u_projection");
  glUseProgram(textured_program_);
  // glUniform1i sets the program in use, hence the glUseProgram before it. Unit 0 is the one
  // draw() makes active before binding textures.
  glUniform1i(glGetUniformLocation(textured_program_, "u_texture"), 0);
  glUseProgram(0);
  glGenVertexArrays(1, &vao_);
  glGenBuffers(1, &vbo_);
  glGenBuffers(1, &ebo_);
  glBindVertexArray(vao_);
  glBindBuffer(GL_ARRAY_BUFFER, vbo_);
  // The vertex array records this index buffer binding, and the attribute pointers below record
  // vbo_, so both buffers are bound while vao_ is.
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ebo_);
  const GLsizei stride = sizeof(ImDrawVert);
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(ImDrawVert, pos)));
  glEnableVertexAttribArray(1);
  glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(ImDrawVert, uv)));
  glEnableVertexAttribArray(2);
  // Four colour bytes, normalised so that 255 reaches the shader as 1.0.
  glVertexAttribPointer(2, 4, GL_UNSIGNED_BYTE, GL_TRUE, stride, reinterpret_cast<void*>(offsetof(ImDrawVert, col)));
  glBindVertexArray(0);
  return true;
}

UiRenderer::~UiRenderer() { release(); }

void UiRenderer::release() {
  // The handles are zero after a first release, so the destructor makes no GL call if the context
  // has gone by then.
  if (!vao_) return;
  glDeleteBuffers(1, &vbo_);
  glDeleteBuffers(1, &ebo_);
  glDeleteVertexArrays(1, &vao_);
  glDeleteProgram(solid_program_);
  glDeleteProgram(textured_program_);
  vao_ = vbo_ = ebo_ = solid_program_ = textured_program_ = 0;
}

void UiRenderer::draw(const ImDrawData& data, PassStateCache& state, unsigned framebuffer) {
  const auto start = std::chrono::steady_clock::now();
  stats_ = {};
  const int fb_w = static_cast<int>(data.DisplaySize.x * data.FramebufferScale.x);
  const int fb_h = static_cast<int>(data.DisplaySize.y * data.FramebufferScale.y);
  // An empty framebuffer, as with a minimised window, leaves the stats at zero and avoids dividing
  // by a zero size below.
  if (fb_w <= 0 || fb_h <= 0) return;
  const float l = data.DisplayPos.x, r = data.DisplayPos.x + data.DisplaySize.x;
  const float t = data.DisplayPos.y, b = data.DisplayPos.y + data.DisplaySize.y;
  // Column by column, with y flipped because ImGui counts downwards. For an 800 by 600 display at
  // the origin, (0, 0) maps to (-1, 1) and (800, 600) to (1, -1).
  const float projection[16] = {2.f / (r - l), 0, 0, 0, 0, 2.f / (t - b), 0, 0, 0, 0, -1, 0,
                                (r + l) / (l - r), (t + b) / (b - t), 0, 1};
  // ImGui gives untextured shapes the coordinates of this white texel, so sampling there would
  // only multiply the colour by one.
  const ImVec2 white = ImGui::GetIO().Fonts->TexUvWhitePixel;

  PassState pass = flat_pass(framebuffer, fb_w, fb_h);
  pass.scissor = true;
  glBindVertexArray(vao_);
  for (unsigned p : {solid_program_, textured_program_}) {
    glUseProgram(p);
    glUniformMatrix4fv(p == solid_program_ ? solid_proj_ : textured_proj_, 1, GL_FALSE, projection);
  }
  // The loop above bound programs directly, so the cache must not rely on what it last applied.
  state.reset();
  glActiveTexture(GL_TEXTURE0);

  for (int n = 0; n < data.CmdListsCount; ++n) {
    const ImDrawList& list = *data.CmdLists[n];
    glBindBuffer(GL_ARRAY_BUFFER, vbo_);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(list.VtxBuffer.Size * sizeof(ImDrawVert)),
                 list.VtxBuffer.Data, GL_STREAM_DRAW);
    // Each command's triangles, split into runs of one kind, in their order.
    struct Run {
      // first and count are in indices, not triangles; cmd points into the list's own command
      // buffer.
      Kind kind;
      size_t first, count;
      const ImDrawCmd* cmd;
    };
    std::vector<Run> runs;
    indices_.clear();
    for (const ImDrawCmd& cmd : list.CmdBuffer) {
      if (cmd.UserCallback) {
        // An empty run keeps the callback's place between the triangles around it; its kind is not
        // used.
        runs.push_back({Kind::Textured, indices_.size(), 0, &cmd});
        continue;
      }
      for (unsigned i = 0; i + 2 < cmd.ElemCount; i += 3) {
        uint32_t tri[3];
        bool flat = true, opaque = true;
        for (int k = 0; k < 3; ++k) {
          // Adding VtxOffset here lets one index buffer serve the whole list. The sum needs 32
          // bits: index 10 with offset 65536 gives 65546.
          tri[k] = static_cast<uint32_t>(list.IdxBuffer[static_cast<int>(cmd.IdxOffset + i) + k]) + cmd.VtxOffset;
          const ImDrawVert& v = list.VtxBuffer[static_cast<int>(tri[k])];
          flat = flat && v.uv.x == white.x && v.uv.y == white.y;
          opaque = opaque && (v.col >> IM_COL32_A_SHIFT & 0xff) == 0xff;
        }
        const Kind kind = !flat ? Kind::Textured : opaque ? Kind::Opaque : Kind::Blended;
        // A new command starts a new run even for the same kind, as its clip box or texture may
        // differ. Two opaque triangles, a textured one and an opaque one in one command give runs
        // starting at 0, 6 and 9.
        if (runs.empty() || runs.back().cmd != &cmd || runs.back().kind != kind)
          runs.push_back({kind, indices_.size(), 0, &cmd});
        indices_.insert(indices_.end(), tri, tri + 3);
        runs.back().count += 3;
        const ImDrawVert& a = list.VtxBuffer[static_cast<int>(tri[0])];
        const ImDrawVert& b2 = list.VtxBuffer[static_cast<int>(tri[1])];
        const ImDrawVert& c = list.VtxBuffer[static_cast<int>(tri[2])];
        // Half the cross product of two edges, before clipping: corners (0, 0), (10, 0) and (0, 4)
        // add 20. The absolute value makes the winding irrelevant.
        const double area =
            std::abs((b2.pos.x - a.pos.x) * (c.pos.y - a.pos.y) - (c.pos.x - a.pos.x) * (b2.pos.y - a.pos.y)) * 0.5;
        (kind == Kind::Opaque ? stats_.opaque_pixels : kind == Kind::Blended ? stats_.blended_pixels
                                                                             : stats_.textured_pixels) += area;
      }
    }
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ebo_);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indices_.size() * sizeof(uint32_t)), indices_.data(),
                 GL_STREAM_DRAW);
    for (const Run& run : runs) {
      const ImDrawCmd& cmd = *run.cmd;
      if (cmd.UserCallback) {
        // The reset request is a marker value, not a function to call, and needs no work because
        // each run applies its pass state. A real callback may change GL state, so the cache is
        // cleared after it.
        if (cmd.UserCallback != ImDrawCallback_ResetRenderState) {
          cmd.UserCallback(&list, &cmd);
          state.reset();
        }
        continue;
      }
      const float x0 = (cmd.ClipRect.x - data.DisplayPos.x) * data.FramebufferScale.x;
      const float y0 = (cmd.ClipRect.y - data.DisplayPos.y) * data.FramebufferScale.y;
      const float x1 = (cmd.ClipRect.z - data.DisplayPos.x) * data.FramebufferScale.x;
      const float y1 = (cmd.ClipRect.w - data.DisplayPos.y) * data.FramebufferScale.y;
      // Skipping empty boxes also keeps negative sizes from glScissor, which rejects them.
      if (x1 <= x0 || y1 <= y0 || run.count == 0) continue;
      pass.scissor_box[0] = static_cast<int>(x0);
      // GL measures the scissor box from the bottom edge: with a height of 600, a clip from 100 to
      // 150 starts at 450.
      pass.scissor_box[1] = static_cast<int>(static_cast<float>(fb_h) - y1);
      pass.scissor_box[2] = static_cast<int>(x1 - x0);
      pass.scissor_box[3] = static_cast<int>(y1 - y0);
      pass.program = run.kind == Kind::Textured ? textured_program_ : solid_program_;
      pass.blend = run.kind == Kind::Opaque ? Blend::None : Blend::Alpha;
      state.apply(pass);
      if (run.kind == Kind::Textured)
        glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(reinterpret_cast<intptr_t>(cmd.GetTexID())));
      // The last argument is a byte offset into the index buffer, so a run starting at index 6
      // begins at byte 24.
      glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(run.count), GL_UNSIGNED_INT,
                     reinterpret_cast<void*>(run.first * sizeof(uint32_t)));
      ++stats_.draws;
      stats_.triangles += static_cast<long>(run.count / 3);
    }
  }
  glBindVertexArray(0);
  PassState done = pass;
  // A scissor left on would also confine later clears to the last clip box.
  done.scissor = false;
  done.blend = Blend::None;
  done.program = 0;
  state.apply(done);
  state.reset();
  // Time spent on the CPU in this call; the GPU may still be drawing when it is taken.
  stats_.cpu_ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace ob
