#pragma once

#include <QMainWindow>
#include <QString>

class QComboBox;
class QLabel;
class QPushButton;
class QStatusBar;

namespace zv::forms {
class SkinEngine;
}
namespace hestova {
struct LocalNetwork;
class BackgroundImage;
class Ribbon;
struct RibbonAction;
} // namespace hestova

// The main window: ribbon, status bar, background picture, weighing-instrument selector and the
// session state every window reads.
class TfmMain : public QMainWindow {
    Q_OBJECT

public:
    explicit TfmMain(QWidget* parent = nullptr);
    ~TfmMain() override;

    // Session state.
    QString LoginName;
    QString UserName;
    QString DbUser;
    QString DbPassword;
    QString PasswordKey;
    QString RoleText;
    QString SealKey;
    QString TerminalMac;
    QString Branch;
    QString PriceMode;

    // The start-up sequence; runs on the first show. Returns false when the login was left without
    // logging in.
    bool actFormShowExecute();
    void FillStatusBar(QStatusBar* bar);
    // The user's right level on a module: 0 none, 1 read, 2 or 3 edit and export.
    int GetModuleRight(const QString& module);
    // The right level a window of the module receives: the user's on a module 模块表 lists; 2 (edit) on
    // one it does not list, whose window the ribbon shows to every user.
    int WindowRightLevel(const QString& module);
    // Hides the actions of modules, and the bars, on which the user has no right.
    void HideForbiddenModules();
    // Fills the weighing-instrument selector from the ini.
    void FillInstrumentSelector();
    // Registers this computer in 终端表 under TerminalMac with its IP address and host name (updated
    // when the MAC is there already); true when it was registered before.
    bool RegisterTerminal(const hestova::LocalNetwork& network);
    // PriceMode := system parameter 1029 when it is exactly "实际单价", else "标准单价".
    void LoadPriceMode();

    // Skins (Skins.cpp). The whole-application skin engine; LoadSkinFile switches it on as [设置] skn
    // says. ApplyFormSkin gives a window's widgets the keys of [skn<name>] by kind.
    zv::forms::SkinEngine* sd1;
    void LoadSkinFile();
    void ApplyFormSkin(QWidget* window);

    hestova::Ribbon* dxRibbon1;
    QStatusBar* dxStatusBar1;
    hestova::BackgroundImage* cxImage1;
    QComboBox* cbxCZQ;
    QPushButton* panCZQ;

public slots:
    void cbxCZQPropertiesChange(const QString& name);
    void panCZQClick();
    void cxImage1DblClick();
    void actHelpExecute();
    void actTestPrintExecute();
    void actReportDesignExecute();

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void actionTriggered(const hestova::RibbonAction& action);
    void actRKFPExecute(const hestova::RibbonAction& action);
    void actRKTPExecute();
    void FormCreate();
    void startSession();
    void registerTerminal();

    bool started_ = false;
    QLabel* statusPanels_[3];
};

extern TfmMain* fmMain;

namespace hestova {

// Key texts and the master password; settings of [安全] in qz.ini with these defaults.
inline const QString kDefaultPasswordKey = QStringLiteral("korvatum7!3");
inline const QString kDefaultSealKey = QStringLiteral("Hestova#Seal");

// The instrument numbers listed in [称重器] usecount, such as "1,2,".
QList<int> instrumentNumbers(const QString& usecount);

} // namespace hestova
