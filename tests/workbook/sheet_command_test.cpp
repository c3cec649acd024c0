// `corvid sheet`: the printed table in both forms, the dump with and without
// hidden parts, and the error exits.
#include <gtest/gtest.h>

#include <string>

#include "support/corvid_command.h"

namespace {

namespace test_support = corvid::test_support;

// Runs the corvid program as a separate command and checks its exit status, standard output and
// standard error. Converted data is expected on standard output and messages on standard error, so
// the output can be piped. Status 1 marks a conversion that failed and 2 a command line that is
// wrong. SheetCommand first makes sure that the program exists, and Data gives the paths of the
// fixture workbooks.
std::string Data(const std::string& name) { return std::string(CORVID_SOURCE_DIR) + "/tests/workbook/data/" + name; }

class SheetCommand : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure in SetUp keeps the test body from running, so a missing program gives one
    // clear message instead of a row of failed commands.
    ASSERT_TRUE(test_support::CorvidBuilt()) << test_support::CorvidPath() << " is not built";
  }
};

TEST_F(SheetCommand, ConvertsToJsonWithTextKeysAndToLuaText) {
  test_support::CommandResult r = test_support::RunCorvid("sheet " + Data("map.xlsx"));
  EXPECT_EQ(r.status, 0) << r.err;
  // The ids are numbers in the sheet, but JSON member names have to be text, so they appear quoted
  // as keys and bare as the "id" field.
  EXPECT_EQ(r.out,
            "{\n  \"1\": {\n    \"id\": 1,\n    \"name\": \"sword\"\n  },\n"
            "  \"2\": {\n    \"id\": 2,\n    \"name\": \"shield\"\n  }\n}\n");
  r = test_support::RunCorvid("sheet " + Data("array.xlsx") + " --to lua");
  EXPECT_EQ(r.status, 0) << r.err;
  // The Lua form ends its lines with CR LF, unlike the JSON form.
  EXPECT_EQ(r.out,
            "{\r\n  {\r\n    [\"id\"] = 1,\r\n    [\"name\"] = \"sword\",\r\n  },\r\n"
            "  {\r\n    [\"id\"] = 2,\r\n    [\"name\"] = \"shield\",\r\n  },\r\n}\r\n");
  // The log lines of the conversion go to standard error; one that is an
  // error (the records were dropped) fails the conversion.
  r = test_support::RunCorvid("sheet " + Data("unknown_format.xlsx"));
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_NE(r.err.find("Unkown format when parse excel file(unknown_format), format=tree"), std::string::npos)
      << r.err;
}

// openpyxl writes every text inline and dates as ISO 8601 (t="d").
TEST_F(SheetCommand, ReadsOpenpyxlWorkbooksAndTakesASheetByName) {
  const std::string file = Data("openpyxl_records.xlsx");
  test_support::CommandResult r = test_support::RunCorvid("sheet " + file);
  EXPECT_EQ(r.status, 0) << r.err;
  // Date cells come out as serial days: 43831.5 is noon on 2020-01-01 and 43832 is the start of
  // the next day.
  EXPECT_EQ(r.out,
            "{\n  \"1\": {\n    \"id\": 1,\n    \"name\": \"sword\",\n    \"when\": 43831.5\n  },\n"
            "  \"2\": {\n    \"id\": 2,\n    \"name\": \"shield\",\n    \"when\": 43832\n  }\n}\n");
  // Without --sheet the first visible sheet is converted, and the name is reported on standard
  // error, where it can't mix with the data.
  EXPECT_NE(r.err.find("converted sheet \"Items\""), std::string::npos) << r.err;

  r = test_support::RunCorvid("sheet " + file + " --sheet Other --to lua");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "{\r\n  {\r\n    [\"name\"] = \"lance\",\r\n  },\r\n}\r\n");
  EXPECT_NE(r.err.find("converted sheet \"Other\""), std::string::npos) << r.err;

  const struct {
    const char* sheet;
    const char* message;
  } faults[] = {
      {"BadFormat", "sheet \"BadFormat\", row 3: the format cell is not JSON"},
      {"Unknown", "Unkown format when parse excel file(openpyxl_records), format=tree"},
      {"Nope", "no visible sheet is named \"Nope\" (there are \"Items\", \"Other\", \"BadFormat\", \"Unknown\")"},
  };
  // All of these parse as command lines and fail in the conversion, hence status 1 with nothing on
  // standard output.
  for (const auto& f : faults) {
    r = test_support::RunCorvid("sheet " + file + " --sheet " + f.sheet);
    EXPECT_EQ(r.status, 1) << f.sheet;
    EXPECT_EQ(r.out, "") << f.sheet;
    EXPECT_NE(r.err.find(f.message), std::string::npos) << r.err;
  }
  // An option without its value is an error in the command line, so the status is 2 and not 1.
  EXPECT_EQ(test_support::RunCorvid("sheet " + file + " --sheet").status, 2);
}

TEST_F(SheetCommand, DumpShowsHiddenPartsOnlyWhenAsked) {
  test_support::CommandResult plain = test_support::RunCorvid("sheet dump " + Data("features.xlsx"));
  test_support::CommandResult all = test_support::RunCorvid("sheet dump " + Data("features.xlsx") + " --hidden");
  EXPECT_EQ(plain.status, 0) << plain.err;
  EXPECT_EQ(all.status, 0) << all.err;
  // Column C is hidden and left out, and D keeps its own letter instead of moving up.
  EXPECT_TRUE(plain.HasLine("  columns: A B D"));
  EXPECT_TRUE(plain.HasLine("    D2 \"#DIV/0!\" Currency"));
  EXPECT_FALSE(plain.HasLine("  row 3 (hidden)"));
  // Searches the whole output, since the hidden sheet's name must not appear on any line, whatever
  // its form.
  EXPECT_EQ(plain.out.find("Secret"), std::string::npos);
  EXPECT_TRUE(all.HasLine("  columns: A B C(hidden) D"));
  EXPECT_TRUE(all.HasLine("  row 3 (hidden)"));
  // The dump prints the stored serial day with its number format and doesn't turn it into a date.
  EXPECT_TRUE(all.HasLine("    A4 \"43831\" Custom"));
  EXPECT_TRUE(all.HasLine("sheet \"Secret\" rId3 xl/worksheets/sheet2.xml (hidden)"));
}

TEST_F(SheetCommand, FaultsExitWithTheirMessage) {
  // A damaged package and a record without its key both end with status 1 and a message that says
  // where the trouble lies.
  test_support::CommandResult r = test_support::RunCorvid("sheet " + Data("bad/no_styles.xlsx"));
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("xl/styles.xml: the part is missing"), std::string::npos) << r.err;
  r = test_support::RunCorvid("sheet " + Data("missing_key.xlsx") + " --to lua");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("the record has no value for its key field \"id\""), std::string::npos) << r.err;
  // An unknown target form and a missing file argument are both refused as wrong usage.
  EXPECT_EQ(test_support::RunCorvid("sheet " + Data("map.xlsx") + " --to yaml").status, 2);
  EXPECT_EQ(test_support::RunCorvid("sheet").status, 2);
}

}  // namespace
