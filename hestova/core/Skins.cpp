// The skin scheme [skn<name>] (TfmMain.LoadSkinFile, TfmMain.ApplyFormSkin) and the older colour
// scheme [skin<n>] (TfmWait.ApplySkin), applied by widget kind.
#include "ProgramFolder.h"
#include "SkinSettings.h"
#include "TfmMain.h"
#include "TfmWait.h"
#include "forms/dialogs.h"
#include "forms/empty_text.h"
#include "forms/skin_engine.h"
#include "forms/skin_names.h"
#include "forms/widget_kinds.h"

#include <QAbstractItemView>
#include <QFileInfo>
#include <QHeaderView>
#include <QPixmap>
#include <QTableView>
#include <QWidget>
#include <map>

using zv::forms::WidgetKind;

namespace {

// Each public entry below checks this first and shows kMissingIniMessage when the file is absent.
bool iniExists() {
    return QFileInfo::exists(hestova::programPath("qz/qz.ini"));
}

// The rules of a widget's own style sheet, gathered and then set at once.
class StyleRules {
public:
    // Declarations for the same selector pile up in the order they are added. For example, two
    // adds for "QGroupBox" become one rule: "QGroupBox { border: 1px solid #ff0000; margin-top:
    // 1.2em; }".
    void add(const QString& selector, const QString& declaration) { rules_[selector] << declaration; }
    void applyTo(QWidget* widget) const {
        // With no rules, the widget's existing style sheet is left as it is; otherwise it is
        // replaced whole, not merged.
        if (rules_.empty())
            return;
        QString sheet;
        for (const auto& [selector, declarations] : rules_)
            sheet += selector + " { " + declarations.join("; ") + "; }\n";
        widget->setStyleSheet(sheet);
    }

private:
    // std::map writes selectors in sorted order, not in the order they were added.
    std::map<QString, QStringList> rules_;
};

QString css(const QColor& color) {
    // QColor::name gives "#rrggbb", so any alpha in the key is not passed on to the style sheet.
    return color.name();
}

// A nullopt colour leaves the widget's palette alone, so an unset key keeps the designed look.
void setColor(QWidget* widget, QPalette::ColorRole role, const std::optional<QColor>& color) {
    if (!color)
        return;
    // The palette is copied, changed and set back, because QWidget::palette returns a copy.
    QPalette palette = widget->palette();
    palette.setColor(role, *color);
    widget->setPalette(palette);
}

void setFontSize(QWidget* widget, int size) {
    if (size <= 0)
        return;
    QFont font = widget->font();
    font.setPointSize(size);
    widget->setFont(font);
}

void setSkinName(QWidget* widget, const QString& name) {
    if (!name.isEmpty())
        zv::forms::applySkinName(widget, name);
}

// The widget is given a pixmap through its "pixmap" property, so only widgets that have that
// property show it.
void setPicture(QWidget* image, const QString& path) {
    if (!path.isEmpty())
        image->setProperty("pixmap", QPixmap(path));
}

// A panel or group box background: filled with the colour.
void fillBackground(QWidget* widget, const QColor& color) {
    setColor(widget, QPalette::Window, color);
    // Without auto-fill, the Window colour set above is never painted behind the widget.
    widget->setAutoFillBackground(true);
}

// A single border in the colour around the group box.
void borderGroupBox(QWidget* group, const QColor& color) {
    StyleRules rules;
    rules.add("QGroupBox", "border: 1px solid " + css(color));
    // The top margin leaves room for the title above the border line, and the title is then placed
    // inside that margin.
    rules.add("QGroupBox", "margin-top: 1.2em");
    rules.add("QGroupBox::title", "subcontrol-origin: margin; left: 6px");
    rules.applyTo(group);
}

bool isReadOnly(const QWidget* edit) {
    // A widget with no readOnly property gives an invalid QVariant, which reads as false.
    return edit->property("readOnly").toBool();
}

// The grid colours both schemes set: even rows, odd rows and the column header (with the row
// indicator when `indicator`).
void colorGrid(QTableView* grid, const hestova::SkinSection& keys, bool indicator) {
    const auto even = keys.color("eventGrid");
    const auto odd = keys.color("oddGrid");
    // When only one of the two keys is set, the other row kind keeps the grid's current Base. For
    // example, with only oddGrid=clRed, even rows stay at the old Base and odd rows turn red.
    if (even || odd) {
        QPalette palette = grid->palette();
        const QColor base = palette.color(QPalette::Base);
        palette.setColor(QPalette::Base, even.value_or(base));
        palette.setColor(QPalette::AlternateBase, odd.value_or(base));
        grid->setPalette(palette);
        grid->setAlternatingRowColors(true);
    }
    if (const auto head = keys.color("headGrid")) {
        const QString sheet = "QHeaderView::section { background-color: " + css(*head) + "; }";
        grid->horizontalHeader()->setStyleSheet(sheet);
        // Only FormSkin passes true, so only the [skn<name>] scheme colours the row header.
        if (indicator)
            grid->verticalHeader()->setStyleSheet(sheet);
    }
}

// Visits every widget of a window, in ownership order, by kind.
class KindVisitor {
public:
    virtual ~KindVisitor() = default;
    void visit(QWidget* window) {
        // findChildren is recursive, so every descendant is visited but the window itself is not.
        // Each widget is matched to exactly one kind.
        for (QWidget* widget : window->findChildren<QWidget*>())
            applyTo(widget, zv::forms::widgetKind(widget));
    }

protected:
    virtual void applyTo(QWidget* widget, WidgetKind kind) = 0;
};

// ApplyFormSkin by kind.
class FormSkin final : public KindVisitor {
public:
    // Members are set up in the order they are declared. keys_ comes before fontSize_ and the
    // colours, so it already exists when they read from it. These few keys are read once; the *Skn
    // keys and fontLbl are read again for each widget.
    FormSkin(QWidget* window, const QString& section)
        : window_(window), keys_(section), fontSize_(keys_.fontSize()), backPan_(keys_.color("backPan")),
          textEdit_(keys_.color("textEdit")), backEditRead_(keys_.color("backEditRead")),
          picture_(hestova::skinPicturePath(keys_.text("backPic"))) {}

