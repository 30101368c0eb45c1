#pragma once

#include "PatternEditorWindow.h"

class QPushButton;

// The registered terminals; "上报本终端" registers this computer as the start-up does. A row's MAC
// is typed only when it is added.
class TfmSYS_Terminal : public hestova::basedata::PatternEditorWindow {
    Q_OBJECT

public:
    explicit TfmSYS_Terminal(QWidget* owner = nullptr);

    QPushButton* cxButton1;

public slots:
    void cxButton1Click();
};
