#!/usr/bin/env python3
"""Prints what openpyxl reads from an .xlsx file, as JSON, for the tests to compare."""
import json
import sys

import openpyxl


def side_is_thin(side):
    return side is not None and side.style == "thin"


def dump(path):
    book = openpyxl.load_workbook(path)
    sheets = []
    for ws in book.worksheets:
        cells = {}
        for row in ws.iter_rows():
            for c in row:
                if c.value is None and not c.has_style:
                    continue
                b = c.border
                cells[c.coordinate] = {
                    "type": c.data_type,
                    "value": c.value if not hasattr(c.value, "isoformat") else c.value.isoformat(),
                    "format": c.number_format,
                    "size": c.font.sz,
                    "bold": bool(c.font.b),
                    "borders": all(side_is_thin(s) for s in (b.left, b.right, b.top, b.bottom)),
                    "align": c.alignment.horizontal,
                    "fill": c.fill.fgColor.rgb if c.fill.fill_type == "solid" else None,
                }
        sheets.append({
            "name": ws.title,
            "cells": cells,
            "heights": {str(k): v.height for k, v in ws.row_dimensions.items() if v.height},
            "widths": {k: v.width for k, v in ws.column_dimensions.items() if v.customWidth},
            "merges": sorted(str(r) for r in ws.merged_cells.ranges),
            "orientation": ws.page_setup.orientation,
            "fitToPage": bool(ws.sheet_properties.pageSetUpPr and ws.sheet_properties.pageSetUpPr.fitToPage),
            "fitToWidth": ws.page_setup.fitToWidth,
            "fitToHeight": ws.page_setup.fitToHeight,
        })
    return {"sheets": sheets}


if __name__ == "__main__":
    json.dump(dump(sys.argv[1]), sys.stdout, ensure_ascii=False)
