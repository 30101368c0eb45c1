/*
 * Sets up the program in a temporary folder for a test. The constructor loads the chosen schema,
 * then prepareProgram points HESTOVA_HOME at the folder, writes the data source "food" and
 * qz/qz.ini, and creates the program's long-lived objects. The helpers then seed base data and
 * users through the admin connection, redirect voucher printing into PDF files, place an ID card
 * file, and install a scripted dump tool whose output can be awaited. The destructor tears the
 * objects down and restores the process-wide date format and environment variable, so the next
 * environment starts from the same state.
 */
#include "HestovaEnvironment.h"

#include "SchemaLoader.h"
#include "TDM.h"
#include "TextForms.h"
#include "TfmLogin.h"
#include "TfmMain.h"
#include "TfmServer.h"
#include "TfmWait.h"
#include "crypto/string_cipher.h"
#include "forms/saving_sign.h"
#include "forms/testing/test_application.h"
#include "ini/ini_file.h"
#include "odbc/data_source.h"
#include "testing/wait_scale.h"

#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <stdexcept>

namespace hestova::testing {

// admin connects in the member initialiser, which relies on database being declared, and so built,
// before admin. The depot schema is a provisioned dump that is then upgraded.
HestovaEnvironment::HestovaEnvironment(Schema schema) : admin(database.connect()) {
    // The test application must exist before any widget below is created.
    zv::forms::testing::testApplication();
    if (schema == Schema::Depot) {
        loadDepotDatabase(admin);
        // Its structure only: which rows the depot has is each test's own matter.
        upgradeDatabase(database, {"tables", "views"});
    } else
        loadSchema(admin);
    prepareProgram();
}

// A joined environment loads no schema and uses the database as the other process left it.
HestovaEnvironment::HestovaEnvironment(JoinedDatabase)
    : database(zv::odbc::testing::TestDatabase::Joined{}), admin(database.connect()) {
    zv::forms::testing::testApplication();
    prepareProgram();
}

void HestovaEnvironment::prepareProgram() {
    // Set before any program object is created below, and the qz folder is made before qz.ini is
    // written into it.
    qputenv("HESTOVA_HOME", home_.path().toUtf8());
    QDir(home_.path()).mkpath("qz");

    const auto& server = database.server();
    zv::odbc::writeUserDataSource("food", {{"DATABASE", database.name()},
                                           {"PORT", std::to_string(server.port)},
                                           {"SOCKET", server.socket.string()}});
    writeIni("登录", "server", "本机");
    // The stored password is the empty text encrypted with the default key, which is the same key
    // main receives below.
    writeIni("登录", "passwd",
             QString::fromStdString(zv::encryptString("", kDefaultPasswordKey.toStdString())));
    writeIni("登录", "分厂", "一分厂");

    zv::forms::showSavesWaiting();
    // main is created first because the login, wait and server dialogs take it as their parent.
    main = std::make_unique<TfmMain>();
    loginDialog = std::make_unique<TfmLogin>(main.get());
    dataModule = std::make_unique<TDM>();
    wait = std::make_unique<TfmWait>(main.get());
    serverDialog = std::make_unique<TfmServer>(main.get());
    main->PasswordKey = kDefaultPasswordKey;
    main->SealKey = kDefaultSealKey;
}

// The objects are reset in reverse order of creation, before the short date format and
// HESTOVA_HOME are restored.
HestovaEnvironment::~HestovaEnvironment() {
    serverDialog.reset();
    wait.reset();
    dataModule.reset();
    loginDialog.reset();
    main.reset();
    setShortDateFormat("yyyy-MM-dd");
    qunsetenv("HESTOVA_HOME");
}

// The old card file is removed first, so an empty text leaves no card on the reader.
void HestovaEnvironment::putIdCard(const QString& cardLines) {
    const QString path = QDir(home_.path()).filePath("qz/idcard/card.txt");
    QFile::remove(path);
    if (cardLines.isEmpty())
        return;
    QDir(home_.path()).mkpath("qz/idcard");
    QFile card(path);
    if (!card.open(QIODevice::WriteOnly))
        throw std::runtime_error("cannot write the ID card file");
    card.write(cardLines.toUtf8());
}

void HestovaEnvironment::writeIni(const QString& section, const QString& key, const QString& value) {
    // The ini file is opened again on each call and written with private permissions.
    zv::IniFile(QDir(home_.path()).filePath("qz/qz.ini").toStdString(), zv::IniFile::privatePermissions)
        .writeString(section.toStdString(), key.toStdString(), value.toStdString());
}

void HestovaEnvironment::addCornBaseData() {
    admin.exec("insert into foodkind values ('玉米')");
    admin.exec("insert into buykind(收购性质) values ('议价')");
    admin.exec("insert into foodtype(原粮类型) values ('玉米原粮')");
    admin.exec("insert into foodwet(水分,顺序) values (14.0,1),(16.5,2)");
    admin.exec("insert into foodvolume(容重,顺序) values (660,1),(700,2)");
    admin.exec("insert into cartype(车马标志,最小重量) values ('大货车',5000),('拖拉机',800)");
    // Moisture 0–14 reads as 干粮 and 14.1–20 as 半干粮. Test weight 690–719.9 is 二等 and 650–689.9 is
    // 三等.
    admin.exec("insert into stock(原粮品名,收购性质,型态,最小水分,最大水分) values "
               "('玉米','议价','干粮',0,14),('玉米','议价','半干粮',14.1,20)");
    admin.exec("insert into foodlevel(原粮品名,收购性质,等级,最大容重,最小容重) values "
               "('玉米','议价','二等',719.9,690),('玉米','议价','三等',689.9,650)");
    admin.exec("insert into wetprice(原粮品名,收购性质,水分,价格) values ('玉米','议价',14.0,1220)");
    admin.exec("update sysvexo set content='水分' where code=1025");
}

// Returns an empty text when the key is missing.
QString HestovaEnvironment::readIni(const QString& section, const QString& key) const {
    return QString::fromStdString(zv::IniFile(QDir(home_.path()).filePath("qz/qz.ini").toStdString())
                                      .readString(section.toStdString(), key.toStdString(), ""));
}

void HestovaEnvironment::addUser(const QString& login, const QString& name, const QString& password,
                                 const QStringList& roles) {
    // Encrypted with the same default key that main's PasswordKey holds, so a login with the plain
    // password can match.
    const std::string cipher = zv::encryptString(password.toStdString(), kDefaultPasswordKey.toStdString());
    admin.exec("insert into 用户表(登录名,姓名,密码,是否激活) values(?,?,?,'1')",
               {login.toStdString(), name.toStdString(), cipher});
    for (const QString& role : roles) {
        const QString roleName = role.section(':', 0, 0);
        // For example, "审核:审核员" gives the role 审核 described as 审核员, and a bare "审核" is described
        // as 审核. section(':', 1) keeps any further colons in the description.
        const QString description = role.contains(':') ? role.section(':', 1) : roleName;
        // insert ignore leaves an existing role unchanged, so several users can share one role.
        admin.exec("insert ignore into 角色表(角色名,角色描述,是否激活) values(?,?,'1')",
                   {roleName.toStdString(), description.toStdString()});
        admin.exec("insert into 用户角色表(登录名,角色名) values(?,?)",
                   {login.toStdString(), roleName.toStdString()});
    }
}

// The *.fr3 templates come from the source tree named by ZV_SOURCE_DIR. The PDF folder is the
// relative "spool", which printedText looks for under the program folder.
void HestovaEnvironment::printIntoPdfFolder() {
    const QDir templates(qEnvironmentVariable("ZV_SOURCE_DIR") + "/hestova/qz/print");
    const QDir printFolder(QDir(home_.path()).filePath("qz/print"));
    QDir().mkpath(printFolder.path());
    for (const QString& file : templates.entryList({"*.fr3"}, QDir::Files))
        QFile::copy(templates.filePath(file), printFolder.filePath(file));
    writeIni("打印", "PDF文件夹", "spool");
    admin.exec("update sysvexo set content='1' where code=1007");
}

// With exactly one PDF, the external pdftotext writes its text to standard output ("-"). Any other
// count returns a message instead, so a test can tell none from several.
std::string HestovaEnvironment::printedText() const {
    const QDir spool(QDir(home_.path()).filePath("spool"));
    const QStringList files = spool.entryList({"*.pdf"}, QDir::Files);
    if (files.size() != 1)
        return "printed " + std::to_string(files.size()) + " files";
    QProcess pdftotext;
    pdftotext.start("pdftotext", {spool.filePath(files.front()), "-"});
    pdftotext.waitForFinished();
    return pdftotext.readAllStandardOutput().toStdString();
}

// Removes the whole spool folder, so the next printedText counts only what is printed afterwards.
void HestovaEnvironment::clearPrinted() {
    QDir(QDir(home_.path()).filePath("spool")).removeRecursively();
}

// The script starts with a shell line and is given owner read, write and execute permissions, so
// it can be run directly.
void HestovaEnvironment::installDumpTool(const QString& body) {
    QDir(programFolder()).mkpath("mysql5qz/bin");
    QFile tool(programFolder() + "/mysql5qz/bin/mysqldump");
    if (!tool.open(QIODevice::WriteOnly))
        throw std::runtime_error("cannot write the dump tool");
    tool.write(("#!/bin/sh\n" + body + "\n").toUtf8());
    tool.close();
    tool.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

// Uses the date at the time of the call.
QString HestovaEnvironment::todaysDump() const {
    return programFolder() + "/mysql5qz/bak/food" + QDate::currentDate().toString("yyyyMMdd");
}

// Loops until no *.part file is left in bak, or until the scaled 30-second limit passes. Events
// are processed in 50 ms slices meanwhile, and a final pass handles whatever finished last.
void HestovaEnvironment::waitForDumps() const {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < zv::scaledWait(30000) &&
           !QDir(programFolder() + "/mysql5qz/bak").entryList({"*.part"}, QDir::Files).isEmpty())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    QCoreApplication::processEvents();
}

void HestovaEnvironment::connect() {
    connectToServer("localhost");
}

// Success is judged only by main->LoginName being non-empty after the button's handler runs.
bool HestovaEnvironment::login(const QString& user, const QString& password) {
    loginDialog->FormShow();
    loginDialog->edtUser->setText(user);
    loginDialog->edtPasswd->setText(password);
    loginDialog->cxButton2Click();
    return !main->LoginName.isEmpty();
}

} // namespace hestova::testing
