#!/usr/bin/env python3
"""Writes the print templates of qz/print/ (own XML report format, kept under the .fr3 names).

  voucher_templates.py <folder>          write every template into <folder>
  voucher_templates.py --check <folder>  exit 1 when a file in <folder> differs from what would be written
"""
import sys
from pathlib import Path
from xml.sax.saxutils import escape, quoteattr

WIDTH = 190  # printable width of A5 landscape and A4 portrait with 10 mm margins
ROW = 7      # height of a row of cells


class Band:
    def __init__(self):
        self.items = []
        self.height = 0

    def text(self, x, y, w, h, text="", name=None, **attrs):
        a = {"name": name} if name else {}
        a.update({"x": x, "y": y, "width": w, "height": h})
        a.update({k.replace("_", "-"): v for k, v in attrs.items()})
        self.items.append(("text", a, text))
        self.height = max(self.height, y + h)

    def line(self, x1, y1, x2, y2, **attrs):
        a = {"x1": x1, "y1": y1, "x2": x2, "y2": y2}
        a.update(attrs)
        self.items.append(("line", a, None))
        self.height = max(self.height, y1, y2)


def number(v):
    return f"{v:g}" if isinstance(v, float) else str(v)


def write_report(path, page_size, bands):
    w, h = page_size
    out = ['<?xml version="1.0" encoding="UTF-8"?>',
           '<report version="1" font="WenQuanYi Zen Hei" font-size="10">',
           f'  <page width="{w}" height="{h}" left="10" top="10" right="10" bottom="10">']
    for kind, band in bands:
        out.append(f'    <band kind="{kind}" height="{number(band.height)}">')
        for element, attrs, text in band.items:
            a = " ".join(f"{k}={quoteattr(number(v) if not isinstance(v, str) else v)}" for k, v in attrs.items())
            if text:
                out.append(f"      <{element} {a}>{escape(text)}</{element}>")
            else:
                out.append(f"      <{element} {a}/>")
        out.append("    </band>")
    out += ["  </page>", "</report>", ""]
    return path, "\n".join(out)


def field(ds, column):
    return f'[{ds}."{column}"]'


# A cell is (caption, value, span): value "=name" is a named object the program fills, anything else
# is the text of the value box; a caption "=name" is a named caption. span counts caption+value pairs.
def grid(band, y, cells, columns=4):
    pair = WIDTH / columns
    cap_w = 22 if columns == 4 else 28
    col = 0
    for caption, value, span in cells:
        if col + span > columns:
            col, y = 0, y + ROW
        x = col * pair
        value_w = pair * span - cap_w
        cap_name = caption[1:] if caption.startswith("=") else None
        band.text(x, y, cap_w, ROW, "" if cap_name else caption, name=cap_name, frame="all", align="center")
        val_name = None
        if isinstance(value, tuple):  # a named object with a text of its own
            val_name, value = value
        elif value.startswith("="):
            val_name, value = value[1:], ""
        fmt = None
        if "|" in value:
            value, fmt = value.split("|")
        attrs = {"format": fmt} if fmt else {}
        band.text(x + cap_w, y, value_w, ROW, value, name=val_name, frame="all",
                  align="right" if val_name or fmt else "left", **attrs)
        col += span
    return y + ROW


# --- step vouchers (dataset "jzjj") --------------------------------------------------------------

def quality(ds):
    f = lambda c, fmt=None: field(ds, c) + (f"|{fmt}" if fmt else "")
    return [("原粮品名", f("原粮品名"), 1), ("收购性质", f("收购性质"), 1), ("等级", f("等级"), 1),
            ("型态", f("型态"), 1), ("水分(%)", f("水分", "0.0"), 1), ("容重", f("容重", "0"), 1),
            ("杂质(%)", f("杂质", "0.0"), 1)]


def seller(ds):
    return [("售粮人", field(ds, "姓名"), 1), ("身份证", field(ds, "身份证"), 2), ("车牌号", field(ds, "车牌号"), 1),
            ("地址", field(ds, "地址"), 3), ("车马标志", field(ds, "车马标志"), 1)]


