/*
 * Applies a skin's Qt style sheet to the whole application, leaving out the kinds of control the
 * caller has switched off. Each setter stores its change and calls apply. apply gives the
 * application the filtered sheet while active and an empty sheet otherwise, so every change takes
 * effect at once. The filter drops each selector that names a Qt class of an excluded kind and
 * keeps the rest of that rule.
 */
#include "skin_engine.h"

#include <QApplication>
#include <QFile>
#include <QRegularExpression>

namespace zv::forms {
namespace {

struct KindClasses {
    SkinnedKind kind;
    QStringList classes;
};

const KindClasses kKindClasses[] = {
    {SkinnedKind::Button, {"QPushButton", "QToolButton"}},
    {SkinnedKind::ComboBox, {"QComboBox"}},
    {SkinnedKind::Edit,
     {"QLineEdit", "QTextEdit", "QPlainTextEdit", "QAbstractSpinBox", "QSpinBox", "QDoubleSpinBox",
      "QDateEdit", "QDateTimeEdit", "QTimeEdit"}},
    {SkinnedKind::GroupBox, {"QGroupBox"}},
    {SkinnedKind::Panel, {"QFrame"}},
    {SkinnedKind::ScrollBar, {"QScrollBar"}},
    {SkinnedKind::RadioButton, {"QRadioButton"}},
    {SkinnedKind::CheckBox, {"QCheckBox"}},
};

// True when the selector names a class of one of the excluded kinds.
bool addressesExcluded(const QString& selector, const QSet<SkinnedKind>& excluded) {
    // Matches names starting with Q that do not follow a word character, ':', '#', '.' or '-', so
    // a Q after '#' or ':' is not read as a class. Each capture is compared whole with the kind's
    // list.
    static const QRegularExpression className(R"((?<![\w:#.-])Q\w+)");
    for (auto match = className.globalMatch(selector); match.hasNext();) {
        const QString name = match.next().captured();
        for (const KindClasses& kind : kKindClasses)
            if (excluded.contains(kind.kind) && kind.classes.contains(name))
                return true;
    }
    return false;
}

} // namespace

SkinEngine::SkinEngine(QObject* parent) : QObject(parent) {}

SkinEngine::~SkinEngine() {
    if (active_)
        setActive(false);
}

bool SkinEngine::loadFromFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    fileName_ = path;
    sheet_ = QString::fromUtf8(file.readAll());
    apply();
    return true;
}

void SkinEngine::setKindSkinned(SkinnedKind kind, bool skinned) {
    if (skinned)
        excluded_.remove(kind);
    else
        excluded_.insert(kind);
    apply();
}

void SkinEngine::setActive(bool active) {
    active_ = active;
    apply();
}

QString SkinEngine::styleSheet() const {
    // Comments are removed first so that braces or commas inside them cannot split rules.
    static const QRegularExpression comments(R"(/\*.*?\*/)", QRegularExpression::DotMatchesEverythingOption);
    QString sheet = sheet_;
    sheet.remove(comments);
    QString kept;
    qsizetype start = 0;
    // Each rule runs from just after the previous '}' to the next one, so text after the last '}'
    // is dropped. For example, "QPushButton, QLabel { color: red }" with Button excluded keeps
    // "QLabel { color: red }", and a rule with every selector excluded is dropped.
    for (qsizetype close = sheet.indexOf('}'); close >= 0;
         start = close + 1, close = sheet.indexOf('}', start)) {
        const QString rule = sheet.mid(start, close - start + 1);
        const qsizetype open = rule.indexOf('{');
        if (open < 0)
            continue;
        QStringList selectors;
        for (const QString& selector : rule.left(open).split(',', Qt::SkipEmptyParts))
            if (!addressesExcluded(selector, excluded_))
                selectors << selector.trimmed();
        if (!selectors.isEmpty())
            kept += selectors.join(", ") + " " + rule.mid(open).trimmed() + "\n";
    }
    return kept;
}

void SkinEngine::apply() {
    if (auto* application = qobject_cast<QApplication*>(QCoreApplication::instance()))
        application->setStyleSheet(active_ ? styleSheet() : QString());
}

} // namespace zv::forms
