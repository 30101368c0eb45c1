#!/usr/bin/python3
"""Writes the Excel day statement templates qz.xlsx and qz2.xlsx of qz/print/ (needs python3-openpyxl).

  statement_templates.py <folder>

Rows 1 to 4 hold the title and the headings; the program writes the days, the branch and the rows
from row 5 on. In qz.xlsx a heading in M4 or P4 switches on the columns of 实际单价 and 实付款; qz2.xlsx
keeps two empty rows under the heading for the last subtotal and the total.
"""
import sys
from pathlib import Path

import openpyxl
from openpyxl.styles import Alignment, Border, Font, Side

THIN = Side(style="thin")
BOX = Border(left=THIN, right=THIN, top=THIN, bottom=THIN)
CENTER = Alignment(horizontal="center", vertical="center", wrap_text=True)


def sheet(title, headings, spare_rows, footer):
    book = openpyxl.Workbook()
    ws = book.active
    ws.title = "日结单"
    last = len(headings)
    ws.cell(1, 1, title).font = Font(size=16, bold=True)
    ws.cell(1, 1).alignment = CENTER
    ws.merge_cells(start_row=1, start_column=1, end_row=1, end_column=last)
    ws.row_dimensions[1].height = 30
    for column, text in enumerate(headings, start=1):
        cell = ws.cell(4, column, text or None)
        cell.border = BOX
        cell.alignment = CENTER
    for row in range(5, 5 + spare_rows):
        for column in range(1, last + 1):
            ws.cell(row, column).border = BOX
    row = 5 + spare_rows + 1
    for column, text in footer:
        ws.cell(row, column, text)
    ws.page_setup.orientation = "landscape"
    return book


def main(folder):
    folder = Path(folder)
    day = sheet("年新粮收购入库审价日结单",
                ["品名", "等级", "水分", "让水", "扣量比率", "单价", "净重", "水扣量", "干粮净重", "让水量",
                 "结算重量", "掺杂扣重", "实际单价", "应付款", "卸车费", "实付款", "车数"],
                0, [(1, "审核："), (7, "复核："), (13, "制表：")])
    day.active["A3"] = "单位："
    day.save(folder / "qz.xlsx")
    reserve = sheet("国家临时存储粮食收购入库日结单",
                    ["性质", "等级", "水分", "净重", "水扣量", "干粮净重", "应付款", "扣整晒费", "实付款",
                     "干粮净重", "结算重量", "每公斤单价", "结算金额", "车数"],
                    2, [(1, "审核："), (6, "复核："), (11, "制表：")])
    reserve.save(folder / "qz2.xlsx")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
