// The tool's conventions: --version, and the bash completion offering what the
// tool accepts, which is also what each command's --help describes.
#include <regex>
#include <set>
#include <sstream>

#include "tool_fixture.h"

namespace rastello {
namespace {

// Words the completion offers for a command line whose last word is `current`
// (the script sourced into bash with stand-ins for the bash-completion helpers).
std::set<std::string> Completions(const std::vector<std::string>& words) {
  // Quoting keeps an empty word as a word of its own, which asks for everything that can follow. A
  // word must not contain a single quote.
  std::string line;
  for (const auto& w : words) line += " '" + w + "'";
  std::string script =
      "_init_completion() { cur=${COMP_WORDS[COMP_CWORD]}; prev=${COMP_WORDS[COMP_CWORD-1]};"
      " words=(\"${COMP_WORDS[@]}\"); cword=$COMP_CWORD; }; _filedir() { COMPREPLY=(FILES); };"
      " source '" RASTELLO_COMPLETION "'; COMP_WORDS=(rastello" +
      line +
      ");"
      " COMP_CWORD=$((${#COMP_WORDS[@]} - 1)); _rastello; printf '%s\\n' \"${COMPREPLY[@]}\"";
  // The quoted heredoc delimiter stops the outer shell from expanding the script's $ and quotes
  // before bash gets it. With 2>&1, a bash error lands among the words and breaks the exact
  // comparisons.
  std::string command = "bash -c \"$(cat <<'RASTELLO_EOF'\n" + script + "\nRASTELLO_EOF\n)\" 2>&1";
  std::set<std::string> out;
  for (std::string word : rxtest::LinesOf(rxtest::RunCommand(command).output)) {
    while (!word.empty() && word.back() == ' ') word.pop_back();
    // With no completions printf still prints one empty line; dropping it makes the result an
    // empty set.
    if (!word.empty()) out.insert(word);
  }
  return out;
}

// A match stops at the first character that is not a lowercase letter or hyphen, so "--gamma=1.3"
// yields "--gamma".
std::set<std::string> OptionsIn(const std::string& text) {
  std::set<std::string> out;
  std::regex option("--[a-z][a-z-]*");
  for (auto it = std::sregex_iterator(text.begin(), text.end(), option);
       it != std::sregex_iterator(); ++it)
    out.insert(it->str());
  return out;
}

TEST(Conventions, CompletionOffersCommandsAndChoices) {
  std::set<std::string> first = Completions({"d"});
  EXPECT_EQ(first, (std::set<std::string>{"desaturate", "dither"}));
  EXPECT_EQ(Completions({"dither", "in.png", "--method", "fs"}),
            (std::set<std::string>{"fs", "fs-ex"}));
  EXPECT_EQ(Completions({"filter", "--kind", ""}),
            (std::set<std::string>{"average", "blur", "sharpen", "sharpen-more", "user", "file"}));
  // "cmy" is a whole choice and also the start of two others, so all three must be offered.
  EXPECT_EQ(Completions({"convert", "--to", "cmy"}),
            (std::set<std::string>{"cmy", "cmyk", "cmyk-ucr"}));
  EXPECT_EQ(Completions({"gamma", "in.png", ""}), (std::set<std::string>{"FILES"}));
}

// Compares both ways, but the general options are excused only from appearing in a command's own
// help; one that the help does mention must still be completed.
TEST(Conventions, EveryOptionOfACommandIsBothCompletedAndDescribed) {
  // Options every command takes, described once in the general help.
  const std::set<std::string> general = {"--quiet",           "--in-place", "--help",   "--quality",
                                         "--png-compression", "--format",   "--verbose"};
  for (const char* command :
       {"convert", "split", "merge", "brightness-contrast", "hue-saturation", "cmyk-levels",
        "gamma", "desaturate", "replace-color", "filter", "dither", "sheet"}) {
    SCOPED_TRACE(command);
    Outcome help = RunTool(std::string(command) + " --help");
    ASSERT_EQ(help.exitCode, 0);
    std::set<std::string> described = OptionsIn(help.output);
    std::set<std::string> completed = Completions({command, "--"});
    // An empty set would let the first loop below pass without checking anything.
    ASSERT_FALSE(completed.empty());
    for (const auto& o : completed) {
      if (general.count(o)) continue;
      EXPECT_TRUE(described.count(o)) << o << " is completed but not in --help";
    }
    for (const auto& o : described)
      EXPECT_TRUE(completed.count(o)) << o << " is in --help but not completed";
  }
}

TEST(Conventions, VersionAndHelpAtTheTop) {
  Outcome version = RunTool("--version");
  EXPECT_EQ(version.exitCode, 0);
  EXPECT_EQ(version.output, RunTool("version").output);
  Outcome help = RunTool("--help");
  EXPECT_EQ(help.exitCode, 0);
  // 130 is 128 + SIGINT (2), the exit code the batch test expects after an interrupt.
  for (const char* word : {"--out-dir", "--suffix", "--jobs", "--overwrite", "--in-place", "130"})
    EXPECT_NE(help.output.find(word), std::string::npos) << word;
  // Running with no command is a usage error, exit 2, unlike asking for --help.
  Outcome none = RunTool("");
  EXPECT_EQ(none.exitCode, 2);
}

}  // namespace
}  // namespace rastello
