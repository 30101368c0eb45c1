/*
 * Turns an exception that ended a run into the short stop reason and the box text shown to the
 * user, choosing by the exception's dynamic type; a lost connection takes the caller's own
 * wording.
 */
#include "transfer_error.h"

#include "ini/ini_file.h"
#include "odbc/error.h"
#include "odbc/transaction_retry.h"
#include "transfer_log.h"

namespace transfer {

bool connectionLost(const std::exception& error) {
    const auto* database = dynamic_cast<const zv::odbc::Error*>(&error);
    return database != nullptr && database->connectionLost();
}

std::string stopReason(const std::exception& error, const std::string& lost) {
    if (dynamic_cast<const LogWriteError*>(&error) != nullptr)
        return "无法写入日志文件";
    // Checked before the general database branch, since a lost connection is also a database
    // error.
    if (connectionLost(error))
        return lost;
    if (const auto* database = dynamic_cast<const zv::odbc::Error*>(&error)) {
        // Deadlocks and lock wait time-outs, as isRetryable classes them under default options,
        // get their own reason.
        if (zv::odbc::isRetryable(*database, {}))
            return "等待其他连接占用的数据超时";
        return "数据库操作失败";
    }
    if (dynamic_cast<const zv::IniError*>(&error) != nullptr)
        return "无法读取配置文件 config.ini";
    return "处理时发生错误";
}

std::string userMessage(const std::exception& error, const std::string& lost) {
    if (dynamic_cast<const LogWriteError*>(&error) != nullptr)
        return error.what();
    // Every database error, a lost connection included, gets the stop reason plus the note that
    // the next run handles it again.
    if (dynamic_cast<const zv::odbc::Error*>(&error) != nullptr)
        return stopReason(error, lost) + "，本次处理已停止，下次将重新处理。";
    if (dynamic_cast<const zv::IniError*>(&error) != nullptr)
        return stopReason(error, lost) + "。";
    return "处理时发生错误，本次处理已停止。";
}

} // namespace transfer
