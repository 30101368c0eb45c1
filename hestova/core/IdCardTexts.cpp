/*
 * Turns identity-card reader data into text and sets up the simulated reader from environment
 * variables and program folders.
 */
#include "IdCardTexts.h"

#include "ProgramFolder.h"
#include "devices/idcard/card_reader.h"
#include "text/gbk.h"

#include <vector>

namespace hestova {

QString personField(const PersonRecord& record, zv::cardapi2::RecordField field) {
    QString text;
    for (std::size_t i = 0; i < field.units; ++i) {
        // Each unit is two bytes, low byte first, counted from the field's offset; for example,
        // bytes 0x34 then 0x12 give unit 0x1234.
        const auto unit =
            static_cast<char16_t>(record[field.offset + 2 * i] | record[field.offset + 2 * i + 1] << 8);
        if (unit == 0)
            break;
        text += QChar(unit);
    }
    return text;
}

int termbText(TermbGetter getter, int length, QString& text) {
    // The extra zero byte keeps the buffer terminated even when the getter fills all `length`
    // bytes, so the GBK conversion stops inside it.
    std::vector<char> buffer(static_cast<std::size_t>(length) + 1, '\0');
    const int result = getter(buffer.data(), length);
    text = QString::fromStdString(zv::gbkToUtf8(buffer.data()));
    return result;
}

void setUpIdCardReader() {
    zv::idcard::ReaderSetup setup;
    const QString file = qEnvironmentVariable("HESTOVA_IDCARD_FILE");
    setup.cardFile = (file.isEmpty() ? programPath("qz/idcard/card.txt") : file).toStdString();
    // When the variable is set, its list replaces the default ports, even if it holds no entries;
    // an entry that is not a number becomes port 0.
    if (qEnvironmentVariableIsSet("HESTOVA_IDCARD_PORTS")) {
        setup.ports.clear();
        for (const QString& port :
             qEnvironmentVariable("HESTOVA_IDCARD_PORTS").split(',', Qt::SkipEmptyParts))
            setup.ports.push_back(port.trimmed().toInt());
    }
    setup.photoFolder = programPath("qz/pic").toStdString();
    zv::idcard::simulatedReader().setup(std::move(setup));
}

} // namespace hestova
