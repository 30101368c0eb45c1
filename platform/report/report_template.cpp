/*
 * Reads template XML in one forward pass of a streaming reader. parse checks the report element
 * and descends page, band, then object. At each level the attributes are read while the reader
 * sits on the start element, and then the reader moves past the element. Every error goes through
 * fail, which throws ReportError naming the source and the reader's current line. The report
 * element's font attributes fill defaultFont_ before any page is read, so texts that name no font
 * inherit it.
 */
#include "report/report_template.h"

#include "report/report_error.h"

#include <QDir>
#include <QXmlStreamReader>
#include <cmath>
#include <initializer_list>

namespace zv::report {
namespace {

constexpr auto defaultFontFamily = "WenQuanYi Zen Hei";

class Parser {
public:
    Parser(const QByteArray& xml, const QString& source, const QString& baseFolder)
        : xml_(xml), source_(source), baseFolder_(baseFolder) {}

    ReportTemplate parse() {
        ReportTemplate result;
        // The first element must be report; an empty or non-XML input fails here.
        if (!xml_.readNextStartElement() || xml_.name() != u"report")
            fail(QStringLiteral("根元素应为 report"));
        allowOnly({u"version", u"font", u"font-size"});
        // A missing version counts as 1; any other value is refused.
        if (text(u"version", QStringLiteral("1")) != u"1")
            fail(QStringLiteral("不支持的模板版本"));
        defaultFont_.family = text(u"font", QString::fromLatin1(defaultFontFamily));
        defaultFont_.pointSize = number(u"font-size", 10);
        result.defaultFont = defaultFont_;
        // The loop stops at report's end tag or at an XML error. checkXml afterwards turns the
        // second case into a failure.
        while (xml_.readNextStartElement()) {
            expect(u"page");
            result.pages.push_back(page());
        }
        checkXml();
        if (result.pages.empty())
            fail(QStringLiteral("模板没有页面"));
        return result;
    }

private:
    PageTemplate page() {
        allowOnly({u"width", u"height", u"left", u"top", u"right", u"bottom"});
        PageTemplate p;
        p.size = {positive(u"width"), positive(u"height")};
        p.margins = {number(u"left", 10), number(u"top", 10), number(u"right", 10), number(u"bottom", 10)};
        // Margins must leave room on the paper. Example: width 210 with left 10 and right 200
        // gives 210 ≥ 210, so it fails.
        if (p.margins.left() + p.margins.right() >= p.size.width() ||
            p.margins.top() + p.margins.bottom() >= p.size.height())
            fail(QStringLiteral("页边距超出纸张"));
        while (xml_.readNextStartElement()) {
            expect(u"band");
            p.bands.push_back(band());
        }
        return p;
    }

    Band band() {
        allowOnly({u"kind", u"height"});
        Band b;
        // A band without a kind is a title band.
        const QString kind = text(u"kind", QStringLiteral("title"));
        if (kind == u"title")
            b.kind = BandKind::Title;
        else if (kind == u"data")
            b.kind = BandKind::Data;
        else if (kind == u"summary")
            b.kind = BandKind::Summary;
        else
            fail(QStringLiteral("未知的区段类型 ") + kind);
        b.height = positive(u"height");
        while (xml_.readNextStartElement()) {
            if (xml_.name() == u"text")
                b.objects.emplace_back(textObject());
            else if (xml_.name() == u"line")
                b.objects.emplace_back(lineObject());
            else if (xml_.name() == u"picture")
                b.objects.emplace_back(pictureObject());
            else
                fail(QStringLiteral("未知的元素 ") + xml_.name().toString());
        }
        return b;
    }

    TextObject textObject() {
        allowOnly({u"name", u"x", u"y", u"width", u"height", u"font", u"font-size", u"bold", u"italic",
                   u"align", u"valign", u"frame", u"frame-width", u"wrap", u"format"});
        TextObject t;
        t.name = text(u"name", {});
        t.rect = rect();
        t.font.family = text(u"font", defaultFont_.family);
        t.font.pointSize = number(u"font-size", defaultFont_.pointSize);
        t.font.bold = flag(u"bold");
        t.font.italic = flag(u"italic");
        t.hAlign =
            choice<HAlign>(u"align", HAlign::Left,
                           {{u"left", HAlign::Left}, {u"center", HAlign::Center}, {u"right", HAlign::Right}});
        t.vAlign =
            choice<VAlign>(u"valign", VAlign::Center,
                           {{u"top", VAlign::Top}, {u"center", VAlign::Center}, {u"bottom", VAlign::Bottom}});
        t.frame = frame();
        t.frameWidth = number(u"frame-width", 0.2);
        t.wordWrap = flag(u"wrap");
        t.format = text(u"format", {});
        // The text is read last, because readElementText moves the reader past the element. A
        // child element inside text is an XML error, which the following checkXml turns into a
        // failure.
        t.text = xml_.readElementText(QXmlStreamReader::ErrorOnUnexpectedElement);
        checkXml();
        return t;
    }

    LineObject lineObject() {
        allowOnly({u"x1", u"y1", u"x2", u"y2", u"width", u"style"});
        LineObject l;
        // Coordinates are required and may be zero; toNumber still refuses negative values.
        l.from = {number(u"x1"), number(u"y1")};
        l.to = {number(u"x2"), number(u"y2")};
        l.width = number(u"width", 0.2);
        l.dashed = choice<bool>(u"style", false, {{u"solid", false}, {u"dash", true}});
        // This moves the reader to the element's end, so the band loop goes on with the next
        // sibling.
        xml_.skipCurrentElement();
        return l;
    }

