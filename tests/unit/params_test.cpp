// Parameter files: what the reader takes and refuses (all or nothing), the
// tuner's log read as a file, and the printed set read back.
#include <cstring>
#include <string>
#include "eval/paramfile.h"
#include "tests/unit/common.h"

namespace {

// A record that differs from the defaults everywhere a file can reach,
// so that a refused file is seen to leave it untouched.
PERSONALITY Marked() {
  PERSONALITY p = DefaultPersonality;
  // Both marks are legal values that a file could set, one plain field and one table cell, so a
  // reader that wrongly starts from the caller's record shows up in either kind.
  p.pawn_value_op = 1;
  p.RP_margin[3] = 2;
  return p;
}

}  // namespace

TEST(ParamFile, ReadsNamesRowsAndCellsOverTheDefaults) {
  PERSONALITY p = Marked();
  char message[PARAM_MESSAGE];
  const char *text =
      "# a tuned set\n"
      "\n"
      "knight_value_op 300   # opening knight\n"
      "\tPST_R_en\t-7\r\n"
      "RP_margin[3] 250\n"
      "LMP_count 1 2 3 4 5 6 7 8\n"
      "draw_value -20\n"
      "NMP_depth 99\n"
      "king_safety +120\n";
  ASSERT_EQ(ParseParams(text, "set.txt", &p, message), 1) << message;
  PERSONALITY expected = DefaultPersonality;
  expected.knight_value_op = 300;
  expected.PST_R_en = -7;
  expected.RP_margin[3] = 250;
  // The row fills the cells in order: cell 0 gets 1 and cell 7 gets 8.
  for (int i = 0; i < 8; i++) expected.LMP_count[i] = (int8_t)(i + 1);
  expected.draw_value = -20;
  expected.NMP_depth = 99;
  expected.king_safety = 120;
  // Every byte is compared, so a stray write to a field the text does not name fails as well.
  EXPECT_EQ(memcmp(&p, &expected, sizeof p), 0);
  // The names not given keep the built-in values, not those of the record.
  EXPECT_EQ(p.pawn_value_op, DefaultPersonality.pawn_value_op);
}

TEST(ParamFile, RefusesWholeFilesWithOneLineNamingTheFault) {
  struct {
    const char *text;
    const char *message;
  } cases[] = {
      {"knight_value_op 300\nknight_valu_op 310\n", "f.txt, line 2: unknown name \"knight_valu_op\""},
      {"knight_value_op 3.5\n", "f.txt, line 1: not an integer: \"3.5\""},
      {"knight_value_op 30x\n", "f.txt, line 1: not an integer: \"30x\""},
      {"knight_value_op\n", "f.txt, line 1: no value for \"knight_value_op\""},
      {"knight_value_op 1 2\n", "f.txt, line 1: more than one value for \"knight_value_op\""},
      {"knight_value_op 2001\n", "f.txt, line 1: out of the range 0..2000 of knight_value_op: \"2001\""},
      {"king_safety -1001\n", "f.txt, line 1: out of the range -1000..1000 of king_safety: \"-1001\""},
      {"NMP_depth -1\n", "f.txt, line 1: out of the range 0..99 of NMP_depth: \"-1\""},
      {"LMP_count[7] 128\n", "f.txt, line 1: out of the range 0..127 of LMP_count: \"128\""},
      {"pawn_value_op 99999999999999999999\n",
       "f.txt, line 1: out of the range 0..2000 of pawn_value_op: \"99999999999999999999\""},
      {"RP_margin[8] 1\n", "f.txt, line 1: unknown name \"RP_margin[8]\""},
      {"RP_margin[-1] 1\n", "f.txt, line 1: unknown name \"RP_margin[-1]\""},
      {"draw_value[0] 1\n", "f.txt, line 1: unknown name \"draw_value[0]\""},
      {"RP_margin 1 2 3\n", "f.txt, line 1: a table of 8 values expected for \"RP_margin\""},
      {"LMR_reduction 1\n", "f.txt, line 1: unknown name \"LMR_reduction\""},  // computed, not a setting
      {"\n\n# fine so far\nRP_margin 1 2 3 4 5 6 7 x\n", "f.txt, line 4: not an integer: \"x\""},
  };
  for (auto &c : cases) {
    PERSONALITY p = Marked(), before = p;
    char message[PARAM_MESSAGE];
    EXPECT_EQ(ParseParams(c.text, "f.txt", &p, message), 0) << c.text;
    EXPECT_STREQ(message, c.message);
    EXPECT_EQ(memcmp(&p, &before, sizeof p), 0) << c.text;
  }
}