    void apply() {
        // The window's font is set before its children, so widgets that get no size of their own
        // inherit it.
        setFontSize(window_, fontSize_);
        visit(window_);
    }

private:
    void applyTo(QWidget* widget, WidgetKind kind) override {
        switch (kind) {
        case WidgetKind::Image:
            setPicture(widget, picture_);
            break;
        case WidgetKind::Grid:
            grid(static_cast<QTableView*>(widget));
            break;
        case WidgetKind::TextEdit:
        case WidgetKind::DataTextEdit:
        case WidgetKind::DataMaskEdit:
            // The same edtSkn, colour and size go to all three edit kinds. The read-only
            // background applies only to widgets whose readOnly property is true.
            setSkinName(widget, keys_.text("edtSkn"));
            setColor(widget, QPalette::Text, textEdit_);
            if (isReadOnly(widget))
                setColor(widget, QPalette::Base, backEditRead_);
            setFontSize(widget, fontSize_);
            break;
        case WidgetKind::ComboBox:
        case WidgetKind::DataComboBox:
            setSkinName(widget, keys_.text("comboxSkn"));
            setColor(widget, QPalette::Text, textEdit_);
            setColor(widget, QPalette::ButtonText, textEdit_);
            setFontSize(widget, fontSize_);
            break;
        case WidgetKind::GroupBox: {
            setSkinName(widget, keys_.text("groupSkn"));
            if (const auto border = keys_.color("borderGroup"))
                borderGroupBox(widget, *border);
            // When backPan is unset, the group box is still filled, with the window's colour as it
            // is at that moment.
            fillBackground(widget, backPan_.value_or(windowColor()));
            break;
        }
        case WidgetKind::Button:
            setSkinName(widget, keys_.text("btnSkn"));
            setFontSize(widget, fontSize_);
            break;
        case WidgetKind::Panel:
            fillBackground(widget, backPan_.value_or(windowColor()));
            break;
        case WidgetKind::Label:
            // The Window colour below is still set, so it is there for anything that paints from
            // the palette, but the label itself stays see-through.
            widget->setAutoFillBackground(false); // transparent: the colour is kept, not painted
            setColor(widget, QPalette::WindowText, keys_.color("fontLbl"));
            setColor(widget, QPalette::Window, backPan_);
            setFontSize(widget, fontSize_);
            break;
        case WidgetKind::Other:
            break;
        }
    }

