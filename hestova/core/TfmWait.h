#pragma once

#include "InvoiceRequest.h"
#include "ini/ini_file.h"
#include "odbc/connection.h"

#include <QCoreApplication>
#include <QDialog>
#include <QHash>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QTableView;
class TNetInvCom;
class TPreInvCom;
class TQuillary;

namespace zv {
class TMSComm;
}
namespace zv::data {
class Dataset;
}
namespace zv::excel {
class WorkbookReader;
class WorkbookWriter;
} // namespace zv::excel
namespace hestova {
class ScaleFeed;
class TNeoNumLED;
} // namespace hestova

// The service object: a small progress window ("Wait...") that also carries the services every
// window calls. SQL services take `?` placeholders with the values apart.
class TfmWait : public QDialog {
    Q_OBJECT

public:
    explicit TfmWait(QWidget* owner = nullptr);
    ~TfmWait() override;

    // qz/qz.ini beside the program; created with mode 0600 since it holds the database password.
    QString IniReadString(const QString& section, const QString& key, const QString& defaultValue) const;
    void IniWriteString(const QString& section, const QString& key, const QString& value);

    // Runs a statement that returns no rows; an empty statement does nothing. On its own it runs again
    // when another terminal's save deadlocks with it or holds its rows too long (odbc::execAlone).
    void ExecSQL(const QString& sql, const zv::odbc::Params& params = {});
    // The text form of the first column of the first row; "" for no row or NULL.
    QString QueryValue(const QString& sql, const zv::odbc::Params& params = {});
    // One syslog row: branch, function, login name, the server's now(), content.
    void WriteLog(const QString& function, const QString& content);

    // Items "所有" then the first column of every row.
    void FillComboAll(const QString& sql, QComboBox* list, const zv::odbc::Params& params = {});
    // Items "所有", "所有分组", then the first column of every row.
    void FillComboAllGroups(const QString& sql, QComboBox* list, const zv::odbc::Params& params = {});
    // Items = the first column of every row.
    void FillDBCombo(const QString& sql, QComboBox* list, const zv::odbc::Params& params = {});

    // 1 when a process runs the executable of that file name (A-Z compared without case), else 0.
    int IsProcessRunning(const QString& fileName) const;
    void ShowVideoHelp(const QString& topic);
    void ShowChmHelp(const QString& topic);
    QString GetLocalMac() const;
    void TidyGridColumns(QTableView* view) const;
    void LoadBranch();
    bool UserHasRole(const QString& role) const;

    QString EncryptString(const QString& plain, const QString& key) const;
    // A text that does not decipher to valid text gives "".
    QString DecryptString(const QString& cipher, const QString& key) const;

    // Seals the key fields of a voucher's step (kinds 1-4 inbound, 11-13 external purchase).
    void SealRecord(qint64 voucherNumber, int kind);

    // qz/qz.ini, for code that reads and writes it directly.
    zv::IniFile QzIni() const;

    // The weighbridge. A weighing window opens its port on show; the frame fields are the current
    // scale's strstart, strlen and return (1 = reversed) as of the last successful open.
    void OpenScalePort(zv::TMSComm* comm, QLineEdit* weightField);
    // The weight characters of a frame (bytes) with the current scale's keychar, strstart, strlen.
    std::string ExtractWeight(std::string_view frame) const;
    // The receive rule of the weighing windows between their control and their LED ("失败2！" shown
    // once per failure). The feed is a child of `window`.
    hestova::ScaleFeed* ConnectScale(zv::TMSComm* comm, hestova::TNeoNumLED* led, QWidget* window);
    int FrameStart = 0;
    int FrameLength = 0;
    int FrameReversed = 0;

    // Writes the time of stamping and the caption into a snapshot (a missing file is skipped).
    void StampPhoto(const QString& path, const QString& caption);

    // Called first by the voucher and settlement prints; nothing to do on this platform.
    void PrintHook() {}

