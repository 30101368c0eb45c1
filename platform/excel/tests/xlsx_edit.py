#!/usr/bin/env python3
"""Changes cells of a workbook as a user would in a spreadsheet program: xlsx_edit.py book.xlsx
'sheet!A1=value' ...; a value that reads as JSON (12, 1.5, null, "12") is taken as such, else as text.
'-sheet' deletes the sheet."""
import json
import sys

import openpyxl

path = sys.argv[1]
book = openpyxl.load_workbook(path)
for edit in sys.argv[2:]:
    if edit.startswith("-"):
        del book[edit[1:]]
        continue
    target, text = edit.split("=", 1)
    sheet, cell = target.rsplit("!", 1)
    try:
        value = json.loads(text)
    except ValueError:
        value = text
    book[sheet][cell] = value
book.save(path)
