#include "forms/saving_sign.h"
#include "forms/testing/test_application.h"
#include "odbc/testing/test_database.h"
#include "odbc/transaction_retry.h"
#include "testing/wait_scale.h"

#include <QDialog>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <future>
#include <gtest/gtest.h>
#include <memory>
#include <stdexcept>
#include <thread>

namespace zv::forms {
namespace {

// What the window shows of a save: the wait cursor, the line, and the line painted where it shows.
struct Sign {
    bool waitCursor = false;
    bool line = false;
    bool painted = false;
    bool operator==(const Sign&) const = default;
};

void PrintTo(const Sign& sign, std::ostream* out) {
    *out << "{cursor " << sign.waitCursor << ", line " << sign.line << ", painted " << sign.painted << "}";
}

constexpr Sign kShown{true, true, true};
constexpr Sign kNone{};

class SavingSign : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        db = new odbc::testing::TestDatabase;
        showSavesWaiting();
    }
    static void TearDownTestSuite() { delete db; }

    void SetUp() override {
        testing::testApplication();
        c = db->connect();
        window = std::make_unique<QWidget>();
        window->resize(360, 240);
        window->show();
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    }

    // As the screen shows it now, without the event loop.
    Sign shown() {
        Sign sign;
        const QCursor* cursor = QGuiApplication::overrideCursor();
        sign.waitCursor = cursor != nullptr && cursor->shape() == Qt::WaitCursor;
        auto* line = window->findChild<QLabel*>("savingLine");
        sign.line = line != nullptr && line->isVisible() && line->text() == "正在保存…";
        if (sign.line) {
            const QRect at = line->geometry();
            const QImage screen = window->screen()
                                      ->grabWindow(window->winId(), at.x(), at.y(), at.width(), at.height())
                                      .toImage()
                                      .convertToFormat(QImage::Format_RGB32);
            sign.painted = screen == line->grab().toImage().convertToFormat(QImage::Format_RGB32);
        }
        return sign;
    }

    static inline odbc::testing::TestDatabase* db = nullptr;
    odbc::Connection c;
    std::unique_ptr<QWidget> window;
};

// A save that waits for a lock another session holds shows the sign before and after the wait (the
// thread does nothing between), on every way out it is gone.
TEST_F(SavingSign, ShowsWhileTheSaveWaitsAndGoesWithIt) {
    for (const bool fails : {false, true}) {
        SCOPED_TRACE(fails ? "the save fails" : "the save is stored");
        odbc::Connection holder = db->connect();
        ASSERT_EQ(holder.queryText("select get_lock(concat(database(),'/sign'),0)"), "1");
        const std::string saver = c.queryText("select connection_id()");
        bool seenWaiting = false;
        std::thread release([&] {
            const auto bound = std::chrono::steady_clock::now() + scaledWait(std::chrono::seconds(30));
            while (!seenWaiting && std::chrono::steady_clock::now() < bound) {
                seenWaiting = holder.queryText("select count(*) from information_schema.processlist "
                                               "where id=? and state='User lock'",
                                               {saver}) == "1";
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            holder.queryText("select release_lock(concat(database(),'/sign'))");
        });
        Sign before, after;
        try {
            odbc::withTransactionRetry(c, [&](int) {
                before = shown();
                c.queryText("select get_lock(concat(database(),'/sign'),60)");
                c.queryText("select release_lock(concat(database(),'/sign'))");
                after = shown();
                if (fails)
                    throw std::runtime_error("refused");
            });
            EXPECT_FALSE(fails);
        } catch (const std::runtime_error&) {
            EXPECT_TRUE(fails);
        }
        release.join();
        EXPECT_TRUE(seenWaiting);
        EXPECT_EQ(before, kShown);
        EXPECT_EQ(after, kShown);
        EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
        EXPECT_EQ(window->findChild<QLabel*>("savingLine"), nullptr);
    }
}

// A box that asks the clerk during a save shows the normal cursor and no line; the save goes on
// with its sign.
TEST_F(SavingSign, StepsAsideForABox) {
    Sign during;
    Sign after;
    odbc::withTransactionRetry(c, [&](int) {
        QDialog box(window.get());
        QTimer::singleShot(0, &box, [&] {
            during = shown();
            box.accept();
        });
        box.exec();
        after = shown();
    });
    EXPECT_EQ(during, kNone);
    EXPECT_EQ(after, kShown);
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

// Long work (a restore) shows its own progress, not the save's sign.
TEST_F(SavingSign, LongWorkShowsNone) {
    Sign seen;
    odbc::RetryPolicy longWork;
    longWork.longWork = true;
    odbc::withTransactionRetry(
        c, [&](int) { seen = shown(); }, longWork);
    EXPECT_EQ(seen, kNone);
}

// A save on another thread (another terminal in a test, a soak) leaves the windows alone.
TEST_F(SavingSign, ASaveOnAnotherThreadShowsNothing) {
    std::promise<void> saving;
    std::promise<void> looked;
    std::thread other([&, connection = db->connect()]() mutable {
        odbc::withTransactionRetry(connection, [&](int) {
            saving.set_value();
            looked.get_future().wait();
        });
    });
    saving.get_future().wait();
    const Sign seen = shown();
    looked.set_value();
    other.join();
    EXPECT_EQ(seen, kNone);
}

} // namespace
} // namespace zv::forms