    void grid(QTableView* grid) {
        setSkinName(grid, keys_.text("gridSkn"));
        colorGrid(grid, keys_, true);
        // An empty NoDataGrid leaves the grid's empty text as designed.
        if (const QString noData = keys_.text("NoDataGrid"); !noData.isEmpty())
            zv::forms::setEmptyText(grid, noData);
        setFontSize(grid, fontSize_);
        setFontSize(grid->horizontalHeader(), fontSize_);
        StyleRules rules;
        // Both pictures go through skinPicturePath, so a name that matches no file adds no rule.
        // When neither matches, applyTo leaves the grid's sheet untouched.
        if (const QString back = hestova::skinPicturePath(keys_.text("gridbackpic")); !back.isEmpty())
            rules.add("QTableView", "background-image: url(" + back + ")");
        if (const QString content = hestova::skinPicturePath(keys_.text("gridconpic")); !content.isEmpty())
            rules.add("QTableView::item", "background-image: url(" + content + ")");
        rules.applyTo(grid);
    }

    // Read on every call, so it gives the window's palette as it stands when each widget is
    // visited.
    QColor windowColor() const { return window_->palette().color(QPalette::Window); }

    QWidget* window_;
    hestova::SkinSection keys_;
    int fontSize_;
    std::optional<QColor> backPan_;
    std::optional<QColor> textEdit_;
    std::optional<QColor> backEditRead_;
    QString picture_;
};

// ApplySkin by kind.
class ColorScheme final : public KindVisitor {
public:
    // backPic is looked up in qz/pic only; a path given as-is is ignored in this scheme.
    explicit ColorScheme(const QString& section)
        : keys_(section), borderEdit_(keys_.color("borderEdit")), backPan_(keys_.color("backPan")),
          picture_(hestova::skinPicturePath(keys_.text("backPic"), true)) {}

private:
    // This scheme uses its own key names (edtSkin, btnSkin, DBMaskedtSkin, DBcomboxSkin), and
    // plain combo boxes are not changed.
    void applyTo(QWidget* widget, WidgetKind kind) override {
        switch (kind) {
        case WidgetKind::Image:
            setPicture(widget, picture_);
            break;
        case WidgetKind::Grid:
            colorGrid(static_cast<QTableView*>(widget), keys_, false);
            break;
        case WidgetKind::TextEdit:
            textEdit(widget);
            break;
        case WidgetKind::DataTextEdit:
            border(widget);
            break;
        case WidgetKind::DataMaskEdit:
            setSkinName(widget, keys_.text("DBMaskedtSkin"));
            border(widget);
            break;
        case WidgetKind::DataComboBox:
            setSkinName(widget, keys_.text("DBcomboxSkin"));
            break;
        case WidgetKind::GroupBox:
            // Auto-fill is switched off only when a border is drawn. Without borderGroup the group
            // box is left exactly as designed.
            if (const auto border = keys_.color("borderGroup")) {
                widget->setAutoFillBackground(false);
                borderGroupBox(widget, *border);
            }
            break;
        case WidgetKind::Button:
            button(widget);
            break;
        case WidgetKind::Panel:
            // Unlike FormSkin, panels are filled only when backPan is set.
            if (backPan_)
                fillBackground(widget, *backPan_);
            break;
        case WidgetKind::Label:
            setColor(widget, QPalette::WindowText, keys_.color("fontLbl"));
            setColor(widget, QPalette::Window, backPan_);
            break;
        case WidgetKind::ComboBox:
        case WidgetKind::Other:
            break;
        }
    }

    void textEdit(QWidget* edit) {
        setSkinName(edit, keys_.text("edtSkin"));
        // Read-only edits take backEditRead and the others take backEdit; the chosen colour goes
        // to the palette's Base.
        const auto background = keys_.color(isReadOnly(edit) ? "backEditRead" : "backEdit");
        setColor(edit, QPalette::Base, background);
        StyleRules rules;
        // The selector is the widget's run-time class name (for example "QLineEdit"), so the rule
        // matches that widget.
        const QString selector = edit->metaObject()->className();
        if (borderEdit_)
            rules.add(selector, "border: 1px solid " + css(*borderEdit_));
        // The background is written into the sheet only when a border rule already makes one. With
        // no border, the palette Base set above is all there is.
        if (background && borderEdit_)
            rules.add(selector, "background-color: " + css(*background));
        rules.applyTo(edit);
        // Any edit whose object name contains "focus" gets 22 points, whatever the scheme says.
        if (edit->objectName().contains("focus"))
            setFontSize(edit, 22);
    }

    void border(QWidget* edit) {
        // Without borderEdit the widget keeps its style sheet, so border-only kinds change
        // nothing.
        if (!borderEdit_)
            return;
        StyleRules rules;
        rules.add(edit->metaObject()->className(), "border: 1px solid " + css(*borderEdit_));
        rules.applyTo(edit);
    }

