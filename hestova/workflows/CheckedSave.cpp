/*
 * Builds the messages of the two lost-answer outcomes and runs the pending check of a save whose
 * commit reply was lost. A connection lost again during that check becomes SaveMayBeStored.
 */
#include "CheckedSave.h"

namespace hestova::workflows {

SaveMayBeStored::SaveMayBeStored()
    : std::runtime_error(
          "保存时与数据库的连接中断，本次保存可能已经成功。请在网络和数据库服务器恢复后再次点击"
          "保存：程序会先核对是否已经保存，不会重复保存。") {}

SaveNotStored::SaveNotStored()
    : std::runtime_error("保存时与数据库的连接中断，经核对本次没有保存，请再次点击保存。") {}

bool CheckedSave::foundStored() {
    bool stored = false;
    try {
        stored = unresolved_();
    } catch (const zv::odbc::Error& error) {
        if (error.connectionLost())
            throw SaveMayBeStored();
        throw;
    }
    // Cleared only after the check has answered, so a check cut off by a lost connection stays
    // pending for the next run.
    unresolved_ = nullptr;
    return stored;
}

} // namespace hestova::workflows