def driver(ds, place):
    return [("车牌号", field(ds, "车牌号"), 1), ("司机", field(ds, "司机姓名"), 1),
            ("司机身份证", field(ds, "司机身份证"), 2), ("车马标志", field(ds, "车马标志"), 1),
            ("司机电话", field(ds, "司机电话"), 1)] + place


FLOWS = {
    # prefix: (flow title, party cells, staff per step, has money)
    "": ("粮食入库", seller("jzjj"), True),
    "out": ("粮食出库", driver("jzjj", [("目的地", field("jzjj", "目的地"), 1), ("接货人", field("jzjj", "接货人"), 1),
                                      ("库房", field("jzjj", "库房"), 1)]), False),
    "other": ("外购粮食", driver("jzjj", [("来源地", field("jzjj", "来源地"), 1),
                                        ("原粮类型", field("jzjj", "原粮类型"), 1), ("库房", field("jzjj", "库房"), 1)]),
              False),
}

# Steps by file number: (step title, time caption, weights on the voucher, staff columns).
STEPS = {
    "": {1: ("检质凭证", "录入时间", [], ["检验员", "录入员"]),
         2: ("重检凭证(毛重)", "毛重时间", ["mMZ"], ["检验员", "录入员", "毛重员"]),
         3: ("空检凭证(皮重)", "皮重时间", ["mMZ", "mPZ", "mJZ"], ["检验员", "录入员", "毛重员", "皮重员"])},
    # outbound: the empty truck is weighed first
    "out": {1: ("检质凭证", "录入时间", [], ["录入员"]),
            2: ("空检凭证(皮重)", "皮重时间", ["mPZ"], ["录入员", "皮重员"]),
            3: ("重检凭证(毛重)", "毛重时间", ["mMZ", "mPZ", "mJZ"], ["录入员", "皮重员", "毛重员"])},
    "other": {1: ("检质凭证", "录入时间", [], ["录入员"]),
              2: ("重检凭证(毛重)", "毛重时间", ["mMZ"], ["录入员", "毛重员"]),
              3: ("空检凭证(皮重)", "皮重时间", ["mMZ", "mPZ", "mJZ"], ["录入员", "毛重员", "皮重员"])},
}

WEIGHT_CAPTIONS = {"mMZ": "毛重", "mPZ": "皮重", "mJZ": "净重"}
RESERVE = "国家临时存储"


def step_voucher(prefix, step, reserve, reprint):
    flow_title, party, money = FLOWS[prefix]
    step_title, time_caption, weights, staff = STEPS[prefix][step]
    b = Band()
    b.text(0, 0, WIDTH, 9, name="mCorp1", font_size=16, bold="true", align="center")
    title = f"{flow_title}检斤{step_title}" + (f"({RESERVE})" if reserve else "")
    b.text(0, 9, WIDTH, 7, title, name="memo1", font_size=13, bold="true", align="center")
    b.text(0, 17, 70, 6, "凭证号：" + field("jzjj", "凭证号"))
    b.text(70, 17, 50, 6, "校验码：")
    b.text(86, 17, 34, 6, name="mRand")
    b.text(120, 17, 26, 6, time_caption + "：", align="right")
    b.text(146, 17, 44, 6, name="mTime")

    cells = party + quality("jzjj")
    cells += [("单价", "=mDanjia", 1)]
    if money and reserve:
        cells += [("标准单价", "=mBZDJ", 1)]
    cells += [(WEIGHT_CAPTIONS[w], "=" + w, 1) for w in weights]
    if money and step == 3:
        if not reserve:
            cells += [("掺杂扣重", "=mKZ", 1)]
        cells += [("水分扣量", "=mSKZ", 1), ("扣后净重", "=mCZ", 1), ("应付款(元)", "=mYFK", 1)]
    y = grid(b, 24, cells)

    b.text(0, y + 1, 80, 6, name="mDanwei")
    y += 9
    names = "    ".join(f"{s}：{field('jzjj', s)}" for s in staff)
    b.text(0, y, WIDTH, 7, names)
    if money:
        b.text(0, y + 8, WIDTH, 7, "售粮人签字：", )
    if reprint:
        b.text(0, y + 16, WIDTH, 6, "复打凭证，原凭证作废", align="right", font_size=9)
    return [("title", b)]


