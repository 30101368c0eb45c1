#pragma once

#include "data/dataset.h"

#include <QDialog>
#include <vector>

class QTableView;

// Module controls: active modules, the control codes, and the controls the chosen module offers.
// A double-click on a code adds it to the module, one on a module's control removes it.
class TfmAuth_Mod_Con : public QDialog {
    Q_OBJECT

public:
    explicit TfmAuth_Mod_Con(QWidget* owner = nullptr);
    ~TfmAuth_Mod_Con() override;

    zv::data::Dataset qrMod;
    zv::data::Dataset qrCon;
    zv::data::Dataset qrModCon;
    QTableView* DBGrid1; // modules
    QTableView* DBGrid2; // control codes
    QTableView* DBGrid3; // the module's controls

public slots:
    void FormShow();
    void DBGrid2DblClick();
    void DBGrid3DblClick();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void openModuleControls();

    std::vector<zv::data::Subscription> subscriptions_;
};
