#!/usr/bin/env python3
"""Gives every worksheet of a workbook the markup Excel 2010 and later write: xlsx_excel_markup.py book.xlsx.
The root declares the mc and x14ac namespaces and marks x14ac ignorable; sheetFormatPr carries
x14ac:dyDescent."""
import re
import shutil
import sys
import tempfile
import zipfile

ROOT = ('xmlns:mc="http://schemas.openxmlformats.org/markup-compatibility/2006" mc:Ignorable="x14ac" '
        'xmlns:x14ac="http://schemas.microsoft.com/office/spreadsheetml/2009/9/ac" ')

path = sys.argv[1]
with tempfile.NamedTemporaryFile(suffix=".xlsx", delete=False) as out_file:
    out_name = out_file.name
with zipfile.ZipFile(path) as source, zipfile.ZipFile(out_name, "w", zipfile.ZIP_DEFLATED) as target:
    for item in source.infolist():
        data = source.read(item.filename)
        if item.filename.startswith("xl/worksheets/sheet"):
            text = data.decode("utf-8")
            text = re.sub(r"<worksheet ", "<worksheet " + ROOT, text, count=1)
            if "<sheetFormatPr" in text:
                text = re.sub(r"<sheetFormatPr ", '<sheetFormatPr x14ac:dyDescent="0.25" ', text, count=1)
            else:
                text = re.sub(r"(<sheetData)", r'<sheetFormatPr defaultRowHeight="15" x14ac:dyDescent="0.25"/>\1',
                              text, count=1)
            data = text.encode("utf-8")
        target.writestr(item, data)
shutil.move(out_name, path)
