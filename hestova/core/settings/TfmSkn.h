#pragma once

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
namespace zv::forms {
class ColorBox;
}

// The skin settings (caption "设置皮肤"): the skin of [设置] skn, the look of buttons and combo boxes,
// the background picture and the colours of its [skn<name>] section.
class TfmSkn : public QDialog {
    Q_OBJECT

public:
    explicit TfmSkn(QWidget* owner = nullptr);

    QComboBox* cbxSkn;
    QComboBox* cbxBtn;
    QComboBox* cbxCBX;
    zv::forms::ColorBox* ColorPan;
    zv::forms::ColorBox* colorFont;
    zv::forms::ColorBox* colorEdit;
    zv::forms::ColorBox* colorGrid;
    QCheckBox* cbPan;
    QCheckBox* cbFont;
    QCheckBox* cbEditFont;
    QCheckBox* cbGrid;
    QLabel* img2;
    QPushButton* cxButton1;
    QPushButton* cxButton3;
    QPushButton* cxButton4;

public slots:
    void actFormLoadExecute();
    void cbxSknPropertiesCloseUp();
    void cxComboBox1PropertiesCloseUp();
    void cxComboBox2PropertiesCloseUp();
    void cxButton1Click();
    void cxButton3Click();
    void cxButton4Click();
    void chooseColor(zv::forms::ColorBox* box);

protected:
    void showEvent(QShowEvent* event) override;

private:
    bool shown_ = false;
    QString pickedFile_;  // the file the picture dialog last returned
    QString pictureName_; // the picture chosen since the window opened
};
