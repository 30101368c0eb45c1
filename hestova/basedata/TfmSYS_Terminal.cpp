/*
 * Adds a 上报本终端 button at the left of the pattern editor's button row, with a stretch after it. The
 * button reports this computer through the main window, shows the outcome, and reloads the list.
 */
#include "TfmSYS_Terminal.h"

#include "EditorSpecs.h"
#include "LocalNetwork.h"
#include "TfmMain.h"
#include "forms/dialogs.h"

#include <QHBoxLayout>
#include <QPushButton>

TfmSYS_Terminal::TfmSYS_Terminal(QWidget* owner)
    : PatternEditorWindow(owner, hestova::basedata::specs::SYS_Terminal),
      cxButton1(new QPushButton("上报本终端", this)) {
    cxButton1->setObjectName("cxButton1");
    cxButton1->setAutoDefault(false);
    buttonRow()->insertWidget(0, cxButton1);
    buttonRow()->insertStretch(1);
    connect(cxButton1, &QPushButton::clicked, this, &TfmSYS_Terminal::cxButton1Click);
}

void TfmSYS_Terminal::cxButton1Click() {
    zv::forms::guard(this, [this] {
        const hestova::LocalNetwork network = hestova::readLocalNetwork();
        // On a false return the message lists the MAC, the IP address and the host name.
        if (fmMain->RegisterTerminal(network))
            zv::forms::showMessage(this, "本终端已经上报。");
        else
            zv::forms::showMessage(this, "本机MAC：" + fmMain->TerminalMac + " IP地址：" + network.ipAddress +
                                             " 名称: " + network.hostName);
        // Reloads in both cases, so a newly reported row shows in the grid.
        reopen();
    });
}
