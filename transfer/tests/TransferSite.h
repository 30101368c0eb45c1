#pragma once

// A centre and two branches on the private test server, with the two transfer programs each in a
// folder of its own (config.ini, log.txt, odbc.ini):
//
//   TransferSite& site = TransferSite::shared(); // branch A, centre, branch B, schemas, account qz1
//   site.reset();                             // no vouchers, uploads, triggers or changed tables
//   auto client = site.client(site.branchA); // HVclient of branch A, "food" -> A, "foodServer" -> centre
//   auto server = site.server();             // HVserver, "food" -> centre
//   site.activate(client);                   // before every call into a program: its odbc.ini

#include "TfmClient.h"
#include "TfmServer.h"
#include "crypto/string_cipher.h"
#include "forms/testing/scripted_dialogs.h"
#include "odbc/testing/test_database.h"

#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStringList>
#include <QTemporaryDir>
#include <map>
#include <memory>

namespace zv::odbc {
// Values in test failures as SQL literals.
inline void PrintTo(const Value& value, std::ostream* out) {
    *out << transfer::sqlLiteral(value);
}
} // namespace zv::odbc

namespace transfer::testing {

inline constexpr const char* qz1Password = "qz1;Test-pw";
inline constexpr const char* branchPassword = "东山-pass";

// A program's folder with its config.ini and odbc.ini.
struct ProgramFolder {
    QTemporaryDir dir;
    std::filesystem::path path() const { return dir.path().toStdString(); }
    std::filesystem::path odbcIni() const { return path() / "odbc.ini"; }
    // Points ODBCINI at this program's odbc.ini.
    void activate() const;
    void writeConfig(const std::string& section, const std::string& key, const std::string& value) const;
    // log.txt converted from GBK, split at CR LF (the last, empty piece dropped); fails on a lone LF.
    QStringList logLines() const;
};

template <typename Window>
struct Program {
    std::unique_ptr<ProgramFolder> folder = std::make_unique<ProgramFolder>();
    std::unique_ptr<Window> window;
    Window* operator->() const { return window.get(); }
    QStringList list() const { return window->Memo1->toPlainText().split('\n', Qt::SkipEmptyParts); }
};

class TransferSite {
public:
    // Made once per test program: loading the schemas takes seconds.
    static TransferSite& shared();
    TransferSite();
    ~TransferSite();

    // Back to the loaded schemas: the voucher, upload, log and archive tables empty and as created,
    // no triggers, the two branch accounts A and B.
    void reset();

    zv::odbc::testing::TestDatabase branchA;
    zv::odbc::testing::TestDatabase centre;
    zv::odbc::testing::TestDatabase branchB;
    zv::odbc::Connection a; // root on branch A
    zv::odbc::Connection c; // root on the centre
    zv::odbc::Connection b; // root on branch B

    // HVclient of a branch, its branch account in remoteUser; the window is shown (FormShow ran).
    Program<hvclient::TfmClient> client(const zv::odbc::testing::TestDatabase& branch,
                                        const std::string& account = "A");
    // HVserver of the centre, shown.
    Program<hvserver::TfmServer> server();

    // Presses " 上 传" / " 下 载" / "  接 收" with the program's odbc.ini.
    static void upload(Program<hvclient::TfmClient>& client);
    static void download(Program<hvclient::TfmClient>& client);
    static void process(Program<hvserver::TfmServer>& server);

    // Inserts a voucher into `table` with the given columns (column name -> value); 分厂 and 凭证号 given.
    static void addVoucher(zv::odbc::Connection& db, const std::string& table, const std::string& branch,
                           int number, const std::map<std::string, zv::odbc::Value>& columns = {});
    // The voucher rows of a table in the columns of its insert view (all but 流水号), by 分厂, 凭证号.
    static zv::odbc::ResultSet vouchers(zv::odbc::Connection& db, const std::string& table);
    static std::int64_t count(zv::odbc::Connection& db, const std::string& sql,
                              const zv::odbc::Params& params = {});

private:
    struct Table {
        zv::odbc::Connection* db;
        std::string name;
        std::string definition; // as created
    };
    std::vector<Table> tables_;
};

// The two results hold the same rows, value for value (failures name the row and column).
void expectSameRows(const zv::odbc::ResultSet& actual, const zv::odbc::ResultSet& expected,
                    const std::string& what);

// Lines of the list and log with their leading time stamp replaced by "<t>" (a missing or malformed
// stamp stays visible).
QStringList withoutTimes(const QStringList& lines);

} // namespace transfer::testing
