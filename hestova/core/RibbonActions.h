#pragma once

#include <span>
#include <string_view>

namespace hestova {

// How a ribbon action opens its window.
enum ActionFlag : unsigned {
    NoFlags = 0,
    GlobalInstance = 1 << 0,  // kept in its fm<Name> instance while shown
    NoSkin = 1 << 1,          // shown without the skin settings
    Hidden = 1 << 2,          // created invisible, never shown
    LoadBranchFirst = 1 << 3, // reloads the branch from the ini before opening
    NoHandler = 1 << 4,       // has no handler: stays disabled
};

// One action of the main window's ribbon.
struct RibbonAction {
    std::string_view name;          // action name, "act" + module name
    std::string_view caption;       // action caption
    std::string_view buttonCaption; // ribbon button text when it differs from the caption
    std::string_view tab;           // ribbon tab
    std::string_view group;         // group caption on the tab
    std::string_view bar;           // component name of the ribbon bar (group)
    std::string_view windowClass;   // class of the window it opens; empty for small jobs
    std::string_view windowCaption; // caption of that window
    std::string_view rightModule;   // module whose right level the window receives
    unsigned flags;

    bool has(ActionFlag flag) const { return (flags & flag) != 0; }
    std::string_view shownCaption() const { return buttonCaption.empty() ? caption : buttonCaption; }
};

// The ribbon tabs in order.
std::span<const std::string_view> ribbonTabs();

// Every action of the ribbon, in the order of its tabs, groups and buttons.
std::span<const RibbonAction> ribbonActions();
// The action of that name; std::out_of_range when there is none.
const RibbonAction& ribbonAction(std::string_view name);

// Modules whose window is opened by an action not named "act" + module name.
struct ModuleAlias {
    std::string_view module;
    std::string_view action;
};
std::span<const ModuleAlias> moduleAliases();

// Groups that are created hidden.
bool isHiddenGroup(std::string_view bar);

} // namespace hestova