TEST(ParamFile, ReadsTheLastCompleteBlockOfATunerLog) {
  // Two whole blocks, then one a crash cut short: the second block holds.
  std::string log = "\n";
  // Values are block * 100 + i, so a weight tells which block it came from: param_5 is 5, 105 or
  // 205. Only the second block's 105 is right.
  for (int block = 0; block < 3; block++) {
    if (block) log += "*********************************\npass= " + std::to_string(block - 1) + ", k0= 4.000e+03\n";
    int count = block == 2 ? 20 : TUNE_WEIGHTS;
    for (int i = 0; i < count; i++)
      log += "** param_" + std::to_string(i) + ", value= " + std::to_string(block * 100 + i) + "\n";
    if (block < 2) log += "\nerr= 0.12345\n\n";
  }
  PERSONALITY p = Marked();
  char message[PARAM_MESSAGE];
  ASSERT_EQ(ParseParams(log.c_str(), "tune.log", &p, message), 1) << message;
  for (int i = 0; i < TUNE_WEIGHTS; i++) EXPECT_EQ(*Weight(&p, i), 100 + i) << Params[i].name;
  // The log gives no value for this cell, so it must return to the default and not keep the 2 of
  // the marked record.
  EXPECT_EQ(p.RP_margin[3], DefaultPersonality.RP_margin[3]);

  // A log without a single whole block is refused.
  std::string cut = "\n** param_0, value= 80\n** param_1, value= 102\n";
  // The successful read above overwrote the marks. They are set again so that the 1 checked below
  // proves the refusal wrote nothing.
  p = Marked();
  EXPECT_EQ(ParseParams(cut.c_str(), "tune.log", &p, message), 0);
  EXPECT_NE(strstr(message, "no complete block"), nullptr) << message;
  EXPECT_EQ(p.pawn_value_op, 1);
}

namespace {
// Callback for ParamLines, which hands its last argument through as text; that must point to a
// std::string. Lines arrive without their newline, so each call adds exactly one, and counting
// newlines counts lines.
void Append(const char *line, void *text) { *(std::string *)text += std::string(line) + "\n"; }
}  // namespace

TEST(ParamFile, PrintedSetsReadBackToTheSameRecord) {
  PERSONALITY p = DefaultPersonality;
  p.bishop_pair = 50;
  p.hung = -30;
  p.draw_value = 15;
  p.LMR_depth = 99;
  p.CNP_margin[7] = -3;
  // 127 is the highest value the reader takes for this table; 128 is refused above.
  p.LMP_count[0] = 127;
  std::string text;
  ParamLines(&p, 1, Append, &text);
  // A changed field missing from the printed text would come back as its default and fail the
  // comparison, so the fields altered above are the ones that can reveal an omission.
  PERSONALITY q = Marked();
  char message[PARAM_MESSAGE];
  ASSERT_EQ(ParseParams(text.c_str(), "printed", &q, message), 1) << message;
  EXPECT_EQ(memcmp(&p, &q, sizeof p), 0);

  // The weights alone, as the tuner writes them.
  std::string weights;
  // With 0 as the second argument the settings outside the weights are left out, one line per
  // weight remaining; draw_value stands for those settings below.
  ParamLines(&p, 0, Append, &weights);
  EXPECT_EQ(std::count(weights.begin(), weights.end(), '\n'), TUNE_WEIGHTS);
  EXPECT_EQ(weights.find("draw_value"), std::string::npos);
}

TEST(ParamFile, FilesThatCannotBeReadAreRefused) {
  PERSONALITY p = Marked();
  char message[PARAM_MESSAGE];
  EXPECT_EQ(ReadParamFile("/nonexistent/params.txt", &p, message), 0);
  EXPECT_NE(strstr(message, "/nonexistent/params.txt"), nullptr) << message;
  EXPECT_EQ(ReadParamFile("/dev/null", &p, message), 1);  // empty: the defaults
  // The record went in marked, so equality shows that an empty file replaces it with the defaults
  // instead of leaving it as it was.
  EXPECT_EQ(memcmp(&p, &DefaultPersonality, sizeof p), 0);
}
