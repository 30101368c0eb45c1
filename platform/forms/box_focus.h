#pragma once

#include <functional>

class QObject;
class QWidget;

namespace zv::forms {

// Entering and leaving a box as the user means them: the focus coming from or going to another widget
// of the window. Opening the box's own drop-down list (or another popup, such as its context menu),
// coming back from it and switching to another window are neither. The handler runs while `context`
// lives. Leaving a list field takes the entry typed into it as chosen (forms/field_links.h) before any
// handler runs.
void onEnter(QWidget* box, QObject* context, std::function<void()> handler);
void onLeave(QWidget* box, QObject* context, std::function<void()> handler);

} // namespace zv::forms