def gross_dual():
    """Two copies of the inbound gross voucher of the state reserve on one A4 sheet."""
    bands = []
    for copy, suffix, stub in ((1, "", "存根"), (2, "_2", "售粮人")):
        b = Band()
        b.text(0, 0, WIDTH, 9, field("jzjj", "分厂"), font_size=16, bold="true", align="center")
        b.text(0, 9, WIDTH, 7, f"粮食入库检斤重检凭证({RESERVE})——{stub}", font_size=13, bold="true", align="center")
        b.text(0, 17, 90, 6, "凭证号：" + field("jzjj", "凭证号"))
        b.text(120, 17, 26, 6, "毛重日期：", align="right")
        b.text(146, 17, 44, 6, name="mTime" + suffix)
        cells = seller("jzjj") + quality("jzjj") + [("毛重(公斤)", "=mMZ" + suffix, 1)]
        y = grid(b, 24, cells)
        y += 3
        b.text(0, y, 63, 7, "录入员：")
        b.text(16, y, 47, 7, name="mLRY" + suffix)
        b.text(63, y, 63, 7, "检验员：")
        b.text(79, y, 47, 7, name="mJYY" + suffix)
        b.text(126, y, 64, 7, "毛重员：")
        b.text(142, y, 48, 7, name="mMZY" + suffix)
        b.text(0, y + 9, WIDTH, 7, "售粮人签字：")
        b.height = 138.5
        if copy == 1:
            b.line(0, 136, WIDTH, 136, style="dash")
        bands.append(("title", b))
    return bands


# --- settlement vouchers (dataset "rkjs") --------------------------------------------------------

BOX_UNITS = ["ShiWan", "Wan", "Qian", "Bai", "Shi", "Yuan", "Jiao", "Fen"]
BOX_CAPTIONS = ["拾万", "万", "仟", "佰", "拾", "元", "角", "分"]


def settlement_copy(b, suffix, tax_number, staff_objects, groups, reserve):
    """One settlement voucher; suffix "_2" names the objects of the second copy."""
    def n(name):
        return "=" + name + suffix

    title = "粮食收购结算单" + (f"({RESERVE})" if reserve else "")
    b.text(0, 0, WIDTH, 9, name="memoCorp2" + suffix, font_size=16, bold="true", align="center")
    b.text(0, 9, WIDTH, 6, title, font_size=11, align="center")
    y = 16
    if tax_number:
        b.text(0, y, 16, 6, "税号：")
        b.text(16, y, 50, 6, name="memoTaxNo")
    b.text(66, y, 44, 6, "凭证号：" + field("rkjs", "凭证号"))
    b.text(110, y, 16, 6, "校验码：")
    b.text(126, y, 20, 6, name="mRand" + suffix)
    b.text(146, y, 44, 6, field("rkjs", "结算时间"), align="right")
    cells = seller("rkjs")[:3] + [("原粮品名", field("rkjs", "原粮品名"), 1), ("等级", field("rkjs", "等级"), 1),
                                  ("水分(%)", field("rkjs", "水分") + "|0.0", 1), ("收购性质", field("rkjs", "收购性质"), 1),
                                  ("毛重", n("mMZ"), 1), ("皮重", n("mPZ"), 1), ("净重", n("mJZ"), 1),
                                  ("掺杂扣重", n("mKZ"), 1), ("水分扣量", n("mSKL"), 1), ("扣后净重", n("mKLHJZ"), 1),
                                  ("水分扣价", n("mSFKJ"), 1), ("=mDanjiaxx" + suffix, n("mDanjia"), 1),
                                  # mBZDJ keeps this text in the pricing mode of the actual price
                                  ("=mBZDJxx" + suffix, ("mBZDJ" + suffix, field("rkjs", "标准单价") + " 元/吨|0.0"), 1)]
    y = grid(b, y + 7, cells)

    y += 2
    box_w, cap_w, row_h = 8, 30, 6.5
    b.text(0, y, cap_w, row_h, "金额(元)", frame="all", align="center")
    for i, caption in enumerate(BOX_CAPTIONS):
        b.text(cap_w + i * box_w, y, box_w, row_h, caption, frame="all", align="center", font_size=9)
    b.text(cap_w + 8 * box_w + 4, y, 90, row_h, name="mDanwei" + suffix)
    for group, caption in groups:
        y += row_h
        b.text(0, y, cap_w, row_h, caption, frame="all", align="center")
        for i, unit in enumerate(BOX_UNITS):
            b.text(cap_w + i * box_w, y, box_w, row_h, name=f"m{unit}{group}{suffix}", frame="all", align="center")
    b.text(cap_w + 8 * box_w + 4, y - row_h * 2, 90, row_h, name="memoXCFL" + suffix)
    y += row_h + 2
    b.text(0, y, 34, 7, "实付金额(大写)：", bold="true")
    b.text(34, y, WIDTH - 34, 7, name="mSFK" + suffix, bold="true")
    y += 9
    if staff_objects:
        for i, (caption, obj) in enumerate((("检验员", "mJYY"), ("毛重员", "mMZY"), ("皮重员", "mPZY"),
                                            ("结算员", "mJSY"))):
            b.text(i * 47.5, y, 16, 7, caption + "：")
            b.text(i * 47.5 + 16, y, 31.5, 7, name=obj + suffix)
    else:
        b.text(0, y, WIDTH, 7, "    ".join(f"{s}：{field('rkjs', s)}" for s in ("检验员", "毛重员", "皮重员", "结算员")))
    b.text(0, y + 8, WIDTH, 7, "售粮人签字：")
    return y + 15


