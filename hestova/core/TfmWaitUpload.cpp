// The upload preparation of the service object: statements shown, never run.
#include "SysTables.h"
#include "TextForms.h"
#include "TfmWait.h"
#include "data/dataset.h"
#include "forms/dialogs.h"

#include <QPlainTextEdit>
#include <QProgressBar>

namespace {

using zv::odbc::ValueKind;

// Texts and dates go between quotes, everything else as it stands.
bool isQuoted(ValueKind kind) {
    return kind == ValueKind::Text || kind == ValueKind::Date || kind == ValueKind::Time ||
           kind == ValueKind::DateTime;
}

// A value as a literal of the shown statement, its quotes doubled so that it reads as one literal.
QString literal(const QString& text, ValueKind kind) {
    // Quoted kinds have their single quotes doubled, so O'Neil becomes 'O''Neil'; numbers pass
    // through unquoted.
    return isQuoted(kind) ? "'" + QString(text).replace("'", "''") + "'" : text;
}

constexpr int kMaxFieldNames = 11;

} // namespace

// For each source record, builds a key condition and an insert statement and shows both in message
// boxes; the insert is only set as the remote dataset's SQL. The name limits and the key lookup
// are checked before any row, and a missing key stops the whole run.
void TfmWait::UploadTable(const QString& caption, const QString& target, const QString& keys,
                          const QString& generated, QPlainTextEdit* log, zv::data::Dataset& source,
                          zv::data::Dataset& remote) {
    QWidget* owner = log ? log->window() : this;
    if (!source.active()) {
        zv::forms::showMessage(owner, "本地表未打开！");
        return;
    }
    const QStringList keyNames = hestova::splitFieldList(keys);
    const QStringList generatedNames = hestova::splitFieldList(generated);
    // Each list may hold at most 11 names; a longer list stops the upload before any row is
    // handled.
    if (keyNames.size() > kMaxFieldNames || generatedNames.size() > kMaxFieldNames) {
        zv::forms::showMessage(owner, caption + "的关键字段或自生成字段超过11个，不能上传。");
        return;
    }
    std::vector<int> keyFields;
    for (const QString& key : keyNames) {
        int field = 0;
        // Key names match field names ignoring case, while the generated names below are matched
        // case-sensitively.
        while (field < source.fieldCount() &&
               QString::fromStdString(source.columns()[field].name).compare(key, Qt::CaseInsensitive) != 0)
            ++field;
        if (field == source.fieldCount()) {
            zv::forms::showMessage(owner, "Error2: Excel中没有找到key字段：" + key);
            return;
        }
        keyFields.push_back(field);
    }

    hestova::ShownProgress progress("请稍后...", 0);
    pgb->setMaximum(source.recordCount());
    int success = 0;
    int failure = 0;
    for (int row = 0; row < source.recordCount(); ++row) {
        const auto text = [&](int field) {
            return hestova::textOf(source.valueAt(row, field));
        };
        const auto kind = [&](int field) {
            return source.columns()[field].kind;
        };

        QString condition;
        for (std::size_t i = 0; i < keyFields.size(); ++i)
            condition +=
                keyNames[i] + "=" + literal(text(keyFields[i]).trimmed(), kind(keyFields[i])) + " and ";
        // Removes "and " from the last " and ", which leaves a trailing space: keys 凭证号 and 分厂
        // with text values give "凭证号='A1' and 分厂='2' ".
        condition.chop(4);
        zv::forms::showMessage(owner, " select count(*) as aa from " + target + " where " + condition);

        QStringList names;
        QStringList values;
        for (int field = 0; field < source.fieldCount(); ++field) {
            const QString name = QString::fromStdString(source.columns()[field].name);
            if (generatedNames.contains(name) || name == "时间戳")
                continue;
            names << name;
            // An empty text becomes null, so an empty string and a NULL source value produce the
            // same insert.
            values << (text(field).isEmpty() ? "null" : literal(text(field), kind(field)));
        }
        const QString insert =
            "insert into " + target + " ( " + names.join(',') + " ) values ( " + values.join(',') + " )";
        // If setSql throws, the row counts as failed and the log records its 凭证号 and 分厂, each
        // empty when the source lacks that field, followed by the insert.
        try {
            remote.close();
            remote.setSql(insert.toStdString());
            zv::forms::showMessage(owner, insert);
            ++success;
        } catch (const std::exception&) {
            const auto voucherField = [&](const char* name) {
                const auto field = source.fieldIndex(name);
                return field ? text(*field) : QString();
            };
            if (log)
                log->appendPlainText("上传错误：凭证号-" + voucherField("凭证号") + " 分厂-" +
                                     voucherField("分厂") + insert);
            ++failure;
        }
        // The bar and title show the rows handled so far, successful or not.
        pgb->setValue(row + 1);
        setWindowTitle(caption + " - " + QString::number(row + 1));
    }
    if (log)
        log->appendPlainText(caption + "上传成功" + QString::number(success) + "条，上传失败" +
                             QString::number(failure) + "条。");
}