    void button(QWidget* button) {
        setSkinName(button, keys_.text("btnSkin"));
        StyleRules rules;
        // Each state adds its suffix to the key names. The empty suffix reads backBtn and fontBtn,
        // "Hot" reads backBtnHot for :hover, and "Press" reads backBtnPress for :pressed.
        const std::pair<const char*, const char*> states[] = {
            {"QPushButton", ""}, {"QPushButton:hover", "Hot"}, {"QPushButton:pressed", "Press"}};
        for (const auto& [selector, state] : states) {
            // Only the colours that are set become declarations, so a state with neither key keeps
            // the default look.
            if (const auto back = keys_.color(QByteArray("backBtn") + state))
                rules.add(selector, "background-color: " + css(*back));
            if (const auto font = keys_.color(QByteArray("fontBtn") + state))
                rules.add(selector, "color: " + css(*font));
        }
        rules.applyTo(button);
    }

    hestova::SkinSection keys_;
    std::optional<QColor> borderEdit_;
    std::optional<QColor> backPan_;
    QString picture_;
};

// The kinds the engine skins and their [skn<name>] keys.
struct SkinnedKindKey {
    const char* key;
    zv::forms::SkinnedKind kind;
};
// LoadSkinFile looks up each of these keys; a key whose value is not exactly "1" turns that kind's
// engine skinning off.
constexpr SkinnedKindKey kSkinnedKindKeys[] = {
    {"button", zv::forms::SkinnedKind::Button},
    {"combox", zv::forms::SkinnedKind::ComboBox},
    {"edit", zv::forms::SkinnedKind::Edit},
    {"group", zv::forms::SkinnedKind::GroupBox},
    {"panel", zv::forms::SkinnedKind::Panel},
    {"scrollbar", zv::forms::SkinnedKind::ScrollBar},
    {"radiobtn", zv::forms::SkinnedKind::RadioButton},
    {"checkbox", zv::forms::SkinnedKind::CheckBox},
};

// [设置] skn, "" when not set.
QString currentSkin() {
    // Both the skin engine and the form skin read the section [skn<this value>]; an empty value
    // turns both off.
    return hestova::SkinSection("设置").text("skn");
}

} // namespace

// Steps in order: the ini must exist, a skin must be named, loadskn must not be "0", and
// qz/skn/<sknfile>.skn must be a file. Only then are kinds switched off and the file loaded. For
// example, skn=blue with sknfile=blue reads [sknblue] and loads qz/skn/blue.skn.
void TfmMain::LoadSkinFile() {
    if (!iniExists()) {
        zv::forms::showMessage(this, hestova::kMissingIniMessage);
        return;
    }
    const QString skin = currentSkin();
    if (skin.isEmpty())
        return;
    const hestova::SkinSection keys("skn" + skin);
    // Only exactly "0" stops here; an empty or missing loadskn goes on.
    if (keys.text("loadskn") == "0")
        return;
    const QString file = hestova::skinFilePath(keys.text("sknfile"));
    if (!QFileInfo(file).isFile())
        return;
    // Kinds are only ever switched off here, never back on, so a kind turned off earlier in the
    // program's run stays off.
    for (const SkinnedKindKey& kind : kSkinnedKindKeys)
        if (keys.text(kind.key) != "1")
            sd1->setKindSkinned(kind.kind, false);
    // The engine is switched on only when the file loads.
    if (sd1->loadFromFile(file))
        sd1->setActive(true);
}

void TfmMain::ApplyFormSkin(QWidget* window) {
    if (!iniExists()) {
        zv::forms::showMessage(window, hestova::kMissingIniMessage);
        return;
    }
    // Each call builds a new FormSkin, which reads the section again, so the current ini values
    // are used on every window.
    if (const QString skin = currentSkin(); !skin.isEmpty())
        FormSkin(window, "skn" + skin).apply();
}

void TfmWait::ApplySkin(QWidget* window) {
    if (!iniExists()) {
        zv::forms::showMessage(window, hestova::kMissingIniMessage);
        return;
    }
    const QString scheme = IniReadString("设置", "skin", "");
    // Only exactly "0" turns the old scheme off; for example, skin=2 applies [skin2] to every
    // widget of the window.
    if (scheme != "0")
        ColorScheme("skin" + scheme).visit(window);
}
