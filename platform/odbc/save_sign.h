#pragma once

#include <functional>

namespace zv::odbc {

// What a program shows while a save (withTransactionRetry) runs, such as a sign that it waits: `shown` as a
// save starts, `gone` as it ends, on every way out. A save within a save of the same thread shows nothing of
// its own. Set before the first save; nothing is shown until then.
void setSaveSign(std::function<void()> shown, std::function<void()> gone);

// The program's sign, shown for the lifetime of the object unless `show` is false (long work, which
// shows its own progress).
class SaveSign {
public:
    explicit SaveSign(bool show = true);
    ~SaveSign();
    SaveSign(const SaveSign&) = delete;
    SaveSign& operator=(const SaveSign&) = delete;

private:
    bool shown_;
};

} // namespace zv::odbc
