/*
 * Maps a voucher-print step kind number to its flow, step view, print-history type, time column
 * and template digits, and builds the template file name from them. findStepKind scans a fixed
 * nine-entry table and returns a pointer into that static table, so the pointer stays valid.
 * flowTables gives a flow's table, base view and verify table. stepTemplate joins the flow's file
 * prefix, a nature digit and a step or reprint suffix.
 */
#include "VoucherKinds.h"

#include <array>

namespace hestova {
namespace {

// Only kinds 1–3, 7–9 and 11–13 are listed; findStepKind returns nullptr for every other number.
constexpr std::array<StepKind, 9> steps{{
    {1, Flow::Inbound, "v_foodin_rkzj1", "凭证质检", "凭证录入时间", 1, false},
    {2, Flow::Inbound, "v_foodin_rkkj1", "凭证重检", "毛重时间", 2, false},
    {3, Flow::Inbound, "v_foodin_rkjs1", "凭证空检", "皮重时间", 3, true},
    {7, Flow::Outbound, "v_foodout_rkkj1", "凭证质检", "凭证录入时间", 1, false},
    {8, Flow::Outbound, "v_foodout_rkzj1", "凭证空检", "皮重时间", 2, true},
    {9, Flow::Outbound, "v_foodout_rkjs1", "凭证重检", "毛重时间", 3, false},
    {11, Flow::External, "v_foodotherin_rkzj1", "凭证质检", "凭证录入时间", 1, false},
    {12, Flow::External, "v_foodotherin_rkkj1", "凭证重检", "毛重时间", 2, false},
    {13, Flow::External, "v_foodotherin_rkjs1", "凭证空检", "皮重时间", 3, true},
}};

constexpr FlowTables inbound{"foodin", "v_foodin", "foodin_verify"};
constexpr FlowTables outbound{"foodout", "v_foodout", "foodout_verify"};
constexpr FlowTables external{"foodotherin", "v_foodotherin", "foodotherin_verify"};

std::string_view filePrefix(Flow flow) {
    switch (flow) {
    case Flow::Inbound:
        return "";
    case Flow::Outbound:
        return "out";
    case Flow::External:
        return "other";
    }
    // Reached only for a value outside the three enumerators, which then gets the inbound prefix.
    return "";
}

} // namespace

const FlowTables& flowTables(Flow flow) {
    switch (flow) {
    case Flow::Inbound:
        return inbound;
    case Flow::Outbound:
        return outbound;
    case Flow::External:
        return external;
    }
    // Reached only for a value outside the three enumerators, which then falls back to the inbound
    // tables.
    return inbound;
}

const StepKind* findStepKind(int kind) {
    for (const StepKind& step : steps) {
        if (step.kind == kind)
            return &step;
    }
    return nullptr;
}

// For kind 8 (outbound, digit 2, has a reprint template), an ordinary nature and a reprint, the
// name is "out" + "检质检斤凭证" + '2' + "32" + ".fr3". Without the reprint, the suffix is the template
// digit, giving "out检质检斤凭证22.fr3".
std::string stepTemplate(const StepKind& step, std::string_view nature, bool reprint) {
    std::string name(filePrefix(step.flow));
    name += "检质检斤凭证";
    name += nature == reserveNature ? '1' : '2';
    name +=
        reprint && step.hasReprintTemplate ? std::string("32") : std::string(1, '0' + step.templateNumber);
    return name + ".fr3";
}

} // namespace hestova
