#!/usr/bin/env python3
"""Writes a template workbook with openpyxl: shared and inline strings, numbers, a formula, a styled
and merged footer below a detail row."""
import re
import shutil
import sys
import tempfile
import zipfile

import openpyxl
from openpyxl.styles import Border, Font, PatternFill, Side

path = sys.argv[1]
book = openpyxl.Workbook()
ws = book.active
ws.title = "日报表"
ws["A1"] = "收购日报"
ws["B1"] = 12.5
ws["C1"] = 3
ws["A5"] = "明细"
ws["G5"] = 100
ws["A6"] = "合计"
ws["G6"] = "=SUM(G4:G5)"
ws["H6"] = '="G6"&"行"'
ws.merge_cells("A6:F6")
thin = Side(style="thin")
ws["A6"].font = Font(bold=True, size=14)
ws["A6"].fill = PatternFill("solid", fgColor="FFFFFF00")
ws["A6"].border = Border(left=thin, right=thin, top=thin, bottom=thin)
ws.row_dimensions[6].height = 30
ws.column_dimensions["A"].width = 20
book.create_sheet("Other")["A1"] = True
book.save(path)

# An inline string as other programs write them.
with tempfile.NamedTemporaryFile(suffix=".xlsx", delete=False) as out:
    tmp = out.name
with zipfile.ZipFile(path) as src, zipfile.ZipFile(tmp, "w", zipfile.ZIP_DEFLATED) as dst:
    for item in src.infolist():
        data = src.read(item.filename)
        if item.filename == "xl/worksheets/sheet1.xml":
            text = data.decode()
            text = re.sub(r'(<row r="1"[^>]*>.*?)</row>',
                          r'\1<c r="D1" t="inlineStr"><is><t>内联文本</t></is></c></row>', text, count=1,
                          flags=re.S)
            data = text.encode()
        dst.writestr(item, data)
shutil.move(tmp, path)
