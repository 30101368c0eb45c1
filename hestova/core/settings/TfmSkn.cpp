/*
 * Edits the skin settings kept in the ini file: the skin name in [设置] skn and, in the section
 * "skn" plus that name, the button and combo box looks, colours and background picture. cbxSkn
 * lists the *.skn files in qz/skn, while cbxBtn and cbxCBX list "缺省" followed by skinNames(). The
 * first show loads the current values; picking a skin applies it at once through fmMain->sd1, and
 * picking a look previews it on this dialog's own buttons or combo boxes only. Save writes the
 * section and turns the skin engine back on, while the picture buttons keep pickedFile_ and
 * pictureName_ until then.
 */
#include "TfmSkn.h"

#include "HelpActions.h"
#include "ProgramFolder.h"
#include "SkinSettings.h"
#include "TfmMain.h"
#include "TfmWait.h"
#include "forms/color_box.h"
#include "forms/dialogs.h"
#include "forms/skin_colors.h"
#include "forms/skin_engine.h"
#include "forms/skin_names.h"
#include "forms/widget_kinds.h"

#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// First item of both look lists; choosing it saves an empty look.
const QString kDefaultLook = QStringLiteral("缺省");

// A look choice of the editor: "缺省" or empty is the native look.
QString lookName(const QComboBox* box) {
    const QString choice = box->currentText();
    // "缺省" gives an empty name, which the callers treat as the native look; any other choice is
    // returned unchanged.
    return choice == kDefaultLook ? QString() : choice;
}

// Only children of the given window are changed, so a look chosen here is previewed on this dialog
// alone.
template <typename Widget>
void giveLook(QWidget* window, const QString& name) {
    for (Widget* widget : window->findChildren<Widget*>())
        zv::forms::applySkinName(widget, name);
}

} // namespace

TfmSkn::TfmSkn(QWidget* owner) : QDialog(owner) {
    setObjectName("fmSkn");
    setWindowTitle("设置皮肤");
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    layout->addLayout(form);
    auto makeList = [this](const char* name) {
        auto* box = new QComboBox(this);
        box->setObjectName(name);
        return box;
    };
    cbxSkn = makeList("cbxSkn");
    cbxBtn = makeList("cbxBtn");
    cbxCBX = makeList("cbxCBX");
    // cbxSkn is left empty here and filled from the skin folder on the first show.
    for (QComboBox* looks : {cbxBtn, cbxCBX}) {
        looks->addItem(kDefaultLook);
        looks->addItems(zv::forms::skinNames());
    }
    form->addRow("皮肤：", cbxSkn);
    form->addRow("按钮风格：", cbxBtn);
    form->addRow("下拉框风格：", cbxCBX);

    // The table holds references to the member pointers, so the loop below assigns the members
    // themselves; the fourth row is the grid colour.
    const struct {
        zv::forms::ColorBox*& box;
        const char* name;
        QCheckBox*& tick;
        const char* tickName;
        const char* caption;
        const char* button;
    } colors[] = {
        {ColorPan, "ColorPan", cbPan, "cbPan", "面板背景色", "cxButton5"},
        {colorFont, "colorFont", cbFont, "cbFont", "标签字体色", "cxButton6"},
        {colorEdit, "colorEdit", cbEditFont, "cbEditFont", "编辑框字体色", "cxButton7"},
        {colorGrid, "colorGrid", cbGrid, "cbGrid", "表格偶数行颜色", "cxButton8"},
    };
    for (const auto& color : colors) {
        auto* row = new QHBoxLayout;
        color.tick = new QCheckBox(color.caption, this);
        color.tick->setObjectName(color.tickName);
        color.box = new zv::forms::ColorBox(this);
        color.box->setObjectName(color.name);
        auto* more = new QPushButton("...更多颜色", this);
        more->setObjectName(color.button);
        row->addWidget(color.tick);
        row->addWidget(color.box, 1);
        row->addWidget(more);
        form->addRow(row);
        // The pointer is copied out because color refers into this local table, which no longer
        // exists when the button is clicked.
        zv::forms::ColorBox* box = color.box;
        connect(more, &QPushButton::clicked, this, [this, box] { chooseColor(box); });
    }

    img2 = new QLabel(this);
    img2->setObjectName("img2");
    img2->setFixedSize(240, 150);
    img2->setScaledContents(true);
    img2->setFrameShape(QFrame::Box);
    zv::forms::setWidgetKind(img2, zv::forms::WidgetKind::Image);
    layout->addWidget(img2, 0, Qt::AlignHCenter);
    auto* buttons = new QHBoxLayout;
    layout->addLayout(buttons);
    cxButton3 = new QPushButton("选择背景图片", this);
    cxButton3->setObjectName("cxButton3");
    cxButton4 = new QPushButton("清空背景图片", this);
    cxButton4->setObjectName("cxButton4");
    cxButton1 = new QPushButton("保存", this);
    cxButton1->setObjectName("cxButton1");
    buttons->addWidget(cxButton3);
    buttons->addWidget(cxButton4);
    buttons->addStretch();
    buttons->addWidget(cxButton1);

    connect(cbxSkn, &QComboBox::activated, this, &TfmSkn::cbxSknPropertiesCloseUp);
    connect(cbxCBX, &QComboBox::activated, this, &TfmSkn::cxComboBox1PropertiesCloseUp);
    connect(cbxBtn, &QComboBox::activated, this, &TfmSkn::cxComboBox2PropertiesCloseUp);
    connect(cxButton1, &QPushButton::clicked, this, &TfmSkn::cxButton1Click);
    connect(cxButton3, &QPushButton::clicked, this, &TfmSkn::cxButton3Click);
    connect(cxButton4, &QPushButton::clicked, this, &TfmSkn::cxButton4Click);
    hestova::addHelpActions(this, "sys");
}

