#include "transfer_error.h"

#include "ini/ini_file.h"
#include "odbc/error.h"
#include "transfer_log.h"

namespace transfer {

bool connectionLost(const std::exception& error) {
    const auto* database = dynamic_cast<const zv::odbc::Error*>(&error);
    return database != nullptr && database->connectionLost();
}

std::string userMessage(const std::exception& error) {
    if (dynamic_cast<const LogWriteError*>(&error) != nullptr)
        return error.what();
    if (connectionLost(error))
        return "与数据库的连接已断开，本次处理已停止，下次将重新处理。";
    if (dynamic_cast<const zv::odbc::Error*>(&error) != nullptr)
        return "数据库操作失败，本次处理已停止，下次将重新处理。";
    if (dynamic_cast<const zv::IniError*>(&error) != nullptr)
        return "无法读取配置文件 config.ini。";
    return "处理时发生错误，本次处理已停止。";
}

} // namespace transfer
