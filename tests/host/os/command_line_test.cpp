/*
 * Checks the portable splitter SplitByWindowsRules against a table of command-line texts and the
 * arguments each must give. On Windows it also checks that the system splitter SplitCommandLine
 * gives the same arguments for every table entry. Because one table feeds both checks, a case
 * added to kSplitCases is tested on every platform. Empty input and EqualsIgnoringCase get their
 * own tests.
 */
#include "host/os/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kivo::os {
namespace {

struct SplitCase {
  const wchar_t* text;
  std::vector<std::wstring> args;
};

const SplitCase kSplitCases[] = {
    {L"/tunnelservice", {L"/tunnelservice"}},
    {L"/x \"C:\\Program Files\\Kivo\\kivo.conf\" kivo",
     {L"/x", L"C:\\Program Files\\Kivo\\kivo.conf", L"kivo"}},
    {L"\"C:\\Program Files\\kivo.exe\" /diagnet", {L"C:\\Program Files\\kivo.exe", L"/diagnet"}},
    // The program name takes no escapes and ends at its closing quote.
    {L"\"a\\\"b c", {L"a\\", L"b", L"c"}},
    {L" /dumplog", {L"", L"/dumplog"}},
    {L"x \t a   b\t", {L"x", L"a", L"b"}},
    {L"x a\\\\b", {L"x", L"a\\\\b"}},
    {L"x a\\\\\"b c\"", {L"x", L"a\\b c"}},
    {L"x a\\\\\\\"b", {L"x", L"a\\\"b"}},
    {L"x \"a\"\"b\" c", {L"x", L"a\"b c"}},
    {L"x \"\"\"\"", {L"x", L"\""}},
    {L"x \"\"", {L"x", L""}},
    {L"x \"unterminated quote", {L"x", L"unterminated quote"}},
    {L"x C:\\dir\\\\ y", {L"x", L"C:\\dir\\\\", L"y"}},
};

TEST(SplitByWindowsRules, FollowsTheBackslashAndQuoteRules) {
  for (const SplitCase& c : kSplitCases) {
    // No table text is empty, so the program name passed here never appears in a result; a leading
    // space yields an empty first argument instead, as the /dumplog entry expects.
    EXPECT_EQ(SplitByWindowsRules(c.text, L"prog"), c.args) << "text: " << c.text;
  }
}

TEST(SplitByWindowsRules, EmptyTextYieldsTheProgram) {
  EXPECT_EQ(SplitByWindowsRules(L"", L"C:\\kivo.exe"), std::vector<std::wstring>{L"C:\\kivo.exe"});
}

#ifdef _WIN32
// Our portable rules must agree with the system's own splitter.
TEST(SplitCommandLine, AgreesWithThePortableRulesOnWindows) {
  for (const SplitCase& c : kSplitCases) {
    auto system = SplitCommandLine(c.text);
    ASSERT_TRUE(system.has_value());
    EXPECT_EQ(*system, SplitByWindowsRules(c.text, L"")) << "text: " << c.text;
  }
}
#endif

TEST(SplitCommandLine, EmptyTextYieldsOneArgument) {
  auto args = SplitCommandLine(L"");
  ASSERT_TRUE(args.has_value());
  EXPECT_EQ(args->size(), 1u);
}

TEST(EqualsIgnoringCase, ComparesAsciiLettersWithoutCase) {
  EXPECT_TRUE(EqualsIgnoringCase(L"/DiagNet", L"/diagnet"));
  // A longer text with the same start, and a same-length text with one other letter, must both
  // count as different.
  EXPECT_FALSE(EqualsIgnoringCase(L"/diagnet2", L"/diagnet"));
  EXPECT_FALSE(EqualsIgnoringCase(L"/diagnef", L"/diagnet"));
}

}  // namespace
}  // namespace kivo::os
