#pragma once
// The driver's operations: one table of name, handler and a line of help.
// A new operation is a handler function here and a row in the table
// (driver_ops.cpp), and a row in README's driver table.
#include "platform/reflect_json.hpp"

#include <span>
#include <string_view>

namespace ob {

class Driver;

using DriverHandler = Json (*)(Driver& driver, const Json& command);

struct DriverOp {
  std::string_view name;
  DriverHandler handler;
  std::string_view help;
};

// Every operation, in the order README lists them.
std::span<const DriverOp> driver_ops();
const DriverOp* find_driver_op(std::string_view name);

// The handlers, callable in-process with a command object as the driver reads it.
namespace driver_op {
// The scene, time, fields, messages, buttons and the store (driver.cpp).
Json load(Driver& d, const Json& c);
Json scene(Driver& d, const Json& c);
Json step(Driver& d, const Json& c);
Json advance(Driver& d, const Json& c);
Json get(Driver& d, const Json& c);
Json set(Driver& d, const Json& c);
Json set_active(Driver& d, const Json& c);
Json call(Driver& d, const Json& c);
Json message(Driver& d, const Json& c);
Json press(Driver& d, const Json& c);
Json find(Driver& d, const Json& c);
Json store_get(Driver& d, const Json& c);
Json store_set(Driver& d, const Json& c);
Json store_reset(Driver& d, const Json& c);
Json store_dump(Driver& d, const Json& c);
Json help(Driver& d, const Json& c);
// The player's pointer and joystick (driver_input.cpp).
Json tap(Driver& d, const Json& c);
Json pointer(Driver& d, const Json& c);
Json joystick(Driver& d, const Json& c);
Json joystick_release(Driver& d, const Json& c);
Json position(Driver& d, const Json& c);
// What the main camera shows (sim_view.cpp).
Json view(Driver& d, const Json& c);
// The advertisement on screen, typing and the network (driver_services.cpp).
Json ad(Driver& d, const Json& c);
Json ads(Driver& d, const Json& c);
Json type(Driver& d, const Json& c);
Json network(Driver& d, const Json& c);
}  // namespace driver_op

}  // namespace ob
