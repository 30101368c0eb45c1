/*
 * Reads an ID card through a replaceable reader. A reader installed by setIdCardReader takes
 * precedence; otherwise a simulated reader parses a key=value text file. ReadIdCardNumber checks
 * the reader switch before asking the reader.
 */
#include "IdCardReader.h"

#include "ProgramFolder.h"
#include "SystemParameters.h"
#include "forms/dialogs.h"

#include <QFile>

namespace hestova::workflows {
namespace {

// Not owned: whoever installs a reader keeps it alive until it is replaced.
IdCardReader* installed = nullptr;

QString defaultCardFile() {
    const QString configured = qEnvironmentVariable("HESTOVA_IDCARD_FILE");
    return configured.isEmpty() ? programPath("qz/idcard.txt") : configured;
}

} // namespace

std::optional<IdCard> SimulatedIdCardReader::read(QWidget* owner) {
    QFile file(cardFile_);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        zv::forms::showMessage(owner, "加载身份证阅读器端口失败！");
        return std::nullopt;
    }
    IdCard card;
    // Lines without '=' are skipped and unknown keys are ignored. A repeated key keeps its last
    // value, and only the first '=' splits, so a value may itself contain '='.
    for (const QString& line : QString::fromUtf8(file.readAll()).split('\n')) {
        const qsizetype equals = line.indexOf('=');
        if (equals < 0)
            continue;
        const QString key = line.left(equals).trimmed();
        const QString value = line.mid(equals + 1).trimmed();
        if (key == "姓名")
            card.name = value;
        else if (key == "身份证")
            card.idNumber = value;
        else if (key == "地址")
            card.address = value;
    }
    return card;
}

IdCardReader& idCardReader() {
    if (installed)
        return *installed;
    // Made on first use when nothing is installed; the file path is fixed then, so a later change
    // of HESTOVA_IDCARD_FILE has no effect.
    static SimulatedIdCardReader simulated(defaultCardFile());
    return simulated;
}

IdCardReader* setIdCardReader(IdCardReader* reader) {
    return std::exchange(installed, reader);
}

QString ReadIdCardNumber(QWidget* owner) {
    // Text that is not an integer converts to 0, so the reader counts as off.
    if (readSystemParameter(kIdCardReaderOn).trimmed().toInt() != 1)
        return {};
    const std::optional<IdCard> card = idCardReader().read(owner);
    return card ? card->idNumber : QString();
}

} // namespace hestova::workflows
