// Sheet conversion (LibreOffice workbooks made from the .csv sources in data/)
// and the typed reads of Dbase.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "boot/json.h"
#include "formats/workbook/dbase.h"
#include "formats/workbook/excel.h"
#include "platform/core/log.h"

namespace corvid {
namespace {

// Checks how sheet text becomes typed records and how those records are read back. File-based
// tests parse a workbook from data/ into a context holding the header lines and the converted
// value; others build rows, columns and cells in memory to drive a single conversion step. Records
// are then wrapped in a Dbase and read with typed getters, whose strictness the last tests pin
// down without any workbook. A LogCapture has to exist before the call whose messages are
// examined.
std::string Data(const std::string& name) { return std::string(CORVID_SOURCE_DIR) + "/tests/workbook/data/" + name; }

enum class Element { Fire, Water };
// The registration ties the enumerators to their names; TypedReads stores the text "Water" and
// reads it back as Element::Water.
CORVID_ENUM(Element, "Test.Element", Fire, Water)

Dbase Record(const DynamicValue& value) { return Dbase(value); }

TEST(Excel, MapFormatKeysRecordsByTheirId) {
  Excel::Context c = Excel::ParseExcel(Data("map.xlsx"));
  EXPECT_EQ(c.Name, "map");
  EXPECT_EQ(c.Format, "map");
  EXPECT_EQ(c.Key, "id");
  // The sheet has two columns and also two records, so this check cannot tell them apart;
  // WideRecordsAndRepeatedNames sets 12 for twelve columns.
  EXPECT_EQ(c.Length, 2);
  EXPECT_EQ(c.Types, (std::vector<std::string>{"int", "string"}));
  EXPECT_EQ(c.Names, (std::vector<std::string>{"id", "name"}));
  ASSERT_TRUE(c.Value.IsMap());
  ASSERT_EQ(c.Value.Size(), 2u);
  const auto& entries = c.Value.Entries();
  // The key's type is checked apart from its value. Whole numbers from sheet cells are int64_t, so
  // lookups in these maps pass int64_t too.
  EXPECT_TRUE(entries[0].key.Is<int64_t>());
  EXPECT_EQ(entries[0].key, DynamicValue(int64_t{1}));
  EXPECT_EQ(entries[1].key, DynamicValue(int64_t{2}));
  Dbase sword = Record(*c.Value.Find(DynamicValue(int64_t{1})));
  Dbase shield = Record(*c.Value.Find(DynamicValue(int64_t{2})));
  EXPECT_EQ(sword.Keys(), (std::vector<std::string>{"id", "name"}));
  EXPECT_EQ(sword.Get<int64_t>("id"), 1);
  EXPECT_EQ(sword.Get<std::string>("name"), "sword");
  EXPECT_EQ(shield.Get<int64_t>("id"), 2);
  EXPECT_EQ(shield.Get<std::string>("name"), "shield");
}

TEST(Excel, ArrayFormatListsRecordsInLineOrder) {
  DynamicValue list = Excel::RestoreFrom<DynamicValue>(Data("array.xlsx"));
  ASSERT_TRUE(list.IsList());
  ASSERT_EQ(list.Size(), 2u);
  EXPECT_EQ(Record(list[0]).Get<std::string>("name"), "sword");
  EXPECT_EQ(Record(list[1]).Get<std::string>("name"), "shield");
  // RestoreFrom hands out the converted value as the asked type; a list is no string, so the cast
  // is refused.
  EXPECT_THROW(Excel::RestoreFrom<std::string>(Data("array.xlsx")), CastError);
}

TEST(Excel, LayoutWithBlankAndCommentLinesAndJsonCells) {
  LogCapture log;
  Excel::Context c = Excel::ParseExcel(Data("layout.xlsx"));
  EXPECT_EQ(c.Types, (std::vector<std::string>{"int", "string", "float", "json", "json"}));
  EXPECT_EQ(c.Names, (std::vector<std::string>{"id", "name", "rate", "extra", "tags"}));
  ASSERT_EQ(c.Value.Size(), 3u);

  Dbase bow = Record(*c.Value.Find(DynamicValue(int64_t{10})));
  EXPECT_EQ(bow.Get<double>("rate"), 2.5);
  // A JSON object in a cell reads as a nested record. Its small whole numbers are int, unlike the
  // int64_t that a plain number cell gives.
  Dbase extra = bow.Get<Dbase>("extra");
  EXPECT_EQ(extra.Get<int>("hp"), 12);
  EXPECT_EQ(extra.Get("tags").Size(), 2u);
  EXPECT_EQ(bow.Get<std::vector<int>>("tags"), (std::vector<int>{1, 2}));

  // Empty cells keep their field as none; "{bad" stays text with an error line.
  Dbase eleven = Record(*c.Value.Find(DynamicValue(int64_t{11})));
  // All five columns count, although some of this record's cells are empty.
  EXPECT_EQ(eleven.Count(), 5u);
  EXPECT_TRUE(eleven.ContainsKey("name"));
  EXPECT_TRUE(eleven.Get("name").IsNone());
  EXPECT_TRUE(eleven.Get("tags").IsNone());
  EXPECT_EQ(eleven.Get<std::string>("extra"), "{bad");
  EXPECT_EQ(log.Texts(LogLevel::Error).size(), 1u);
  // The message carries the workbook's name and the cell: column D is the fourth, "extra".
  EXPECT_TRUE(log.Contains("layout: cell D9: "));

  Dbase axe = Record(*c.Value.Find(DynamicValue(int64_t{12})));
  // The column is declared float, yet this value reads as int64_t: the cell's text decides the
  // type, not the type line.
  EXPECT_EQ(axe.Get<int64_t>("rate"), -3);
  EXPECT_TRUE(axe.Get("extra").IsArray());
  // An empty JSON array stays an array with no elements and does not turn into none.
  EXPECT_EQ(axe.Get("extra").Size(), 0u);
  EXPECT_EQ(axe.Get<Dbase>("tags").Count(), 0u);
}

TEST(Excel, UnknownFormatIsLoggedAndRecordsDropped) {
  LogCapture log;
  Excel::Context c = Excel::ParseExcel(Data("unknown_format.xlsx"));
  EXPECT_EQ(c.Format, "tree");
  EXPECT_TRUE(c.Value.IsNone());
  // The header lines are kept even though no record is; only the value stays none.
  EXPECT_TRUE(c.Names.has_value());
  // The search is for exact text, so the wording here and in the log call have to change together.
  EXPECT_TRUE(log.Contains("Unkown format when parse excel file(unknown_format), format=tree"));
}

TEST(Excel, LayoutFaultsAreRaised) {
  // Each workbook is paired with a part of the message it must raise, so the rest of the wording
  // may change freely.
  const std::pair<const char*, const char*> cases[] = {
      {"missing_key.xlsx", "row 4: the record has no value for its key field \"id\""},
      {"beyond_names.xlsx", "cell C4 lies beyond the name and type lines"},
      {"bad/all_sheets_hidden.xlsx", "no visible sheet"},
  };
  for (const auto& [file, message] : cases) {
    try {
      Excel::ParseExcel(Data(file));
      // Reached only when ParseExcel returns without throwing.
      ADD_FAILURE() << file;
    } catch (const SheetError& e) {
      EXPECT_NE(std::string(e.what()).find(message), std::string::npos) << e.what();
    }
  }
  // A fault in the package itself comes out as the reader's WorkbookError, not as the SheetError
  // used for layout faults.
  EXPECT_THROW(Excel::ParseExcel(Data("bad/no_styles.xlsx")), ExcelLibrary::WorkbookError);
}

TEST(Excel, ParseValueRecognisesTheText) {
  Excel::Context context;
  context.Name = "values";
  ExcelLibrary::Row row(1, false);
  ExcelLibrary::Column column(1, false);
  // The optional keeps a cell without a value (nullopt, read as none) apart from one holding empty
  // text, which reads as "". "int" is passed each time, yet doubles, text and arrays come back as
  // the text suggests.
  auto parse = [&](std::optional<std::string> text) {
    ExcelLibrary::Cell cell(&row, &column, std::move(text), ExcelLibrary::NumberFormat::General);
    return Excel::ParseValue(context, "int", &cell);
  };
  EXPECT_TRUE(Excel::ParseValue(context, "int", nullptr).IsNone());
  EXPECT_TRUE(parse(std::nullopt).IsNone());
  EXPECT_EQ(parse("2.5"), DynamicValue(2.5));
  // Leading zeros and surrounding spaces do not stop a text from being a whole number, while an
  // exponent makes it a double: "1e3" gives 1000.0.
  EXPECT_EQ(parse("007"), DynamicValue(int64_t{7}));
  EXPECT_EQ(parse(" -12 "), DynamicValue(int64_t{-12}));
  EXPECT_EQ(parse("1e3"), DynamicValue(1000.0));
  // One more than the largest int64_t, 9223372036854775807, so the value falls back to double
  // instead of overflowing.
  EXPECT_EQ(parse("9223372036854775808"), DynamicValue(9223372036854775808.0));
  // Only digits make a number; the word for infinity stays text.
  EXPECT_EQ(parse("inf"), DynamicValue("inf"));
  EXPECT_EQ(parse("sword"), DynamicValue("sword"));
  EXPECT_EQ(parse(""), DynamicValue(""));
  DynamicValue array = parse("[1,2]");
  ASSERT_TRUE(array.IsArray());
  EXPECT_EQ(array.Size(), 2u);
  EXPECT_EQ(array[0], DynamicValue(1));

  // Captured from here on, so the count of one belongs to the "{bad" cell alone.
  LogCapture log;
  EXPECT_EQ(parse("{bad"), DynamicValue("{bad"));
  ASSERT_EQ(log.Texts(LogLevel::Error).size(), 1u);
  EXPECT_NE(log.Texts(LogLevel::Error)[0].find("values: cell A1: "), std::string::npos);
}

TEST(Excel, WideRecordsAndRepeatedNames) {
  Excel::Context context;
  context.Name = "wide";
  context.Format = "map";
  context.Key = "k1";
  // ParseObject adds its record to a map that is already there, so the test has to make one first.
  context.Value = DynamicValue::MakeMap(TypeOf<DynamicValue>(), TypeOf<DynamicValue>());
  context.Types = std::vector<std::string>(12, "int");
  context.Length = 12;
  context.Names = std::vector<std::string>{"k0", "k1", "k2", "k3", "k4", "k5", "k6", "k7", "k8", "k9", "dup", "dup"};
  ExcelLibrary::Row row(4, false);
  std::vector<ExcelLibrary::Column> columns;
  // All columns are added before a cell takes the address of one. Growing the vector later could
  // move its elements and leave the cells with dangling pointers; the same holds for cells, which
  // is full before line points into it.
  for (int i = 1; i <= 12; ++i) columns.emplace_back(i, false);
  std::vector<ExcelLibrary::Cell> cells;
  // Column numbers start at 1, hence the i - 1. Each cell holds its own column number as text, so
  // the key column k1, the second one, gives the record the key 2.
  for (int i : {1, 2, 10, 11}) cells.emplace_back(&row, &columns[i - 1], std::to_string(i), ExcelLibrary::NumberFormat::General);
  std::vector<ExcelLibrary::Cell*> line;
  for (auto& c : cells) line.push_back(&c);
  Excel::ParseObject(context, line);
  Dbase record = Record(*context.Value.Find(DynamicValue(int64_t{2})));
  // Every name once, in name order; the repeated name keeps the value of its
  // last column that has one.
  EXPECT_EQ(record.Keys(), (std::vector<std::string>{"k0", "k1", "k2", "k3", "k4", "k5", "k6", "k7", "k8", "k9",
                                                     "dup"}));
  EXPECT_EQ(record.Get<int64_t>("k0"), 1);
  EXPECT_EQ(record.Get<int64_t>("k9"), 10);
  // Columns 11 and 12 are both named "dup". Only column 11 has a cell here, and the empty column
  // 12 does not wipe its value.
  EXPECT_EQ(record.Get<int64_t>("dup"), 11);
  // A column without a cell on this line still gets its field, holding none.
  EXPECT_TRUE(record.Get("k5").IsNone());
}

TEST(Excel, BlankLines) {
  ExcelLibrary::Row row(1, false);
  ExcelLibrary::Column column(1, false);
  ExcelLibrary::Cell blank(&row, &column, " \t", ExcelLibrary::NumberFormat::General);
  ExcelLibrary::Cell none(&row, &column, std::nullopt, ExcelLibrary::NumberFormat::General);
  ExcelLibrary::Cell text(&row, &column, "x", ExcelLibrary::NumberFormat::General);
  // Ideographic and no-break spaces are white space too; other letters are not.
  ExcelLibrary::Cell wide(&row, &column, "\u3000\u00a0", ExcelLibrary::NumberFormat::General);
  // One letter after the wide space is enough to make the line count as filled.
  ExcelLibrary::Cell chinese(&row, &column, "\u3000\u4e00", ExcelLibrary::NumberFormat::General);
  // A line with no cells at all is blank as well.
  EXPECT_TRUE(Excel::IsBlankLine({}));
  EXPECT_TRUE(Excel::IsBlankLine({&blank, &none, &wide}));
  EXPECT_FALSE(Excel::IsBlankLine({&blank, &text}));
  EXPECT_FALSE(Excel::IsBlankLine({&chinese}));
}

TEST(Dbase, TypedReads) {
  Dbase db;
  db.Set("int", 3);
  db.Set("long", int64_t{3});
  db.Set("double", 2.5);
  DynamicValue ints = DynamicValue::MakeArray(TypeOf<DynamicValue>());
  ints.Push(1);
  ints.Push(2);
  db.Set("ints", ints);
  DynamicValue mixed = DynamicValue::MakeArray(TypeOf<DynamicValue>());
  mixed.Push(1);
  mixed.Push(int64_t{2});
  db.Set("mixed", mixed);
  db.Set("element", "Water");
  db.Set("nothing", DynamicValue());

  // A float may be read from a stored int or double. An int64_t is refused even when the value
  // would fit, and so is an int read as double.
  EXPECT_EQ(db.Get<float>("int"), 3.0f);
  EXPECT_EQ(db.Get<float>("double"), 2.5f);
  EXPECT_THROW(db.Get<float>("long"), CastError);
  EXPECT_THROW(db.Get<int>("long"), CastError);
  EXPECT_EQ(db.Get<int64_t>("long"), 3);
  EXPECT_THROW(db.Get<double>("int"), CastError);
  EXPECT_EQ(db.Get<std::vector<int>>("ints"), (std::vector<int>{1, 2}));
  // One int64_t among the elements fails the whole read; nothing is skipped or narrowed.
  EXPECT_THROW(db.Get<std::vector<int>>("mixed"), CastError);
  // A single value is not taken as a list of one.
  EXPECT_THROW(db.Get<std::vector<int>>("int"), CastError);
  EXPECT_EQ(db.Get<Element>("element"), Element::Water);
  db.Set("element", "Earth");
  EXPECT_THROW(db.Get<Element>("element"), CastError);

  // Absent keys and none values read as the default and never fail.
  EXPECT_EQ(db.Get<int>("absent"), 0);
  EXPECT_EQ(db.Get<std::string>("nothing"), "");
  EXPECT_TRUE(db.Get("absent").IsNone());
  EXPECT_TRUE(db["absent"].IsNone());
  EXPECT_EQ(db.Get<Dbase>("absent").Count(), 0u);

  int value = 7;
  // A miss returns false and also overwrites the caller's 7 with the default 0, so an earlier
  // value does not survive.
  EXPECT_FALSE(db.TryGet("absent", value));
  EXPECT_EQ(value, 0);
  EXPECT_TRUE(db.TryGet("int", value));
  EXPECT_EQ(value, 3);
  // False means only that the key is absent; a present value of the wrong type still throws.
  EXPECT_THROW(db.TryGet("long", value), CastError);
}

TEST(Dbase, ConstructorsAndDictionaryOperations) {
  // Arguments are taken two by two: "a" with 1 is kept, 2 with "b" is dropped because its key is
  // no string, and "c" has no partner.
  Dbase pairs("a", 1, 2, "b", "c");
  EXPECT_EQ(pairs.Keys(), (std::vector<std::string>{"a"}));
  EXPECT_EQ(pairs.Get<int>("a"), 1);

  // The number is a capacity, not content: after the adds below the count is 3.
  Dbase db(4);
  db.Add("x", 1);
  db.Add("x", 2);  // replaces, no error
  db.Add(Dbase::Pair{"y", DynamicValue("why")});
  db.Add(DynamicValue("z"), DynamicValue(true));
  // Here a key that is no string throws, whereas the constructor above passes over it.
  EXPECT_THROW(db.Add(DynamicValue(1), DynamicValue(true)), CastError);
  EXPECT_EQ(db.Count(), 3u);
  EXPECT_EQ(db.Get<int>("x"), 2);
  EXPECT_EQ(db.Keys(), (std::vector<std::string>{"x", "y", "z"}));
  EXPECT_TRUE(db.Contains(Dbase::Pair{"y", DynamicValue(42)}));  // the key alone counts
  EXPECT_TRUE(db.Remove(Dbase::Pair{"y", DynamicValue()}));
  EXPECT_FALSE(db.ContainsKey("y"));

  std::vector<Dbase::Pair> copied(1);
  // Copying starts at index 1 and grows the vector from one element to three. "y" is already gone,
  // so "x" and "z" remain.
  db.CopyTo(copied, 1);
  ASSERT_EQ(copied.size(), 3u);
  EXPECT_EQ(copied[1].first, "x");
  EXPECT_EQ(copied[2].second, DynamicValue(true));

  Dbase copy(db);  // a record holding the same pairs, not the same map
  copy.Set("x", 9);
  EXPECT_EQ(db.Get<int>("x"), 2);
  Dbase fromMap(db.Data());
  EXPECT_EQ(fromMap.Keys(), db.Keys());
  EXPECT_THROW(Dbase(DynamicValue(1)), CastError);

  // The indexer stores; reading through it adds nothing.
  db["w"] = 5;
  db["x"] = DynamicValue("ex");
  EXPECT_EQ(db.Get<int>("w"), 5);
  EXPECT_EQ(db.Get<std::string>("x"), "ex");
  EXPECT_EQ(static_cast<DynamicValue>(db["absent"]), DynamicValue());
  EXPECT_FALSE(db.ContainsKey("absent"));
  db.Remove("w");

  std::vector<std::string> seen;
  for (const MapEntry& e : db) seen.emplace_back(e.key.AsString());
  EXPECT_EQ(seen, (std::vector<std::string>{"x", "z"}));
  db.Clear();
  EXPECT_EQ(db.Count(), 0u);
}

TEST(Dbase, JsonObjectsReadAsRecords) {
  Dbase db = Json::RestoreFrom<Dbase>(R"({"a": 1, "big": 5000000000, "f": 0.5, "s": "t", "in": {"c": [1, 2]}})");
  // Members keep the order of the JSON text; sorted order would put "in" before "s".
  EXPECT_EQ(db.Keys(), (std::vector<std::string>{"a", "big", "f", "s", "in"}));
  EXPECT_EQ(db.Get<int>("a"), 1);
  // 5000000000 does not fit a 32-bit int, so the value is held as int64_t.
  EXPECT_EQ(db.Get<int64_t>("big"), 5000000000);
  EXPECT_EQ(db.Get<float>("f"), 0.5f);
  EXPECT_EQ(db.Get<Dbase>("in").Get<std::vector<int>>("c"), (std::vector<int>{1, 2}));
  // A record needs an object at the top level; an array is refused with JsonTypeError.
  EXPECT_THROW(Json::RestoreFrom<Dbase>("[1]"), JsonTypeError);
  // Wider than a small map: every member stays reachable.
  Dbase wide = Json::RestoreFrom<Dbase>(R"({"a":1,"b":2,"c":3,"d":4,"e":5,"f":6,"g":7,"h":8,"i":9,"j":10})");
  EXPECT_EQ(wide.Count(), 10u);
  EXPECT_EQ(wide.Get<int>("a"), 1);
  EXPECT_EQ(wide.Get<int>("j"), 10);
  Dbase reserved(16);
  for (const char* k : {"a", "b", "c"}) reserved.Set(k, 1);
  // Setting an existing key in a record with reserved room replaces the value, so the count stays
  // at 3.
  reserved.Set("a", 2);
  EXPECT_EQ(reserved.Count(), 3u);
  EXPECT_EQ(reserved.Get<int>("a"), 2);
  // The whole text is compared: four spaces per level, each array element on its own line, no
  // newline at the end.
  EXPECT_EQ(Json::SaveTo(db), "{\n    \"a\": 1,\n    \"big\": 5000000000,\n    \"f\": 0.5,\n    \"s\": \"t\",\n"
                              "    \"in\": {\n        \"c\": [\n            1,\n            2\n        ]\n    }\n}");
}

}  // namespace
}  // namespace corvid
