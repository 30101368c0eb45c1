#pragma once

class QApplication;

namespace zv::forms::testing {

// The process's QApplication for GUI tests, created on first use (run them with QT_QPA_PLATFORM=offscreen,
// which zv_add_test(... GUI) sets). A box that no test answers fails the test (watchForForgottenBoxes).
QApplication& testApplication();

} // namespace zv::forms::testing