    // Voucher printing (hestova/printing). A step kind outside 1-3, 7-9, 11-13 shows "错误345"; a
    // missing template shows a message and nothing is printed or written.
    void PrintVoucher(const QString& voucherNumber, const QString& branch, int kind);
    // The two-copy inbound gross voucher of the session branch.
    void PrintGrossVoucherDual(const QString& voucherNumber);
    // The dual layout for the state reserve when ini [登录] 报表打印 is "1", else the single one.
    // True when the voucher went to the printer or the preview. alongWith runs first in the
    // transaction that records the print (the verify row, 开票状态 1), before the voucher's row is
    // read for it; the voucher goes to the printer only once that transaction is committed. A print
    // that then fails (not a reprint) is offered again at once; false when the clerk gives up.
    bool PrintSettlement(const QString& voucherNumber, const QString& branch, const QString& nature,
                         const QString& unloadingRate, const std::function<void()>& alongWith = {});
    // Finds out the settlement prints that this program left with their answer lost (kept across
    // windows and restarts) and prints those found stored. Throws EarlierSaveFound naming one found
    // stored, SaveMayBeStored while the server is out of reach.
    void FinishEarlierSettlementPrints();
    bool PrintSettlementVoucher(const QString& voucherNumber, const QString& branch,
                                const QString& unloadingRate, const std::function<void()>& alongWith = {});
    bool PrintSettlementVoucherDual(const QString& voucherNumber, const QString& branch,
                                    const QString& unloadingRate,
                                    const std::function<void()>& alongWith = {});
    // The report of windows that print their own figures: a template of qz/print bound to qrReport under
    // `datasetName` (a missing file shows "没有发现文件\"<shownName>\"报表文件，请检查!" and gives
    // false), then the preview or the print as system parameter 1007 says.
    bool LoadReportTemplate(const QString& fileName, const QString& datasetName, const QString& shownName);
    void PreviewOrPrintReport();
    QString SplitAmountDigits(const QString& amount) const;
    QString AmountInWords(const QString& amount) const;
    QString DigitToCapital(const QString& digit) const;

    // The invoice control (ProgID "QUILLARY.QuillaryCtrl.1"); null while it cannot be created.
    std::unique_ptr<TQuillary> p1;
    // Creates p1 unless it exists; false when the control is not registered.
    bool CreateInvoiceControl();
    // The current invoice of the tax software through the control (GetCurInv), and whether a print
    // may still wait in it: its block still shows one in progress, or it is not ready.
    hestova::invoice::SoftwareAnswer PrintedInvoiceSoftware();
    // The purchase invoice of an inbound voucher through the invoice control: type 2 issues it, type
    // 3 voids the voucher's issued invoice by a red one. Returns 1 when the invoice was printed and
    // recorded in the voucher (number, code, 开票状态 2, flag1, a foodin_verify row), -1 otherwise;
    // `along` is stored with the record, beforePrint runs just before the voucher is marked as being
    // issued (what it throws stops the invoice, nothing printed). A voucher whose invoice is being
    // issued is not invoiced.
    int PrintInvoice(const QString& voucherNumber, const QString& branch, int type,
                     const hestova::invoice::InvoiceAlong& along = {},
                     const std::function<void()>& beforePrint = {});

    // The controls of the network invoicing software; null while they cannot be created.
    std::unique_ptr<TPreInvCom> PreInvCom1;
    std::unique_ptr<TNetInvCom> NetInvCom1;
    // Creates them unless they exist; false when they are not registered.
    bool CreateElectronicInvoiceControls();
    // The electronic invoice of the session branch's voucher through the network invoicing software:
    // the current code and number (a query that does not answer "0000" stops with its message), the
    // issue request, the issue. True when the software issued it and it was recorded in the voucher
    // (number, code, 开票状态 2, flag1, a foodin_verify row "开票"); `along` is stored with the record,
    // beforeIssue runs just before the voucher is marked as being issued (what it throws stops the
    // invoice, nothing issued). Every failure is shown to the clerk.
    bool IssueElectronicInvoice(const QString& voucherNumber,
                                const hestova::invoice::InvoiceAlong& along = {},
                                const std::function<void()>& beforeIssue = {});
    // The current invoice of the network invoicing software; a request may still wait in it while it
    // does not answer the query.
    hestova::invoice::SoftwareAnswer ElectronicInvoiceSoftware();
    // Fills EInvoiceRequest for the session branch's voucher with EInvoiceCode and EInvoiceNumber;
    // false, with the reason shown, when the voucher cannot be invoiced.
    bool BuildInvoiceRequest(const QString& voucherNumber);
    // JG_DM of the reply is exactly "0000".
    bool IsInvoiceReplyOk(const QString& reply) const;
    // JG_MS of the reply; empty without one.
    QString InvoiceReplyMessage(const QString& reply) const;
    // From the last query that answered "0000"; empty before the first.
    QString EInvoiceCode;
    QString EInvoiceNumber;
    QString EInvoiceRequest;

