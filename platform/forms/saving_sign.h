#pragma once

namespace zv::forms {

// From now on a save on the windows' thread (odbc::SaveSign) shows that it waits: the wait cursor, and
// the line "正在保存…" at the foot of the active window. A save holds the thread, so that no event is
// handled until it ends: the line is painted at once. While a box asks the clerk during the save,
// neither shows.
void showSavesWaiting();

} // namespace zv::forms
