/*
 * Turns a PassState into GL calls, sending only what differs from the state applied last. After
 * reset() nothing is assumed and the state is sent afresh; the copy kept at the end is the base
 * for the next comparison. GL changes made elsewhere go unseen here, so reset() must come between
 * them and the next apply().
 */
#include "app/render_state.hpp"

#define GL_GLEXT_PROTOTYPES 1
#include <GL/glcorearb.h>

namespace ob {

namespace {

void enable(GLenum cap, bool on) { on ? glEnable(cap) : glDisable(cap); }

}  // namespace

void PassStateCache::apply(const PassState& s) {
  const bool all = !known_;
  if (all || s.framebuffer != last_.framebuffer) glBindFramebuffer(GL_FRAMEBUFFER, s.framebuffer);
  if (all || s.viewport[0] != last_.viewport[0] || s.viewport[1] != last_.viewport[1] ||
      s.viewport[2] != last_.viewport[2] || s.viewport[3] != last_.viewport[3])
    glViewport(s.viewport[0], s.viewport[1], s.viewport[2], s.viewport[3]);
  if (all || s.depth_test != last_.depth_test) enable(GL_DEPTH_TEST, s.depth_test);
  // PassState has no field for this, so it is set only when the state is unknown.
  if (all) glDepthFunc(GL_LEQUAL);
  if (all || s.depth_write != last_.depth_write) glDepthMask(s.depth_write ? GL_TRUE : GL_FALSE);
  if (all || s.color_write != last_.color_write) {
    const GLboolean c = s.color_write ? GL_TRUE : GL_FALSE;
    glColorMask(c, c, c, c);
  }
  if (all || s.blend != last_.blend) {
    enable(GL_BLEND, s.blend != Blend::None);
    if (s.blend == Blend::Alpha) glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  }
  if (all || s.cull != last_.cull) {
    enable(GL_CULL_FACE, s.cull != Cull::None);
    // The scene's transforms are left-handed, so outward faces turn clockwise on screen.
    glFrontFace(GL_CW);
    glCullFace(GL_BACK);
  }
  const bool offset = s.polygon_offset[0] != 0 || s.polygon_offset[1] != 0;
  if (all || s.polygon_offset[0] != last_.polygon_offset[0] || s.polygon_offset[1] != last_.polygon_offset[1]) {
    enable(GL_POLYGON_OFFSET_FILL, offset);
    if (offset) glPolygonOffset(s.polygon_offset[0], s.polygon_offset[1]);
  }
  if (all || s.scissor != last_.scissor) enable(GL_SCISSOR_TEST, s.scissor);
  // The box is sent only while the test is on. last_ may hold a box that GL never got, from a pass
  // with the test off, so turning the test on sends the box even when it compares equal.
  if (s.scissor && (all || !last_.scissor || s.scissor_box[0] != last_.scissor_box[0] ||
                    s.scissor_box[1] != last_.scissor_box[1] || s.scissor_box[2] != last_.scissor_box[2] ||
                    s.scissor_box[3] != last_.scissor_box[3]))
    glScissor(s.scissor_box[0], s.scissor_box[1], s.scissor_box[2], s.scissor_box[3]);
  if (all || s.program != last_.program) glUseProgram(s.program);
  last_ = s;
  known_ = true;
}

}  // namespace ob