    // Excel exports (TfmWaitExcel.cpp). The grid exports ask for a file name and write the grid's
    // shown columns and the dataset's rows to a new workbook; the view's model is a DatasetModel.
    void ExportGridToExcel(const QString& sheetName, QTableView* view, zv::data::Dataset& dataset);
    void ExportDBGridToExcel(const QString& sheetName, QTableView* grid, zv::data::Dataset& dataset);
    QString ExcelColumnName(int n) const;
    // The file a workbook is saved as, asked with the save dialog (".xlsx" added when missing); "" when
    // the user cancels.
    QString AskExcelFileName(QWidget* owner, const QString& suggestedName);
    // Opens a saved workbook with the desktop's program for .xlsx files, where there is a desktop.
    void ShowWorkbook(const QString& path);
    // Adds a sheet with the rows of the table and a line to the memo. The rows are read a page at a
    // time (TablePages) in one transaction, so they are the rows of one moment.
    void ExportTableToSheet(zv::excel::WorkbookWriter& workbook, const QString& sheetName,
                            QPlainTextEdit* memo, const QString& table);

    // ID cards (TfmWaitIdCard.cpp). The fields of the last card read; each reading empties them first.
    QString CardName;
    QString CardIdNumber;
    QString CardAddress;
    // Reads a card with the reader type of [身份证阅读器] type: "国腾" the termb reader, anything else
    // cardapi2. Nothing is read unless system parameter 1004 is 1 (a value that is not a number is off);
    // failures are shown and leave the fields empty.
    void ReadIdCard();
    void ReadIdCardCardApi();
    void ReadIdCardTermb();
    // The ID number of the card on the reader ("" when reading is off or failed); the fields are
    // emptied again afterwards.
    QString ReadIdCardNumber();

    // Applies the colour scheme [skin<n>] chosen by [设置] skin to the window's widgets (Skins.cpp).
    void ApplySkin(QWidget* window);

    // Backup and restore (TfmWaitBackup.cpp) of the tables in systbl, one sheet per table named with
    // the table's 表中文名. A workbook is written for its owner only (0600): it may hold 用户表.
    enum class ImportMode { Append = 1, Cover = 2, Update = 3, Delete = 4 };
    // Stops a restore at a table that it may have restored (its answer lost while the server could not
    // be asked): the clerk is to check it, never told that it was not restored.
    class MayBeRestored : public std::runtime_error {
    public:
        using std::runtime_error::runtime_error;
    };
    // Stops a restore at a table that an earlier restore, whose answer was lost, was found to have
    // restored: this one did nothing.
    class RestoredEarlier : public std::runtime_error {
    public:
        using std::runtime_error::runtime_error;
    };
    // Writes one sheet into one table in one transaction: append, empty and refill (Cover), replace the
    // rows of equal keys (Update) or delete them (Delete). A sheet as the backup wrote it is read to the
    // rows it wrote; any other ends at its first row whose column A is empty or reads "end". A missing
    // sheet, column or key, a table that cannot be emptied, or a sheet that another program saved since
    // the backup and that ends so before the rows the backup wrote while values follow, is reported and
    // leaves the table as it was (false). An error that ends the whole restore (a key that is not a
    // number, a failing key delete) is thrown, the table again unchanged; one that may have left it
    // restored throws MayBeRestored. A row whose insert fails goes into the memo and is skipped. The
    // transaction writes a mark of its own into restore_mark, by which a lost answer is found out.
    // What the closing box is to name goes into `closing`: a missing sheet, the refused rows' count,
    // a Cover that leaves the table fewer rows than it held. `beforeCommit` runs last in the
    // transaction (what it throws rolls it back), given the mark the restore's session holds until its
    // answer comes (CheckedSave::markUnderWay).
    // Once the table is held, the restore counts its rows again: where rows were saved since the
    // question, when it held `rowsAsked`, and the new figures would be asked about, the table is left as
    // it was, named with the reason.
    bool ImportExcelSheet(zv::excel::WorkbookReader& workbook, const QString& sheetName, QPlainTextEdit* memo,
                          ImportMode mode, const QString& generated, const QString& keys,
                          const QString& table, QStringList& closing, qlonglong rowsAsked,
                          const std::function<void(const std::string& mark)>& beforeCommit = {});
    // The clerk's answer to the question before a restore: the captions to leave as they are (否), and
    // the rows each table with a sheet held when it was asked.
    struct RestoreAnswer {
        QStringList kept;
        QHash<QString, qlonglong> rowsAsked;
    };
    // What a restore in `mode` of these tables (caption, table) would do that the clerk agrees to
    // first: a Cover that leaves a table fewer rows than it holds; an Append into a table without a key
    // that holds rows (it takes them again), or of a sheet appended from the same workbook before; a
    // Delete of rows a table holds; an Update of a table whose keys are not unique (rows of one key
    // become one) or of rows whose unique key is empty. Rows with an empty column in every unique key
    // are keyless. One question names each with its figures: the answer, or nullopt when the clerk
    // cancels the whole restore. `oneTable`: the restore of that table alone,
    // whose question offers only 是 and 否.
    std::optional<RestoreAnswer> AskBeforeRestore(zv::excel::WorkbookReader& workbook,
                                                  const std::vector<std::pair<QString, QString>>& tables,
                                                  ImportMode mode, QWidget* owner, bool oneTable = false);
    // The closing box of a restore: its outcome, naming the tables left as they were (`unchanged`), and
    // the lines ImportExcelSheet gave for it.
    static QString ClosingText(const QStringList& unchanged, const QStringList& closing);
    // Asks for a workbook and restores the table from its sheet in the Cover mode, asking first where
    // that leaves the table fewer rows (AskBeforeRestore), while no other restore of it runs
    // (RestoreLocks); a log row names it. What ends the restore is told before that row is written.
    void RestoreTableFromExcel(const QString& table, QPlainTextEdit* memo);
    // Writes a restore's log row. Its failure is thrown, unless `told`, what the
    // clerk was told of how the restore ended, told it already (a lost connection): false then.
    bool WriteRestoreLog(const QString& content, const QString& told = {});
    // Asks for a file name and saves the table into a new workbook.
    void BackupTableToExcel(const QString& table, QPlainTextEdit* memo);
    // Writes a backup's workbook for its owner only, the progress shown.
    void SaveBackup(zv::excel::WorkbookWriter& workbook);
    // The workbook to restore from, asked with the open dialog; "" when the user cancels.
    QString AskExcelWorkbook(QWidget* owner);
    // Opens the workbook and unpacks the sheets to restore once, the progress shown, so that a file that
    // is refused (a compression bomb, a damaged part) is refused before anything is restored. Before
    // any restore, the user is told once of the backup's sheets that another program saved since.
    std::unique_ptr<zv::excel::WorkbookReader>
    OpenWorkbookToRestore(const QString& path, const QStringList& sheetNames, QWidget* owner);

