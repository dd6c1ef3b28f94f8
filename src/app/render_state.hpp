#pragma once
// A pass of the 3D view as data: where it draws, how it tests depth, blends
// and culls, and with which program. Every pass hands its state to apply(),
// the one place that touches GL's fixed-function state, so no pass inherits
// a switch another pass forgot to turn back.
namespace ob {

enum class Blend { None, Alpha };
enum class Cull { None, Back };

struct PassState {
  unsigned framebuffer = 0;  // 0: the window
  int viewport[4] = {0, 0, 0, 0};
  bool depth_test = true;
  bool depth_write = true;
  Blend blend = Blend::None;
  Cull cull = Cull::Back;
  float polygon_offset[2] = {0, 0};  // factor, units; 0, 0: off
  unsigned program = 0;
  bool color_write = true;
  bool scissor = false;
  int scissor_box[4] = {0, 0, 0, 0};  // x, y from the bottom left, width, height
};

// A flat pass over all of a target of `width` x `height`: no depth test or
// write, no culling (the view put in the window, the UI over it).
inline PassState flat_pass(unsigned framebuffer, int width, int height) {
  PassState s;
  s.framebuffer = framebuffer;
  s.viewport[2] = width;
  s.viewport[3] = height;
  s.depth_test = false;
  s.depth_write = false;
  s.cull = Cull::None;
  return s;
}

// Sets what `s` says, skipping what is already so since the last reset().
class PassStateCache {
 public:
  void apply(const PassState& s);
  // After code that changes GL state on its own (the UI's back end).
  void reset() { known_ = false; }

 private:
  bool known_ = false;
  PassState last_;
};

}  // namespace ob
