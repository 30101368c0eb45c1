// Step kinds of the voucher print: flow, views, print-history type and templates.
#pragma once

#include <string>
#include <string_view>

namespace hestova {

enum class Flow { Inbound, Outbound, External };

struct FlowTables {
    std::string_view table;       // "foodin"
    std::string_view baseView;    // "v_foodin": every voucher, used by reprints
    std::string_view verifyTable; // "foodin_verify": print history
};

const FlowTables& flowTables(Flow flow);

struct StepKind {
    int kind;
    Flow flow;
    std::string_view view;       // the voucher's row right after the step
    std::string_view verifyType; // print-history type of a first print
    std::string_view timeColumn; // time of the step, printed in mTime
    int templateNumber;          // 1 entry, 2 second step, 3 last step (file number's last digit)
    bool hasReprintTemplate;     // reprints use "...132.fr3" / "...232.fr3" (the tare weighings)
};

// The step of that kind, nullptr for a kind that prints no step voucher (such as 4, the settlement).
const StepKind* findStepKind(int kind);

inline constexpr std::string_view reserveNature = "国家临时存储";
inline constexpr std::string_view reprintVerifyType = "凭证复打";

// Template file name: "检质检斤凭证21.fr3" for an inbound entry of an ordinary nature, "...11.fr3" for
// the state reserve, "...232.fr3" / "...132.fr3" for a reprint of a tare weighing; outbound and
// external-purchase names begin with "out" and "other".
std::string stepTemplate(const StepKind& step, std::string_view nature, bool reprint);

} // namespace hestova
