/*
 * Reads the workbook-level parts of an xlsx package and hands out its sheets. Open lists the
 * sheets, then matches relationships to them by id to find their parts, then fills the shared
 * string and number format tables, and last loads the sheets, which index into those tables.
 * ReadPart does the reading, parsing and root check for each of the four parts. Sheets keep a
 * pointer back to their workbook, so moving a workbook has to repoint them.
 */
#include "formats/workbook/workbook.h"

#include <algorithm>

#include "formats/workbook/package.h"
#include "formats/workbook/xml_scope.h"

namespace corvid::ExcelLibrary {

using detail::XmlBoolean;
using detail::XmlScope;

const char* NumberFormatName(NumberFormat format) {
  switch (format) {
    case NumberFormat::General: return "General";
    case NumberFormat::Number: return "Number";
    case NumberFormat::Currency: return "Currency";
    case NumberFormat::Accounting: return "Accounting";
    case NumberFormat::Date: return "Date";
    case NumberFormat::Time: return "Time";
    case NumberFormat::Percentage: return "Percentage";
    case NumberFormat::Fraction: return "Fraction";
    case NumberFormat::Scientific: return "Scientific";
    case NumberFormat::Text: return "Text";
    case NumberFormat::Special: return "Special";
    case NumberFormat::Custom: return "Custom";
    case NumberFormat::Unsupported: return "Unsupported";
  }
  // Reached only by a value that is none of the enumerators, such as one cast from an integer.
  return "Unsupported";
}

namespace {

constexpr std::string_view kWorkbookPart = "xl/workbook.xml";
constexpr std::string_view kRelationshipsPart = "xl/_rels/workbook.xml.rels";
constexpr std::string_view kSharedStringsPart = "xl/sharedStrings.xml";
constexpr std::string_view kStylesPart = "xl/styles.xml";

// The id alone decides; one that is not listed, such as 1, becomes Unsupported and raises no
// error.
NumberFormat FormatOfNumFmtId(int32_t id) {
  switch (id) {
    case 0: return NumberFormat::General;
    case 2: return NumberFormat::Number;
    case 10: return NumberFormat::Percentage;
    case 11: return NumberFormat::Scientific;
    case 13: return NumberFormat::Fraction;
    case 14: return NumberFormat::Date;
    case 44: return NumberFormat::Accounting;
    case 49: return NumberFormat::Text;
    case 164: return NumberFormat::Currency;
    case 165: return NumberFormat::Time;
    case 166: return NumberFormat::Custom;
    default: return NumberFormat::Unsupported;
  }
}

std::string AsciiLower(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// Reads and parses `part`, checks that its root element is {ns}rootName, and
// runs read(root), turning the faults of the XML walk into errors naming the part.
template <typename Fn>
void ReadPart(const detail::Package& package, std::string_view part, std::string_view ns,
              std::string_view rootName, Fn&& read) {
  // The document points into these bytes after parsing in place, so they must be declared before
  // it and outlive it.
  std::vector<uint8_t> bytes = package.Read(part);
  pugi::xml_document doc;
  package.Parse(part, bytes, doc);
  try {
    XmlScope root(nullptr, doc.document_element());
    if (!root.Is(ns, rootName))
      package.Fail(part, "the root element is not " + std::string(rootName) + " of " + std::string(ns));
    read(root);
  } catch (const WorkbookError&) {
    // Thrown by Fail, here or inside read, and already naming its part, so it is not wrapped
    // again.
    throw;
  } catch (const std::exception& e) {
    package.Fail(part, e.what());
  }
}

}  // namespace

Workbook::Workbook() = default;
Workbook::~Workbook() = default;

Workbook::Workbook(Workbook&& other) noexcept
    : file(std::move(other.file)),
      sheets(std::move(other.sheets)),
      sharedStrings(std::move(other.sharedStrings)),
      numberFormats(std::move(other.numberFormats)),
      sharedStringTable(std::move(other.sharedStringTable)),
      formatTable(std::move(other.formatTable)),
      options(other.options),
      baseYear(other.baseYear) {
  // The moved sheets still point at the other workbook and would read their options and tables
  // from there.
  AdoptSheets();
}

Workbook& Workbook::operator=(Workbook&& other) noexcept {
  if (this == &other) return *this;
  file = std::move(other.file);
  sheets = std::move(other.sheets);
  sharedStrings = std::move(other.sharedStrings);
  numberFormats = std::move(other.numberFormats);
  sharedStringTable = std::move(other.sharedStringTable);
  formatTable = std::move(other.formatTable);
  options = other.options;
  baseYear = other.baseYear;
  AdoptSheets();
  return *this;
}

// Must run after each change of the sheets' owner; the sheets are held by pointer, so their own
// addresses, which rows and columns refer to, do not change.
void Workbook::AdoptSheets() {
  for (auto& sheet : sheets) sheet->workbook = this;
}

void Workbook::Open(const std::string& path) {
  file = path;
  Open();
}

void Workbook::Open(const std::string& path, const WorkbookOptions& value) {
  file = path;
  options = value;
  Open();
}

// Starts afresh but keeps file and options, so calling it again reads the same file with the
// current settings. Sheet pointers handed out earlier are no longer valid afterwards.
void Workbook::Open() {
  sheets.clear();
  sharedStrings.clear();
  numberFormats.clear();
  sharedStringTable.clear();
  formatTable.clear();
  baseYear = 1900;

  detail::Package package(file);

  {
    ReadPart(package, kWorkbookPart, NS_MAIN, "workbook", [&](const XmlScope& root) {
      if (auto pr = root.FirstChild(NS_MAIN, "workbookPr"))
        if (XmlBoolean(pr->Attribute({}, "date1904").value())) baseYear = 1904;
      auto list = root.FirstChild(NS_MAIN, "sheets");
      if (!list) package.Fail(kWorkbookPart, "no sheets element");
      list->ForEachChild(NS_MAIN, "sheet", [&](const XmlScope& s) {
        // Very hidden sheets count as visible, as the workbook's own tabs do not.
        const bool hidden = std::string_view(s.Attribute({}, "state").value()) == "hidden";
        // The path stays empty until the relationships are read; id is what links the sheet to its
        // relationship.
        sheets.push_back(std::make_unique<ExcelLibrary::Sheet>(this, s.Attribute({}, "name").value(),
                                                               s.Attribute(NS_OR, "id").value(), hidden));
      });
    });
  }

  {
    ReadPart(package, kRelationshipsPart, NS_PR, "Relationships", [&](const XmlScope& root) {
      root.ForEachChild(NS_PR, "Relationship", [&](const XmlScope& rel) {
        // Styles, theme and other parts have relationships here too; they are passed over before
        // the lookup, which raises an error when no sheet matches.
        if (std::string_view(rel.Attribute({}, "Type").value()) != NS_ORW) return;
        const std::string_view rid = rel.Attribute({}, "Id").value();
        auto it = std::find_if(sheets.begin(), sheets.end(), [&](const auto& s) { return s->id == rid; });
        if (it == sheets.end())
          package.Fail(kRelationshipsPart, "worksheet relationship " + std::string(rid) + " matches no sheet");
        const std::string_view target = rel.Attribute({}, "Target").value();
        // What follows "worksheets/" (11 characters) is kept, so "/xl/worksheets/Sheet1.xml" and
        // "worksheets/Sheet1.xml" both become "xl/worksheets/sheet1.xml". A target without that
        // folder leaves the path empty, which Sheet::OpenFrom reports when the sheet is loaded.
        const size_t at = target.find("worksheets/");
        if (at != std::string_view::npos && at + 11 < target.size())
          (*it)->path = "xl/worksheets/" + AsciiLower(target.substr(at + 11));
      });
    });
  }

  // ECMA-376 makes the shared strings optional, and LibreOffice and openpyxl
  // leave the part out of workbooks without text: no part, no strings.
  if (package.Has(kSharedStringsPart)) {
    ReadPart(package, kSharedStringsPart, NS_MAIN, "sst", [&](const XmlScope& root) {
      int32_t number = 0;
      std::string text, buffer;
      root.ForEachChild(NS_MAIN, "si", [&](const XmlScope& si) {
        // Rich text is a run of r elements, each with its own t: join them.
        text.clear();
        si.ForEachDescendant(NS_MAIN, "t", [&](const XmlScope& t) { text += detail::ElementText(t.Node(), buffer); });
        detail::DecodeEscapes(text);
        // Numbers rise from 0 in file order, so the end is the right hint for each insertion.
        sharedStrings.emplace_hint(sharedStrings.end(), number++, text);
      });
      sharedStringTable.reserve(sharedStrings.size());
      // Holds addresses of the strings inside sharedStrings, indexed by shared string number. It
      // must be rebuilt whenever that container is refilled, and the two are moved together.
      for (const auto& [n, s] : sharedStrings) sharedStringTable.push_back(&s);
    });
  }

  {
    ReadPart(package, kStylesPart, NS_MAIN, "styleSheet", [&](const XmlScope& root) {
      auto xfs = root.FirstChild(NS_MAIN, "cellXfs");
      // Without cellXfs the format table stays empty, and a cell that names a style then fails to
      // load.
      if (!xfs) return;
      int32_t number = 0;
      for (pugi::xml_node xf = xfs->Node().first_child(); xf; xf = xf.next_sibling()) {
        if (xf.type() != pugi::node_element) continue;
        pugi::xml_attribute id = XmlScope(&*xfs, xf).Attribute({}, "numFmtId");
        if (!id) continue;
        int32_t value = 0;
        if (!detail::ParseInt32(id.value(), &value))
          package.Fail(kStylesPart, "numFmtId \"" + std::string(id.value()) + "\" is not a number");
        numberFormats.emplace_hint(numberFormats.end(), number++, FormatOfNumFmtId(value));
        formatTable.push_back(FormatOfNumFmtId(value));
      }
    });
  }

  // Comes last because OpenFrom needs the paths, both tables and baseYear. Hidden sheets are
  // loaded as well. With loadSheets off the sheets are listed but empty, and Sheet::Open can fill
  // them one by one.
  if (options.loadSheets)
    for (auto& sheet : sheets) sheet->OpenFrom(package);
}

// The pointers stay owned by the workbook, and hidden sheets are left out unless includeHidden is
// set.
std::vector<ExcelLibrary::Sheet*> Workbook::Sheets() const {
  std::vector<ExcelLibrary::Sheet*> out;
  out.reserve(sheets.size());
  for (const auto& sheet : sheets)
    if (options.includeHidden || !sheet->hidden) out.push_back(sheet.get());
  // Ids compare as text, so "rId10" comes before "rId2"; sheets with equal ids keep their file
  // order.
  std::stable_sort(out.begin(), out.end(),
                   [](const ExcelLibrary::Sheet* a, const ExcelLibrary::Sheet* b) { return a->id < b->id; });
  return out;
}

// Searches what Sheets() lets through, so a hidden sheet gives null like an unknown name, and it
// causes no duplicate error. The comparison is exact, including case.
ExcelLibrary::Sheet* Workbook::Sheet(std::string_view name) const {
  ExcelLibrary::Sheet* found = nullptr;
  for (ExcelLibrary::Sheet* sheet : Sheets()) {
    if (sheet->name != name) continue;
    if (found) throw WorkbookError(file, std::string(kWorkbookPart), "more than one sheet named \"" + std::string(name) + "\"");
    found = sheet;
  }
  return found;
}

}  // namespace corvid::ExcelLibrary