void TfmSkn::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // std::exchange returns the old value, so the load runs on the first show only.
    if (!std::exchange(shown_, true))
        actFormLoadExecute();
}

void TfmSkn::actFormLoadExecute() {
    zv::forms::guard(this, [this] {
        cbxSkn->clear();
        // Files are sorted by name, and completeBaseName drops the extension, e.g. "blue.skn"
        // lists as "blue".
        for (const QFileInfo& file :
             QDir(hestova::programPath("qz/skn")).entryInfoList({"*.skn"}, QDir::Files, QDir::Name))
            cbxSkn->addItem(file.completeBaseName());
        // The skin list is filled before this check, so it is usable even when qz.ini is missing;
        // nothing else is loaded then.
        if (!QFileInfo::exists(hestova::programPath("qz/qz.ini"))) {
            zv::forms::showMessage(this, hestova::kMissingIniMessage);
            return;
        }
        const QString skin = fmWait->IniReadString("设置", "skn", "");
        // A saved skin whose file is gone is still added, so the saved choice shows as selected.
        if (!skin.isEmpty() && cbxSkn->findText(skin) < 0)
            cbxSkn->addItem(skin);
        // An empty saved skin leaves no skin selected (index -1).
        cbxSkn->setCurrentIndex(skin.isEmpty() ? -1 : cbxSkn->findText(skin));
        // With no saved skin this reads the section named just "skn".
        const hestova::SkinSection keys("skn" + skin);
        // These boxes are not editable, so setCurrentText selects only a matching item; an empty
        // or unknown saved look leaves the current item, which after construction is "缺省".
        cbxBtn->setCurrentText(keys.text("btnSkn"));
        cbxCBX->setCurrentText(keys.text("comboxSkn"));
        const std::pair<zv::forms::ColorBox*, const char*> colors[] = {
            {ColorPan, "backPan"}, {colorFont, "fontLBL"}, {colorEdit, "textEdit"}};
        // Only the three colours listed here are loaded, and only when the key holds a colour; the
        // grid colour and the ticks are not set.
        for (const auto& [box, key] : colors)
            if (const auto color = keys.color(key))
                box->setColor(*color);
        // skinPicturePath resolves the stored name; an empty result leaves the preview empty.
        if (const QString picture = hestova::skinPicturePath(keys.text("backPic")); !picture.isEmpty())
            img2->setPixmap(QPixmap(picture));
    });
}

