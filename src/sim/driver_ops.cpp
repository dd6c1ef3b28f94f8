/*
 * Maps each command name to its handler and help line, and finds a row by name. The rows are
 * constant data with static storage, so the span and the row pointers handed out stay valid for
 * the whole run and nobody has to free them. A lookup scans the table from the top, which makes
 * row order the listing order and lets the first of two equal names win.
 */
#include "sim/driver_ops.hpp"

#include <algorithm>
#include <array>

namespace ob {
namespace {

// The array's length is deduced from the rows, so adding one needs no count changed. "find" and
// "list" share one handler: a change to it affects both commands.
constexpr std::array kOps = {
    DriverOp{"load", driver_op::load, "loads a scene now"},
    DriverOp{"scene", driver_op::scene, "the active scene and the last failed load"},
    DriverOp{"step", driver_op::step, "runs N frames of 1/60 s"},
    DriverOp{"advance", driver_op::advance, "runs S seconds of 1/60 s frames"},
    DriverOp{"get", driver_op::get, "an object, or a component's fields, or one field"},
    DriverOp{"set", driver_op::set, "writes a field (\"enabled\" turns a component on or off)"},
    DriverOp{"set_active", driver_op::set_active, "activates or deactivates an object"},
    DriverOp{"call", driver_op::call, "runs a component's operation, as a bound button does"},
    DriverOp{"message", driver_op::message, "a named message to every component of an object"},
    DriverOp{"press", driver_op::press, "presses a UI button"},
    DriverOp{"find", driver_op::find, "objects by name and/or tag"},
    DriverOp{"list", driver_op::find, "every object"},
    DriverOp{"store_get", driver_op::store_get, "a stored value (0 or \"\" when absent)"},
    DriverOp{"store_set", driver_op::store_set, "writes an integer or a text"},
    DriverOp{"store_reset", driver_op::store_reset, "empties the store"},
    DriverOp{"store_dump", driver_op::store_dump, "lists the store"},
    DriverOp{"tap", driver_op::tap, "taps an object or a screen point"},
    DriverOp{"pointer", driver_op::pointer, "moves the pointer"},
    DriverOp{"joystick", driver_op::joystick, "holds the on-screen joystick"},
    DriverOp{"joystick_release", driver_op::joystick_release, "lets the joystick go"},
    DriverOp{"position", driver_op::position, "an object's world position"},
    DriverOp{"view", driver_op::view, "where the main camera shows an object or point, and what a tap there hits"},
    DriverOp{"ad", driver_op::ad, "the advertisement on screen: earn its reward, close it, or its state"},
    DriverOp{"ads", driver_op::ads, "whether later advertisement loads succeed; how long showings last"},
    DriverOp{"type", driver_op::type, "types into a shown input field"},
    DriverOp{"network", driver_op::network, "overrides the network state"},
    DriverOp{"help", driver_op::help, "every operation with a line of help"},
};

}  // namespace

// Hands out a view of the table itself, not a copy.
std::span<const DriverOp> driver_ops() { return kOps; }

const DriverOp* find_driver_op(std::string_view name) {
  // The match is exact and case-sensitive: "tap" finds its row, "Tap" gives null, which the caller
  // must test before using the handler.
  const auto it = std::find_if(kOps.begin(), kOps.end(), [&](const DriverOp& op) { return op.name == name; });
  return it == kOps.end() ? nullptr : &*it;
}

}  // namespace ob