# Digit groups: payable, unloading fee, drying deduction, net paid.
SETTLEMENT_GROUPS = [(1, "应付款"), (2, "卸车费"), (5, "扣整晒费"), (3, "实付款")]


def settlement(reserve):
    b = Band()
    settlement_copy(b, "", True, False, SETTLEMENT_GROUPS, reserve)
    return [("title", b)]


def settlement_dual():
    bands = []
    for suffix in ("", "_2"):
        b = Band()
        settlement_copy(b, suffix, False, True, SETTLEMENT_GROUPS, True)
        b.height = 138.5
        if not suffix:
            b.line(0, 136, WIDTH, 136, style="dash")
        bands.append(("title", b))
    return bands


# --- day statistics sheets (one-row dataset "rDBRK", every value a named object) -----------------

DRY_NOTE = "干粮净重按超出标准水分每点扣1.2%计。"


def day_sheet(body, note, unit=False):
    """Title, period (and the unit), variety and nature, the body's values, the last truck and the clerk."""
    b = Band()
    b.text(0, 0, WIDTH, 10, name="mCorp", font_size=16, bold="true", align="center")
    b.text(0, 11, 120, 7, name="mTime")
    if unit:
        b.text(120, 11, 70, 7, name="mDanwei", align="right")
    y = grid(b, 19, [("品名", "=mPM", 1), ("性质", "=mXZ", 1)])
    y = body(b, y + 2)
    b.text(0, y + 2, WIDTH, 7, name="mlasttime")
    b.text(0, y + 10, 120, 7, note, font_size=9)
    b.text(120, y + 10, 70, 7, name="mPrint", align="right")
    return [("title", b)]


def inbound_day(reserve):
    values = [("车数", "=mCS", 1), ("净重", "=mJZ", 1), ("水扣量", "=mSKL", 1), ("干粮净重", "=mGLJZ", 1),
              ("平均水分", "=mPJSF", 1), ("应付款", "=mYFK", 1), ("扣整晒费", "=mKZSF", 1), ("实付款", "=mSFK", 1)]
    if not reserve:
        values[2:2] = [("掺杂扣重", "=mCZKZ", 1)]
        values[-1:-1] = [("卸车费", "=mXCF", 1)]
    return day_sheet(lambda b, y: grid(b, y, values), "重量单位按系统设置（公斤或吨）。", unit=True)


def tonnage_rows(rows):
    """One row per grain type: its caption, then its four values."""
    def body(b, y):
        pair = (WIDTH - 20) / 4
        for caption, suffix in rows:
            b.text(0, y, 20, ROW, caption, frame="all", align="center", bold="true")
            for i, (label, name) in enumerate((("车数", "mCS"), ("净重(吨)", "mJZ"), ("干粮净重(吨)", "mGLJZ"),
                                               ("平均水分", "mPJSF"))):
                b.text(20 + i * pair, y, 24, ROW, label, frame="all", align="center")
                b.text(20 + i * pair + 24, y, pair - 24, ROW, name=name + suffix, frame="all", align="right")
            y += ROW
        return y
    return day_sheet(body, DRY_NOTE)


