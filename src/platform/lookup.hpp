#pragma once
// Looking a value up in a short list (a component's names, a scene's choices) without
// <algorithm>, whose header costs a component's file thousands of lines.
#include <cstddef>

namespace ob {

// Where `value` first is in `list` (anything with size() and operator[]); list.size() when it
// is not there.
template <class List, class V>
constexpr std::size_t position_of(const List& list, const V& value) {
  std::size_t i = 0;
  while (i < list.size() && !(list[i] == value)) ++i;
  return i;
}

template <class List, class V>
constexpr bool contains(const List& list, const V& value) {
  return position_of(list, value) < list.size();
}

}  // namespace ob