void TfmSkn::cbxSknPropertiesCloseUp() {
    zv::forms::guard(this, [this] {
        // With no skin selected, picking does nothing; otherwise the skin file is loaded and the
        // engine turned on without saving.
        if (cbxSkn->currentText().isEmpty())
            return;
        fmMain->sd1->loadFromFile(hestova::skinFilePath(cbxSkn->currentText()));
        fmMain->sd1->setActive(true);
    });
}

void TfmSkn::cxComboBox1PropertiesCloseUp() {
    zv::forms::guard(this, [this] { giveLook<QComboBox>(this, lookName(cbxCBX)); });
}

void TfmSkn::cxComboBox2PropertiesCloseUp() {
    zv::forms::guard(this, [this] {
        // The engine is turned off and buttons are taken out of its skinned kinds before the look
        // is given; Save turns the engine back on.
        fmMain->sd1->setActive(false);
        fmMain->sd1->setKindSkinned(zv::forms::SkinnedKind::Button, false);
        giveLook<QPushButton>(this, lookName(cbxBtn));
    });
}

void TfmSkn::cxButton3Click() {
    zv::forms::guard(this, [this] {
        const QString file = zv::forms::dialogs().openFileName(
            this, "选择背景图片", hestova::programPath("qz/pic"), "图片文件|*.bmp;*.jpg;*.jpeg;*.png");
        if (file.isEmpty())
            return;
        // Both fields take the file, but clearing the picture empties only pictureName_, so Save
        // ends with the cleared value: pick "a.jpg", clear, save, and backPic is written "a.jpg"
        // and then "".
        pickedFile_ = file;
        pictureName_ = file;
        img2->setPixmap(QPixmap(file));
    });
}

void TfmSkn::cxButton4Click() {
    zv::forms::guard(this, [this] {
        img2->clear();
        pictureName_.clear();
    });
}

void TfmSkn::chooseColor(zv::forms::ColorBox* box) {
    zv::forms::guard(this, [this, box] {
        // An empty result means the dialog was cancelled, and the colour is kept.
        if (const auto color = zv::forms::dialogs().chooseColor(this, box->color()))
            box->setColor(*color);
    });
}

void TfmSkn::cxButton1Click() {
    zv::forms::guard(this, [this] {
        // With no skin selected nothing is written to the ini, yet the engine is still turned on
        // and success is reported.
        if (const QString skin = cbxSkn->currentText(); !skin.isEmpty()) {
            const QString section = "skn" + skin;
            fmWait->IniWriteString("设置", "skn", skin);
            if (!pickedFile_.isEmpty())
                fmWait->IniWriteString(section, "backPic", pickedFile_);
            // The engine skins the kind ("1") unless it has a look of its own.
            const std::tuple<QComboBox*, const char*, const char*> looks[] = {{cbxCBX, "combox", "comboxSkn"},
                                                                              {cbxBtn, "button", "btnSkn"}};
            for (const auto& [box, kind, lookKey] : looks) {
                const QString look = lookName(box);
                // For example, "缺省" writes kind "1" with an empty look, and a named look "x"
                // writes kind "0" with look "x".
                fmWait->IniWriteString(section, kind, look.isEmpty() ? "1" : "0");
                fmWait->IniWriteString(section, lookKey, look);
            }
            // The panel key is always written "0".
            fmWait->IniWriteString(section, "panel", "0");
            const std::tuple<QCheckBox*, zv::forms::ColorBox*, const char*> colors[] = {
                {cbPan, ColorPan, "backpan"},
                {cbFont, colorFont, "fontLBL"},
                {cbEditFont, colorEdit, "textEdit"},
                {cbGrid, colorGrid, "oddGrid"}};
            // An unticked colour leaves its key in the ini as it was.
            for (const auto& [tick, box, key] : colors)
                if (tick->isChecked())
                    fmWait->IniWriteString(section, key, zv::forms::colorText(box->color()));
            // Written after the picked file above, so backPic ends up as pictureName_, empty when
            // the picture was cleared.
            fmWait->IniWriteString(section, "backPic", pictureName_);
        }
        // Turns the engine on again after a button look preview may have turned it off.
        fmMain->sd1->setActive(true);
        zv::forms::showMessage(this, "保存成功！");
    });
}
