#pragma once

#include <QString>
#include <optional>

class QWidget;

namespace hestova::workflows {

// The three fields of a national ID card that the entry windows take.
struct IdCard {
    QString name;
    QString idNumber;
    QString address;
};

// A desktop ID-card reader. read() shows the reader's own failure messages and then gives nothing.
class IdCardReader {
public:
    virtual ~IdCardReader() = default;
    virtual std::optional<IdCard> read(QWidget* owner) = 0;
};

// A reader simulated by a card file: UTF-8 lines "姓名=...", "身份证=...", "地址=..." describe the card
// on the reader. Without the file the reader cannot be opened.
class SimulatedIdCardReader final : public IdCardReader {
public:
    explicit SimulatedIdCardReader(QString cardFile) : cardFile_(std::move(cardFile)) {}
    std::optional<IdCard> read(QWidget* owner) override;

private:
    QString cardFile_;
};

// The reader the windows use: the one installed, else a simulated reader on the card file named by
// HESTOVA_IDCARD_FILE or qz/idcard.txt below the program folder.
IdCardReader& idCardReader();
// Installs a reader (nullptr: the default); returns the one it replaces. Not owned.
IdCardReader* setIdCardReader(IdCardReader* reader);

// The ID number of the card on the reader; "" when the reader is switched off (parameter 1004 not
// 1) or no card was read.
QString ReadIdCardNumber(QWidget* owner);

} // namespace hestova::workflows
