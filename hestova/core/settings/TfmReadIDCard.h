#pragma once

#include <QDialog>
#include <array>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

// The ID-card reader test (caption "身份证阅读器"): reads every field of a card with the chosen
// reader library and stores the reader type that worked in [身份证阅读器] type.
class TfmReadIDCard : public QDialog {
    Q_OBJECT

public:
    explicit TfmReadIDCard(QWidget* owner = nullptr);

    QComboBox* cbType;
    QLineEdit* Edit10; // the termb port
    // 姓名, 性别, 民族, 生日, 号码, 住址, 开始日期, 结束日期, 签发机关
    std::array<QLineEdit*, 9> fields;
    QLabel* Image1;
    QPushButton* Button1;

public slots:
    void Button1Click();

private:
    void testCardApi();
    void testTermb();
    void clearFields();
};