    PictureObject pictureObject() {
        allowOnly({u"name", u"x", u"y", u"width", u"height", u"file"});
        PictureObject p;
        p.name = text(u"name", {});
        p.rect = rect();
        // A relative file is resolved against the template's folder; an absolute path stays as it
        // is.
        p.file = QDir(baseFolder_).absoluteFilePath(required(u"file"));
        xml_.skipCurrentElement();
        return p;
    }

    // x and y may be zero; width and height must be above zero.
    QRectF rect() { return {number(u"x"), number(u"y"), positive(u"width"), positive(u"height")}; }

    unsigned frame() {
        const QString value = text(u"frame", {});
        // An absent, empty or none value means no frame; all sets the four bits (15).
        if (value.isEmpty() || value == u"none")
            return FrameNone;
        if (value == u"all")
            return FrameLeft | FrameTop | FrameRight | FrameBottom;
        unsigned sides = FrameNone;
        // Example: "left, bottom" gives 1 | 8 = 9. A stray comma such as "left," yields an empty
        // word, which fails as an invalid value. A repeated side does no harm.
        for (const QString& side : value.split(u',')) {
            sides |= choice<unsigned>(
                side.trimmed(),
                {{u"left", FrameLeft}, {u"top", FrameTop}, {u"right", FrameRight}, {u"bottom", FrameBottom}});
        }
        return sides;
    }

    template <typename T>
    T choice(QStringView attribute, T fallback, std::initializer_list<std::pair<QStringView, T>> values) {
        // Only an absent attribute takes the fallback. A present but empty or unknown value fails,
        // so bold="" is an error.
        if (!xml_.attributes().hasAttribute(attribute.toString()))
            return fallback;
        return choice<T>(xml_.attributes().value(attribute.toString()).toString(), values);
    }

    template <typename T>
    T choice(const QString& value, std::initializer_list<std::pair<QStringView, T>> values) {
        // The first matching word wins. fail never returns, so there is no return after the loop.
        for (const auto& [word, result] : values) {
            if (value == word)
                return result;
        }
        fail(QStringLiteral("无效的值 ") + value);
    }

    bool flag(QStringView attribute) {
        return choice<bool>(attribute, false, {{u"true", true}, {u"false", false}});
    }

    QString text(QStringView attribute, const QString& fallback) {
        // A present empty attribute gives an empty string, not the fallback.
        return xml_.attributes().hasAttribute(attribute.toString())
                   ? xml_.attributes().value(attribute.toString()).toString()
                   : fallback;
    }

    QString required(QStringView attribute) {
        if (!xml_.attributes().hasAttribute(attribute.toString()))
            fail(QStringLiteral("缺少属性 ") + attribute.toString());
        return xml_.attributes().value(attribute.toString()).toString();
    }

    double number(QStringView attribute) { return toNumber(attribute, required(attribute)); }

    double number(QStringView attribute, double fallback) {
        // If the attribute is present it must parse; only a missing attribute takes the fallback.
        return xml_.attributes().hasAttribute(attribute.toString()) ? number(attribute) : fallback;
    }

    double positive(QStringView attribute) {
        const double value = number(attribute);
        // Zero is refused here. Negative values never get this far, because toNumber already
        // refused them with its own message.
        if (value <= 0)
            fail(QStringLiteral("属性 ") + attribute.toString() + QStringLiteral(" 必须大于0"));
        return value;
    }

    double toNumber(QStringView attribute, const QString& value) {
        bool ok = false;
        const double result = value.toDouble(&ok);
        // Refuses text that is not a number, infinity or NaN (for example "1e999"), and negative
        // values.
        if (!ok || !std::isfinite(result) || result < 0)
            fail(objectName() + QStringLiteral("的属性 ") + attribute.toString() +
                 QStringLiteral(" 不是有效的数值：") + value);
        return result;
    }

    // "text mMZ" for the element being read, with its name when it has one.
    QString objectName() const {
        const QString name = xml_.attributes().value(QStringLiteral("name")).toString();
        return xml_.name().toString() + (name.isEmpty() ? QString() : u' ' + name);
    }

    void allowOnly(std::initializer_list<QStringView> names) {
        // Every attribute of the current element is checked, so a mistyped attribute name fails
        // instead of being ignored.
        for (const QXmlStreamAttribute& attribute : xml_.attributes()) {
            if (std::find(names.begin(), names.end(), attribute.name()) == names.end())
                fail(QStringLiteral("未知的属性 ") + attribute.name().toString());
        }
    }

    void expect(QStringView element) {
        if (xml_.name() != element)
            fail(QStringLiteral("未知的元素 ") + xml_.name().toString());
    }

    void checkXml() {
        if (xml_.hasError())
            fail(QStringLiteral("不是格式正确的XML文件"));
    }

    [[noreturn]] void fail(const QString& what) {
        const QString message =
            QStringLiteral("报表模板 %1 第%2行有误：%3").arg(source_).arg(xml_.lineNumber()).arg(what);
        throw ReportError(message.toStdString());
    }

    QXmlStreamReader xml_;
    QString source_;
    QString baseFolder_;
    FontSpec defaultFont_;
};

} // namespace

ReportTemplate parseTemplate(const QByteArray& xml, const QString& source, const QString& baseFolder) {
    // A new Parser is made for each call, so no state is carried from one template to the next.
    return Parser(xml, source, baseFolder).parse();
}

} // namespace zv::report
