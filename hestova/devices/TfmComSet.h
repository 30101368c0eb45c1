// Scale settings window (caption "称重仪器设置"): edits the [称重器] sections and has a debug mode that
// shows what arrives on a port and where the weight would be cut.
#pragma once

#include "NeoNumLED.h"
#include "WeightReceiver.h"
#include "devices/ms_comm.h"
#include "ini/ini_file.h"

#include <QDialog>
#include <string>

class QAction;
class QComboBox;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;

namespace hestova {

class TfmComSet : public QDialog {
    Q_OBJECT

public:
    explicit TfmComSet(zv::IniFile ini, QWidget* parent = nullptr);
    ~TfmComSet() override;

    // Debug mode is one flag for the whole program run.
    static bool debugMode();

    // Components, named as in the window's design.
    QListWidget* cbList2;
    QLineEdit* edtCurrent;
    QLineEdit* edtName;
    QComboBox* edtComPort;
    QComboBox* edtComSet1;
    QLineEdit* edtComSet2;
    QLineEdit* edtComSet3;
    QLineEdit* edtComSet4;
    QLineEdit* edtThreshold;
    QLineEdit* edtStart;
    QLineEdit* edtLen;
    QLineEdit* edtKeyChar;
    QComboBox* cbxFZ;
    QLineEdit* edtTmp; // hidden: the last received text
    QLineEdit* edtNumber;
    QPlainTextEdit* cxMemo1;
    QPlainTextEdit* cxMemo2;
    TNeoNumLED* NeoMZ;
    zv::TMSComm* MSComm1;
    QAction* actSave;
    QAction* actDebug;
    QAction* CHMHelp;   // F1
    QAction* VideoHelp; // F2
    QPushButton* cxButton2;
    QPushButton* bbnSave;
    QPushButton* bbnDebug;

    void actFormShowExecute();
    void cbList2Click();
    void cxButton2Click();
    void actSaveExecute();
    void actDebugExecute();
    void actCommExecute();
    void CHMHelpExecute();
    void VideoHelpExecute();

signals:
    // Help requests for the service object: the help topic ("/sys/" + caption) and the tutorial.
    void chmHelpRequested(const QString& topic);
    void videoHelpRequested(const QString& caption);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void buildLayout();
    void fillFields(int scale);
    int selectedScale() const; // 0 when none
    void startDebug();
    void endDebug();

    zv::IniFile ini_;
    std::string received_;        // edtTmp's bytes
    WeightReceiver liveReceiver_; // the live reading on NeoMZ while debugging
};

} // namespace hestova
