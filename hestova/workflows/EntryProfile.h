#pragma once

#include "FlowProfile.h"

#include <vector>

namespace hestova::workflows {

enum class EditorKind {
    List,     // editable drop-down list
    Edit,     // plain edit
    ReadOnly, // shown, set by the window
    Hidden,   // never shown, set by the window
};

// One field of an entry window: its control, label and column, where its list comes from and the ini
// key of its default.
struct EntryField {
    const char* control;
    const char* label;
    const char* column;
    EditorKind kind = EditorKind::Edit;
    const char* listSql = nullptr; // filled on every new voucher; null: none or filled by the window
    const char* iniKey = nullptr;  // default in the profile's ini section; null: no default
    const char* iniDefault = "";
};

// A check before saving: the control's trimmed text must not be empty (and, with nonZero, must not be
// a zero number); otherwise the message is shown and the focus goes to `focus`.
struct EntryCheck {
    const char* control;
    const char* message;
    const char* focus;
    bool nonZero = false;
};

// Everything in which the entry windows of the three voucher kinds differ.
struct EntryProfile {
    const FlowProfile& flow; // table, ini section, number floor, seal and print of the voucher kind
    const char* windowClass; // TfmLuRu
    const char* caption;     // 质检录入
    // A print switch that is not an integer fails loading the defaults; otherwise it does not print.
    bool strictPrintSwitch;
    const char* firstFocus; // control focused on a new voucher
    std::vector<EntryField> fields;
    std::vector<EntryCheck> checks;
    bool formLookup = true;                       // 型态 follows the moisture (looked up in stock)
    std::vector<const char*> clearedColumns = {}; // emptied by "清空当前数据" (none: no such button)
    // Trucks with a driver: the driver list (edtXM) and the lists whose double-click reads the driver's
    // ID card.
    std::vector<const char*> driverLists = {};
};

} // namespace hestova::workflows
