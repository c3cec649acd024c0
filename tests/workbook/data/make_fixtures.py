#!/usr/bin/python3
"""Rebuilds the workbook fixtures in this folder.

Most fixtures come from real spreadsheet programs: LibreOffice converts the
.csv and .fods sources kept here, openpyxl writes the ones that show its own
forms (inline strings, "1" booleans, ten sheets rId1..rId10). A few cases no
program writes (a prefixed main namespace, upper-case part names, missing or
broken parts, out-of-range numbers) are derived from those outputs by
rewriting single parts.

Needs LibreOffice (libreoffice-calc-nogui) and python3-openpyxl; the outputs
are committed so that builds and tests need neither.

    /usr/bin/python3 tests/workbook/data/make_fixtures.py
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
BAD = os.path.join(HERE, "bad")
FIXED_TIME = (2024, 1, 1, 0, 0, 0)

CSV_SOURCES = ["map", "array", "layout", "unknown_format", "missing_key", "beyond_names"]
FODS_SOURCES = ["features", "date1904"]


def convert_with_libreoffice():
    out = tempfile.mkdtemp()
    try:
        for name in CSV_SOURCES:
            # 44 = comma, 34 = double quote, 76 = UTF-8, 1 = start at line 1.
            subprocess.run(["soffice", "--headless", "--convert-to", "xlsx:Calc MS Excel 2007 XML",
                            "--infilter=CSV:44,34,76,1", "--outdir", out,
                            os.path.join(HERE, name + ".csv")],
                           check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        for name in FODS_SOURCES:
            subprocess.run(["soffice", "--headless", "--convert-to", "xlsx:Calc MS Excel 2007 XML",
                            "--outdir", out, os.path.join(HERE, name + ".fods")],
                           check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        for name in CSV_SOURCES + FODS_SOURCES:
            shutil.copy(os.path.join(out, name + ".xlsx"), os.path.join(HERE, name + ".xlsx"))
    finally:
        shutil.rmtree(out)


def write_with_openpyxl():
    import openpyxl
    from openpyxl.utils.datetime import CALENDAR_MAC_1904

    # Ten sheets: openpyxl numbers their relationships rId1..rId10 in order.
    wb = openpyxl.Workbook()
    wb.active.title = "S1"
    wb.active["A1"] = 1
    for i in range(2, 11):
        ws = wb.create_sheet("S%d" % i)
        ws["A1"] = i
    wb.save(os.path.join(HERE, "sheet_order.xlsx"))

    # openpyxl writes every text as an inline string and booleans as "1".
    wb = openpyxl.Workbook()
    wb.epoch = CALENDAR_MAC_1904
    ws = wb.active
    ws.title = "Forms"
    ws["A1"] = "inline text"
    ws["B1"] = 5
    ws["A2"] = 6
    ws["B2"] = "=B1+1"
    ws["C2"] = 8
    ws["A3"] = True
    ws.row_dimensions[2].hidden = True
    ws.column_dimensions["C"].hidden = True
    hidden = wb.create_sheet("Hidden")
    hidden["A1"] = 1
    hidden.sheet_state = "hidden"
    wb.save(os.path.join(HERE, "openpyxl_forms.xlsx"))
    write_openpyxl_records()


def write_openpyxl_records():
    """A record workbook as openpyxl writes it: every text inline."""
    import datetime
    import openpyxl
    wb = openpyxl.Workbook(iso_dates=True)
    ws = wb.active
    ws.title = "Items"
    rows = [['{"format":"map","key":"id"}'], ["int", "string", "date"], ["id", "name", "when"],
            [1, "sword", datetime.datetime(2020, 1, 1, 12, 0, 0)], [2, "shield", datetime.date(2020, 1, 2)]]
    for row in rows:
        ws.append(row)
    other = wb.create_sheet("Other")
    for row in [['{"format":"array"}'], ["string"], ["name"], ["lance"]]:
        other.append(row)
    bad = wb.create_sheet("BadFormat")
    bad["A1"] = "# the format line follows a comment and a blank line"
    bad["A3"] = "{format: map}"
    unknown = wb.create_sheet("Unknown")
    for row in [['{"format":"tree"}'], ["int"], ["id"], [1]]:
        unknown.append(row)
    wb.save(os.path.join(HERE, "openpyxl_records.xlsx"))


def read_parts(path):
    with zipfile.ZipFile(path) as z:
        return [(info.filename, z.read(info.filename)) for info in z.infolist()]


def write_parts(path, parts):
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as z:
        for name, data in parts:
            z.writestr(zipfile.ZipInfo(name, FIXED_TIME), data, zipfile.ZIP_DEFLATED)


def derive(source, target, change):
    """Writes `target` as `source` with `change(name, data)` applied to every
    part; a change returning None drops the part."""
    parts = []
    for name, data in read_parts(os.path.join(HERE, source)):
        result = change(name, data)
        if result is None:
            continue
        parts.append(result if isinstance(result, tuple) else (name, result))
    write_parts(target, parts)


MAIN_NS = b'xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"'


def prefix_main_namespace(data):
    """Binds the main namespace to the prefix x: on the root instead of the
    default namespace, and prefixes every element name of that namespace."""
    if MAIN_NS not in data:
        return data
    text = data.decode("utf-8")
    text = re.sub(r"<(/?)(?![?!])([A-Za-z][\w.-]*)([\s>/])",
                  lambda m: "<%sx:%s%s" % (m.group(1), m.group(2), m.group(3)), text)
    text = text.replace(MAIN_NS.decode(), 'xmlns:x="http://schemas.openxmlformats.org/spreadsheetml/2006/main"')
    return text.encode("utf-8")


def replace_in(part, old, new):
    def change(name, data):
        if name == part:
            assert old in data, (part, old)
            return data.replace(old, new, 1)
        return data
    return change


def derive_fixtures():
    os.makedirs(BAD, exist_ok=True)

    def prefixed(name, data):
        if name.startswith("xl/") and name.endswith(".xml") and "_rels" not in name:
            return prefix_main_namespace(data)
        return data
    derive("map.xlsx", os.path.join(HERE, "prefixed_namespace.xlsx"), prefixed)
    derive("map.xlsx", os.path.join(HERE, "upper_case_parts.xlsx"),
           lambda name, data: (name.upper() if name.startswith("xl/") else name, data))

    # Two row elements with the number 2: the second's cells are reachable only
    # through their columns. The first keeps A2, the second adds B2 and C2.
    derive("map.xlsx", os.path.join(HERE, "duplicate_rows.xlsx"), lambda name, data:
           re.sub(rb"<sheetData>.*</sheetData>",
                  b'<sheetData><row r="1"><c r="A1"><v>1</v></c></row>'
                  b'<row r="2"><c r="A2"><v>2</v></c></row>'
                  b'<row r="2"><c r="A2"><v>20</v></c><c r="B2"><v>21</v></c></row>'
                  b'<row r="3"><c r="A3"/></row></sheetData>', data, flags=re.S)
           if name == "xl/worksheets/sheet1.xml" else data)

    derive("map.xlsx", os.path.join(BAD, "all_sheets_hidden.xlsx"),
           replace_in("xl/workbook.xml", b'state="visible"', b'state="hidden"'))

    with open(os.path.join(BAD, "not_a_zip.xlsx"), "w") as f:
        f.write("id,name\n1,sword\n")
    # Not bad at all: a workbook without text has no shared-strings part.
    derive("map.xlsx", os.path.join(HERE, "no_shared_strings.xlsx"),
           lambda name, data: None if name == "xl/sharedStrings.xml" else data)
    derive("map.xlsx", os.path.join(BAD, "no_workbook_part.xlsx"),
           lambda name, data: None if name == "xl/workbook.xml" else data)
    derive("map.xlsx", os.path.join(BAD, "no_relationships_part.xlsx"),
           lambda name, data: None if name == "xl/_rels/workbook.xml.rels" else data)
    derive("map.xlsx", os.path.join(BAD, "no_styles.xlsx"),
           lambda name, data: None if name == "xl/styles.xml" else data)
    derive("map.xlsx", os.path.join(BAD, "no_sheet_part.xlsx"),
           lambda name, data: None if name == "xl/worksheets/sheet1.xml" else data)
    derive("map.xlsx", os.path.join(BAD, "broken_workbook_xml.xlsx"),
           lambda name, data: data[: len(data) // 2] if name == "xl/workbook.xml" else data)
    derive("map.xlsx", os.path.join(BAD, "broken_sheet_xml.xlsx"),
           replace_in("xl/worksheets/sheet1.xml", b"</sheetData>", b"</sheetDat>"))
    derive("map.xlsx", os.path.join(BAD, "unknown_relationship.xlsx"),
           replace_in("xl/_rels/workbook.xml.rels", b'Id="rId2"', b'Id="rId9"'))
    derive("map.xlsx", os.path.join(BAD, "style_out_of_range.xlsx"),
           replace_in("xl/worksheets/sheet1.xml", b'<c r="A1" s="0"', b'<c r="A1" s="99"'))
    derive("map.xlsx", os.path.join(BAD, "bad_row_number.xlsx"),
           replace_in("xl/worksheets/sheet1.xml", b'<row r="2"', b'<row r="two"'))
    derive("map.xlsx", os.path.join(BAD, "reference_out_of_range.xlsx"),
           replace_in("xl/worksheets/sheet1.xml", b'<c r="A1"', b'<c r="AAAAAAAAAAAAAAA1"'))
    derive("map.xlsx", os.path.join(BAD, "bad_shared_string_number.xlsx"),
           replace_in("xl/worksheets/sheet1.xml", b't="s"><v>0</v>', b't="s"><v>zero</v>'))


def main():
    if "--derived-only" not in sys.argv:
        convert_with_libreoffice()
        write_with_openpyxl()
    derive_fixtures()


if __name__ == "__main__":
    main()