# --- test page -----------------------------------------------------------------------------------

def test_page():
    """A demo voucher with fixed values, a scale and font samples; the dataset line proves the database."""
    b = Band()
    b.text(0, 0, WIDTH, 10, "打印测试", font_size=18, bold="true", align="center")
    b.text(0, 10, WIDTH, 7, "粮食入库检斤空检凭证(皮重)——示例", font_size=13, bold="true", align="center")
    cells = [("售粮人", "王五", 1), ("身份证", "370102199001011234", 2), ("车牌号", "鲁A12345", 1),
             ("原粮品名", "玉米", 1), ("收购性质", "议价", 1), ("等级", "二等", 1), ("水分(%)", "16.5", 1),
             ("毛重", "31,250", 1), ("皮重", "11,250", 1), ("净重", "19,875", 1), ("应付款(元)", "47,700.00", 1)]
    y = grid(b, 19, cells)
    b.text(0, y + 2, WIDTH, 7, "以下方框边长为 10 毫米，打印后可用尺子核对比例：")
    for i in range(10):
        b.text(i * 10, y + 10, 10, 10, str(i), frame="all", align="center")
    y += 23
    for size in (9, 10, 12, 16):
        b.text(0, y, WIDTH, 8, f"{size} 磅：凭证号 1234567 毛重 31,250 公斤 单价 2.4000 元/公斤", font_size=size)
        y += 8
    b.text(0, y + 1, 60, 8, "左对齐", frame="all")
    b.text(65, y + 1, 60, 8, "居中", frame="all", align="center")
    b.text(130, y + 1, 60, 8, "右对齐", frame="all", align="right")
    b.text(0, y + 11, WIDTH, 7, '数据库连接正常，用户数：[rDBRK."count(*)"]')
    return [("title", b)]


A5_LANDSCAPE = (210, 148)
A4_PORTRAIT = (210, 297)


def templates():
    for prefix in ("", "out", "other"):
        for step in (1, 2, 3):
            for reserve, digit in ((True, 1), (False, 2)):
                yield write_report(f"{prefix}检质检斤凭证{digit}{step}.fr3", A5_LANDSCAPE,
                                   step_voucher(prefix, step, reserve, False))
        # reprints of the tare weighing, the second step of the outbound flow
        tare_step = 2 if prefix == "out" else 3
        for reserve, digit in ((True, 1), (False, 2)):
            yield write_report(f"{prefix}检质检斤凭证{digit}32.fr3", A5_LANDSCAPE,
                               step_voucher(prefix, tare_step, reserve, True))
    yield write_report("检质检斤凭证12new.fr3", A4_PORTRAIT, gross_dual())
    yield write_report("结算凭证1.fr3", A5_LANDSCAPE, settlement(True))
    yield write_report("结算凭证2.fr3", A5_LANDSCAPE, settlement(False))
    yield write_report("结算凭证1new.fr3", A4_PORTRAIT, settlement_dual())
    yield write_report("test.fr3", A5_LANDSCAPE, test_page())
    yield write_report("入库统计.fr3", A5_LANDSCAPE, inbound_day(False))
    yield write_report("入库统计1.fr3", A5_LANDSCAPE, inbound_day(True))
    yield write_report("出库统计.fr3", A5_LANDSCAPE, tonnage_rows([("出库", "")]))
    yield write_report("外购统计.fr3", A5_LANDSCAPE, tonnage_rows([("干粮", ""), ("潮粮", "2"), ("筛漏子", "3")]))


def main(args):
    check = args[:1] == ["--check"]
    folder = Path(args[-1])
    stale = []
    for name, text in templates():
        path = folder / name
        if check:
            if not path.exists() or path.read_text(encoding="utf-8") != text:
                stale.append(name)
        else:
            path.write_text(text, encoding="utf-8")
    if stale:
        print("out of date:", ", ".join(stale), file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
