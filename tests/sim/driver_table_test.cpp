// The driver's one operation table against what README tells its users, and
// against what the driver answers.
#include "support/engine_fixture.hpp"

#include "sim/driver.hpp"
#include "sim/driver_ops.hpp"

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>

namespace ob {
namespace {

// The op names in the first column of README's driver table (an op may have a
// row for each form of its command).
std::set<std::string> readme_ops() {
  std::ifstream in(std::filesystem::path(OREBASE_SOURCE_SCENES).parent_path() / "README.md");
  std::set<std::string> ops;
  std::string line;
  bool in_section = false, in_table = false;
  const std::regex op_name(R"re("op":"([a-z_]+)")re");
  while (std::getline(in, line)) {
    if (line.rfind("## ", 0) == 0) {
      if (in_section) break;
      in_section = line == "## The automation driver";
      continue;
    }
    if (!in_section) continue;
    if (line.rfind("|", 0) != 0) {
      if (in_table) break;  // the table ended
      continue;
    }
    in_table = true;
    const std::string first_column = line.substr(0, line.find('|', 1));
    for (std::sregex_iterator it(first_column.begin(), first_column.end(), op_name), end; it != end; ++it)
      ops.insert((*it)[1].str());
  }
  return ops;
}

TEST(DriverTable, ReadmeListsExactlyTheOpsOfTheTable) {
  std::set<std::string> table;
  for (const DriverOp& op : driver_ops()) {
    EXPECT_TRUE(table.insert(std::string(op.name)).second) << op.name << " is in the table twice";
    EXPECT_FALSE(op.help.empty()) << op.name;
    EXPECT_NE(op.handler, nullptr) << op.name;
  }
  const auto readme = readme_ops();
  ASSERT_FALSE(readme.empty()) << "README's driver table was not found";
  EXPECT_EQ(readme, table);
}

class DriverTableTest : public test::EngineFixture {};

TEST_F(DriverTableTest, EveryOpIsReachedAndHelpListsThemAll) {
  load("demo");
  Driver driver(engine());
  for (const DriverOp& op : driver_ops()) {
    SCOPED_TRACE(std::string(op.name));
    const Json answer = driver.handle({{"op", std::string(op.name)}});
    EXPECT_EQ(answer.value("error", std::string()).find("unknown op"), std::string::npos) << answer.dump();
  }
  EXPECT_NE(driver.handle({{"op", "nope"}}).value("error", std::string()).find("unknown op"), std::string::npos);
  const Json help = driver.handle({{"op", "help"}});
  ASSERT_TRUE(help.value("ok", false));
  ASSERT_EQ(help["ops"].size(), driver_ops().size());
  for (size_t i = 0; i < driver_ops().size(); ++i) EXPECT_EQ(help["ops"][i]["op"], driver_ops()[i].name);
}

}  // namespace
}  // namespace ob
