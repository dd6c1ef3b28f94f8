#pragma once
// Process-wide UI state that is not a widget: the software cursor. Apart from the widgets, so
// that what only sets the cursor does not include them.
#include "platform/ui_types.hpp"

#include <string>
#include <utility>

namespace ob {

class UiState {
 public:
  struct Cursor {
    std::string image;
    Point hotspot{0, 0};
  };
  void set_cursor(std::string image, Point hotspot = {0, 0}) { cursor_ = {std::move(image), hotspot}; }
  const Cursor& cursor() const { return cursor_; }

 private:
  Cursor cursor_;
};

}  // namespace ob