    // Prepares, row by row, the existence query and the insert that would put each row of `source`
    // into `target`; shows both and loads the insert into `remote`, running nothing on any
    // connection (TfmWaitUpload.cpp). Key and generated lists hold at most 11 names.
    void UploadTable(const QString& caption, const QString& target, const QString& keys,
                     const QString& generated, QPlainTextEdit* log, zv::data::Dataset& source,
                     zv::data::Dataset& remote);

    // Progress reporting of long operations. The window is painted on the screen before it returns (the
    // work that follows may hold the thread).
    void showProgress(const QString& caption, int position);
    void setProgress(int position);
    void hideProgress();

    QProgressBar* pgb;

protected:
    // FormShow: the progress window takes the skin too.
    void showEvent(QShowEvent* event) override;

private:
    bool idCardReadingOn() const;
    // The unpacked reply of a service of the network invoicing software.
    QString callInvoiceService(const QString& service, const QString& request);
    void exportGrid(const QString& sheetName, QTableView* view, zv::data::Dataset& dataset, bool reportGrid);
    bool printSettlementLayout(const QString& voucherNumber, const QString& branch,
                               const QString& unloadingRate, bool dual,
                               const std::function<void()>& alongWith);
    void fillCombo(const QString& sql, QComboBox* list, const QStringList& leading,
                   const zv::odbc::Params& params);
};

extern TfmWait* fmWait;

namespace hestova {

// The progress window shown for the lifetime of the object, painted at once (the work that follows may
// hold the thread), closed on every way out of a handler (before an error box of the handler's guard).
// One shown within another's lifetime gives the window back to it as it ends.
class ShownProgress {
public:
    ShownProgress(const QString& caption, int position)
        : caption_(caption), outer_(std::exchange(shown_, this)) {
        fmWait->showProgress(caption, position);
    }
    ~ShownProgress() {
        shown_ = outer_;
        if (outer_)
            outer_->paint();
        else
            fmWait->hideProgress();
    }
    ShownProgress(const ShownProgress&) = delete;
    ShownProgress& operator=(const ShownProgress&) = delete;

    // Takes the window off the screen while the clerk answers a box or waits for another terminal;
    // paintAgain() brings it back.
    static void setAside() {
        if (shown_)
            fmWait->hide();
    }
    // Shows the innermost one again over what a box left on the screen, before work that holds the
    // thread.
    static void paintAgain() {
        if (shown_)
            shown_->paint();
    }

private:
    void paint() {
        fmWait->raise();
        fmWait->showProgress(caption_, 0);
    }

    static inline ShownProgress* shown_ = nullptr;
    QString caption_;
    ShownProgress* outer_;
};

// The caption of a restore's wait while the database server is to answer.
inline const QString kWaitingForServer = QStringLiteral("正在等待数据库服务器...");

// The file where backups note the temporary files they create (WorkbookWriter's record).
QString backupFileRecord();

// The branch used when the ini names none.
inline const QString kDefaultBranch = QStringLiteral("本厂");

} // namespace hestova
