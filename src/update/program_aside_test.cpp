// The names an install gives the program it moves aside, and which names the clean-up takes.
#include "update/program_aside.hpp"

#include <gtest/gtest.h>

namespace orvane::update {
namespace {

TEST(ProgramAside, BesideTheProgramWithItsNameAndBothNumbers) {
  const std::filesystem::path program = std::filesystem::path("apps") / "orvane.exe";
  EXPECT_EQ(program_aside_path(program, 4242, 17), std::filesystem::path("apps") / "orvane.exe.4242-17.old");
  EXPECT_TRUE(is_program_aside(program, program_aside_path(program, 4242, 17)));
  EXPECT_TRUE(is_program_aside(program, program_aside_path(program, 0, 18446744073709551615u)));
}

struct Candidate {
  const char* name;
  bool taken;
};

class ProgramAsideNames : public ::testing::TestWithParam<Candidate> {};

TEST_P(ProgramAsideNames, OnlyAnAsideOfThisProgramIsTaken) {
  EXPECT_EQ(is_program_aside(std::filesystem::path("apps") / "orvane.exe", GetParam().name), GetParam().taken);
}

INSTANTIATE_TEST_SUITE_P(
    Names, ProgramAsideNames,
    ::testing::Values(Candidate{"orvane.exe.12-34.old", true},
                      Candidate{"other/folder/orvane.exe.12-34.old", true},  // the folder is the caller's
                      Candidate{"orvane.exe", false},                        // the program itself
                      Candidate{"orvane.exe.old", false},                    // no numbers
                      Candidate{"orvane.exe.-34.old", false}, Candidate{"orvane.exe.12-.old", false},
                      Candidate{"orvane.exe.12.old", false},            // one number
                      Candidate{"orvane.exe.1a-34.old", false},         // not a number
                      Candidate{"orvane.exe.12-34.old.txt", false},     // something else's name
                      Candidate{"orvane-helper.exe.12-34.old", false},  // another program's aside
                      Candidate{"xorvane.exe.12-34.old", false}, Candidate{".orvane-update-1-2-3", false}));

}  // namespace
}  // namespace orvane::update
